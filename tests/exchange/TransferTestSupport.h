#pragma once

// Shared parts of the script and transfer tests: a fixture database full of awkward names and
// values, records for every object of a schema model, recording event sinks, a device that
// fails after some bytes, the sqlite3 shell, and a comparer of two databases through the C
// interface (storage classes and exact bytes, not texts).

#include "exchange/UDataTransfer.h"
#include "exchange/USQLiteToSQLite.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/QtPrinters.h"
#include "support/TableShape.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace transfertest {

// The main schema of the fixture. The AUTOINCREMENT table lost its last row, so its counter
// is ahead of its rows; a table name tries to end a comment and drop y.
inline const char* const FixtureSchema = R"SQL(
create table seq(id integer primary key autoincrement, v text);
insert into seq(v) values('a'), ('b'), ('c');
delete from seq where id = 3;
create table parent(id integer primary key, code text collate nocase unique on conflict replace,
  check (length(code) < 50));
create index parent_code on parent(code desc);
create table child(id integer primary key,
  parent_id integer references parent(id) on delete cascade on update set null,
  note text not null on conflict ignore default 'none' check (note <> 'bad'));
create table "x */ drop table y; /*"(a);
create table y(b);
insert into y values(1);
create table "a]b"("c]d" integer);
create table "[x]"(v);
create table "😀"("🙂" text);
insert into "a]b" values(7);
insert into "[x]" values('brackets');
insert into "😀" values('smile');
insert into "x */ drop table y; /*" values('comment');
create view v(p, q) as select id, code from parent;
create trigger child_added after insert on child begin
  update parent set code = case when new.note = 'a;b' then 'x;y' else code end
    where id = new.parent_id;
  select 1;
end;
create virtual table ft using fts5(body);
insert into ft(body) values('hello world'), ('second; row');
create table vals(u, i INTEGER, r REAL, d DATE, t TEXT);
insert into parent(code) values('one'), ('two');
insert into child(parent_id, note) values(1, 'a;b'), (2, 'plain');
)SQL";

// Every value of the fixture, each stored into all five columns of vals.
inline const QStringList& FixtureValues() {
    static const QStringList values{
        "9223372036854775807",
        "-9223372036854775808",
        "9007199254740993",
        "0.1 + 0.2",
        "1.0",
        "5e-324",
        "9e999",
        "-9e999",
        "'abc'",
        "1.5",
        "'2013-7-27'",
        "x'00ff10'",
        "x''",
        "''",
        "null",
        "'cr' || char(13) || 'lf' || char(10) || 'nul' || char(0) || 'end'",
        "'" + QString::fromUtf8("😀") + "'",
        "''''",
        "5",
        "'5'",
        "2.5e-310",
        "-1.7976931348623157e308",
        // The shell drops a CR before an LF as it reads a script's lines.
        "'l1' || char(13, 10) || 'l2' || char(13) || char(13, 10)",
        "char(10)",
    };
    return values;
}

// Texts that are not UTF-8: the sqlite3 shell's own .dump writes them raw, our scripts so that
// they read back byte for byte.
inline const QStringList& NotUtf8Values() {
    static const QStringList values{
        "cast(x'c3ff41' as text)",   "cast(x'410d0a00ed' as text)",
        "cast(x'eda080' as text)", // an encoded surrogate
        "cast(x'c080' as text)",   // an overlong NUL
        "cast(x'f4908080' as text)", "cast(x'2780' as text)",
    };
    return values;
}

inline QString FixtureValuesSQL(bool notUtf8) {
    QString sql;
    QStringList values = FixtureValues();
    if (notUtf8)
        values += NotUtf8Values();
    for (const QString& v : values)
        sql += QStringLiteral("insert into vals values(%1, %1, %1, %1, %1);\n").arg(v);
    return sql;
}

// Objects the definition classes cannot rebuild, each with rows: generated columns, partial
// and expression indexes, WITHOUT ROWID tables (one keyed on mixed storage classes over more
// rows than one copied range holds, one whose descending key the engine must sort), a STRICT
// table, full-text and R*Tree tables with module arguments, a foreign key to a WITHOUT ROWID
// table, and names that need quoting.
inline const char* const StoredTextSchema = R"SQL(
create table item(id integer primary key, cat text, price real, qty integer,
  total as (price * qty), code text collate nocase, label text as (upper(cat)) stored);
create index item_cat on item(cat) where cat is not null;
create index item_lower on item(lower(code), qty desc);
create table kv(k text primary key, v blob, n int) without rowid;
create index kv_n on kv(n) where n > 0;
create table mk(a, b, c, primary key(a, b)) without rowid;
create table wr2(a text collate nocase, b int, v, primary key(a, b desc)) without rowid;
create table st(a integer not null, b text, c any, check (a > 0)) strict;
create table ref(id integer primary key, k text references kv(k) on delete cascade);
create table "we""ird]"(k primary key, v) without rowid;
create index "we""ird]_v" on "we""ird]"(v) where v is not null;
create virtual table doc using fts5(title, body, tokenize = 'porter unicode61', prefix = '2 3');
create virtual table box using rtree(id, minx, maxx);
insert into item(cat, price, qty, code) values('a', 1.5, 2, 'X1'), (null, 2.25, 4, 'y2'),
  ('b', 3, 0, null);
insert into kv values('one', x'01', 1), ('two', null, -2), ('three', x'', 3);
with recursive n(i) as (select 1 union all select i + 1 from n where i < 25000)
  insert into mk select case i % 4 when 0 then i % 7 when 1 then cast(i % 7 as text)
    when 2 then (i % 7) + 0.5 else x'01' end, i, 'v' || i from n;
insert into wr2 values('A', 1, 1.5), ('a', 2, 'x'), ('b', 1, null);
insert into st values(1, 'one', 1.5), (2, null, x'00'), (3, 'three', 'text');
insert into ref(k) values('one'), ('two');
insert into "we""ird]" values(1, 'one'), ('2', null), (x'03', 3.5);
insert into doc values('First', 'running dogs'), ('Second', 'a jumped fence');
insert into box values(1, 0.5, 2.5), (2, -1, 1);
)SQL";

// Creates the fixture file (main schema and values) and an attached file with one table.
inline void CreateFixture(const QString& file, const QString& auxFile, bool notUtf8 = true) {
    testsupport::createDatabase(file, QString::fromUtf8(FixtureSchema) + FixtureValuesSQL(notUtf8));
    testsupport::createDatabase(auxFile, "create table at(a integer, b text);"
                                         "insert into at values(1, 'aux one'), (2, 'aux two');");
}

// A temp table on the connection, and the attached file under "aux".
inline void AddTempAndAttached(TQNSQLiteDatabase& db, const QString& auxFile) {
    db.Execute(QStringLiteral("create temp table tt(k integer primary key, w)"));
    db.Execute(QStringLiteral("insert into tt(w) values('temp row'), (3.25)"));
    db.Execute(QStringLiteral("create temp view tv(kk, \"w)w\") as select k, w from tt"));
    db.Attach(auxFile, QStringLiteral("aux"));
}

// One record per table and view of the model, asking for everything.
inline void AddAllObjects(TQNSQLiteMetadata& metadata, TObjRecList& objects) {
    for (int i = 0; i < metadata.TableCount(); ++i) {
        TBaseTableInfo* table = metadata.Tables(i);
        const auto* sqliteTable = dynamic_cast<TSQLiteTableInfo*>(table);
        if (sqliteTable && sqliteTable->IsShadow())
            continue;
        auto rec = std::make_unique<TTableRec>(table);
        rec->IncludeStructure = true;
        rec->IncludeData = true;
        rec->IncludeConstraints = true;
        for (int j = 0; j < table->IndexCount(); ++j)
            rec->Indexes << table->Indexes(j)->IndexName();
        for (int j = 0; j < table->TriggerCount(); ++j)
            rec->Triggers << table->Triggers(j)->TriggerName();
        objects.push_back(std::move(rec));
    }
    for (int i = 0; i < metadata.ViewCount(); ++i) {
        auto rec = std::make_unique<TViewRec>(metadata.Views(i));
        rec->IncludeStructure = true;
        for (int j = 0; j < metadata.Views(i)->TriggerCount(); ++j)
            rec->Triggers << metadata.Views(i)->Triggers(j)->TriggerName();
        objects.push_back(std::move(rec));
    }
}

// Records what a transfer reports; aborts at the given abort check (1-based, 0: never).
struct RecordingSink {
    QStringList log;
    QStringList errors;
    int completed = 0;
    int checks = 0;
    int abortAt = 0;
    std::vector<std::pair<int, int>> progress;
    std::map<QString, qint64> tableRows;

    void Attach(TDataTransfer& transfer) {
        transfer.OnLog = [this](TDataTransfer*, const QString& msg) { log << msg; };
        transfer.OnTransferComplete = [this](TDataTransfer*) { ++completed; };
        transfer.OnProgress = [this](TDataTransfer*, int pos, int max) {
            progress.emplace_back(pos, max);
        };
        transfer.OnTableProgress = [this](TDataTransfer*, const QString& table, qint64 rows) {
            tableRows[table] = rows;
        };
        transfer.OnCheckAbort = [this](TDataTransfer*, bool& aborted) {
            ++checks;
            if (abortAt > 0 && checks >= abortAt)
                aborted = true;
        };
        transfer.OnTransferError = [this](TDataTransfer*, const QString& error) {
            errors << error;
        };
    }
};

// A device that takes the given number of bytes and then refuses to write.
class FailingDevice : public QBuffer {
public:
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (size() + len > limit_) {
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 limit_;
};

// Runs the sqlite3 shell on a database with one dot command; its standard output.
inline QByteArray RunShell(const QString& database, const QString& command,
                           const QString& outputFile = QString()) {
    QProcess shell;
    if (!outputFile.isEmpty())
        shell.setStandardOutputFile(outputFile);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), database, command});
    EXPECT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return shell.readAllStandardOutput();
}

// --- comparing two databases ---

// The stored CREATE texts of the source's main schema after the object's name (from the
// first parenthesis), for the named objects: what a copy by stored text must keep.
inline QStringList StoredTails(sqlite3* db, const QStringList& names) {
    QStringList tails;
    for (const QString& name : names) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "select sql from main.sqlite_master where name = ?1", -1,
                                     &stmt, nullptr),
                  SQLITE_OK);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QString sql;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        tails << name + QStringLiteral(": ") + sql.mid(sql.indexOf(QLatin1Char('(')));
    }
    return tails;
}

// Every row of a query on a connection, each value written with its storage class and exact
// bytes, so that 1 and 1.0 or 'a' and x'61' differ.
inline QStringList ExactRows(sqlite3* db, const QString& sql) {
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(db);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                values << QStringLiteral("int:%1").arg(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(stmt, c);
                quint64 bits;
                std::memcpy(&bits, &d, sizeof bits);
                values << QStringLiteral("real:%1").arg(bits, 16, 16, QLatin1Char('0'));
                break;
            }
            case SQLITE_TEXT:
                values << QStringLiteral("text:") +
                              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(
                                                                 sqlite3_column_text(stmt, c)),
                                                             sqlite3_column_bytes(stmt, c))
                                                      .toHex());
                break;
            case SQLITE_BLOB:
                values << QStringLiteral("blob:") +
                              QString::fromLatin1(
                                  QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                             sqlite3_column_bytes(stmt, c))
                                      .toHex());
                break;
            default:
                values << QStringLiteral("null");
            }
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// What one schema holds: each object by name with its kind, and the SQL of views and
// triggers (compared only where asked).
struct SchemaObject {
    QString type;
    QString table;
    QString sql;
};

inline std::map<QString, SchemaObject> SchemaObjects(sqlite3* db, const QString& schema) {
    std::map<QString, SchemaObject> objects;
    const QString master = schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral("temp.sqlite_master")
                               : testsupport::SqlName(schema) + QStringLiteral(".sqlite_master");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = (QStringLiteral("select type, name, tbl_name, coalesce(sql, '') from ") +
                            master + QStringLiteral(" where name not like 'sqlite_%'"))
                               .toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto col = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        };
        objects[col(1)] = {col(0), col(2), col(3)};
    }
    sqlite3_finalize(stmt);
    return objects;
}

// Checks that destination's main schema holds every object of the source's schemas with the
// same columns, indexes, keys, rows and sequence counters; views and triggers of the source's
// main schema with the same SQL.
inline void ExpectSameDatabase(sqlite3* source, const QStringList& schemas, sqlite3* dest) {
    std::map<QString, SchemaObject> expected;
    std::map<QString, QString> schemaOf;
    for (const QString& schema : schemas)
        for (const auto& [name, object] : SchemaObjects(source, schema)) {
            // Automatic indexes are named after their tables and come back with them.
            expected[name] = object;
            schemaOf[name] = schema;
        }
    const auto actual = SchemaObjects(dest, QStringLiteral("main"));
    QStringList expectedNames, actualNames;
    for (const auto& entry : expected)
        expectedNames << entry.first;
    for (const auto& entry : actual)
        actualNames << entry.first;
    EXPECT_EQ(actualNames, expectedNames);

    for (const auto& [name, object] : expected) {
        const QString schema = testsupport::SqlName(schemaOf[name]);
        const QString literal = testsupport::SqlLiteral(name);
        SCOPED_TRACE("object " + name.toStdString());
        if (!actual.count(name))
            continue;
        EXPECT_EQ(actual.at(name).type, object.type);
        if ((object.type == QLatin1String("view") || object.type == QLatin1String("trigger")) &&
            schemaOf[name] == QLatin1String("main")) {
            EXPECT_EQ(actual.at(name).sql, object.sql);
        }
        if (object.type == QLatin1String("index")) {
            EXPECT_EQ(
                ExactRows(dest,
                          QStringLiteral("select * from pragma_index_xinfo(%1)").arg(literal)),
                ExactRows(source, QStringLiteral("select * from pragma_index_xinfo(%1, %2)")
                                      .arg(literal, testsupport::SqlLiteral(schemaOf[name]))));
            continue;
        }
        if (object.type == QLatin1String("view")) {
            EXPECT_EQ(
                ExactRows(dest,
                          QStringLiteral("select name from pragma_table_xinfo(%1)").arg(literal)),
                ExactRows(source, QStringLiteral("select name from pragma_table_xinfo(%1, %2)")
                                      .arg(literal, testsupport::SqlLiteral(schemaOf[name]))));
        }
        if (object.type != QLatin1String("table"))
            continue;
        EXPECT_EQ(
            ExactRows(dest, QStringLiteral("select * from pragma_table_xinfo(%1)").arg(literal)),
            ExactRows(source, QStringLiteral("select * from pragma_table_xinfo(%1, %2)")
                                  .arg(literal, testsupport::SqlLiteral(schemaOf[name]))));
        EXPECT_EQ(
            ExactRows(dest,
                      QStringLiteral("select * from pragma_foreign_key_list(%1)").arg(literal)),
            ExactRows(source, QStringLiteral("select * from pragma_foreign_key_list(%1, %2)")
                                  .arg(literal, testsupport::SqlLiteral(schemaOf[name]))));
        EXPECT_EQ(ExactRows(dest, QStringLiteral("select name, \"unique\", origin, partial from "
                                                 "pragma_index_list(%1) order by name")
                                      .arg(literal)),
                  ExactRows(source, QStringLiteral("select name, \"unique\", origin, partial from "
                                                   "pragma_index_list(%1, %2) order by name")
                                        .arg(literal, testsupport::SqlLiteral(schemaOf[name]))));
        EXPECT_EQ(ExactRows(dest, QStringLiteral("select type, ncol, wr, strict from "
                                                 "pragma_table_list where schema = 'main' and "
                                                 "name = %1")
                                      .arg(literal)),
                  ExactRows(source, QStringLiteral("select type, ncol, wr, strict from "
                                                   "pragma_table_list where schema = %1 and "
                                                   "name = %2")
                                        .arg(testsupport::SqlLiteral(schemaOf[name]), literal)));
        // The rows of a full-text index's own tables depend on how it merged its segments.
        const bool shadow =
            !ExactRows(source, QStringLiteral("select 1 from pragma_table_list where schema = %1 "
                                              "and name = %2 and type = 'shadow'")
                                   .arg(testsupport::SqlLiteral(schemaOf[name]), literal))
                 .isEmpty();
        if (!shadow) {
            EXPECT_EQ(
                ExactRows(dest,
                          QStringLiteral("select * from main.%1").arg(testsupport::SqlName(name))),
                ExactRows(
                    source,
                    QStringLiteral("select * from %1.%2").arg(schema, testsupport::SqlName(name))));
        }
        const bool destHasSequence =
            !ExactRows(dest, QStringLiteral("select 1 from main.sqlite_master where name = "
                                            "'sqlite_sequence'"))
                 .isEmpty();
        EXPECT_EQ(
            destHasSequence
                ? ExactRows(dest,
                            QStringLiteral("select seq from main.sqlite_sequence where name = %1")
                                .arg(literal))
                : QStringList(),
            SchemaObjects(source, schemaOf[name]).empty() ||
                    ExactRows(source, QStringLiteral("select 1 from %1.sqlite_master where name = "
                                                     "'sqlite_sequence'")
                                          .arg(schema))
                        .isEmpty()
                ? QStringList()
                : ExactRows(source, QStringLiteral("select seq from %1.sqlite_sequence where name "
                                                   "= %2")
                                        .arg(schema, literal)));
    }
}

// A test holding connections to files in a temporary folder (made when missing), closed after it,
// and the schema model of one of them.
class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        auxFile = temp.file(QStringLiteral("aux.db"));
    }
    void TearDown() override {
        metadata.reset();
        for (auto& db : open)
            db->Close();
    }

    TQNSQLiteDatabase& Connect(const QString& file) {
        open.push_back(std::make_unique<TQNSQLiteDatabase>());
        open.back()->SetFileName(file);
        if (QFile::exists(file))
            open.back()->Open();
        else
            open.back()->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        return *open.back();
    }

    // A copy from the source into the destination in one transaction, its failures raised and
    // recorded by the sink.
    static void Prepare(TSQLiteToSQLite& transfer, TQNSQLiteDatabase& source,
                        TQNSQLiteDatabase& dest, RecordingSink& sink) {
        sink.Attach(transfer);
        transfer.Clear();
        transfer.UseTransaction = true;
        transfer.HideExceptions = false;
        transfer.SourceDatabase = &source;
        transfer.DestDatabase = &dest;
    }

    testsupport::TempDir temp;
    QString auxFile;
    std::vector<std::unique_ptr<TQNSQLiteDatabase>> open;
    std::unique_ptr<TQNSQLiteMetadata> metadata;
};

} // namespace transfertest
