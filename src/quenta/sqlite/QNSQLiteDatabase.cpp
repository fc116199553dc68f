#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteStatement.h"

#include "platform/db/Params.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

// Shortens a statement for an error message: at most its first five lines, joined with CRLF, with
// "..." appended directly after the fifth when lines were dropped. For example, a seven-line
// statement yields lines one to five followed by "...".
QString ExtractStartLines(const QString& SQL) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = SQL.trimmed().split(lineBreak);
    QString suffix;
    // Each pass removes the sixth line until five remain; the suffix is set once any line is
    // dropped.
    while (lines.size() > 5) {
        lines.removeAt(5);
        suffix = QStringLiteral("...");
    }
    return lines.join(QStringLiteral("\r\n")).trimmed() + suffix;
}

// Tells a file's SQLite generation from its first 50 bytes: 3 for the "SQLite format 3" header, 2
// when the marker text appears anywhere in that head, and 0 for anything else, including a file
// that cannot be opened.
int GetDatabaseVersion(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(50);
    if (head.startsWith("SQLite format 3"))
        return 3;
    if (head.contains("SQLite 2"))
        return 2;
    return 0;
}

// --- TSavepointList ---

int TSavepointList::FindLast(const QString& Name) const {
    // Searches from the end, so with a repeated name the innermost savepoint of that name is
    // found.
    for (int i = size() - 1; i >= 0; --i)
        if (at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TSavepointList::Savepoint(const QString& Name) {
    append(Name);
}

// Releasing a savepoint drops it and every savepoint opened after it; an unknown name leaves the
// list unchanged.
void TSavepointList::Release(const QString& Name) {
    const int i = FindLast(Name);
    if (i >= 0)
        erase(begin() + i, end());
}

// An empty name is a plain ROLLBACK, which ends the whole transaction. A named rollback keeps the
// named savepoint itself (erasing from i + 1) and drops only those opened after it.
void TSavepointList::Rollback(const QString& Name) {
    if (Name.isEmpty()) {
        clear();
        return;
    }
    const int i = FindLast(Name);
    if (i >= 0)
        erase(begin() + i + 1, end());
}

// --- TSQLitePragmaOption ---

TSQLitePragmaOption::TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name,
                                         TPragmaType PragmaType, const QStringList& Values,
                                         TPragmaFlags Flags)
    : FOwner(Owner), FName(Name), FPragmaType(PragmaType), FValues(Values), FFlags(Flags) {
    if (FPragmaType == ptBoolean && FValues.isEmpty())
        FValues = {QStringLiteral("off"), QStringLiteral("on")};
}

QString TSQLitePragmaOption::PragmaName(const QString& DatabaseName) const {
    // The database name is a name read from the connection: quoted as such.
    if (DatabaseName.isEmpty())
        return FName;
    return QuoteRawIdentifier(DatabaseName) + QLatin1Char('.') + FName;
}

QString TSQLitePragmaOption::GetValue(const QString& DatabaseName) const {
    TSQLitePragmaHost* db = FOwner->Database();
    if (FPragmaType == ptList) {
        QStringList values;
        if (FName == QLatin1String("collation_list"))
            db->GetCollations(DatabaseName, values);
        else
            values = db->PragmaColumn(QStringLiteral("pragma ") + PragmaName(DatabaseName), 0);
        for (QString& value : values)
            value = QuoteRawIdentifier(value);
        return values.join(QStringLiteral(", "));
    }

    if (!db->PragmaConnected())
        return {};
    // The connection waits for locks with a handler of its own, which the engine's value
    // does not show.
    if (FName == QLatin1String("busy_timeout"))
        if (const auto* connection = dynamic_cast<const TQNSQLiteDatabase*>(db))
            return QString::number(connection->BusyTimeout());
    // The query answers 1 when LIKE tells 'a' from 'A', which maps to "on" through the off/on
    // list.
    const QString sql = FName == QLatin1String("case_sensitive_like")
                            ? QStringLiteral("select 'a' not like 'A';")
                            : QStringLiteral("pragma ") + PragmaName(DatabaseName);
    const QStringList rows = db->PragmaColumn(sql, 0);
    QString value = rows.isEmpty() ? QString() : rows.first();

    // A number that is not itself a listed value becomes the name at that index: auto_vacuum read
    // as "1" becomes "full", a boolean "0" becomes "off". Values already in the list, and numbers
    // out of range, pass through unchanged.
    if (!FValues.isEmpty() && !FValues.contains(value, Qt::CaseInsensitive)) {
        bool isNumber = false;
        const qlonglong n = value.toLongLong(&isNumber);
        if (isNumber && n >= 0 && n < FValues.size())
            value = FValues.at(int(n));
    }
    return value;
}

namespace {

// The text of a pragma value or a name between double quotes, inner quotes doubled.
QString quotedToken(const QString& Value) {
    // For example, ab"c becomes "ab""c", so the value stays one token whatever quotes it holds.
    QString token = Value;
    token.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + token + QLatin1Char('"');
}

} // namespace

void TSQLitePragmaOption::SetValue(const QString& DatabaseName, const QString& Value) const {
    FOwner->Database()->PragmaExecute(
        QStringLiteral("pragma %1 = %2").arg(PragmaName(DatabaseName), quotedToken(Value)));
}

QString TSQLitePragmaOption::ValueMisfit(const QString& Value) const {
    const QString value = Value.trimmed();
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    QString takes;
    switch (FPragmaType) {
    case ptInteger:
        // Any whole number fits, including for page_size: its listed sizes are used only when
        // GetValue maps a number to a name.
        if (isNumber)
            return {};
        takes = QStringLiteral("a whole number");
        break;
    case ptBoolean:
        // The engine's words for a switch, and its numbers.
        for (const char* word : {"on", "off", "true", "false", "yes", "no"})
            if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return {};
        if (isNumber && (number == 0 || number == 1))
            return {};
        takes = QStringLiteral("on or off");
        break;
    case ptEnum:
        if (FValues.contains(value, Qt::CaseInsensitive))
            return {};
        // Only options flagged pfNumbered accept an index in place of a name: synchronous "2" fits
        // (index 2 of three names), while journal_mode "2" is refused with its six names listed.
        if ((FFlags & pfNumbered) && isNumber && number >= 0 && number < FValues.size())
            return {};
        takes = QStringLiteral("one of ") + FValues.join(QStringLiteral(", "));
        break;
    // String and list options accept anything; list options carry no write flag here.
    case ptString:
    case ptList:
        return {};
    }
    return QStringLiteral("The value \"%1\" does not fit the pragma %2: it takes %3.")
        .arg(Value, FName, takes);
}

// --- TSQLitePragmaOptions ---

TSQLitePragmaOptions::TSQLitePragmaOptions(TSQLitePragmaHost* Database) : FDatabase(Database) {
    // Builds the fixed table of options, each with its read/write flags, its value names and its
    // type; options flagged ro have no pfWrite.
    const TPragmaFlags rw = pfRead | pfWrite;
    const TPragmaFlags ro = pfRead;
    const QStringList none;
    const QStringList onOff = {QStringLiteral("off"), QStringLiteral("on")};
    AddOption(QStringLiteral("application_id"), rw, none, ptInteger);
    AddOption(QStringLiteral("auto_vacuum"), rw | pfNumbered,
              {QStringLiteral("none"), QStringLiteral("full"), QStringLiteral("incremental")},
              ptEnum);
    AddOption(QStringLiteral("automatic_index"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("busy_timeout"), rw, none, ptInteger);
    AddOption(QStringLiteral("cache_size"), rw, none, ptInteger);
    AddOption(QStringLiteral("case_sensitive_like"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("checkpoint_fullfsync"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("collation_list"), ro, none, ptList);
    AddOption(QStringLiteral("compile_options"), ro, none, ptList);
    AddOption(QStringLiteral("encoding"), rw,
              {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"), QStringLiteral("UTF-16le"),
               QStringLiteral("UTF-16be")},
              ptEnum);
    AddOption(QStringLiteral("foreign_keys"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("freelist_count"), ro, none, ptInteger);
    AddOption(QStringLiteral("fullfsync"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("ignore_check_constraints"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("journal_mode"), rw,
              {QStringLiteral("delete"), QStringLiteral("truncate"), QStringLiteral("persist"),
               QStringLiteral("memory"), QStringLiteral("wal"), QStringLiteral("off")},
              ptEnum);
    AddOption(QStringLiteral("journal_size_limit"), rw, none, ptInteger);
    AddOption(QStringLiteral("legacy_file_format"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("locking_mode"), rw,
              {QStringLiteral("normal"), QStringLiteral("exclusive")}, ptEnum);
    AddOption(QStringLiteral("max_page_count"), rw, none, ptInteger);
    AddOption(QStringLiteral("mmap_size"), rw, none, ptInteger);
    AddOption(QStringLiteral("page_count"), ro, none, ptInteger);
    AddOption(QStringLiteral("page_size"), rw,
              {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
               QStringLiteral("4096"), QStringLiteral("8192"), QStringLiteral("16384"),
               QStringLiteral("32768")},
              ptInteger);
    AddOption(QStringLiteral("parser_trace"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("read_uncommitted"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("recursive_triggers"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("reverse_unordered_selects"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("schema_version"), rw, none, ptInteger);
    AddOption(QStringLiteral("secure_delete"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("synchronous"), rw | pfNumbered,
              {QStringLiteral("off"), QStringLiteral("normal"), QStringLiteral("full")}, ptEnum);
    AddOption(QStringLiteral("temp_store"), rw | pfNumbered,
              {QStringLiteral("default"), QStringLiteral("file"), QStringLiteral("memory")},
              ptEnum);
    AddOption(QStringLiteral("user_version"), rw, none, ptInteger);
    AddOption(QStringLiteral("vdbe_addoptrace"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("vdbe_listing"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("vdbe_trace"), rw, onOff, ptBoolean);
    AddOption(QStringLiteral("wal_autocheckpoint"), rw, none, ptInteger);
    AddOption(QStringLiteral("writable_schema"), rw, onOff, ptBoolean);
}

void TSQLitePragmaOptions::AddOption(const QString& PragmaName, TPragmaFlags Flags,
                                     const QStringList& Values, TPragmaType PragmaType) {
    // Options are appended in the order added; GetByName returns the first one whose name matches.
    FItems.push_back(
        std::make_unique<TSQLitePragmaOption>(this, PragmaName, PragmaType, Values, Flags));
}

// The name is compared without regard to case; an unknown name gives nullptr.
TSQLitePragmaOption* TSQLitePragmaOptions::GetByName(const QString& PragmaName) const {
    for (const auto& item : FItems)
        if (item->Name().compare(PragmaName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

// ===================================================================================
// The connection
// ===================================================================================

namespace {

// Matched without regard to case, so ":MEMORY:" also counts as an in-memory database here.
bool isMemoryName(const QString& FileName) {
    return FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0;
}

// The statement that makes the engine read the schema: it fails when the file is no database,
// has another key, or has a schema the engine cannot read.
QString SchemaProbe() {
    // A "limit 0, 0" asks for no rows, yet compiling it still makes the engine read and parse the
    // schema.
    return QStringLiteral("select name from sqlite_master limit 0, 0");
}

// The probe is the connection's own statement: its failure says what the engine found in the
// file, not how the connection asked.
void DropProbeStatement(ESQLiteException& e) {
    // Cuts off the statement appendix that CheckException adds after the blank line, leaving the
    // engine's own text.
    const qsizetype statement = e.message().indexOf(QLatin1String("\r\n\r\nSQL Statement:"));
    if (statement >= 0)
        e.setMessage(e.message().left(statement));
}

// Fifteen significant digits, so for example 0.1 shows as 0.1 rather than with the trailing digits
// of its binary form.
QString floatText(double Value) {
    return QString::number(Value, 'g', 15);
}

} // namespace

// --- TSQLiteDatabaseParams ---

int TSQLiteDatabaseParams::AutoVacuum() const {
    return FOwner->GetStringValue(QStringLiteral("pragma auto_vacuum")).toInt();
}

void TSQLiteDatabaseParams::SetAutoVacuum(int Value) {
    // The number goes into the statement in double quotes, in the same form that quotedToken
    // produces.
    FOwner->Execute(QStringLiteral("pragma auto_vacuum = \"%1\"").arg(Value));
}

int TSQLiteDatabaseParams::PageSize() const {
    return FOwner->GetStringValue(QStringLiteral("pragma page_size")).toInt();
}

void TSQLiteDatabaseParams::SetPageSize(int Value) {
    FOwner->Execute(QStringLiteral("pragma page_size = \"%1\"").arg(Value));
}

QString TSQLiteDatabaseParams::Encoding() const {
    return FOwner->GetStringValue(QStringLiteral("pragma encoding"));
}

void TSQLiteDatabaseParams::SetEncoding(const QString& Value) {
    // The name is passed through quotedToken, so an embedded double quote cannot end the token
    // early.
    FOwner->Execute(QStringLiteral("pragma encoding = ") + quotedToken(Value));
}

// --- TSQLiteSQLHandle ---

TSQLiteSQLHandle::TSQLiteSQLHandle(TQNSQLiteDatabase* Database, const QString& SQL)
    : FDatabase(Database) {
    // The text is split into its statements once, here; Prepare then compiles them one at a time
    // in order.
    ParseSQL(SQL, FItems, false);
    // Registered so that the connection can reset or finalize this handle's cursor and clear its
    // back pointer when it goes away first.
    FDatabase->FSQLHandles.push_back(this);
}

// FDatabase is null when the connection was destroyed first, so only a live connection's list is
// touched.
TSQLiteSQLHandle::~TSQLiteSQLHandle() {
    Finalize();
    if (FDatabase)
        std::erase(FDatabase->FSQLHandles, this);
}

QString TSQLiteSQLHandle::CurrentStatement() {
    // Out of range (before the first Prepare or past the last statement) gives an empty text.
    return FCurrent >= 0 && FCurrent < FItems.size() ? FItems.at(FCurrent) : QString();
}

void TSQLiteSQLHandle::Reset() {
    FCursor.Reset();
}

void TSQLiteSQLHandle::Finalize() {
    FCursor.Finalize();
}

// --- the connection as the classes behind it see it ---

class TQNSQLiteDatabase::TConnectionHost final : public TSQLiteConnectionHost {
public:
    // Forwards every call to the connection's private members, so the helper classes work against
    // this interface and not against the whole connection.
    explicit TConnectionHost(TQNSQLiteDatabase& Database) : F(Database) {}

    sqlite3* Handle() const override { return F.FDB; }
    bool Connected() override { return F.Connected(); }
    void CheckConnected() override { F.CheckConnected(); }
    void CheckNotInCallback() const override { F.CheckNotInCallback(); }
    bool Unicode() const override { return F.FUnicode; }
    TSQLiteTextEncoding GetEncoding() override { return F.GetEncoding(); }
    TQNTypeMappings& TypeMappings() const override { return *F.FTypeMappings; }
    bool ShowWaitCursor() const override { return F.ShowWaitCursor(); }

    int InternalPrepareNoCheck(const QString& SQL, sqlite3_stmt*& Stmt) override {
        return F.InternalPrepareNoCheck(SQL, Stmt);
    }
    void InternalPrepare(const QString& SQL, sqlite3_stmt*& Stmt) override {
        F.InternalPrepare(SQL, Stmt);
    }
    int SQLiteCheck(int ErrorCode, const QString& SQL, TParams* Params) override {
        return F.SQLiteCheck(ErrorCode, SQL, Params);
    }
    [[noreturn]] void RaiseException(const QString& Message) override { F.RaiseException(Message); }
    void BindStatement(sqlite3_stmt* Stmt, const QString& SQL, TParams* Params) override {
        F.BindStatement(Stmt, SQL, Params);
    }
    QString ColumnText(sqlite3_stmt* Stmt, int Column) const override {
        return F.columnText(Stmt, Column);
    }

    void InternalBeforeExecute(const QString& SQL) override { F.InternalBeforeExecute(SQL); }
    void InternalAfterExecute(const QString& SQL) override { F.InternalAfterExecute(SQL); }
    void DoBeforeExecute(const QString& SQL) override { F.DoBeforeExecute(SQL); }
    void DoAfterExecute(const QString& SQL) override { F.DoAfterExecute(SQL); }
    void DoOnProgress(bool& Continue) override { F.DoOnProgress(Continue); }
    sqlite3_stmt* ReusedStatement(const QString& SQL) override { return F.ReusedStatement(SQL); }
    void DropReusedStatement(const QString& SQL, sqlite3_stmt* Stmt) override {
        F.DropReusedStatement(SQL, Stmt);
    }
    int ExecuteChanges(const QString& SQL, TParams* Params) override {
        return F.ExecuteChanges(SQL, Params);
    }
    IRecordSetPtr GetRecordSet(const QString& SQL) override { return F.GetRecordSet(SQL); }
    qint64 GetLastInsertRowID() override { return F.GetLastInsertRowID(); }

private:
    // A reference: the host lives inside the connection and must not outlive it.
    TQNSQLiteDatabase& F;
};

// --- TQNSQLiteDatabase: lifetime and properties ---

TQNSQLiteDatabase::TQNSQLiteDatabase(QObject* owner)
    : TQNDatabase(owner), FDatabaseParams(std::make_unique<TSQLiteDatabaseParams>(this)),
      FTypeMappings(std::make_unique<TQNTypeMappings>(DefaultTypeMappings())),
      FPragmas(std::make_unique<TSQLitePragmaOptions>(this)),
      FHost(std::make_unique<TConnectionHost>(*this)),
      FSchema(std::make_unique<TQNSQLiteSchemaReader>(*FHost)),
      FRowLoader(std::make_unique<TQNSQLiteRowLoader>(*FHost)),
      FTableEditor(std::make_unique<TQNSQLiteTableEditor>(*FHost, *FSchema)) {}

// Errors while closing are logged, not thrown, since an exception leaving a destructor would end
// the program.
TQNSQLiteDatabase::~TQNSQLiteDatabase() {
    try {
        Close();
    } catch (const std::exception& e) {
        qWarning("Closing the SQLite connection failed: %s", e.what());
    }
    // Client datasets drop their reference to this connection, last first.
    for (int i = DataSetCount() - 1; i >= 0; --i)
        UnRegisterClient(DataSets(i));
    // Handles still alive belong to callers; they lose their statements and this connection.
    for (TSQLiteSQLHandle* handle : FSQLHandles) {
        // Clearing FDatabase keeps the handle's own destructor from touching this connection's
        // lists after it is gone.
        handle->Finalize();
        handle->FDatabase = nullptr;
    }
    for (TSQLiteStatement* statement : FStatements) {
        statement->Finalize();
        statement->FDatabase = nullptr;
    }
}

// Called before the handle is closed: every compiled statement (handles, statements and write
// statements) must be finalized first.
void TQNSQLiteDatabase::FinalizeStatements() {
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Finalize();
    for (TSQLiteStatement* statement : FStatements)
        statement->Finalize();
    FinalizeWriteStatements();
}

void TQNSQLiteDatabase::SetFileName(const QString& Value) {
    // The name can only change while disconnected, since it decides which file InternalOpen uses.
    if (Connected())
        RaiseException(QStringLiteral("Cannot change FileName while connected"));
    FFileName = Value;
}

void TQNSQLiteDatabase::SetStringOptions(TStringOptions Value) {
    // An option set holding neither soUseMemo nor soUseDefaultSize is replaced by soUseMemo alone;
    // any set holding one of them is kept as given.
    FStringOptions = Value & (soUseMemo | soUseDefaultSize) ? Value : TStringOptions(soUseMemo);
}

void TQNSQLiteDatabase::SetUnicode(bool Value) {
    if (Value == FUnicode)
        return;
    if (Connected())
        RaiseException(QStringLiteral("Cannot change Unicode while connected"));
    FUnicode = Value;
    // The cached encoding belongs to the old mode; GetEncoding reads it again when next asked.
    FEncoding = teNone;
}

void TQNSQLiteDatabase::SetLoadExtensionEnabled(bool Value) {
    // Stays false while disconnected: a later InternalOpen clears it and switches it on again.
    FLoadExtensionEnabled = Value && FDB != nullptr;
    ApplyLoadExtensionSwitches(false);
}

void TQNSQLiteDatabase::ApplyLoadExtensionSwitches(bool SQLFunction) {
    // Without a handle or a library that has the switch, nothing changes and no error is raised.
    TSQLite3Driver& drv = *SQLite3Driver;
    if (!FDB || !drv.sqlite3_enable_load_extension)
        return;
    // The engine's own switch turns the C interface and the SQL function on or off together;
    // the C interface alone comes back through the connection's configuration.
    SQLiteCheck(drv.sqlite3_enable_load_extension(FDB, SQLFunction ? 1 : 0));
    // The C interface is switched back on only when the connection allows extensions and the
    // engine has the configuration call; otherwise both stay off.
    if (!SQLFunction && FLoadExtensionEnabled && drv.__sqlite3_db_config)
        SQLiteCheck(drv.__sqlite3_db_config(FDB, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1,
                                            static_cast<int*>(nullptr)));
}

bool TQNSQLiteDatabase::CallsLoadExtension(const QString& SQL) {
    // The analyser runs only on text that names the function at all.
    if (!SQL.contains(QLatin1String("load_extension"), Qt::CaseInsensitive))
        return false;
    // The parser fills the file and entry point of a load_extension() call it finds; an empty file
    // means the text holds no such call.
    QString file, entryPoint;
    GetLoadExtensionParams(SQL, file, entryPoint);
    return !file.isEmpty();
}

TQNSQLiteDatabase::TLoadExtensionCallScope::TLoadExtensionCallScope(TQNSQLiteDatabase& Database,
                                                                    const QString& SQL)
    : FDatabase(CallsLoadExtension(SQL) && Database.FDB ? &Database : nullptr) {
    if (FDatabase)
        FDatabase->ApplyLoadExtensionSwitches(true);
}

// Switches the SQL function off again after the statement, however it ended; a failure is logged,
// because a destructor must not throw.
TQNSQLiteDatabase::TLoadExtensionCallScope::~TLoadExtensionCallScope() {
    if (!FDatabase)
        return;
    try {
        FDatabase->ApplyLoadExtensionSwitches(false);
    } catch (const std::exception& e) {
        qWarning("Switching load_extension() off failed: %s", e.what());
    }
}

void TQNSQLiteDatabase::SetEncryptionKey(const QString& Value) {
    if (Value == FEncryptionKey)
        return;
    // While connected, the file is re-encrypted first; when disconnected, the key is only kept for
    // the next InternalOpen.
    if (FDB) {
        // The key is stored only once the file carries it: a failed re-key keeps the old one.
        if (!SQLite3Driver->sqlite3_rekey)
            RaiseException(QStringLiteral("Encryption is not supported by the SQLite library."));
        // The key bytes are the text in the local 8-bit encoding, the same form InternalOpen hands
        // to sqlite3_key.
        const QByteArray key = Value.toLocal8Bit();
        SQLiteCheck(SQLite3Driver->sqlite3_rekey(FDB, key.constData(), int(key.size())));
    }
    FEncryptionKey = Value;
    // The workers open the file again with the new key.
    if (FDB)
        InitializeQueryQueue();
}

TSQLiteTextEncoding TQNSQLiteDatabase::GetEncoding() {
    if (!FUnicode)
        return teAnsi;
    if (FEncoding == teNone && FDB) {
        const QString encoding = GetStringValue(QStringLiteral("pragma encoding"));
        if (encoding == QLatin1String("UTF-8"))
            FEncoding = teUTF8;
        else if (encoding == QLatin1String("UTF-16") || encoding == QLatin1String("UTF-16le"))
            FEncoding = teUTF16LE;
        else
            FEncoding = teUTF16BE;
    }
    return FEncoding == teNone ? teUTF8 : FEncoding;
}

// --- connecting ---

void TQNSQLiteDatabase::DoConnect() {
    if (FDB)
        return;
    try {
        // Per-file state starts afresh: the main entry maps to the file, the database list is read
        // again, and extension and savepoint records are emptied.
        FCorruptedFile = false;
        FDatabaseFiles = {{QStringLiteral("main"), FFileName}};
        FDatabaseListRead = false;
        FExtensions.clear();
        FSavepoints.clear();
        if (!SQLite3Driver || !SQLite3Driver->sqlite3drv_driver_present())
            RaiseException(QStringLiteral("SQLite Library not loaded"));
        // An in-memory name is opened without a file on disk; any other name must be an existing
        // regular file, since a missing one would otherwise be created by the engine.
        if (isMemoryName(FFileName) || QFileInfo(FFileName).isFile())
            InternalOpen(false);
        else
            RaiseException(QStringLiteral("File %1 does not exist").arg(FFileName));
    } catch (...) {
        // Every failure here, including a missing library or file, marks the file as having
        // failed, closes what was opened, and passes the error on.
        FCorruptedFile = true;
        DoDisconnect();
        throw;
    }
}

void TQNSQLiteDatabase::InternalOpen(bool Create) {
    TSQLite3Driver& drv = *SQLite3Driver;
    // Creating opens read-write with create; opening an existing file follows the ReadOnly
    // setting.
    int flags = Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                       : (ReadOnly() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // The connection is used on the user-interface thread only (background queries open
    // handles of their own), so the engine need not lock it on every call.
    flags |= SQLITE_OPEN_NOMUTEX;
    // The engine knows only the lower-case spelling; any other would create a disk file.
    const QString engineName = isMemoryName(FFileName) ? QStringLiteral(":memory:") : FFileName;
    // The engine takes the file name as UTF-8 whatever the connection's text mode.
    SQLiteCheck(drv.sqlite3_open_v2(engineName.toUtf8().constData(), FDB, flags, nullptr));

    // The key must be applied right after opening and before anything reads the file, or the first
    // read would see encrypted pages.
    if (!FEncryptionKey.isEmpty()) {
        if (!drv.sqlite3_key)
            RaiseException(QStringLiteral("SQLite library does not support encryption."));
        const QByteArray key = FEncryptionKey.toLocal8Bit();
        SQLiteCheck(drv.sqlite3_key(FDB, key.constData(), int(key.size())));
    }

    // The probe: the schema's first read fails for a file that is no database, has another
    // key or a schema the engine cannot read. Reading the header alone (the schema version)
    // finds the first two without parsing every CREATE statement of the schema.
    FSchemaUnchecked = FCheckSchemaLater && !Create;
    try {
        Execute(FSchemaUnchecked ? QStringLiteral("pragma schema_version") : SchemaProbe());
    } catch (ESQLiteException& e) {
        DropProbeStatement(e);
        // Only for this error code is the message replaced: with a key it names a wrong key or a
        // non-database file, and with a file whose header reads as version 2 it reports the
        // unsupported version. Other errors keep the engine's text.
        if (e.param(QStringLiteral("ErrorCode")) == QLatin1String("26")) {
            if (!FEncryptionKey.isEmpty())
                e.setMessage(QStringLiteral("File is encrypted or not a SQLite3 database or "
                                            "encryption key does not match"));
            else if (GetDatabaseVersion(FFileName) == 2)
                e.setMessage(QStringLiteral("Database version is not supported"));
        }
        throw;
    }

    // The schema reader hears what each statement compiled may do to the schema, so that it
    // can follow the connection's own new objects without reading every schema row.
    if (drv.__sqlite3_set_authorizer)
        drv.__sqlite3_set_authorizer(FDB, &TQNSQLiteSchemaReader::Authorizer, FSchema.get());

    // Every thousand engine instructions: a stop request is still seen within microseconds,
    // and the handler no longer costs more than the short statements it watches.
    drv.sqlite3_progress_handler(FDB, 1000, &TQNSQLiteDatabase::progressCallback, this);
    installProfileHook();
    drv.sqlite3_busy_handler(FDB, &TQNSQLiteDatabase::busyCallback, this);
    // Result columns are named without their table, and foreign keys are enforced for every
    // statement on this connection.
    Execute(QStringLiteral("pragma full_column_names = 0"));
    Execute(QStringLiteral("pragma foreign_keys = ON"));
    // Cleared first because SetLoadExtensionEnabled applies the switches even when the value does
    // not change.
    FLoadExtensionEnabled = false;
    SetLoadExtensionEnabled(true);

    try {
        // A savepoint opened and rolled back again tests the engine for savepoint support; any
        // failure is reported as an engine that is too old.
        Execute(QStringLiteral("savepoint test"));
        Execute(QStringLiteral("rollback"));
    } catch (const std::exception&) {
        RaiseException(QStringLiteral("SQLite versions prior to 3.6.8 are not supported"));
    }

    // The first entry of the database list must be "main".
    if (GetDatabases(0) != QLatin1String("main"))
        throw Exception(QStringLiteral("Database not supported"));

    // The workers open their own handles only once this connection is known to work.
    InitializeQueryQueue();
}

// Runs the full schema probe once, and only when InternalOpen deferred it; later calls return at
// once. A failure closes the connection, marks the file as failed and passes the error on.
void TQNSQLiteDatabase::CheckSchema() {
    if (!FDB || !FSchemaUnchecked)
        return;
    // Cleared before the probe, so a failing probe is not retried on the next call.
    FSchemaUnchecked = false;
    try {
        try {
            Execute(SchemaProbe());
        } catch (ESQLiteException& e) {
            DropProbeStatement(e);
            throw;
        }
    } catch (...) {
        try {
            Close();
        } catch (...) {
            // closing discards what is left all the same
        }
        FCorruptedFile = true;
        throw;
    }
}

void TQNSQLiteDatabase::CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding) {
    if (FDB)
        RaiseException(QStringLiteral("Already connected"));
    try {
        if (!SQLite3Driver || !SQLite3Driver->sqlite3drv_driver_present())
            RaiseException(QStringLiteral("SQLite Library not loaded"));
        // An existing file is refused so that its contents are never overwritten; an in-memory
        // name is always created.
        if (!isMemoryName(FFileName) && QFileInfo::exists(FFileName))
            RaiseException(QStringLiteral("File %1 already exists").arg(FFileName));
        FCorruptedFile = false;
        FDatabaseFiles = {{QStringLiteral("main"), FFileName}};
        FDatabaseListRead = false;
        FExtensions.clear();
        FSavepoints.clear();
        // Opens with the create flag, so InternalOpen runs the full schema probe and never defers
        // it.
        InternalOpen(true);
        // Before the first table: these decide the layout of the new file. The page size goes
        // first: setting auto-vacuum on an empty file writes its first page.
        FDatabaseParams->SetPageSize(PageSize);
        FDatabaseParams->SetAutoVacuum(AutoVacuum);
        FDatabaseParams->SetEncoding(Encoding);
    } catch (...) {
        DoDisconnect();
        throw;
    }
}

// Safe to call when no handle is open: the bookkeeping below is cleared either way.
void TQNSQLiteDatabase::DoDisconnect() {
    FSchemaUnchecked = false;
    // The workers go first: they use their own handles on the same file.
    FinalizeQueryQueue();
    FSchema->Clear();
    if (FDB) {
        try {
            if (GetInTransaction())
                Rollback();
        } catch (const std::exception& e) {
            // Closing the handle discards the transaction all the same.
            qWarning("Rolling back before closing failed: %s", e.what());
        }
        // Statements first: the engine cannot close a handle that still has statements, and
        // the handle would stay open behind the connection's back.
        FinalizeStatements();
        TSQLite3Driver& drv = *SQLite3Driver;
        if (drv.sqlite3_profile)
            drv.sqlite3_profile(FDB, nullptr, nullptr);
        drv.sqlite3_progress_handler(FDB, 0, nullptr, nullptr);
        if (drv.__sqlite3_set_authorizer)
            drv.__sqlite3_set_authorizer(FDB, nullptr, nullptr);
        // FDB is cleared before the close call, so nothing reached during closing sees a handle
        // that is going away.
        sqlite3* db = FDB;
        FDB = nullptr;
        drv.sqlite3_close(db);
    }
    FDatabaseFiles.clear();
    FDatabaseListRead = false;
    FExtensions.clear();
    FSavepoints.clear();
    FEncoding = teNone;
    FLoadExtensionEnabled = false;
    FRowLoader->ClearLockTime();
}

// --- background queries ---

void TQNSQLiteDatabase::InitializeQueryQueue() {
    if (!FDB)
        return;
    // The old pool is destroyed first, so its workers are gone before new ones open the file with
    // the current key.
    FThreadPool.reset();
    FThreadPool = CreateQueryThreadPool(FFileName, FEncryptionKey);
}

void TQNSQLiteDatabase::FinalizeQueryQueue() {
    FThreadPool.reset();
}

// Without an open handle the task is dropped; otherwise the pool is created on first use if
// needed.
void TQNSQLiteDatabase::RunAsyncTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) {
    if (!FDB)
        return;
    if (!FThreadPool)
        InitializeQueryQueue();
    FThreadPool->AddTask(std::move(Task), HighPriority);
}

void TQNSQLiteDatabase::Attach(const QString& FileName, const QString& Alias) {
    // The file name becomes an SQL string literal and the alias a quoted identifier.
    Execute(QStringLiteral("attach ") + QuotedSQLStr(FileName) + QStringLiteral(" as ") +
            QuoteIdentifier(Alias));
}

// Connected when a handle is open. Otherwise an in-memory name or a missing file is unavailable, a
// file whose last open failed is an access error, and any other file is disconnected.
TDatabaseStatus TQNSQLiteDatabase::GetStatus() {
    if (FDB)
        return dsConnected;
    if (isMemoryName(FFileName) || !QFileInfo(FFileName).isFile())
        return dsUnavailable;
    return FCorruptedFile ? dsAccessError : dsDisconnected;
}

bool TQNSQLiteDatabase::Exists() {
    return QFileInfo(FFileName).isFile();
}

void TQNSQLiteDatabase::Interrupt() {
    if (FDB)
        SQLite3Driver->sqlite3_interrupt(FDB);
}

const QList<std::pair<QString, QString>>& TQNSQLiteDatabase::DatabaseList() {
    if (!FDB) {
        FDatabaseList.clear();
        FDatabaseListRead = false;
        return FDatabaseList;
    }
    const quint64 changes = FSchema->DatabaseListChanges();
    if (!FDatabaseListRead || changes != FDatabaseListAt) {
        const IRecordSetPtr rs = GetRecordSet(QStringLiteral("pragma database_list"));
        QList<std::pair<QString, QString>> list;
        for (int i = 0; i < rs->GetRecordCount(); ++i)
            list.append({rs->GetValueByName(i, QStringLiteral("name")),
                         rs->GetValueByName(i, QStringLiteral("file"))});
        FDatabaseList = std::move(list);
        FDatabaseListAt = changes;
        FDatabaseListRead = true;
    }
    return FDatabaseList;
}

int TQNSQLiteDatabase::GetDatabaseCount() {
    return int(DatabaseList().size());
}

QString TQNSQLiteDatabase::GetDatabases(int Index) {
    const QList<std::pair<QString, QString>>& list = DatabaseList();
    // An index out of range gives an empty text.
    return Index >= 0 && Index < list.size() ? list.at(Index).first : QString();
}

// Appends the names (column 1 of each row) to List without clearing it first.
void TQNSQLiteDatabase::GetCollations(const QString& DatabaseName, QStringList& List) {
    const QString sql =
        DatabaseName.isEmpty()
            ? QStringLiteral("pragma collation_list")
            : QStringLiteral("pragma %1.collation_list").arg(QuoteRawIdentifier(DatabaseName));
    List << PragmaColumn(sql, 1);
}

int TQNSQLiteDatabase::GetChanges() {
    // The counts and the row id are 0 while disconnected, without an error.
    return FDB ? SQLite3Driver->sqlite3_changes(FDB) : 0;
}

int TQNSQLiteDatabase::GetTotalChanges() {
    return FDB ? SQLite3Driver->sqlite3_total_changes(FDB) : 0;
}

qint64 TQNSQLiteDatabase::GetLastInsertRowID() {
    return FDB ? SQLite3Driver->sqlite3_last_insert_rowid(FDB) : 0;
}

QString TQNSQLiteDatabase::IntegrityCheck() {
    CheckConnected();
    const QString sql = QStringLiteral("pragma integrity_check");
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(sql, stmt);
    if (!stmt)
        return {};
    // Every problem the engine lists is a row of its own; on a damaged file the engine may
    // also stop partway with an error, after the rows it found so far.
    QStringList rows;
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW)
        rows << columnText(stmt, 0);
    QString stopped;
    // The error text is taken before finalizing, since finalizing could change the handle's last
    // error.
    if (rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
        drv.sqlite3drv_get_error_msg(FDB, rc, stopped);
    drv.sqlite3_finalize(stmt);
    // Only an interruption is raised as an error, after the statement is finalized; any other
    // failure ends up as the last line of the report.
    if (rc == SQLITE_INTERRUPT)
        SQLiteCheck(rc, sql);
    if (!stopped.isEmpty())
        rows << QStringLiteral("The check stopped: ") + stopped;
    return rows.join(QLatin1Char('\n'));
}

// Names are compared without regard to case; an unknown name gives an empty text.
QString TQNSQLiteDatabase::GetAttachedFileName(const QString& DatabaseName) const {
    for (const auto& entry : FDatabaseFiles)
        if (entry.first.compare(DatabaseName, Qt::CaseInsensitive) == 0)
            return entry.second;
    return {};
}

QStringList TQNSQLiteDatabase::TrackedDatabaseNames() const {
    QStringList names;
    for (const auto& entry : FDatabaseFiles)
        names << entry.first;
    return names;
}

// Removing any entry of that name first keeps one entry per name, with the newest added last.
void TQNSQLiteDatabase::recordDatabaseFile(const QString& Name, const QString& File) {
    removeDatabaseFile(Name);
    FDatabaseFiles.append({Name, File});
}

void TQNSQLiteDatabase::removeDatabaseFile(const QString& Name) {
    FDatabaseFiles.removeIf([&Name](const std::pair<QString, QString>& entry) {
        return entry.first.compare(Name, Qt::CaseInsensitive) == 0;
    });
}

TSQLitePragmaOption* TQNSQLiteDatabase::GetPragmaByName(const QString& Name) const {
    return FPragmas->GetByName(Name);
}

// --- the online backup ---

int TQNSQLiteDatabase::Backup(const QString& FileName, const TBackupProgressEvent& Progress) {
    CheckConnected();
    // Errors the backup raises get the same alias and file details as the connection's own errors
    // before they are thrown.
    TQNSQLiteOnlineBackup backup(FDB, FFileName, FEncryptionKey, [this](ESQLiteException& E) {
        CheckException(E, QString(), nullptr);
    });
    return backup.Run(FileName, Progress);
}

// --- engine errors ---

int TQNSQLiteDatabase::SQLiteCheck(int ErrorCode, const QString& SQL, TParams* Params) {
    // The driver throws when the code is an error; the connection adds its details and rethrows.
    // Any other code is returned unchanged.
    try {
        SQLite3Driver->sqlite3drv_check_error_msg(FDB, ErrorCode);
    } catch (ESQLiteException& e) {
        CheckException(e, SQL, Params);
        throw;
    }
    return ErrorCode;
}

// Adds the alias, the file, the statement and its parameters to the exception. Parameters are
// numbered from 1: an integer 5 first gives "SQL param 1(integer)" = "5", and a null second gives
// "SQL param 2" = "null". Types not listed below are not recorded. A non-blank statement is also
// appended to the message, cut down by ExtractStartLines.
void TQNSQLiteDatabase::CheckException(ESQLiteException& E, const QString& SQL, TParams* Params) {
    E.setParam(QStringLiteral("Database Alias"), AliasName());
    E.setParam(QStringLiteral("File"), FFileName);
    const bool hasStatement = !SQL.trimmed().isEmpty();
    if (hasStatement)
        E.setParam(QStringLiteral("SQL"), SQL);
    if (Params) {
        for (int i = 0; i < Params->Count(); ++i) {
            const TParam* param = Params->Items(i);
            const QString name = QStringLiteral("SQL param %1").arg(i + 1);
            if (param->IsNull()) {
                E.setParam(name, QStringLiteral("null"));
                continue;
            }
            switch (param->DataType()) {
            case ftString:
            case ftMemo:
            case ftWideString:
            case ftWideMemo:
                E.setParam(name + QStringLiteral("(text)"), param->AsString());
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
                E.setParam(name + QStringLiteral("(integer)"), QString::number(param->AsInteger()));
                break;
            case ftBoolean:
                E.setParam(name + QStringLiteral("(boolean)"),
                           param->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False"));
                break;
            case ftFloat:
            case ftCurrency:
                E.setParam(name + QStringLiteral("(float)"), floatText(param->AsFloat()));
                break;
            case ftLargeint:
                E.setParam(name + QStringLiteral("(int64)"), QString::number(param->AsLargeInt()));
                break;
            default:
                break;
            }
        }
    }
    if (hasStatement)
        E.setMessage(E.message() + QStringLiteral("\r\n\r\nSQL Statement:\r\n\r\n") +
                     ExtractStartLines(SQL));
}

// Builds the exception with the connection's details but without a statement, and returns it to be
// thrown by the caller.
std::exception_ptr TQNSQLiteDatabase::CreateException(const QString& message) {
    ESQLiteException e(message);
    CheckException(e, QString(), nullptr);
    return std::make_exception_ptr(e);
}

std::exception_ptr TQNSQLiteDatabase::CreateException(const QString& message, const QString& name,
                                                      const QString& value) {
    ESQLiteException e(message, name, value);
    CheckException(e, QString(), nullptr);
    return std::make_exception_ptr(e);
}

// --- transactions, savepoints, extensions ---

bool TQNSQLiteDatabase::GetInTransaction() {
    if (!FDB)
        return false;
    if (!SQLite3Driver->sqlite3_get_autocommit)
        RaiseException(QStringLiteral("SQLite versions prior to 3.2.2. are not supported"));
    // The engine is in autocommit mode exactly when no transaction is open, so a result of 0 means
    // one is.
    return SQLite3Driver->sqlite3_get_autocommit(FDB) == 0;
}

// Each of the three calls checks the transaction state first, so beginning twice, or committing or
// rolling back with none open, raises the connection's own error before any SQL is run.
void TQNSQLiteDatabase::BeginTransaction() {
    CheckConnected();
    if (GetInTransaction())
        RaiseException(QStringLiteral("Transaction already open"));
    Execute(QStringLiteral("BEGIN TRANSACTION"));
}

void TQNSQLiteDatabase::Commit() {
    CheckConnected();
    if (!GetInTransaction())
        RaiseException(QStringLiteral("No open transaction"));
    Execute(QStringLiteral("COMMIT"));
}

void TQNSQLiteDatabase::Rollback() {
    CheckConnected();
    if (!GetInTransaction())
        RaiseException(QStringLiteral("No open transaction"));
    Execute(QStringLiteral("ROLLBACK"));
}

void TQNSQLiteDatabase::LoadExtension(const QString& FileName, const QString& EntryPoint) {
    CheckConnected();
    const QByteArray file = FileName.toUtf8();
    const QByteArray entry = EntryPoint.toUtf8();
    char* error = nullptr;
    TSQLite3Driver& drv = *SQLite3Driver;
    // An engine without the configuration switch has the C interface off between calls.
    const bool bracket = !drv.__sqlite3_db_config;
    if (bracket)
        SQLiteCheck(drv.sqlite3_enable_load_extension(FDB, 1));
    const int rc = drv.sqlite3_load_extension(
        FDB, file.constData(), EntryPoint.isEmpty() ? nullptr : entry.constData(), &error);
    if (bracket)
        drv.sqlite3_enable_load_extension(FDB, 0);
    // The error text is copied before the engine's buffer is freed.
    const QString message = error ? QString::fromUtf8(error) : QString();
    if (error)
        SQLite3Driver->sqlite3_free(error);
    if (rc != SQLITE_OK)
        throw Exception(message);
    // Only a load that succeeded is recorded.
    FExtensions.push_back({FileName, EntryPoint});
}

// --- statements ---

QString TQNSQLiteDatabase::columnText(sqlite3_stmt* Stmt, int Column) const {
    TSQLite3Driver& drv = *SQLite3Driver;
    // ASCII text reads the same in every encoding: taken as stored in a UTF-8 file, without
    // the engine converting it to UTF-16 first (schema texts, names).
    if (FUnicode && FEncoding != teUTF16LE && FEncoding != teUTF16BE &&
        drv.sqlite3_column_type(Stmt, Column) == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(Stmt, Column));
        const int size = text ? drv.sqlite3_column_bytes(Stmt, Column) : 0;
        if (text && std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; }))
            return QString::fromLatin1(text, size);
    }
    if (FUnicode) {
        const void* text = drv.sqlite3_column_text16(Stmt, Column);
        // The byte count is halved to give the number of 16-bit units.
        return text ? QString::fromUtf16(static_cast<const char16_t*>(text),
                                         drv.sqlite3_column_bytes16(Stmt, Column) / 2)
                    : QString();
    }
    const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(Stmt, Column));
    return text ? QString::fromLocal8Bit(text, drv.sqlite3_column_bytes(Stmt, Column)) : QString();
}

// Compiles the statement and returns the engine's code without raising it. The text goes in as
// UTF-16 on a Unicode connection, otherwise in the local 8-bit encoding. AfterPrepare fires on
// success, and on failure too when ReportFailure is set. CheckConnected and CheckNotInCallback
// raise before any compiling.
int TQNSQLiteDatabase::InternalPrepareNoCheck(const QString& SQL, sqlite3_stmt*& Stmt,
                                              bool ReportFailure) {
    CheckConnected();
    CheckNotInCallback();
    DoBeforePrepare(SQL);
    Stmt = nullptr;
    int rc;
    if (FUnicode) {
        rc = SQLite3Driver->sqlite3_prepare16_v2(FDB, SQL.utf16(), -1, &Stmt, nullptr);
    } else {
        const QByteArray text = SQL.toLocal8Bit();
        rc = SQLite3Driver->sqlite3_prepare_v2(FDB, text.constData(), -1, &Stmt, nullptr);
    }
    if (rc == SQLITE_OK || ReportFailure)
        DoAfterPrepare(SQL, rc);
    // A statement that may write (a schema change among them) makes the versions checked in
    // the running schema check scope stale.
    const TSQLite3Driver& drv = *SQLite3Driver;
    // When the engine cannot tell whether a statement is read-only (the call is missing), it
    // counts as one that may write.
    if (FSchema->InCheckScope() && Stmt &&
        (!drv.__sqlite3_stmt_readonly || !drv.__sqlite3_stmt_readonly(Stmt)))
        FSchema->ForgetCheckedVersions();
    return rc;
}

// On failure the code and the statement's bytes (UTF-8 on a Unicode connection, local 8-bit
// otherwise) go to CheckCompiled.
void TQNSQLiteDatabase::InternalPrepare(const QString& SQL, sqlite3_stmt*& Stmt) {
    const int rc = InternalPrepareNoCheck(SQL, Stmt);
    if (rc != SQLITE_OK)
        CheckCompiled(rc, SQL, 0, FUnicode ? SQL.toUtf8() : SQL.toLocal8Bit());
}

std::unique_ptr<TSQLHandle> TQNSQLiteDatabase::CreateSQLHandle(const QString& sql) {
    return std::make_unique<TSQLiteSQLHandle>(this, sql);
}

// Compiles the handle's next statement: FCurrent takes FNext and FNext moves on by one. For a
// handle of three statements the first call compiles item 0 and leaves FNext at 1. The previous
// statement is finalized first, and the cursor's stepped-record count starts again from 0.
void TQNSQLiteDatabase::Prepare(TSQLHandle* sqlHandle) {
    CheckConnected();
    auto* handle = static_cast<TSQLiteSQLHandle*>(sqlHandle);
    handle->Finalize();
    handle->FCursor.LastSteppedRecNo = 0;
    handle->FCurrent = handle->FNext;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(handle->CurrentStatement(), stmt);
    handle->FCursor.Stmt = stmt;
    ++handle->FNext;
}

// Steps the current statement once and finalizes it before any error is raised, so a failed
// statement does not stay compiled.
void TQNSQLiteDatabase::ExecuteNext(TSQLHandle* sqlHandle) {
    CheckConnected();
    CheckNotInCallback();
    auto* handle = static_cast<TSQLiteSQLHandle*>(sqlHandle);
    try {
        if (handle->FCursor.Stmt) {
            const QString sql = handle->CurrentStatement();
            const TSQLTokenType command = GetSQLCommand(sql);
            InternalBeforeExecute(sql, command);
            const int rc = Step(handle->FCursor.Stmt);
            handle->Finalize();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                SQLiteCheck(rc, sql);
            InternalAfterExecute(sql, command);
        }
    } catch (...) {
        // A failure that ended the transaction also ends every savepoint, so the list is cleared
        // before the error goes on.
        if (!GetInTransaction())
            FSavepoints.clear();
        throw;
    }
    // Covers END, a COMMIT that ended the transaction and the release of the outermost
    // savepoint.
    if (!GetInTransaction())
        FSavepoints.clear();
}

// These one-argument overloads find the command kind from the text and call the two-argument
// forms.
void TQNSQLiteDatabase::InternalBeforeExecute(const QString& SQL) {
    InternalBeforeExecute(SQL, GetSQLCommand(SQL));
}

// Decides before a statement runs whether the reading handles must let go of their read locks.
// Reads never reset them; row changes reset them only outside a transaction; any other command
// always does. BeforeExecute fires in every case.
void TQNSQLiteDatabase::InternalBeforeExecute(const QString& SQL, TSQLTokenType Command) {
    switch (Command) {
    case stSelect:
        break;
    case stInsert:
    case stUpdate:
    case stDelete:
    case stReplace:
        // Inside a transaction the read locks stay until it ends whatever the statements do,
        // so a row change leaves the reading statements where they are (windows go on from
        // there instead of being stepped again from the first row). Outside one, and before
        // anything that ends a transaction or changes the schema, they are released.
        if (!GetInTransaction())
            ResetHandles();
        break;
    default:
        ResetHandles();
        break;
    }
    DoBeforeExecute(SQL);
}

void TQNSQLiteDatabase::InternalAfterExecute(const QString& SQL) {
    InternalAfterExecute(SQL, GetSQLCommand(SQL));
}

// Updates the connection's bookkeeping from the statement that just ran, then fires AfterExecute.
// Attach and detach keep the name-to-file table and mark the database list for a new read;
// savepoint, release, rollback and commit keep the savepoint list; a select records any
// load_extension() call it makes.
void TQNSQLiteDatabase::InternalAfterExecute(const QString& SQL, TSQLTokenType Command) {
    // Only PRAGMA encoding changes the text encoding; it is read again when next needed.
    if (Command == stPragma && SQL.contains(QLatin1String("encoding"), Qt::CaseInsensitive))
        FEncoding = teNone;
    if (Command == stPragma && SQL.contains(QLatin1String("busy_timeout"), Qt::CaseInsensitive))
        TakeBusyTimeoutPragma(SQL);
    switch (Command) {
    case stAttach:
        // The database name is unquoted before recording, so lookups by name match the bare name.
        recordDatabaseFile(UnQuoteIdentifier(GetDatabaseNameFromSQL(SQL)), GetFileNameFromSQL(SQL));
        // Also when a kept statement ran again without being compiled.
        FDatabaseListRead = false;
        break;
    case stDetach:
        removeDatabaseFile(UnQuoteIdentifier(GetDatabaseNameFromSQL(SQL)));
        FDatabaseListRead = false;
        break;
    case stSavepoint:
        FSavepoints.Savepoint(GetSavepointName(SQL));
        break;
    case stRelease:
        FSavepoints.Release(GetSavepointName(SQL));
        break;
    case stRollback:
        FSavepoints.Rollback(GetSavepointName(SQL));
        break;
    case stCommit:
        FSavepoints.clear();
        break;
    case stSelect: {
        QString file, entryPoint;
        GetLoadExtensionParams(SQL, file, entryPoint);
        // A result read in several windows comes here after each: the call is recorded once.
        const bool recorded =
            std::any_of(FExtensions.begin(), FExtensions.end(), [&](const TSQLiteExtension& e) {
                return e.FileName == file && e.EntryPoint == entryPoint;
            });
        if (!file.isEmpty() && !recorded)
            FExtensions.push_back({file, entryPoint});
        break;
    }
    default:
        break;
    }
    DoAfterExecute(SQL);
}

void TQNSQLiteDatabase::TakeBusyTimeoutPragma(const QString& SQL) {
    // Setting the pragma put the engine's own sleeping handler in place of the connection's:
    // the new timeout is taken over and the connection's handler comes back.
    const qsizetype name = SQL.indexOf(QLatin1String("busy_timeout"), 0, Qt::CaseInsensitive);
    const QString rest = SQL.mid(name);
    if (!rest.contains(QLatin1Char('=')) && !rest.contains(QLatin1Char('(')))
        return;
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    // Compiled directly through the driver, so the read-back raises no prepare or execute events
    // and no errors; on failure the old timeout stays.
    if (drv.sqlite3_prepare_v2(FDB, "pragma busy_timeout", -1, &stmt, nullptr) == SQLITE_OK &&
        drv.sqlite3_step(stmt) == SQLITE_ROW)
        FBusyTimeout = int(drv.sqlite3_column_int64(stmt, 0));
    drv.sqlite3_finalize(stmt);
    drv.sqlite3_busy_handler(FDB, &TQNSQLiteDatabase::busyCallback, this);
}

// Resetting the cursors makes the reading statements give up their read locks; the row loader's
// lock time starts again with them.
void TQNSQLiteDatabase::ResetHandles() {
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Reset();
    FRowLoader->ClearLockTime();
}

// The first column of the first row, or an empty text when not connected or when no row comes
// back. A second step lets a one-row statement run to its end, so an error in that step is raised
// too.
QString TQNSQLiteDatabase::GetStringValue(const QString& sql) {
    if (!FDB)
        return {};
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(sql, stmt);
    if (!stmt)
        return {};
    QString value;
    int rc = drv.sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        value = columnText(stmt, 0);
        rc = drv.sqlite3_step(stmt);
    }
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        SQLiteCheck(rc, sql);
    return value;
}

// Collects the chosen column of every row; a step that ends in anything but done is raised after
// the statement is finalized. Not connected gives an empty list.
QStringList TQNSQLiteDatabase::PragmaColumn(const QString& SQL, int Column) {
    QStringList values;
    if (!FDB)
        return values;
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(SQL, stmt);
    if (!stmt)
        return values;
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW)
        values << columnText(stmt, Column);
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        SQLiteCheck(rc, SQL);
    return values;
}

void TQNSQLiteDatabase::GetValues(const QString& sql, QStringList& values) {
    CheckConnected();
    values << PragmaColumn(sql, 0);
}

// Reports compile failure as false instead of raising it, and fires no AfterPrepare for it; any
// compiled statement is finalized at once.
bool TQNSQLiteDatabase::IsValidSQL(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = InternalPrepareNoCheck(sql, stmt, false);
    if (stmt)
        SQLite3Driver->sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

// Like IsValidSQL, but the failure is raised with the statement attached.
void TQNSQLiteDatabase::CheckValidSQL(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = InternalPrepareNoCheck(sql, stmt);
    if (stmt)
        SQLite3Driver->sqlite3_finalize(stmt);
    SQLiteCheck(rc, sql);
}

// --- events ---

void TQNSQLiteDatabase::DoBeforePrepare(const QString& SQL) {
    if (BeforePrepare)
        BeforePrepare(this, SQL);
}

void TQNSQLiteDatabase::DoAfterPrepare(const QString& SQL, int ErrorCode) {
    if (AfterPrepare)
        AfterPrepare(this, SQL, ErrorCode);
}

void TQNSQLiteDatabase::DoOnProgress(bool& Continue) {
    if (OnProgress)
        OnProgress(this, Continue);
}

void TQNSQLiteDatabase::DoBeforeExecute(const QString& SQL) {
    if (BeforeExecute)
        BeforeExecute(this, SQL);
}

void TQNSQLiteDatabase::DoAfterExecute(const QString& SQL) {
    if (AfterExecute)
        AfterExecute(this, SQL);
}

// Raises while a statement is being stepped on a worker or while the progress handler runs, so
// that no statement is compiled or stepped on this connection partway through another.
void TQNSQLiteDatabase::CheckNotInCallback() const {
    if (FSteppingAway || FCallbackDepth > 0)
        throw Exception(QStringLiteral("The database is busy running a statement."));
}

// Runs the progress event with the depth counter raised, so CheckNotInCallback refuses new
// statements from inside it. An exception from the handler is swallowed and the statement goes on.
bool TQNSQLiteDatabase::CallbackProgress() {
    bool proceed = true;
    ++FCallbackDepth;
    try {
        DoOnProgress(proceed);
    } catch (...) {
        // Nothing may unwind through the engine; the statement goes on.
    }
    --FCallbackDepth;
    return proceed;
}

int TQNSQLiteDatabase::progressCallback(void* Connection) {
    // A nonzero return tells the engine to interrupt the running statement, so a handler that sets
    // Continue to false stops it.
    return static_cast<TQNSQLiteDatabase*>(Connection)->CallbackProgress() ? 0 : 1;
}

// Waits for a lock up to FBusyTimeout milliseconds, counted from the first call of a wait (Count
// 0). Returning 0 gives up and the statement fails as busy; returning 1 makes the engine try
// again. With a timeout of 2000, calls keep returning 1 until 2000 ms have passed since the first.
int TQNSQLiteDatabase::busyCallback(void* Connection, int Count) {
    auto* connection = static_cast<TQNSQLiteDatabase*>(Connection);
    const auto now = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    if (Count == 0)
        connection->FBusyStart = now();
    const qint64 left = connection->FBusyTimeout - (now() - connection->FBusyStart);
    if (left <= 0)
        return 0;
    // Short sleeps, so that a stop and the window's repaints are seen while the lock is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 5)));
    // A progress handler that asks to stop also ends the wait.
    if (!connection->CallbackProgress())
        return 0;
    return now() - connection->FBusyStart < connection->FBusyTimeout ? 1 : 0;
}

namespace {

// The connection whose step runs on this thread for StepRunner, if any.
thread_local const TQNSQLiteDatabase* SteppingFor = nullptr;

} // namespace

// Steps a statement either on this thread or through StepRunner on another. It steps here when it
// is already running for this connection on this thread, when no runner is set, or when it is a
// pure read that returns rows while reads are not sent away and no long read is under way.
// Otherwise CheckNotInCallback runs first, and FSteppingAway keeps others from using the
// connection until the step returns.
int TQNSQLiteDatabase::Step(sqlite3_stmt* Stmt) {
    TSQLite3Driver& drv = *SQLite3Driver;
    // A read is a statement that changes nothing and returns rows: transaction control (a
    // commit's sync) changes nothing by the engine's count and runs long.
    if (SteppingFor == this || !StepRunner ||
        (!StepReadsAway && FLongReads == 0 && drv.__sqlite3_stmt_readonly &&
         drv.__sqlite3_stmt_readonly(Stmt) && drv.sqlite3_column_count(Stmt) > 0))
        return drv.sqlite3_step(Stmt);
    CheckNotInCallback();
    int rc = SQLITE_ERROR;
    {
        FSteppingAway = true;
        // The guard clears the flag when the block ends, also when StepRunner throws.
        const struct TBack {
            std::atomic<bool>& Flag;
            ~TBack() { Flag = false; }
        } back{FSteppingAway};
        rc = StepRunner([this, &drv, Stmt] {
            // Marks this thread as stepping for the connection, so Step called again on it steps
            // inline and the profile callback queues its reports.
            SteppingFor = this;
            const int result = drv.sqlite3_step(Stmt);
            SteppingFor = nullptr;
            return result;
        });
    }
    // Timings that the profile callback queued while stepping on the worker are handed out here,
    // on the calling thread, after the step returns.
    std::vector<std::pair<QString, quint64>> finished;
    finished.swap(FAwayProfiles);
    if (OnProfile)
        for (const auto& [sql, time] : finished)
            OnProfile(this, sql, time);
    return rc;
}

// Installs the profile callback, or removes it while a suspension is active; nothing happens
// without a handle or without the library call.
void TQNSQLiteDatabase::installProfileHook() {
    TSQLite3Driver& drv = *SQLite3Driver;
    if (FDB && drv.sqlite3_profile) {
        if (FProfileSuspensions > 0)
            drv.sqlite3_profile(FDB, nullptr, nullptr);
        else
            drv.sqlite3_profile(FDB, &TQNSQLiteDatabase::profileCallback, this);
    }
}

// Suspensions nest: only the first one removes the hook and only the last to end puts it back.
// With two nested ones, the hook returns when the outer one ends.
TQNSQLiteDatabase::TProfileSuspension::TProfileSuspension(TQNSQLiteDatabase* Database)
    : FDatabase(Database) {
    if (++FDatabase->FProfileSuspensions == 1)
        FDatabase->installProfileHook();
}

TQNSQLiteDatabase::TProfileSuspension::~TProfileSuspension() {
    if (--FDatabase->FProfileSuspensions == 0)
        FDatabase->installProfileHook();
}

// Reports a statement's run time to OnProfile. Timings from a step handed to a worker are queued
// for Step to report; timings from any other thread that is not the application's main thread are
// dropped.
void TQNSQLiteDatabase::profileCallback(void* Connection, const char* SQL, sqlite3_uint64 Time) {
    auto* connection = static_cast<TQNSQLiteDatabase*>(Connection);
    // A step the user interface handed to a worker is reported when it returns.
    if (SteppingFor == connection) {
        connection->FAwayProfiles.emplace_back(QString::fromUtf8(SQL), quint64(Time));
        return;
    }
    // Statements of other threads (workers sharing nothing but the handle's engine) are not
    // reported: the handlers belong to the user interface.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (connection->OnProfile)
        connection->OnProfile(connection, QString::fromUtf8(SQL), quint64(Time));
}
