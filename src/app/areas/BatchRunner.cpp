#include "app/areas/BatchRunner.h"

#include "app/BatchRules.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/MonotonicClock.h"
#include "workbench/Prompter.h"
#include "workbench/UTimers.h"

#include <cstring>
#include <optional>

namespace {

bool IsResultKind(TSQLTokenType kind) {
    return kind == stExplain || kind == stPragma || kind == stSelect;
}

bool MayModifySchema(TSQLTokenType kind) {
    switch (kind) {
    case stAlterTable:
    case stAnalyze:
    case stAttach:
    case stCommit:
    case stCreateIndex:
    case stCreateTable:
    case stCreateTrigger:
    case stCreateView:
    case stCreateVirtualTable:
    case stDetach:
    case stDropIndex:
    case stDropTable:
    case stDropTrigger:
    case stDropView:
    case stReindex:
    case stRelease:
    case stRollback:
        return true;
    default:
        return false;
    }
}

bool MayModifyData(TSQLTokenType kind) {
    return kind == stDelete || kind == stInsert || kind == stUpdate || kind == stReplace;
}

// Statements that end a transaction on purpose: a transaction gone after one of them failed
// is no news.
bool EndsTransaction(TSQLTokenType kind) {
    return kind == stCommit || kind == stEnd || kind == stRollback || kind == stRelease;
}

// The failure with a note that the open transaction is gone: the engine rolled it back, so
// the statements run inside it before the failing one are undone too.
std::exception_ptr WithRolledBackNote(std::exception_ptr error) {
    static const QString note = QStringLiteral(
        "\nThe transaction was rolled back: the statements run in it before this one are "
        "undone.");
    try {
        std::rethrow_exception(error);
    } catch (Exception& e) {
        e.setMessage(e.message() + note);
        return std::current_exception();
    } catch (...) {
        return error;
    }
}

} // namespace

struct TBatchRunner::TRun {
    TQNSQLiteDatabase* Database = nullptr;
    TQNQuery* Query = nullptr;
    // The text: UTF-16 or, without Text, UTF-8 bytes.
    const QString* Text = nullptr;
    QByteArrayView Utf8;
    TSQLRanges Statements;      // ranges of the text in its units: a long script is not copied
    QList<TSQLTokenType> Kinds; // stUnknown for dot commands
    QList<bool> DotCommands;
    QString Statement(int index) const {
        const auto [start, length] = Statements[index];
        return Text ? Text->mid(start, length) : QString::fromUtf8(Utf8.sliced(start, length));
    }
    // The bytes of a UTF-8 script's statement as its decoded text holds them: decoding drops
    // one byte-order mark that starts the bytes.
    QByteArrayView StatementBytes(int index) const {
        const auto [start, length] = Statements[index];
        const QByteArrayView bytes = Utf8.sliced(start, length);
        return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    }
    // Whether each statement is a dot command, and the kind of the others, read from the text
    // in place: a UTF-8 script's statements are not decoded for it.
    void Classify() {
        Kinds.reserve(Statements.size());
        DotCommands.reserve(Statements.size());
        for (int i = 0; i < Statements.size(); ++i) {
            bool sql;
            TSQLTokenType kind = stUnknown;
            if (Text) {
                const auto [start, length] = Statements[i];
                const QStringView statement = QStringView(*Text).sliced(start, length);
                sql = IsSQL(statement);
                if (sql)
                    kind = GetSQLCommand(statement);
            } else {
                const QByteArrayView statement = StatementBytes(i);
                sql = IsSQLUtf8(statement);
                if (sql)
                    kind = GetSQLCommandUtf8(statement);
            }
            Kinds << kind;
            DotCommands << !sql;
        }
    }
    // The UTF-8 of the statement: for a UTF-8 script its bytes, copied into one buffer kept
    // for the whole batch (the engine reads up to the terminating zero that a QByteArray has).
    const QByteArray& StatementUtf8(int index, const QString& statement) {
        if (Text) {
            Utf8Statement = statement.toUtf8();
        } else {
            const QByteArrayView bytes = StatementBytes(index);
            Utf8Statement.resize(bytes.size());
            std::memcpy(Utf8Statement.data(), bytes.data(), std::size_t(bytes.size()));
        }
        return Utf8Statement;
    }
    QByteArray Utf8Statement;
    void Split() {
        if (Text)
            ParseSQLRanges(*Text, Statements, true);
        else
            ParseSQLRanges(Utf8, Statements, true);
    }
    // The text for the history, or nothing when it is too long to keep.
    QString HistoryText() const {
        if (Text)
            return Text->size() <= MaxHistoryText ? *Text : QString();
        // A character takes at most three bytes for each of its UTF-16 units.
        if (Utf8.size() > 3 * MaxHistoryText)
            return QString();
        QString text = QString::fromUtf8(Utf8);
        return text.size() <= MaxHistoryText ? text : QString();
    }
    int ResultIndex = -1;
    TParams BatchParams;
    bool StatementRan = false;
    bool SchemaChanged = false;
    bool DataChanged = false;
    bool Cancelled = false;
    bool Stopped = false; // between statements
    int TotalChangesBefore = 0;
    int RowsAffected = 0;
    THiresTimer* Timer = nullptr;
};

TBatchRunner::TBatchRunner(IBatchHost& host, IPrompter& prompter, const IMonotonicClock& clock)
    : FHost(host), FPrompter(prompter), FClock(clock) {}

void TBatchRunner::SetCanAbort(bool value) {
    FCanAbort = value;
    FHost.SetCanAbort(value);
}

void TBatchRunner::ExecuteSQL(const QString& text) {
    TRun run;
    run.Text = &text;
    Execute(run);
}

void TBatchRunner::ExecuteSQL(const QByteArray& utf8) {
    // Bytes that are not UTF-8 have no statements of their own: they run as they decode.
    if (!QByteArrayView(utf8).isValidUtf8()) {
        ExecuteSQL(QString::fromUtf8(utf8));
        return;
    }
    TRun run;
    run.Utf8 = utf8;
    Execute(run);
}

void TBatchRunner::Execute(TRun& run) {
    run.Database = FHost.CurrentDatabase();
    if (run.Database == nullptr)
        return;
    bool busyCursor = false;
    try {
        FHost.SetStatus(QStringLiteral("Executing query..."));
        run.Query = FHost.ResultQuery();
        run.Query->Close();
        FHost.SetBusyCursor(true);
        busyCursor = true;
        FHost.SetQueryControlsEnabled(false);

        THiresTimer timer(FClock);
        run.Timer = &timer;
        timer.Start();
        QString status = QStringLiteral("Error executing SQL");
        FHost.SetEditableLabel(QString());
        run.Query->SetDatabase(run.Database);
        run.TotalChangesBefore = run.Database->GetTotalChanges();
        FAborted = false;
        SetCanAbort(true);
        run.Query->SQL().Clear();

        std::exception_ptr failure;
        int failedIndex = -1;
        try {
            run.Split();
            // The kind of each statement is worked out once and handed on.
            run.Classify();
            for (int i = int(run.Statements.size()) - 1; i >= 0 && run.ResultIndex < 0; --i)
                if (IsResultKind(run.Kinds[i]))
                    run.ResultIndex = i;
            for (int i = 0; i < run.Statements.size(); ++i) {
                // Short statements never reach the engine's progress event: the Stop button
                // is looked at between them too.
                if (PollStop()) {
                    run.Stopped = true;
                    break;
                }
                const bool inTransaction = run.Database->GetInTransaction();
                try {
                    if (!RunStatement(run, i))
                        break;
                } catch (...) {
                    failure = std::current_exception();
                    failedIndex = i;
                    if (inTransaction && !run.Database->GetInTransaction() &&
                        !EndsTransaction(run.Kinds[i]))
                        failure = WithRolledBackNote(failure);
                    break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        SetCanAbort(false);
        // Counted also after a failure: the statements before it stay done.
        run.RowsAffected = run.Database->GetTotalChanges() - run.TotalChangesBefore;

        FHost.SetQueryControlsEnabled(true);
        const QString elapsed = NiceFormatTime(timer.Total());
        if (failure)
            status = QStringLiteral("Error executing SQL");
        else if (run.Stopped || run.Query->Aborted())
            status = QStringLiteral("Query aborted after ") + elapsed;
        else
            status = QStringLiteral("Query executed in ") + elapsed;
        if (run.SchemaChanged)
            FHost.RefreshCurrentDatabase();
        else if (run.DataChanged)
            FHost.DoAutoRefreshData();

        FHost.SetBusyCursor(false);
        busyCursor = false;
        UpdateLabels(run);
        FHost.SetStatus(status);
        FHost.AsyncUpdateControls();

        if (failure) {
            if (failedIndex >= 0)
                FHost.ShowStatementFailure(failure, FailurePlace(run, failedIndex, failure));
            else
                FHost.ShowException(failure);
            return;
        }
        const QString history = run.HistoryText();
        if (!history.trimmed().isEmpty())
            FHost.AddSQLHistory(run.Database, history);
    } catch (...) {
        if (FCanAbort)
            SetCanAbort(false);
        if (busyCursor)
            FHost.SetBusyCursor(false);
        FHost.ShowException(std::current_exception());
    }
}

TStatementFailure TBatchRunner::FailurePlace(const TRun& run, int index, std::exception_ptr error) {
    const auto [start, length] = run.Statements[index];
    const QString statement = run.Statement(index);
    TStatementFailure place;
    if (run.Text) {
        place.Start = QStringView(*run.Text).first(start).toUtf8().size();
        place.Length = statement.toUtf8().size();
    } else {
        place.Start = start;
        place.Length = length;
    }
    // The engine's place is in the text it compiled: the statement, or the part of it the
    // result query read.
    try {
        std::rethrow_exception(error);
    } catch (const ECustomException& e) {
        bool known = false;
        const qsizetype at = e.param(QStringLiteral("ErrorOffset")).toLongLong(&known);
        const QString compiled = e.param(QStringLiteral("SQL"));
        const qsizetype base = compiled.isEmpty() ? -1 : statement.indexOf(compiled);
        if (known && at >= 0 && at <= compiled.size() && base >= 0)
            place.ErrorAt = place.Start + QStringView(statement).first(base + at).toUtf8().size();
    } catch (...) {
    }
    return place;
}

bool TBatchRunner::RunStatement(TRun& run, int index) {
    const QString statement = run.Statement(index);
    if (run.DotCommands[index]) {
        ExecuteScriptStatement(statement, run.BatchParams);
        return true;
    }
    const TSQLTokenType kind = run.Kinds[index];
    // A `select load_extension(...)` typed here may call the SQL function, for this statement
    // alone; nothing else may, whatever the file's schema holds.
    std::optional<TQNSQLiteDatabase::TLoadExtensionCallScope> loadExtension;
    if (kind == stSelect)
        loadExtension.emplace(*run.Database, statement);
    if (index == run.ResultIndex) {
        // Rows still to be read must not see the statements that follow.
        OpenResult(run, statement, index + 1 < run.Statements.size());
        // A stopped fetch keeps its rows and ends the batch.
        if (run.Cancelled || run.Query->Aborted())
            return false;
    } else if (!run.Database->ExecuteStatement(
                   statement, run.StatementUtf8(index, statement), kind,
                   [this, &run](TParams& params) { return FillParams(run, params); })) {
        return false;
    }
    run.SchemaChanged = run.SchemaChanged || MayModifySchema(kind);
    run.DataChanged = run.DataChanged || MayModifyData(kind);
    run.StatementRan = true;
    return true;
}

void TBatchRunner::OpenResult(TRun& run, const QString& statement, bool readToEnd) {
    TQNQuery* query = run.Query;
    query->SetFiltered(false);
    query->SQL().SetText(statement);
    if (!FillParams(run, query->Params()))
        return;
    FHost.SetStaticFields(query);
    // One window holding every row when statements follow: later windows would be read
    // after those statements had changed the data (or dropped the table).
    query->SetReadAll(readToEnd);
    query->Open();
}

bool TBatchRunner::FillParams(TRun& run, TParams& params) {
    for (int i = 0; i < params.Count(); ++i) {
        TParam* param = params.Items(i);
        if (const TParam* given = run.BatchParams.FindParam(param->Name())) {
            param->SetDataType(given->DataType());
            param->SetValue(given->Value());
        }
    }
    for (int i = 0; i < params.Count(); ++i) {
        TParam* param = params.Items(i);
        if (param->Bound())
            continue;
        run.Timer->Pause();
        QString value = CachedParamValue(param->Name());
        const bool entered = FPrompter.InputText(QStringLiteral("Missing parameter value"),
                                                 QStringLiteral("Please enter the value for ") +
                                                     param->Name() + QLatin1Char(':'),
                                                 value);
        run.Timer->Resume();
        if (!entered) {
            run.Cancelled = true;
            return false;
        }
        StringToParam(value, param);
        CacheParamValue(param->Name(), value);
    }
    return true;
}

QString TBatchRunner::CachedParamValue(const QString& name) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : FParamCache)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return QString();
}

void TBatchRunner::CacheParamValue(const QString& name, const QString& value) {
    const QString prefix = name + QLatin1Char('=');
    for (QString& line : FParamCache)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    FParamCache << prefix + value;
}

void TBatchRunner::UpdateLabels(TRun& run) {
    FHost.SetRowsAffected(
        RowsAffectedText(run.StatementRan, run.RowsAffected, run.Database->GetTotalChanges()));
    TQNQuery* query = run.Query;
    TResultEditability result;
    result.Active = query->Active();
    result.FieldCount = query->FieldCount();
    result.CanModify = result.Active && query->CanModify();
    result.KeyFieldNames = query->KeyFieldNames();
    result.OriginKeyFieldNames = query->OriginKeyFieldNames();
    FHost.SetEditableLabel(EditableText(result));
}

void TBatchRunner::CheckAbortQuery() {
    if (!FCanAbort)
        return;
    if (FPrompter.MessageDlg(QStringLiteral("Stop query execution?"), mtConfirmation,
                             mbYes | mbNo) == mrYes)
        FAborted = true;
}

void TBatchRunner::DatabaseProgress(QObject*, bool& proceed) {
    if (PollStop())
        proceed = false;
}

bool TBatchRunner::PollStop() {
    if (!FCanAbort)
        return false;
    const qint64 now = FClock.NowNanoseconds() / 1000000;
    if (!FAborted && (now < FLastProgress || now - FLastProgress >= ProgressIntervalMs)) {
        FHost.PumpStopButton();
        FLastProgress = now;
    }
    return FAborted;
}
