/*
 * Fills one SQLite table with random rows through prepared statements on a TQNSQLiteDatabase's
 * connection. Prepare reads three things: the columns the insert must set, each with a value kind;
 * the foreign keys, each with up to ParentKeyLimit distinct parent key tuples; and which integer
 * columns sit alone in a unique index, so their range can be widened. Run calls Prepare if it has
 * not run yet, then builds one insert statement. For each row it calls BindRow, which binds values
 * drawn from the seeded FRandom into buffers owned by the columns. All rows are inserted inside
 * one savepoint, which is released at the end or rolled back if the release fails.
 */
#include "schematools/URandomData.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <variant>

namespace {

// One compiled statement of the table's connection.
class TStatement {
public:
    // A failing prepare goes to SQLiteCheck with the SQL text. The length -1 has SQLite read up to
    // the terminating zero that toUtf8 provides.
    TStatement(TQNSQLiteDatabase& database, const QString& sql) : FDatabase(database), FSQL(sql) {
        const QByteArray text = sql.toUtf8();
        const int rc = SQLite3Driver->sqlite3_prepare_v2(database.Handle(), text.constData(), -1,
                                                         &FStmt, nullptr);
        if (rc != SQLITE_OK)
            database.SQLiteCheck(rc, sql);
    }
    // Finalizes only when prepare produced a statement; a failed prepare leaves FStmt null.
    ~TStatement() {
        if (FStmt)
            SQLite3Driver->sqlite3_finalize(FStmt);
    }
    // Copying is deleted so that each statement has exactly one owner, which finalizes it once.
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    sqlite3_stmt* Stmt() const { return FStmt; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because the local QByteArray is
    // freed when the method returns.
    void BindText(int index, const QString& value) {
        const QByteArray text = value.toUtf8();
        SQLite3Driver->sqlite3_bind_text(FStmt, index, text.constData(), int(text.size()),
                                         SQLITE_TRANSIENT);
    }
    // A row: true; the end: false; an error raises.
    bool Next() {
        // The statement is reset both at the end and on an error, so it can be stepped again with
        // the same bindings. Any code other than SQLITE_DONE goes to SQLiteCheck together with the
        // SQL text.
        const int rc = SQLite3Driver->sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        SQLite3Driver->sqlite3_reset(FStmt);
        if (rc != SQLITE_DONE)
            FDatabase.SQLiteCheck(rc, FSQL);
        return false;
    }
    // The length comes from column_bytes, so text with an embedded zero is not cut short.
    // column_text is called first, so that the byte count refers to the UTF-8 form.
    QString Text(int column) const {
        const auto* text =
            reinterpret_cast<const char*>(SQLite3Driver->sqlite3_column_text(FStmt, column));
        return QString::fromUtf8(text, SQLite3Driver->sqlite3_column_bytes(FStmt, column));
    }
    qint64 Int(int column) const { return SQLite3Driver->sqlite3_column_int64(FStmt, column); }
    bool IsNull(int column) const {
        return SQLite3Driver->sqlite3_column_type(FStmt, column) == SQLITE_NULL;
    }

private:
    TQNSQLiteDatabase& FDatabase;
    QString FSQL;
    sqlite3_stmt* FStmt = nullptr;
};

// A value read from a parent row, bound again as it was stored.
using TKeyValue =
    std::variant<std::monostate, qint64, double, QByteArray, std::pair<QByteArray, int>>;

// Keeps each parent value in its stored type, so the child binds an integer as an integer and text
// as text. Blob bytes are wrapped in a pair so they stay distinct from text, which also uses
// QByteArray. NULL and unknown types become monostate.
TKeyValue ReadValue(sqlite3_stmt* stmt, int column) {
    TSQLite3Driver& drv = *SQLite3Driver;
    switch (drv.sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return drv.sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
        return drv.sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QByteArray(reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, column)),
                          drv.sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return std::pair{QByteArray(static_cast<const char*>(drv.sqlite3_column_blob(stmt, column)),
                                    drv.sqlite3_column_bytes(stmt, column)),
                         0};
    default:
        return std::monostate{};
    }
}

// Binds with SQLITE_STATIC, so the bytes must stay valid until the row is stepped. They live in
// TForeignKey::Rows, which Run leaves unchanged while it steps rows.
void BindValue(sqlite3_stmt* stmt, int index, const TKeyValue& value) {
    TSQLite3Driver& drv = *SQLite3Driver;
    if (const auto* i = std::get_if<qint64>(&value))
        drv.sqlite3_bind_int64(stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        drv.sqlite3_bind_double(stmt, index, *d);
    else if (const auto* t = std::get_if<QByteArray>(&value))
        drv.sqlite3_bind_text(stmt, index, t->constData(), int(t->size()), SQLITE_STATIC);
    else if (const auto* b = std::get_if<std::pair<QByteArray, int>>(&value))
        drv.sqlite3_bind_blob(stmt, index, b->first.constData(), int(b->first.size()),
                              SQLITE_STATIC);
    else
        drv.sqlite3_bind_null(stmt, index);
}

// Returns the connection's latest error message. Run reads it right after a failed step, before
// another call can replace it.
QString EngineMessage(TQNSQLiteDatabase& database) {
    return QString::fromUtf8(SQLite3Driver->sqlite3_errmsg(database.Handle()));
}

// SQLite leaves autocommit mode only inside an explicit transaction, so 0 means a transaction is
// still open, including the one Run's savepoint opened.
bool InTransaction(TQNSQLiteDatabase& database) {
    return SQLite3Driver->sqlite3_get_autocommit(database.Handle()) == 0;
}

// Rethrows the stored exception to get its message from either Exception or std::exception. An
// exception of any other type propagates out of this function.
QString ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Random lower-case letters into the buffer: thirteen letters from each 64-bit draw.
void FillLetters(std::mt19937_64& random, char* out, int count) {
    // Each draw is used as base-26 digits. 26^13 is below 2^64 but 26^14 is not, so thirteen
    // letters fit in one draw. A count of 30 takes three draws, of 13, 13 and 4 letters.
    while (count > 0) {
        quint64 bits = random();
        for (int i = 0; i < 13 && count > 0; ++i, --count) {
            *out++ = char('a' + bits % 26);
            bits /= 26;
        }
    }
}

// Writes value right-aligned into exactly digits characters, with leading zeros, then advances out
// past them. 7 with 2 digits gives "07". A longer value keeps only its low digits: 12345 with 4
// digits gives "2345".
void PutDigits(char*& out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// The system's fixed date and time texts ("yyyy-mm-dd", "hh:nn:ss.zzz") of a day counted from
// 1899-12-30 and a second of the day.
void PutDate(char*& out, qint64 day) {
    // QDate handles the calendar. The text is always 10 characters, provided the year has at most
    // four digits.
    int year = 0, month = 0, dayOfMonth = 0;
    QDate(1899, 12, 30).addDays(day).getDate(&year, &month, &dayOfMonth);
    PutDigits(out, year, 4);
    *out++ = '-';
    PutDigits(out, month, 2);
    *out++ = '-';
    PutDigits(out, dayOfMonth, 2);
}

// second must be below 86400 for the hours to fit in two digits. 3725 gives "01:02:05.000". The
// milliseconds are always ".000", so the text is 12 characters.
void PutTime(char*& out, int second) {
    PutDigits(out, second / 3600, 2);
    *out++ = ':';
    PutDigits(out, second / 60 % 60, 2);
    *out++ = ':';
    PutDigits(out, second % 60, 2);
    std::memcpy(out, ".000", 4);
    out += 4;
}

// The most parent key tuples kept in memory; random rows pick among them.
constexpr int ParentKeyLimit = 100000;

} // namespace

// Decides how BindRow produces a column's value; ReadColumns maps each column's field type to one
// kind.
enum class TValueKind { Text, Memo, Boolean, Float, Date, Time, DateTime, Blob, Integer, Guid };

// One column the insert sets, kept in table order; its index in FColumns plus one is its parameter
// number in Run's insert.
struct TRandomDataGenerator::TColumn {
    QString Name;
    TValueKind Kind = TValueKind::Text;
    // Kept within 1..RandomTextLimit by ReadColumns.
    int Size = 0;   // letters of a text
    qint64 Low = 0; // range of an integer
    qint64 High = 999999;
    bool NotNull = false;
    int ForeignKey = -1; // index into FForeignKeys
    int KeyPart = -1;    // position in that key
    // Bound with SQLITE_STATIC, so the buffer must not change until the row has been stepped.
    QByteArray Buffer;   // the text bound for the row being inserted
};

// One foreign key of the table. It holds the parent tuples, each in the key's column order, and
// the tuple chosen for the current row, so that every child column of the key takes its value from
// the same parent row.
struct TRandomDataGenerator::TForeignKey {
    QStringList ChildColumns;
    // Stays true only while no child column mapped to this key is NOT NULL.
    bool Nullable = true;
    std::vector<std::vector<TKeyValue>> Rows;
    std::size_t Current = 0; // the parent row picked for the row being bound
};

// A negative count gives an empty string. The letters are ASCII, so each byte becomes one
// character.
QString RandomStr(std::mt19937_64& random, int count) {
    QByteArray letters(std::max(count, 0), Qt::Uninitialized);
    FillLetters(random, letters.data(), int(letters.size()));
    return QString::fromLatin1(letters);
}

// Keeps the trimmed type name before any parenthesis, so "VARCHAR(20)" gives "VARCHAR". Hidden
// columns are skipped, columns come in cid order, and an empty database name means main.
void GetDeclaredTypes(TQNSQLiteDatabase& database, const TObjectName& table, QStringList& list) {
    list.clear();
    TStatement statement(database, QStringLiteral("select type from pragma_table_xinfo(?1, ?2) "
                                                  "where hidden = 0 order by cid"));
    statement.BindText(1, table.Name);
    statement.BindText(2, table.Database.isEmpty() ? QStringLiteral("main") : table.Database);
    while (statement.Next()) {
        const QString type = statement.Text(0);
        const qsizetype paren = type.indexOf(QLatin1Char('('));
        list << (paren < 0 ? type : type.left(paren)).trimmed();
    }
}

TRandomDataGenerator::TRandomDataGenerator(TQNSQLiteDatabase& database, TObjectName table,
                                           quint64 seed)
    : FDatabase(database), FTable(std::move(table)), FRandom(seed) {
    if (FTable.Database.isEmpty())
        FTable.Database = QStringLiteral("main");
}

TRandomDataGenerator::~TRandomDataGenerator() = default;

// Both bounds are included; low must not exceed high.
qint64 TRandomDataGenerator::RandomInt(qint64 low, qint64 high) {
    return std::uniform_int_distribution<qint64>(low, high)(FRandom);
}

// Names are in FColumns order, which is the order of the insert's parameters.
QStringList TRandomDataGenerator::InsertColumns() const {
    QStringList names;
    for (const TColumn& column : FColumns)
        names << column.Name;
    return names;
}

// Checks that the object is an ordinary or virtual table, then keeps, in cid order, each column
// the insert should set, with a value kind and range derived from its declared type.
void TRandomDataGenerator::ReadColumns() {
    FColumns.clear();
    {
        TStatement kind(FDatabase, QStringLiteral("select type, wr from pragma_table_list "
                                                  "where name = ?1 collate nocase and schema = "
                                                  "?2 collate nocase"));
        kind.BindText(1, FTable.Name);
        kind.BindText(2, FTable.Database);
        // Name and schema are compared without case. If no row matches, the table does not exist
        // in that schema.
        if (!kind.Next())
            throw Exception(QStringLiteral("The table %1 does not exist.").arg(FTable.Text()));
        const QString type = kind.Text(0);
        if (type == QLatin1String("shadow"))
            throw Exception(QStringLiteral("%1 belongs to a virtual table and is written only by "
                                           "it; random rows would corrupt it.")
                                .arg(FTable.Text()));
        if (type != QLatin1String("table") && type != QLatin1String("virtual"))
            throw Exception(QStringLiteral("%1 is not a table.").arg(FTable.Text()));
        // wr is nonzero for a WITHOUT ROWID table. Such a table has no row id alias, so its
        // INTEGER primary key is generated like any other column.
        const bool withoutRowID = kind.Int(1) != 0;
        // Any further matching rows are stepped past and ignored; only the first row decides.
        while (kind.Next()) {
        }

        TStatement info(FDatabase, QStringLiteral("select name, type, \"notnull\", pk, hidden "
                                                  "from pragma_table_xinfo(?1, ?2) order by cid"));
        info.BindText(1, FTable.Name);
        info.BindText(2, FTable.Database);
        struct TRow {
            QString Name, Type;
            bool NotNull;
            int PK;
            int Hidden;
        };
        // Every row is read before any is kept, because the row id alias test needs the number of
        // primary key columns.
        std::vector<TRow> rows;
        while (info.Next())
            rows.push_back(
                {info.Text(0), info.Text(1), info.Int(2) != 0, int(info.Int(3)), int(info.Int(4))});
        int keyColumns = 0;
        for (const TRow& row : rows)
            keyColumns += row.PK > 0 ? 1 : 0;
        for (const TRow& row : rows) {
            if (row.Hidden != 0)
                continue; // generated or hidden: the engine fills it
            // The row id alias: the engine gives the next free key.
            if (!withoutRowID && keyColumns == 1 && row.PK == 1 &&
                row.Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                continue;
            TColumn column;
            column.Name = row.Name;
            column.NotNull = row.NotNull;
            TFieldType type = ftWideString;
            int size = 0;
            int precision = 0;
            // Parses the declared type into a field type and size. Any exception leaves the column
            // as plain text.
            try {
                FDatabase.SQLStrToDataType(row.Type, type, size, precision);
            } catch (...) {
                type = ftWideString; // an unreadable size: a plain text
            }
            // A text's length is its declared size, else 50, kept within 1..RandomTextLimit.
            // "VARCHAR(20)" gives 20, and "TEXT" gives 50.
            column.Size = std::clamp(size > 0 ? size : 50, 1, RandomTextLimit);
            const qsizetype paren = row.Type.indexOf(QLatin1Char('('));
            // The type name without its size, used only to narrow integer ranges.
            const QString declared = (paren < 0 ? row.Type : row.Type.left(paren)).trimmed();
            switch (type) {
            case ftMemo:
            case ftWideMemo:
            case ftFmtMemo:
                column.Kind = TValueKind::Memo;
                break;
            case ftBoolean:
                column.Kind = TValueKind::Boolean;
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
            case ftExtended:
            case ftSingle:
                column.Kind = TValueKind::Float;
                break;
            case ftDate:
                column.Kind = TValueKind::Date;
                break;
            case ftTime:
                column.Kind = TValueKind::Time;
                break;
            case ftDateTime:
            case ftTimeStamp:
                column.Kind = TValueKind::DateTime;
                break;
            case ftBlob:
            case ftGraphic:
            case ftBytes:
            case ftVarBytes:
                column.Kind = TValueKind::Blob;
                break;
            case ftGuid:
                column.Kind = TValueKind::Guid;
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftLargeint:
            case ftAutoInc:
            case ftLongWord:
            case ftShortint:
            case ftByte: {
                column.Kind = TValueKind::Integer;
                // Integers default to 0..999999. BYTE and TINYINT narrow this to 0..255, WORD to
                // 0..65535, and SMALLINT to the signed 16-bit range; any other integer type name
                // keeps the default.
                const QString upper = declared.toUpper();
                if (upper == QLatin1String("BYTE") || upper == QLatin1String("TINYINT"))
                    column.High = 255;
                else if (upper == QLatin1String("WORD"))
                    column.High = 65535;
                else if (upper == QLatin1String("SMALLINT")) {
                    column.Low = -32768;
                    column.High = 32767;
                }
                break;
            }
            // Any other field type, strings included, gets random letters.
            default:
                column.Kind = TValueKind::Text;
                break;
            }
            FColumns.push_back(column);
        }
    }
}

// Groups the foreign key list by id into one key each. A key that names no parent columns is
// resolved to the parent's primary key, else its rowid. Distinct non-null parent tuples are then
// loaded, and each child column is linked to its key and position. Must run after ReadColumns,
// since it marks columns in FColumns.
void TRandomDataGenerator::ReadForeignKeys() {
    FForeignKeys.clear();
    TStatement list(FDatabase, QStringLiteral("select id, \"table\", \"from\", \"to\" from "
                                              "pragma_foreign_key_list(?1, ?2) order by id, seq"));
    list.BindText(1, FTable.Name);
    list.BindText(2, FTable.Database);
    struct TKeyText {
        int Id;
        QString Parent;
        QStringList From, To;
        bool ToMissing = false;
    };
    std::vector<TKeyText> keys;
    while (list.Next()) {
        const int id = int(list.Int(0));
        // Rows come ordered by id and seq, so a new id starts a new key and each key's columns are
        // appended in key order.
        if (keys.empty() || keys.back().Id != id)
            keys.push_back({id, list.Text(1), {}, {}});
        keys.back().From << list.Text(2);
        keys.back().To << list.Text(3);
        // A single NULL "to" column makes the whole key refer to the parent's primary key.
        keys.back().ToMissing = keys.back().ToMissing || list.IsNull(3);
    }
    for (TKeyText& key : keys) {
        const TObjectName parent(FTable.Database, key.Parent);
        if (key.ToMissing) {
            // The parent's primary key, else its row id.
            key.To.clear();
            TStatement pk(FDatabase, QStringLiteral("select name from pragma_table_info(?1, ?2) "
                                                    "where pk > 0 order by pk"));
            pk.BindText(1, key.Parent);
            // The parent is looked up in the child's schema.
            pk.BindText(2, FTable.Database);
            while (pk.Next())
                key.To << pk.Text(0);
            if (key.To.isEmpty())
                key.To << QStringLiteral("rowid");
        }
        TForeignKey foreignKey;
        foreignKey.ChildColumns = key.From;
        // Reads only tuples in which every key column is non-null, distinct, and at most
        // ParentKeyLimit of them.
        QStringList select, where;
        for (const QString& column : key.To) {
            select << QuoteRawIdentifier(column);
            where << QuoteRawIdentifier(column) + QStringLiteral(" is not null");
        }
        TStatement rows(FDatabase,
                        QStringLiteral("select distinct ") + select.join(QStringLiteral(", ")) +
                            QStringLiteral(" from ") + parent.Quoted() + QStringLiteral(" where ") +
                            where.join(QStringLiteral(" and ")) +
                            QStringLiteral(" limit %1").arg(ParentKeyLimit));
        while (rows.Next()) {
            std::vector<TKeyValue> tuple;
            for (int i = 0; i < key.To.size(); ++i)
                tuple.push_back(ReadValue(rows.Stmt(), i));
            foreignKey.Rows.push_back(std::move(tuple));
        }
        const int index = int(FForeignKeys.size());
        // Names are matched without case. A column already claimed by an earlier key keeps that
        // key, so each column follows only the first key that lists it.
        for (int part = 0; part < key.From.size(); ++part)
            for (TColumn& column : FColumns)
                if (column.Name.compare(key.From.at(part), Qt::CaseInsensitive) == 0 &&
                    column.ForeignKey < 0) {
                    column.ForeignKey = index;
                    column.KeyPart = part;
                    foreignKey.Nullable = foreignKey.Nullable && !column.NotNull;
                }
        // BindRow binds NULL for a key with no parent rows, which can only succeed if every child
        // column of the key allows NULL.
        if (foreignKey.Rows.empty() && !foreignKey.Nullable)
            throw Exception(
                QStringLiteral("The column %1 of %2 must name a row of %3, and %3 "
                               "has no rows.")
                    .arg(key.From.join(QStringLiteral(", ")), FTable.Text(), parent.Text()));
        FForeignKeys.push_back(std::move(foreignKey));
    }
}

// Finds columns that alone make up a full, non-partial unique index, and widens their integer
// range so that random values rarely collide. The high bound becomes ten times the final row
// count, and at least 999999. With 50000 existing rows and a count of 100000, the range is
// 0..1500000.
void TRandomDataGenerator::ReadUniqueInteger(qint64 count) {
    TStatement indexes(FDatabase, QStringLiteral("select name from pragma_index_list(?1, ?2) "
                                                 "where \"unique\" = 1 and partial = 0"));
    indexes.BindText(1, FTable.Name);
    indexes.BindText(2, FTable.Database);
    QStringList names;
    while (indexes.Next())
        names << indexes.Text(0);
    QStringList lone;
    for (const QString& name : names) {
        TStatement info(FDatabase, QStringLiteral("select name from pragma_index_info(?1, ?2)"));
        info.BindText(1, name);
        info.BindText(2, FTable.Database);
        QStringList columns;
        bool expression = false;
        while (info.Next()) {
            // A NULL name marks an expression part, and an index with one is not counted.
            expression = expression || info.IsNull(0);
            columns << info.Text(0);
        }
        if (columns.size() == 1 && !expression)
            lone << columns.first();
    }
    if (lone.isEmpty())
        return;
    TStatement rows(FDatabase, QStringLiteral("select count(*) from ") + FTable.Quoted());
    // count(*) yields one row; the empty loop after it steps the statement to its end.
    const qint64 existing = rows.Next() ? rows.Int(0) : 0;
    while (rows.Next()) {
    }
    const qint64 high = std::max<qint64>(999999, 10 * (existing + count));
    // Foreign key columns are skipped, since they take their values from parent rows.
    for (TColumn& column : FColumns)
        if (column.Kind == TValueKind::Integer && column.ForeignKey < 0 &&
            lone.contains(column.Name, Qt::CaseInsensitive)) {
            column.Low = 0;
            column.High = high;
        }
}

// The order matters. ReadForeignKeys marks columns that ReadColumns created, and ReadUniqueInteger
// skips the marked ones. count is used only to size the unique integer ranges.
void TRandomDataGenerator::Prepare(qint64 count) {
    ReadColumns();
    ReadForeignKeys();
    ReadUniqueInteger(count);
    FPrepared = true;
}

// Binds every parameter of the insert for one row. It first picks one parent tuple per key, so all
// child columns of a key match one parent row. Text, blob, date, time and GUID values are written
// into the column's own Buffer and bound with SQLITE_STATIC, so BindRow must not run again until
// the row has been stepped.
void TRandomDataGenerator::BindRow(void* handle) {
    auto* stmt = static_cast<sqlite3_stmt*>(handle);
    TSQLite3Driver& drv = *SQLite3Driver;
    for (TForeignKey& key : FForeignKeys)
        if (!key.Rows.empty())
            key.Current = std::size_t(RandomInt(0, qint64(key.Rows.size()) - 1));
    // Each column's text lives in its own buffer until the row is stepped.
    auto bindLetters = [&](TColumn& column, int index, int count, bool blob) {
        // The buffer is resized before its address is taken, so the bound pointer is current for
        // this row.
        column.Buffer.resize(count);
        FillLetters(FRandom, column.Buffer.data(), count);
        if (blob)
            drv.sqlite3_bind_blob(stmt, index, column.Buffer.constData(), count, SQLITE_STATIC);
        else
            drv.sqlite3_bind_text(stmt, index, column.Buffer.constData(), count, SQLITE_STATIC);
    };
    auto bindStamp = [&](TColumn& column, int index, bool date, bool time) {
        column.Buffer.resize(32);
        char* start = column.Buffer.data();
        char* out = start;
        // Dates go back up to 29999 days from FToday, which Run sets before the first row. A date
        // with a time is "yyyy-mm-dd hh:nn:ss.zzz", 23 characters, which fits the 32-byte buffer.
        if (date)
            PutDate(out, FToday - RandomInt(0, 29999));
        if (date && time)
            *out++ = ' ';
        if (time)
            PutTime(out, int(RandomInt(0, 86399)));
        drv.sqlite3_bind_text(stmt, index, start, int(out - start), SQLITE_STATIC);
    };
    for (int i = 0; i < int(FColumns.size()); ++i) {
        TColumn& column = FColumns[std::size_t(i)];
        const int index = i + 1;
        if (column.ForeignKey >= 0) {
            const TForeignKey& key = FForeignKeys[std::size_t(column.ForeignKey)];
            // A key with no parent rows is bound as NULL; ReadForeignKeys allows this only for
            // nullable keys.
            if (key.Rows.empty())
                drv.sqlite3_bind_null(stmt, index);
            else
                BindValue(stmt, index, key.Rows[key.Current][std::size_t(column.KeyPart)]);
            continue;
        }
        switch (column.Kind) {
        case TValueKind::Text:
            bindLetters(column, index, column.Size, false);
            break;
        case TValueKind::Memo:
            // Memo columns always get 100 letters, whatever their Size.
            bindLetters(column, index, 100, false);
            break;
        case TValueKind::Boolean:
            drv.sqlite3_bind_int(stmt, index, int(RandomInt(0, 1)));
            break;
        case TValueKind::Float:
            // Gives two decimals, 0.00 to 9999.99; a draw of 123456 binds 1234.56.
            drv.sqlite3_bind_double(stmt, index, double(RandomInt(0, 999999)) / 100.0);
            break;
        case TValueKind::Date:
            bindStamp(column, index, true, false);
            break;
        case TValueKind::Time:
            bindStamp(column, index, false, true);
            break;
        case TValueKind::DateTime:
            bindStamp(column, index, true, true);
            break;
        case TValueKind::Blob:
            // Blob columns get RandomTextLimit letters, bound as blob bytes.
            bindLetters(column, index, RandomTextLimit, true);
            break;
        case TValueKind::Integer:
            drv.sqlite3_bind_int64(stmt, index, RandomInt(column.Low, column.High));
            break;
        case TValueKind::Guid: {
            column.Buffer.resize(16);
            for (char& byte : column.Buffer)
                byte = char(RandomInt(0, 255));
            column.Buffer[6] = char((column.Buffer[6] & 0x0F) | 0x40); // version 4
            column.Buffer[8] = char((column.Buffer[8] & 0x3F) | 0x80); // the RFC variant
            drv.sqlite3_bind_blob(stmt, index, column.Buffer.constData(), 16, SQLITE_STATIC);
            break;
        }
        }
    }
}

// Prepares on first use and builds "insert into table(columns) values(?1, ...)", or "default
// values" when there are no columns. Rows are inserted inside a savepoint. A row that fails a
// constraint is counted and retried with new values. The loop stops at count rows, after more than
// 3 * count failures, on any other error, on a cancel, or when the transaction is lost. A cancel
// keeps the rows inserted so far.
TRandomDataResult
TRandomDataGenerator::Run(qint64 count,
                          const std::function<bool(qint64 inserted, qint64 failures)>& progress) {
    if (!FPrepared)
        Prepare(count);
    TRandomDataResult result;
    result.Requested = count;
    QStringList names, values;
    for (int i = 0; i < int(FColumns.size()); ++i) {
        names << QuoteRawIdentifier(FColumns[std::size_t(i)].Name);
        values << QStringLiteral("?%1").arg(i + 1);
    }
    QString sql = QStringLiteral("insert into ") + FTable.Quoted();
    if (names.isEmpty())
        sql += QStringLiteral(" default values");
    else
        sql += QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") values(") +
               values.join(QStringLiteral(", ")) + QLatin1Char(')');
    TStatement insert(FDatabase, sql);
    // The clock's date is read once: reading it per row costs more than the row.
    FToday = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    const QString savepoint = QString::fromLatin1(RandomDataSavepoint);
    FDatabase.ExecuteStatement(QStringLiteral("savepoint ") + savepoint);
    bool transactionLost = false;
    qint64 reported = 0;
    // With a count of 10, up to 30 failures are tolerated; the 31st ends the loop.
    while (result.Inserted < count && result.Failures <= 3 * count) {
        BindRow(insert.Stmt());
        const int rc = SQLite3Driver->sqlite3_step(insert.Stmt());
        // The insert is reset right after each step, so the next row can be bound and stepped; the
        // step's result is already held in rc.
        SQLite3Driver->sqlite3_reset(insert.Stmt());
        if (rc == SQLITE_DONE) {
            ++result.Inserted;
        } else if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            ++result.Failures;
            // Only the latest constraint message is kept.
            result.LastError = EngineMessage(FDatabase);
        } else {
            result.StopError = EngineMessage(FDatabase);
        }
        // A ROLLBACK conflict clause, RAISE(ROLLBACK) or a full disk end the whole transaction:
        // what came before is gone, and going on would commit rows one by one.
        if (rc != SQLITE_DONE && !InTransaction(FDatabase)) {
            transactionLost = true;
            result.StopError =
                QStringLiteral("The engine ended the transaction (%1): the rows generated and "
                               "any changes not yet committed were undone.")
                    .arg(EngineMessage(FDatabase));
            break;
        }
        if (!result.StopError.isEmpty())
            break;
        const qint64 done = result.Inserted + result.Failures;
        // When nothing fails, a count of 250 reports at 100, 200 and 250 rows. A false return from
        // progress cancels the run.
        if ((done % 100 == 0 || result.Inserted == count) && done != reported) {
            reported = done;
            if (progress && !progress(result.Inserted, result.Failures)) {
                result.Cancelled = true;
                break;
            }
        }
    }
    // The engine's rollback already removed the savepoint and the rows, so nothing is released;
    // Inserted becomes 0 to match.
    if (transactionLost) {
        result.Inserted = 0;
        FDatabase.ClearSavepoints();
        return result;
    }
    try {
        // Releasing the savepoint keeps the rows. It merges them into the enclosing transaction,
        // or commits them when there is none.
        FDatabase.ExecuteStatement(QStringLiteral("release savepoint ") + savepoint);
    } catch (...) {
        // A deferred constraint refuses the release: undo the rows so that the user's own
        // transaction is as it was.
        const QString error = ErrorText(std::current_exception());
        try {
            // Rolling back to a savepoint leaves it open, so a release must follow to remove it.
            FDatabase.ExecuteStatement(QStringLiteral("rollback to savepoint ") + savepoint);
            FDatabase.ExecuteStatement(QStringLiteral("release savepoint ") + savepoint);
        } catch (...) {
        }
        result.StopError =
            QStringLiteral("The rows could not be kept and were undone: %1").arg(error);
        // The rollback undid every row, so none are reported as inserted.
        result.Inserted = 0;
    }
    return result;
}
