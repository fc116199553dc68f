/*
 * Puts the SQL frame into the main window's page stack and hosts a TBatchRunner, which does the
 * running and reaches the window only through the IBatchHost methods here: database, result query,
 * status texts, cursor, Stop button, history and refreshes. Bind wires the database-progress seam
 * to the runner, connects the four SQL actions and the frame's Stop button, and hands the action
 * update a page provider for the SQL text and the result grid. Unbind clears the seam and drops
 * every connection Bind stored in FConnections. The runner needs the frame to exist, which the
 * member order guarantees.
 */
#include "app/MainBatchArea.h"

#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainDataPage.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DBCommon.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/QsciHeaders.h"
#include "workbench/UGlobalData.h"
#include "workbench/UKestraneDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

// FFrame is declared before FRunner, so the frame exists when the runner is constructed with this
// area as its host; the runner also gets the window's prompter and clock.
TBatchArea::TBatchArea(TfrmSCMain& main)
    : QObject(&main), FMain(main), FFrame(new TfrmSQL(main.pcMain())),
      FRunner(*this, main.Prompter(), main.Clock()) {
    main.pcMain()->addWidget(FFrame);
    // Without this, the SQL editor's own bindings would take keys that belong to the window's
    // commands.
    ReleaseEditorKeys(FFrame->mmoSQL);
}

TBatchArea::~TBatchArea() = default;

void TBatchArea::Bind() {
    TMainSeams& seams = FMain.Seams();
    // go is handed on by reference, so whatever the runner leaves in it is what the reporting
    // connection sees.
    seams.DatabaseProgress = [this](QObject* sender, bool& go) {
        FRunner.DatabaseProgress(sender, go);
    };
    TMainActions& actions = FMain.Actions();
    // Each connection goes into FConnections so Unbind can disconnect exactly what Bind made; the
    // handler is a member pointer called on this area.
    const auto connectAction = [&](TActionId id, void (TBatchArea::*handler)()) {
        FConnections << connect(actions[id], &QAction::triggered, this,
                                [this, handler] { (this->*handler)(); });
    };
    connectAction(acExecuteSQL, &TBatchArea::acExecuteSQLExecute);
    connectAction(acExecuteCurrentLineSQL, &TBatchArea::acExecuteCurrentLineSQLExecute);
    connectAction(acExecuteCurrentStatementSQL, &TBatchArea::acExecuteCurrentStatementSQLExecute);
    connectAction(acStopQuery, &TBatchArea::acStopQueryExecute);
    FConnections << connect(FFrame->btnStopQuery, &QPushButton::clicked, this,
                            [this] { FRunner.CheckAbortQuery(); });
    // Set only when no other area has claimed it: the SQL page when this frame is current, the
    // database page for any other widget.
    if (!actions.ActivePage)
        actions.ActivePage = [this]() {
            return FMain.pcMain()->currentWidget() == FFrame ? pgSQL : pgDatabase;
        };
    TPageProvider provider;
    // Two flags because they differ on whitespace: a text of "  \n" is not empty but is blank.
    provider.Collect = [this](TUiState& state) {
        const QString text = FFrame->SQLText();
        state.SqlTextEmpty = text.isEmpty();
        state.SqlTextBlank = text.trimmed().isEmpty();
    };
    // Only the SQL result grid is claimed; any other widget gets gkNone.
    provider.GridKind = [this](QWidget* widget) {
        return widget == FFrame->dbgSQL ? gkSQLTab : gkNone;
    };
    actions.Providers.push_back(std::move(provider));
}

void TBatchArea::Unbind() {
    FMain.Seams().DatabaseProgress = nullptr;
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
}

// A selection, when there is one, runs alone; otherwise the whole editor text runs.
void TBatchArea::acExecuteSQLExecute() {
    const QString selected = FFrame->SelectedSQL();
    ExecuteSQL(selected.isEmpty() ? FFrame->SQLText() : selected);
}

// A line that is empty or only whitespace runs nothing.
void TBatchArea::acExecuteCurrentLineSQLExecute() {
    const QString line = FFrame->CurrentLineSQL();
    if (!line.trimmed().isEmpty())
        ExecuteSQL(line);
}

void TBatchArea::acExecuteCurrentStatementSQLExecute() {
    const QString statement = FFrame->CurrentStatementSQL();
    if (!statement.trimmed().isEmpty())
        ExecuteSQL(statement);
}

// --- IBatchHost ---

TQNSQLiteDatabase* TBatchArea::CurrentDatabase() {
    // Null without global data, when the current database is not a TQNSQLiteDatabase, or when it
    // is not connected.
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database && database->Connected() ? database : nullptr;
}

TQNQuery* TBatchArea::ResultQuery() {
    return &FFrame->qrySQL;
}

void TBatchArea::SetStaticFields(TDataSet* dataSet) {
    if (TdmKestrane* module = dmKestrane())
        module->SetStaticFields(dataSet);
}

void TBatchArea::SetStatus(const QString& text) {
    FMain.SetStatus(text);
}

void TBatchArea::SetRowsAffected(const QString& text) {
    FMain.SetRowsAffected(text);
}

void TBatchArea::SetEditableLabel(const QString& text) {
    FFrame->lblEditable->setText(text);
}

void TBatchArea::SetQueryControlsEnabled(bool enabled) {
    FFrame->dbgSQL->setEnabled(enabled);
}

// The override cursor is a stack, so each busy call must be matched by one non-busy call.
void TBatchArea::SetBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TBatchArea::SetCanAbort(bool canAbort) {
    FFrame->btnStopQuery->setEnabled(canAbort);
    FMain.SetCanAbort(canAbort);
    // Stop must be usable from the first progress event on.
    if (canAbort)
        FMain.UpdateControls();
}

void TBatchArea::PumpStopButton() {
    FMain.ProcessMessages(FFrame->btnStopQuery);
}

// Both arguments are empty strings; nothing happens when no refresh handler is set.
void TBatchArea::RefreshCurrentDatabase() {
    if (FMain.Seams().RefreshCurrentDatabase)
        FMain.Seams().RefreshCurrentDatabase(QString(), QString());
}

void TBatchArea::DoAutoRefreshData() {
    FMain.DataPage().DoAutoRefreshData();
}

void TBatchArea::AsyncUpdateControls() {
    FMain.AsyncUpdateControls();
}

void TBatchArea::AddSQLHistory(TQNSQLiteDatabase*, const QString& text) {
    // The batch runs on the current database, so the current alias is its alias.
    if (HasGlobalData())
        FMain.DBCache().AddSQL(GlobalData().CurrentAlias(), text);
}

void TBatchArea::ShowException(std::exception_ptr error) {
    HandleApplicationException(error);
}
