#pragma once

// The Schema page (the schema report of the current database), the schema compare, the random
// rows for the Data page's table and the statement templates of that table. The area
// registers the page and connects the commands; the shell hands it the selection refresh's
// seams for the report.

#include "app/AreaInterfaces.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

class IMainShell;
class TQNDatabase;
class TQNSQLiteDatabase;
class TQNTable;
class TfrmDDLDiff;
class TfrmGenerateRandomData;
class TfrmSchema;

class TSchemaToolsArea : public QObject, public ISchemaReport, public IPageFacts {
public:
    explicit TSchemaToolsArea(IMainShell& shell);
    ~TSchemaToolsArea() override;

    void Bind();
    void Unbind();

    // The report shows the database's model (null: none).
    void ReportSchema(TQNDatabase* database) override;
    bool SchemaPageShowing() const override;

    // --- IPageFacts: whether the grid shows the current table ---
    void CollectFacts(TUiState& state) override;

    void acCompareSchemaExecute();
    void acGenerateRandomDataExecute();
    // The Data page's table when it is open and shows the current table, else null.
    TQNTable* DataTable() const;

    TfrmSchema* frmSchema() const { return FSchema; }
    // The aliases the compare window ended with and the count the random-data dialog ended
    // with, kept between openings.
    QString FLeftDB;
    QString FRightDB;
    qint64 FRandomRecordCount = 100;

private:
    void Generate(void (*generate)(TQNTable&));

    IMainShell& FShell;
    TfrmSchema* FSchema;
    QList<QMetaObject::Connection> FConnections;
    bool FBound = false;
};
