#include "quenta/sqlite/QNSQLiteRepair.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxChunk = 4096;
constexpr qint64 kMinRowID = std::numeric_limits<qint64>::min();
constexpr qint64 kMaxRowID = std::numeric_limits<qint64>::max();

// A failure to write the new database: it ends the copy of a table.
class EDestinationFailure : public Exception {
public:
    using Exception::Exception;
};

// The engine's message without the statement the driver appends to it.
QString errorText(const std::exception& E) {
    const auto* e = dynamic_cast<const Exception*>(&E);
    const QString text = e ? e->message() : QString::fromUtf8(E.what());
    return text.section(QStringLiteral("\r\n\r\n"), 0, 0);
}

// One engine statement of a connection, finalised when it goes.
class TStatement {
public:
    TStatement(TQNSQLiteDatabase& Database, const QString& SQL) : FDatabase(Database), FSQL(SQL) {
        const void* tail = nullptr;
        Database.SQLiteCheck(
            SQLite3Driver->sqlite3_prepare16_v2(Database.Handle(), SQL.utf16(), -1, &FStmt, &tail),
            SQL);
        if (!FStmt)
            throw Exception(QStringLiteral("Empty statement"));
        // Text stored in a database file runs as exactly one statement.
        if (tail && !QString::fromUtf16(static_cast<const char16_t*>(tail)).trimmed().isEmpty()) {
            SQLite3Driver->sqlite3_finalize(FStmt);
            throw Exception(QStringLiteral("More than one statement"));
        }
    }
    ~TStatement() { SQLite3Driver->sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    sqlite3_stmt* Handle() const { return FStmt; }
    void BindInt64(int Index, qint64 Value) {
        FDatabase.SQLiteCheck(SQLite3Driver->sqlite3_bind_int64(FStmt, Index, Value), FSQL);
    }
    // True on a row, false when done; raises the engine's error otherwise.
    bool Step() {
        const int rc = SQLite3Driver->sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            FDatabase.SQLiteCheck(rc, FSQL);
        return false;
    }
    void Reset() { SQLite3Driver->sqlite3_reset(FStmt); }
    QString Text(int Column) const {
        const void* text = SQLite3Driver->sqlite3_column_text16(FStmt, Column);
        return text ? QString::fromUtf16(static_cast<const char16_t*>(text),
                                         SQLite3Driver->sqlite3_column_bytes16(FStmt, Column) / 2)
                    : QString();
    }
    qint64 Int64(int Column) const { return SQLite3Driver->sqlite3_column_int64(FStmt, Column); }

private:
    TQNSQLiteDatabase& FDatabase;
    QString FSQL;
    sqlite3_stmt* FStmt = nullptr;
};

// Binds column From of a source row to parameter To, keeping its storage class and bytes.
int copyValue(sqlite3_stmt* Source, int From, sqlite3_stmt* Dest, int To, bool Utf8) {
    TSQLite3Driver& drv = *SQLite3Driver;
    switch (drv.sqlite3_column_type(Source, From)) {
    case SQLITE_INTEGER:
        return drv.sqlite3_bind_int64(Dest, To, drv.sqlite3_column_int64(Source, From));
    case SQLITE_FLOAT:
        return drv.sqlite3_bind_double(Dest, To, drv.sqlite3_column_double(Source, From));
    case SQLITE_TEXT:
        if (Utf8) {
            const auto* text = drv.sqlite3_column_text(Source, From);
            return drv.sqlite3_bind_text(Dest, To, reinterpret_cast<const char*>(text),
                                         drv.sqlite3_column_bytes(Source, From), SQLITE_TRANSIENT);
        } else {
            const void* text = drv.sqlite3_column_text16(Source, From);
            return drv.sqlite3_bind_text16(Dest, To, text, drv.sqlite3_column_bytes16(Source, From),
                                           SQLITE_TRANSIENT);
        }
    case SQLITE_BLOB: {
        const void* data = drv.sqlite3_column_blob(Source, From);
        const int size = drv.sqlite3_column_bytes(Source, From);
        // An empty blob stays a blob, not a null.
        return drv.sqlite3_bind_blob(Dest, To, data ? data : "", size, SQLITE_TRANSIENT);
    }
    default:
        return drv.sqlite3_bind_null(Dest, To);
    }
}

bool pathExists(const QString& FileName) {
    struct stat st {};
    return ::lstat(QFile::encodeName(FileName).constData(), &st) == 0;
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const QString& From, const QString& To) {
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link refuses an existing name just as well.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    if (::unlink(from.constData()) != 0) {
        ::unlink(to.constData());
        return false;
    }
    return true;
}

// Whether any process (this one included) holds the file open.
bool fileOpenAnywhere(const QString& FileName) {
    struct stat target {};
    if (::stat(QFile::encodeName(FileName).constData(), &target) != 0)
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (!entry)
            break;
        const QByteArray pid(entry->d_name);
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        DIR* fds = ::opendir(QByteArray("/proc/" + pid + "/fd").constData());
        if (!fds)
            continue;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st {};
            if (fd->d_name[0] != '.' && ::fstatat(::dirfd(fds), fd->d_name, &st, 0) == 0 &&
                st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// The rows a table's b-trees hold. A count walks the pages without decoding a record, so it
// gets past damage that stops a read of the values, and an index still lists the rows of a
// table page that lost cells: the largest count of the table's full indexes, or where none can
// be counted, the count of the table's own cells. None when no count could be read.
std::optional<qint64> storedRows(TQNSQLiteDatabase& Source, const QString& TableName) {
    const QString table = QuoteRawIdentifier(TableName);
    const auto count = [&](const QString& SQL) -> std::optional<qint64> {
        try {
            TStatement statement(Source, SQL);
            if (statement.Step())
                return statement.Int64(0);
        } catch (const std::exception&) {
            // a tree that cannot be walked tells nothing
        }
        return std::nullopt;
    };
    QStringList indexes;
    try {
        TStatement list(Source,
                        QStringLiteral("select name from pragma_index_list(?) where partial = 0"));
        Source.SQLiteCheck(SQLite3Driver->sqlite3_bind_text16(
            list.Handle(), 1, TableName.utf16(), int(TableName.size() * 2), SQLITE_TRANSIENT));
        while (list.Step())
            indexes << list.Text(0);
    } catch (const std::exception&) {
        // the table's own count still tells
    }
    std::optional<qint64> stored;
    for (const QString& index : indexes) {
        // Not count(*): the engine would count the smallest tree it likes, the damaged table
        // itself included, whatever index is named.
        const std::optional<qint64> entries =
            count(QStringLiteral("select count(1) from %1 indexed by %2 where 1")
                      .arg(table, QuoteRawIdentifier(index)));
        if (entries && (!stored || *entries > *stored))
            stored = entries;
    }
    if (!stored)
        stored = count(QStringLiteral("select count(*) from %1 not indexed").arg(table));
    return stored;
}

} // namespace

// --- the run ---

void TSQLiteRepair::Log(const QString& Text) {
    if (Callback)
        Callback(Text);
}

void TSQLiteRepair::CloseDatabase() {
    if (OnCloseDatabase)
        OnCloseDatabase(this);
}

void TSQLiteRepair::OpenDatabase() {
    if (OnOpenDatabase)
        OnOpenDatabase(this);
}

QString TSQLiteRepair::PickFileName(const QString& FileName, const QString& Suffix) {
    QString name = FileName + Suffix;
    for (int i = 1; pathExists(name); ++i)
        name = FileName + Suffix + QStringLiteral("_%1").arg(i);
    return name;
}

bool TSQLiteRepair::FileInUse(const QString& FileName) {
    return fileOpenAnywhere(FileName);
}

bool TSQLiteRepair::RenameNoReplace(const QString& From, const QString& To) {
    return renameNoReplace(From, To);
}

namespace {

// A copy that failed leaves nothing behind: the file and the engine's side files.
void removeCopy(const QString& FileName) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(FileName + QLatin1String(suffix)).constData());
}

} // namespace

void TSQLiteRepair::SQLiteRepair(const QString& SourceFileName, const QString& DestFileName,
                                 bool InPlace, const QString& EncryptionKey) {
    FSkipped = false;
    FFailed = false;
    FLosses.clear();
    FFailures.clear();
    const QString target = InPlace ? SourceFileName : DestFileName;
    const QString dest = PickFileName(target, QStringLiteral(".repaired"));
    // The log names the file the user will find: the destination of a new-file run.
    FCreatingName = InPlace ? dest : DestFileName;
    try {
        InternalRepair(SourceFileName, dest, EncryptionKey);
    } catch (...) {
        removeCopy(dest);
        throw;
    }
    if (!InPlace) {
        PublishCopy(dest, DestFileName);
        return;
    }

    const QString bak = PickFileName(SourceFileName, QStringLiteral(".bak"));

    Log(QStringLiteral("Closing source database"));
    std::exception_ptr failure;
    try {
        CloseDatabase();
        ReplaceSource(SourceFileName, dest, bak);
    } catch (...) {
        failure = std::current_exception();
    }
    OpenDatabase();
    if (failure)
        std::rethrow_exception(failure);
}

void TSQLiteRepair::ReplaceSource(const QString& SourceFileName, const QString& DestFileName,
                                  const QString& BakFileName) {
    const QString sourceName = QFileInfo(SourceFileName).fileName();
    const QString destName = QFileInfo(DestFileName).fileName();
    const QString bakName = QFileInfo(BakFileName).fileName();

    // On this system a file can be renamed under an open connection, which would then write
    // into the backup copy: another user of the file stops the replacement.
    if (fileOpenAnywhere(SourceFileName)) {
        Log(QStringLiteral("The source database is in use by another connection."));
        Log(QStringLiteral("The repaired database has been saved to ") + DestFileName);
        return;
    }

    Log(QStringLiteral("Renaming source database \"%1\" to \"%2\"").arg(sourceName, bakName));
    if (!renameNoReplace(SourceFileName, BakFileName)) {
        Log(QStringLiteral("Error renaming source database."));
        Log(QStringLiteral("The source database might be locked."));
        Log(QStringLiteral("The repaired database has been saved to ") + DestFileName);
        return;
    }

    Log(QStringLiteral("Renaming temporary database \"%1\" to \"%2\"").arg(destName, sourceName));
    if (!renameNoReplace(DestFileName, SourceFileName)) {
        Log(QStringLiteral("Error renaming repaired database."));
        Log(QStringLiteral("The repaired database has been saved to ") + DestFileName);
        Log(QStringLiteral("The original database has been kept as ") + BakFileName);
        return;
    }

    // The original stays: damage that reads as well-formed values cannot be told from data,
    // so it is the only copy against which the result can still be checked.
    Log(QStringLiteral("The original database has been kept as ") + BakFileName);
    LogOutcome();
}

void TSQLiteRepair::LogOutcome() {
    if (!FSkipped && !FFailed) {
        Log(QStringLiteral("Repair successful!"));
        return;
    }
    Log(QStringLiteral("Not carried over:"));
    for (const TTableLoss& loss : FLosses) {
        QString what;
        if (loss.Unknown)
            what = loss.Lost ? QStringLiteral("%1 records and an unknown number more on "
                                              "unreadable pages")
                                   .arg(loss.Lost)
                             : QStringLiteral("an unknown number of records on unreadable pages");
        else if (loss.Stored >= 0)
            what = QStringLiteral("%1 of %2 records").arg(loss.Lost).arg(loss.Stored);
        else
            what = QStringLiteral("%1 records").arg(loss.Lost);
        Log(QStringLiteral("  table %1: %2").arg(loss.Table, what));
    }
    for (const QString& failure : FFailures)
        Log(QStringLiteral("  ") + failure);
    Log(FFailed ? QStringLiteral("Repair finished with errors.")
                : QStringLiteral("Repair finished with data loss."));
}

void TSQLiteRepair::PublishCopy(const QString& TempFileName, const QString& DestFileName) {
    const QString tempName = QFileInfo(TempFileName).fileName();
    const QString destName = QFileInfo(DestFileName).fileName();
    if (!pathExists(DestFileName)) {
        if (renameNoReplace(TempFileName, DestFileName)) {
            LogOutcome();
        } else {
            Log(QStringLiteral("Error renaming repaired database."));
            Log(QStringLiteral("The repaired database has been saved to ") + TempFileName);
        }
        return;
    }
    // The file being replaced goes aside first and is deleted only once the copy has its name.
    const QString bak = PickFileName(DestFileName, QStringLiteral(".bak"));
    const QString bakName = QFileInfo(bak).fileName();
    if (fileOpenAnywhere(DestFileName) || !renameNoReplace(DestFileName, bak)) {
        Log(QStringLiteral("Error renaming the existing file \"%1\".").arg(destName));
        Log(QStringLiteral("The repaired database has been saved to ") + TempFileName);
        return;
    }
    Log(QStringLiteral("Renaming temporary database \"%1\" to \"%2\"").arg(tempName, destName));
    if (!renameNoReplace(TempFileName, DestFileName)) {
        Log(QStringLiteral("Error renaming repaired database."));
        Log(QStringLiteral("The repaired database has been saved to ") + TempFileName);
        Log(QStringLiteral("The replaced file has been kept as ") + bak);
        return;
    }
    Log(QStringLiteral("Deleting old file \"%1\"").arg(bakName));
    if (::unlink(QFile::encodeName(bak).constData()) != 0)
        Log(QStringLiteral("Error deleting old file."));
    LogOutcome();
}

void TSQLiteRepair::InternalRepair(const QString& SourceFileName, const QString& DestFileName,
                                   const QString& EncryptionKey) {
    TQNSQLiteDatabase source;
    TQNSQLiteDatabase dest;
    source.SetFileName(SourceFileName);
    source.SetEncryptionKey(EncryptionKey);
    // A schema the engine cannot read in full must not stop the rescue of what it can read:
    // the schema is not probed at open, and with writable_schema the engine keeps the objects
    // it could load (nothing is ever written to the source).
    source.SetCheckSchemaLater(true);
    source.Open();
    try {
        source.Execute(QStringLiteral("pragma writable_schema = ON"));
    } catch (const std::exception&) {
        // an engine without the pragma reads the schema as usual
    }
    try {
        TStatement probe(source, QStringLiteral("select 1 from sqlite_master limit 0"));
    } catch (const std::exception& e) {
        FFailed = true;
        FFailures << QStringLiteral("the schema could not be read in full: ") + errorText(e);
        Log(QStringLiteral("Error reading the schema: ") + errorText(e));
    }

    Log(QStringLiteral("Creating database ") +
        (FCreatingName.isEmpty() ? DestFileName : FCreatingName));
    TSQLiteDatabaseParams* params = source.DatabaseParams();
    dest.SetFileName(DestFileName);
    dest.CreateDatabase(params->AutoVacuum(), params->PageSize(), params->Encoding());
    dest.SetEncryptionKey(EncryptionKey);

    Log(QStringLiteral("Opening transaction"));
    dest.Execute(QStringLiteral("PRAGMA foreign_keys=OFF;"));
    dest.Execute(QStringLiteral("BEGIN TRANSACTION"));
    std::exception_ptr failure;
    try {
        CopyObjects(source, dest);
    } catch (...) {
        failure = std::current_exception();
    }
    Log(QStringLiteral("Closing transaction"));
    dest.Execute(QStringLiteral("COMMIT TRANSACTION"));
    if (failure)
        std::rethrow_exception(failure);
}

void TSQLiteRepair::CopyObjects(TQNSQLiteDatabase& Source, TQNSQLiteDatabase& Dest) {
    struct TObject {
        QString Type, Name, TableName, SQL;
    };
    std::vector<TObject> objects;
    try {
        const QString sql = QStringLiteral("select type, name, tbl_name, sql from sqlite_master");
        TStatement master(Source, sql);
        while (master.Step())
            objects.push_back({master.Text(0), master.Text(1), master.Text(2), master.Text(3)});
    } catch (const std::exception& e) {
        // The definitions after a damaged schema page are lost with it; what was read is
        // copied all the same.
        FFailed = true;
        FFailures << QStringLiteral("the schema could not be read after %1 objects: %2")
                         .arg(objects.size())
                         .arg(errorText(e));
        Log(QStringLiteral("Error reading the schema: ") + errorText(e));
    }

    for (const TObject& object : objects) {
        if (OnProgress)
            OnProgress(this);
        if (object.TableName.left(7).compare(QLatin1String("sqlite_"), Qt::CaseInsensitive) == 0)
            continue;
        try {
            if (!object.SQL.isEmpty()) {
                // Already there: made along with an earlier object (a virtual table's shadow
                // tables), which carries its rows too.
                TStatement exists(Dest, QStringLiteral("select 1 from sqlite_master where name = ? "
                                                       "collate nocase"));
                Dest.SQLiteCheck(SQLite3Driver->sqlite3_bind_text16(
                    exists.Handle(), 1, object.Name.utf16(), int(object.Name.size() * 2),
                    SQLITE_TRANSIENT));
                if (exists.Step())
                    continue;
                // Only the definitions of objects are run from the file.
                if (!object.SQL.trimmed().startsWith(QLatin1String("create"), Qt::CaseInsensitive))
                    throw Exception(QStringLiteral("Not a CREATE statement"));
                TStatement create(Dest, object.SQL);
                create.Step();
            }
            if (object.Type == QLatin1String("table"))
                CopyTable(Source, Dest, object.TableName);
        } catch (const std::exception& e) {
            FFailed = true;
            const QString failure =
                QStringLiteral("%1 \"%2\": %3").arg(object.Type, object.Name, errorText(e));
            FFailures << failure;
            Log(QStringLiteral("Error copying ") + failure);
        }
    }
}

namespace {

// The copy of one table's rows, chunk by chunk: a read error shrinks the chunk, and at one row
// the row or the damaged page is passed over, so that the rows after it still come through.
class TTableCopy {
public:
    using TLog = std::function<void(const QString& Text)>;

    TTableCopy(TQNSQLiteDatabase& Source, TQNSQLiteDatabase& Dest, const QString& TableName,
               bool PreserveRowID, TLog Log)
        : FSource(Source), FDest(Dest), FTable(QuoteRawIdentifier(TableName)),
          FPreserveRowID(PreserveRowID), FLog(std::move(Log)) {}

    // Reads the columns that take values and how the source's rows are found; prepares the
    // insert.
    void Prepare() {
        QStringList allColumns;
        ReadColumns(allColumns);
        FRowID = RowIDAlias(allColumns);
        FWithRowID = ByRowID() && FPreserveRowID;
        FUtf8 = FSource.DatabaseParams()->Encoding() == QLatin1String("UTF-8");
        PrepareInsert();
    }

    // Copies the next chunk, or passes over what cannot be read; false once the table is done.
    // A destination that cannot be written raises EDestinationFailure.
    bool Step() {
        bool done = false;
        try {
            done = CopyChunk() == 0;
            ++FGood;
        } catch (const EDestinationFailure&) {
            throw;
        } catch (const std::exception&) {
            FGood = 0;
            if (FChunk >= 4)
                FChunk /= 4;
            else if (!(ByRowID() ? SkipByRowID() : SkipByOffset()))
                return false;
        }
        if (done || FExhausted)
            return false;
        if (FGood > 4 && FChunk < kMaxChunk)
            FChunk *= 4;
        return true;
    }

    void LogCounts() const {
        FLog(QStringLiteral("Records copied: %1, skipped: %2")
                 .arg(QString::number(FCopied), QString::number(FSkipped)));
    }

    qint64 Copied() const { return FCopied; }
    qint64 Skipped() const { return FSkipped; }
    // Pages that could not be read were passed over: how many rows they held is not known
    // from the read.
    bool Unreadable() const { return FUnreadable; }

private:
    bool ByRowID() const { return !FRowID.isEmpty(); }

    // The columns that take values: generated columns are computed by the engine.
    void ReadColumns(QStringList& AllColumns) {
        TStatement info(FDest, QStringLiteral("pragma table_xinfo(%1)").arg(FTable));
        while (info.Step()) {
            AllColumns << info.Text(1);
            if (info.Int64(6) == 0)
                FColumns << QuoteRawIdentifier(info.Text(1));
        }
        if (FColumns.isEmpty())
            throw Exception(QStringLiteral("The table has no columns to copy"));
    }

    // Rows are found by their row id where the table has one under a name no column takes:
    // a seek by row id passes over a damaged page, a scan with an offset cannot. Empty: the
    // rows are read by offset.
    QString RowIDAlias(const QStringList& AllColumns) {
        QString rowID;
        for (const QString& alias :
             {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
            if (!AllColumns.contains(alias, Qt::CaseInsensitive)) {
                rowID = alias;
                break;
            }
        }
        if (!rowID.isEmpty()) {
            try {
                TStatement probe(FSource,
                                 QStringLiteral("select %1 from %2 limit 0").arg(rowID, FTable));
            } catch (const std::exception&) {
                rowID.clear(); // WITHOUT ROWID
            }
        }
        return rowID;
    }

    void PrepareInsert() {
        QStringList insertColumns = FColumns;
        if (FWithRowID)
            insertColumns.prepend(FRowID);
        QStringList marks;
        for (int i = 0; i < insertColumns.size(); ++i)
            marks << QStringLiteral("?");
        FInsert = std::make_unique<TStatement>(
            FDest, QStringLiteral("insert into %1(%2) values(%3)")
                       .arg(FTable, insertColumns.join(QStringLiteral(", ")),
                            marks.join(QStringLiteral(", "))));
        FSelectList = (ByRowID() ? FRowID + QStringLiteral(", ") : QString()) +
                      FColumns.join(QStringLiteral(", "));
    }

    QString ChunkSQL() const {
        if (!ByRowID())
            return QStringLiteral("select %1 from %2 limit ?, ?").arg(FSelectList, FTable);
        return QStringLiteral("select %1 from %2%3 order by %4 limit ?")
            .arg(FSelectList, FTable,
                 FFrom ? QStringLiteral(" where %1 >= ?").arg(FRowID) : QString(), FRowID);
    }

    // Copies up to a chunk of rows from where the last read ended; the rows copied. Raises
    // the engine's error when a row cannot be read or the new table refuses it.
    int CopyChunk() {
        TStatement select(FSource, ChunkSQL());
        if (ByRowID()) {
            int param = 1;
            if (FFrom)
                select.BindInt64(param++, *FFrom);
            select.BindInt64(param, FChunk);
        } else {
            select.BindInt64(1, FPosition);
            select.BindInt64(2, FChunk);
        }
        int rows = 0;
        while (select.Step()) {
            CopyRow(select);
            if (ByRowID()) {
                const qint64 id = select.Int64(0);
                FExhausted = id == kMaxRowID;
                FFrom = FExhausted ? id : id + 1;
            }
            ++FPosition;
            ++FCopied;
            ++rows;
        }
        return rows;
    }

    void CopyRow(TStatement& Select) {
        const int offset = ByRowID() ? 1 : 0;
        FInsert->Reset();
        int param = 1;
        if (FWithRowID)
            FDest.SQLiteCheck(
                SQLite3Driver->sqlite3_bind_int64(FInsert->Handle(), param++, Select.Int64(0)));
        for (int c = 0; c < FColumns.size(); ++c)
            FDest.SQLiteCheck(
                copyValue(Select.Handle(), c + offset, FInsert->Handle(), param++, FUtf8));
        try {
            FInsert->Step();
        } catch (const ESQLiteException& e) {
            // A row the new table refuses is skipped like an unreadable one; a destination
            // that cannot be written (full disk...) stops the table.
            const int code = e.param(QStringLiteral("ErrorCode")).toInt() & 0xff;
            if (code != SQLITE_CONSTRAINT && code != SQLITE_MISMATCH && code != SQLITE_TOOBIG &&
                code != SQLITE_RANGE)
                throw EDestinationFailure(e.message());
            throw;
        }
    }

    void SkipRow() {
        ++FSkipped;
        ++FPosition;
        FLog(QStringLiteral("Skipped record %1").arg(FPosition));
    }

    // Without row ids, a scan with an offset walks every earlier row: once the walk itself
    // fails, no later row can be reached. False: the table is done.
    bool SkipByOffset() {
        bool exists = false;
        try {
            TStatement probe(FSource, QStringLiteral("select 1 from %1 limit ?, 1").arg(FTable));
            probe.BindInt64(1, FPosition);
            exists = probe.Step();
        } catch (const std::exception&) {
            FUnreadable = true;
            FLog(QStringLiteral("Skipped unreadable records from record %1 to the end of the "
                                "table")
                     .arg(FPosition + 1));
            return false;
        }
        if (!exists)
            return false;
        SkipRow();
        return true;
    }

    // The row id of the first row at or after From (none: the table's start). Empty when no
    // row follows; raises when the engine cannot get there.
    std::optional<qint64> NextRowID(std::optional<qint64> From) {
        TStatement probe(FSource,
                         QStringLiteral("select %1 from %2%3 order by %1 limit 1")
                             .arg(FRowID, FTable,
                                  From ? QStringLiteral(" where %1 >= ?").arg(FRowID) : QString()));
        if (From)
            probe.BindInt64(1, *From);
        if (!probe.Step())
            return std::nullopt;
        return probe.Int64(0);
    }

    bool CanSeek(qint64 From) {
        try {
            NextRowID(From);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // With row ids: the row that failed is passed over, or, when the page holding the next
    // rows cannot be read, the rows up to the first row id the engine reaches past it. False:
    // the table is done.
    bool SkipByRowID() {
        std::optional<qint64> next;
        try {
            next = NextRowID(FFrom);
        } catch (const std::exception&) {
            return SkipUnreadablePage();
        }
        if (!next)
            return false;
        SkipRow();
        if (*next == kMaxRowID)
            return false;
        FFrom = *next + 1;
        return true;
    }

    bool SkipUnreadablePage() {
        FUnreadable = true;
        const qint64 start = FFrom ? *FFrom : kMinRowID;
        const QString first = QString::number(start);
        const std::optional<qint64> ok = FirstSeekablePast(start);
        if (!ok) {
            FLog(QStringLiteral("Skipped unreadable records from row id %1 to the end of the "
                                "table")
                     .arg(first));
            return false;
        }
        FLog(QStringLiteral("Skipped unreadable records with row ids from %1 to %2")
                 .arg(first, QString::number(*ok - 1)));
        FFrom = *ok;
        return true;
    }

    // The first row id after Start from which the engine gets past the damaged page: the step
    // doubles until a seek succeeds, then the gap halves. Empty when no seek up to the largest
    // row id succeeds.
    std::optional<qint64> FirstSeekablePast(qint64 Start) {
        qint64 bad = Start;
        std::optional<qint64> ok;
        const quint64 room = quint64(kMaxRowID) - quint64(Start);
        for (quint64 step = 1;;) {
            const qint64 candidate = step >= room ? kMaxRowID : qint64(quint64(Start) + step);
            if (CanSeek(candidate)) {
                ok = candidate;
                break;
            }
            bad = candidate;
            if (candidate == kMaxRowID)
                break;
            step = step > room / 2 ? room : step * 2;
        }
        if (!ok)
            return std::nullopt;
        while (quint64(*ok) - quint64(bad) > 1) {
            const qint64 mid = qint64(quint64(bad) + (quint64(*ok) - quint64(bad)) / 2);
            if (CanSeek(mid))
                ok = mid;
            else
                bad = mid;
        }
        return ok;
    }

    TQNSQLiteDatabase& FSource;
    TQNSQLiteDatabase& FDest;
    const QString FTable; // quoted
    const bool FPreserveRowID;
    TLog FLog;

    QStringList FColumns; // quoted, those that take values
    QString FRowID;       // the row id's alias; empty: rows read by offset
    bool FWithRowID = false;
    bool FUtf8 = false;
    QString FSelectList;
    std::unique_ptr<TStatement> FInsert;

    qint64 FPosition = 0; // rows passed: copied and skipped one by one
    qint64 FCopied = 0;
    qint64 FSkipped = 0;
    int FChunk = kMaxChunk;
    int FGood = 0; // chunks read in a row without an error
    bool FUnreadable = false;
    // The row id from which the next read starts (none: the table's start). A seek to a row
    // id at or above it reaches the pages after a damaged one.
    std::optional<qint64> FFrom;
    bool FExhausted = false;
};

} // namespace

void TSQLiteRepair::CopyTable(TQNSQLiteDatabase& Source, TQNSQLiteDatabase& Dest,
                              const QString& TableName) {
    Log(QStringLiteral("Copying table ") + TableName);
    TTableCopy copy(Source, Dest, TableName, PreserveRowID,
                    [this](const QString& text) { Log(text); });
    try {
        copy.Prepare();
        do {
            if (OnProgress)
                OnProgress(this);
        } while (copy.Step());
    } catch (...) {
        copy.LogCounts();
        throw;
    }
    RecordLoss(Source, TableName, copy.Copied(), copy.Skipped(), copy.Unreadable());
}

void TSQLiteRepair::RecordLoss(TQNSQLiteDatabase& Source, const QString& TableName, qint64 Copied,
                               qint64 Skipped, bool Unreadable) {
    // A read can end early without an error (a page that lost cells, a row id that sends the
    // next seek too far): the count of what the table holds tells.
    // Pages passed over whose rows no count accounts for were counted in damaged trees too.
    TTableLoss loss{TableName, Skipped, -1, Unreadable};
    if (const std::optional<qint64> stored = storedRows(Source, TableName)) {
        loss.Stored = *stored;
        if (*stored > Copied + Skipped) {
            loss.Lost = *stored - Copied;
            loss.Unknown = false;
            Log(QStringLiteral("Records not read: %1 (the table holds %2)")
                    .arg(*stored - Copied - Skipped)
                    .arg(*stored));
        }
    }
    if (loss.Lost || loss.Unknown) {
        FSkipped = true;
        FLosses.push_back(loss);
    }
    if (loss.Unknown)
        Log(QStringLiteral("Records copied: %1, skipped: %2 and an unknown number on unreadable "
                           "pages")
                .arg(QString::number(Copied), QString::number(loss.Lost)));
    else
        Log(QStringLiteral("Records copied: %1, skipped: %2")
                .arg(QString::number(Copied), QString::number(loss.Lost)));
}
