#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "quenta/core/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"

#include <QFile>
#include <QRegularExpression>

QString ExtractStartLines(const QString& SQL) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = SQL.trimmed().split(lineBreak);
    QString suffix;
    while (lines.size() > 5) {
        lines.removeAt(5);
        suffix = QStringLiteral("...");
    }
    return lines.join(QStringLiteral("\r\n")).trimmed() + suffix;
}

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
    for (int i = size() - 1; i >= 0; --i)
        if (at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TSavepointList::Savepoint(const QString& Name) {
    append(Name);
}

void TSavepointList::Release(const QString& Name) {
    const int i = FindLast(Name);
    if (i >= 0)
        erase(begin() + i, end());
}

void TSavepointList::Rollback(const QString& Name) {
    if (Name.isEmpty()) {
        clear();
        return;
    }
    const int i = FindLast(Name);
    if (i >= 0)
        erase(begin() + i + 1, end());
}

// --- TSQLiteHandlePragmaHost ---

namespace {

// Runs a query on a handle and collects one column (by index, or by name when Name is set).
QStringList queryColumn(sqlite3* db, const QString& SQL, int Column, const char* Name = nullptr) {
    QStringList values;
    TSQLite3Driver& drv = *SQLite3Driver;
    const QByteArray sql = SQL.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    drv.sqlite3drv_check_error_msg(db,
                                   drv.sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr));
    if (!stmt)
        return values;
    if (Name) {
        Column = -1;
        for (int i = 0; i < drv.sqlite3_column_count(stmt); ++i)
            if (qstricmp(drv.sqlite3_column_name(stmt, i), Name) == 0)
                Column = i;
    }
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
        if (Column < 0 || Column >= drv.sqlite3_column_count(stmt))
            continue;
        const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, Column));
        values << QString::fromUtf8(text ? text : "");
    }
    drv.sqlite3_finalize(stmt);
    drv.sqlite3drv_check_error_msg(db, rc == SQLITE_DONE ? SQLITE_OK : rc);
    return values;
}

} // namespace

QStringList TSQLiteHandlePragmaHost::PragmaColumn(const QString& SQL, int Column) {
    if (!FHandle)
        return {};
    return queryColumn(FHandle, SQL, Column);
}

void TSQLiteHandlePragmaHost::PragmaExecute(const QString& SQL) {
    if (!FHandle)
        throw ESQLiteException(QStringLiteral("Database not connected."));
    queryColumn(FHandle, SQL, 0);
}

void TSQLiteHandlePragmaHost::GetCollations(const QString& DatabaseName, QStringList& List) {
    if (!FHandle)
        return;
    const QString sql =
        DatabaseName.isEmpty()
            ? QStringLiteral("pragma collation_list")
            : QStringLiteral("pragma %1.collation_list").arg(QuoteRawIdentifier(DatabaseName));
    List << queryColumn(FHandle, sql, 0, "name");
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
    const QString sql = FName == QLatin1String("case_sensitive_like")
                            ? QStringLiteral("select 'a' not like 'A';")
                            : QStringLiteral("pragma ") + PragmaName(DatabaseName);
    const QStringList rows = db->PragmaColumn(sql, 0);
    QString value = rows.isEmpty() ? QString() : rows.first();

    if (!FValues.isEmpty() && !FValues.contains(value, Qt::CaseInsensitive)) {
        bool isNumber = false;
        const qlonglong n = value.toLongLong(&isNumber);
        if (isNumber && n >= 0 && n < FValues.size())
            value = FValues.at(int(n));
    }
    return value;
}

void TSQLitePragmaOption::SetValue(const QString& DatabaseName, const QString& Value) const {
    QString token = Value;
    token.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    FOwner->Database()->PragmaExecute(
        QStringLiteral("pragma %1 = \"%2\"").arg(PragmaName(DatabaseName), token));
}

// --- TSQLitePragmaOptions ---

TSQLitePragmaOptions::TSQLitePragmaOptions(TSQLitePragmaHost* Database) : FDatabase(Database) {
    const TPragmaFlags rw = pfRead | pfWrite;
    const TPragmaFlags ro = pfRead;
    const QStringList none;
    const QStringList onOff = {QStringLiteral("off"), QStringLiteral("on")};
    AddOption(QStringLiteral("application_id"), rw, none, ptInteger);
    AddOption(QStringLiteral("auto_vacuum"), rw,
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
    AddOption(QStringLiteral("synchronous"), rw,
              {QStringLiteral("off"), QStringLiteral("normal"), QStringLiteral("full")}, ptEnum);
    AddOption(QStringLiteral("temp_store"), rw,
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
    FItems.push_back(
        std::make_unique<TSQLitePragmaOption>(this, PragmaName, PragmaType, Values, Flags));
}

TSQLitePragmaOption* TSQLitePragmaOptions::GetByName(const QString& PragmaName) const {
    for (const auto& item : FItems)
        if (item->Name().compare(PragmaName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}
