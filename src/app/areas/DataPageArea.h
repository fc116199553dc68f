#pragma once

// The Data page: the rows of the table or view focused in the schema tree, in the data grid
// with its navigator and refresh button, or as a text table when results are shown as text.
// The page picks and opens the data module's dataset for the current object, keeps the
// user's columns, sorting and filter while the object stays the same, and shows the column
// picker. The shell creates the area and keeps it; the pages' container places Page().
//
// Also here, for every result grid: a result shown as text follows its data source. A header
// click sorts through SQL (workbench/widgets/GridOrder.h); the filter row filters through SQL by
// itself (the grid sets its dataset's filter, which an SQL dataset applies in its WHERE clause).

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class TDataSet;
class TDataSource;
class TDBNavigator;
class TField;
class TKestraneDBGrid;
class TQNDataSet;
class TQNSQLiteDatabase;
class TfrmFields;
class IMainShell;

// Rebuilds a result's text table whenever its data source changes state, once per burst of
// changes, while the setting shows results as text; the text's size follows the setting's
// limit and its progress shows in the status line.
class TResultsAsTextLink : public QObject {
public:
    // memo: a QPlainTextEdit (the Data page) or a QTextEdit (an SQL tab).
    TResultsAsTextLink(TDataSource* source, QWidget* memo, IMainShell& shell,
                       QObject* parent = nullptr);
    ~TResultsAsTextLink() override;
    // Rebuilds now.
    void Rebuild();
    int RebuildCount() const { return FRebuildCount; }

private:
    void StateChanged();
    bool Enabled() const;

    QPointer<TDataSource> FSource;
    QPointer<QWidget> FMemo;
    IMainShell& FShell;
    bool FPending = false;
    int FRebuildCount = 0;
};

// The object the page shows: a table, view, virtual table or shadow table of a database.
struct TDataObject {
    TQNSQLiteDatabase* Database = nullptr;
    QString Alias;
    int ItemType = 0; // TItemType
    QString Name;     // the object's text as the tree gives it
};

// What the page asks outside itself: the object to show and the column picker's answer. By
// default the schema tree's selection and the real dialog run modally; tests derive to answer.
class IDataPageChoices {
public:
    virtual TDataObject CurrentObject();
    // True on OK.
    virtual bool ExecFieldsDialog(TfrmFields& dialog);

protected:
    ~IDataPageChoices() = default;
};

class TDataPageArea : public QObject, public IDataPage, public IAreaLook {
public:
    explicit TDataPageArea(IMainShell& shell);
    ~TDataPageArea() override;

    // Connects the shell's data-page seams and the data module's Data page datasets.
    void Bind();
    void Unbind();

    QWidget* Page() const { return FPage; }
    TKestraneDBGrid* dbgData;
    TDBNavigator* dbnData;
    QPushButton* btnRefreshData;
    QPlainTextEdit* mmoTableResults;

    // The object shown and the column picker (tests connect their own).
    TLink<IDataPageChoices>& Choices() { return FChoices; }
    // --- IDataPage ---
    void RefreshData() override;
    // Refreshes once the events queued now have run and no batch runs, when the setting
    // AutoRefreshData is on; any number of requests before then refresh once.
    void DoAutoRefreshData() override;
    TKestraneDBGrid* DataGrid() override { return dbgData; }
    void SelectColumns() override { acSelectColumnsExecute(); }
    void ResultAfterOpen(TDataSet* dataSet) override { tblDataAfterOpen(dataSet); }
    void ShowDataResultsAsText() override { ShowResultsAsText(); }

    // --- IAreaLook: the text table lines up in columns, in the editor font ---
    void ApplyFonts() override;

    void tblDataAfterOpen(TDataSet* dataSet);
    // Every move of the page's table or view: the status line's record position follows.
    void DataAfterScroll(TDataSet* dataSet);
    // Memo fields show their text without the surrounding blanks; an edit keeps them.
    static void MemoGetText(const TField* sender, QString& text, bool displayText);
    static void MemoSetText(TField* sender, const QString& text);
    void acSelectColumnsExecute();
    // The grid or the text table, as the setting says.
    void ShowResultsAsText();
    // The text table's size limit in bytes.
    qint64 TextSizeLimit() const;
    // The Data page's dataset is closed and its filter and order cleared.
    void RemoveDataFilter() override;
    // The dataset of the grid the user works in: a result grid holding the focus, else the
    // active page's (the current SQL tab's on the SQL page, the Data page's on the Data page or
    // when no page is known); null on other pages.
    TQNDataSet* RecordCountDataSet() const override;
    // The navigator's Delete button, and any other button (the page size follows the grid).
    void dbnDataClick(int button, bool& handled);

    // How often the page refreshed (tests count it).
    int RefreshCount() const { return FRefreshCount; }
    TResultsAsTextLink* TextLink() const { return FTextLink; }

private:
    void RefreshSameObject(TDataSet* dataSet);
    void OpenObject(const TDataObject& object);
    void ShowError();
    // The SQL page is active.
    bool SQLPageActive() const;

    IMainShell& FShell;
    TLink<IDataPageChoices> FChoices;
    // Owned here until the pages' container takes it.
    QPointer<QWidget> FPage;
    QStackedWidget* FViews;
    TResultsAsTextLink* FTextLink = nullptr;
    bool FAutoRefreshPending = false;
    bool FBound = false;
    int FRefreshCount = 0;
};
