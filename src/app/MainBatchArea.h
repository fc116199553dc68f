#pragma once

// The main window's SQL batch area: the SQL tab's frame, the commands that run its text and
// stop a running batch, and the progress handler every connection reports to. The running
// itself is TBatchRunner's; this area is its host in the window.

#include "app/MainBatch.h"

#include <QObject>

class TfrmSCMain;
class TfrmSQL;

class TBatchArea : public QObject, private IBatchHost {
public:
    explicit TBatchArea(TfrmSCMain& main);
    ~TBatchArea() override;

    // Connects the seams, the actions and the Stop button.
    void Bind();
    void Unbind();

    // The active SQL tab's frame.
    TfrmSQL* GetSQLFrame() const { return FFrame; }
    TBatchRunner& Runner() { return FRunner; }

    void acExecuteSQLExecute();
    void acExecuteCurrentLineSQLExecute();
    void acExecuteCurrentStatementSQLExecute();
    void acStopQueryExecute() { FRunner.CheckAbortQuery(); }
    void ExecuteSQL(const QString& text) { FRunner.ExecuteSQL(text); }

private:
    // IBatchHost
    TQNSQLiteDatabase* CurrentDatabase() override;
    TQNQuery* ResultQuery() override;
    void SetStaticFields(TDataSet* dataSet) override;
    void SetStatus(const QString& text) override;
    void SetRowsAffected(const QString& text) override;
    void SetEditableLabel(const QString& text) override;
    void SetQueryControlsEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    void SetCanAbort(bool canAbort) override;
    void PumpStopButton() override;
    void RefreshCurrentDatabase() override;
    void DoAutoRefreshData() override;
    void AsyncUpdateControls() override;
    void AddSQLHistory(TQNSQLiteDatabase* database, const QString& text) override;
    void ShowException(std::exception_ptr error) override;

    TfrmSCMain& FMain;
    TfrmSQL* FFrame;
    TBatchRunner FRunner;
    QList<QMetaObject::Connection> FConnections;
};
