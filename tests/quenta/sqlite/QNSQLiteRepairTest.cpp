#include "quenta/sqlite/QNSQLiteRepair.h"

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLite3Static.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::SQLiteFile;
using testsupport::TempDir;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites bytes of a file in place.
void patch(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An SQLite varint at data[pos]; pos moves past it.
qint64 varint(const QByteArray& data, int& pos) {
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        const auto byte = quint8(data.at(pos++));
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

class Repair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        repair.Callback = [this](const QString& text) { log << text; };
        source = temp.file(QStringLiteral("db.sqlite"));
    }
    void TearDown() override { EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0); }

    // The leaf pages of a table in key order: page number and cell count.
    QList<std::pair<int, int>> leafPages(const QString& table) {
        QList<std::pair<int, int>> pages;
        SQLiteFile file(source);
        for (const QString& row :
             file.query(QStringLiteral("select pageno, ncell from dbstat where "
                                       "name = '%1' and pagetype = 'leaf' "
                                       "order by path")
                            .arg(table))) {
            pages.append({row.section(QLatin1Char('|'), 0, 0).toInt(),
                          row.section(QLatin1Char('|'), 1, 1).toInt()});
        }
        return pages;
    }
    int pageSize() { return SQLiteFile(source).scalar(QStringLiteral("pragma page_size")).toInt(); }
    // Lines of the log that start with a text.
    QStringList linesStarting(const QString& start) const {
        QStringList lines;
        for (const QString& line : log)
            if (line.startsWith(start))
                lines << line;
        return lines;
    }

    TempDir temp;
    QString source;
    TSQLiteRepair repair;
    QStringList log;
};

// A healthy database comes through whole: settings, schema, every value with its storage class.
TEST_F(Repair, HealthyDatabaseIsCopiedWithItsSettingsSchemaAndValues) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "pragma page_size = 2048; pragma auto_vacuum = 1; pragma encoding = 'UTF-16le';"
            "create table t1(id integer primary key, a text, b real);"
            "create table t2(a, b);"
            "create table [odd \"name\"](v);"
            "create index i_t2 on t2(a);"
            "create view v1 as select a from t2;"
            "create trigger tr1 after insert on t1 begin select 1; end;"
            "create table kw(k primary key, v) without rowid;"
            "create table g(a, b as (a * 2));"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
            "insert into t1(a, b) select 'row ' || i, i / 3.0 from n;"
            "insert into t2 select a, b from t1;"
            "insert into [odd \"name\"] select id from t1;"
            "insert into [odd \"name\"] values (null), (x''), (x'00ff'), (1.5), ('text ''q'''), "
            "  (9223372036854775807);"
            "insert into kw values ('b', 2), ('a', 1);"
            "insert into g(a) values (1), (2);"));
    }
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    EXPECT_EQ(log.first(), QStringLiteral("Creating database ") + dest);
    EXPECT_EQ(log.at(1), QStringLiteral("Opening transaction"));
    EXPECT_EQ(log.at(2), QStringLiteral("Copying table t1"));
    EXPECT_EQ(log.at(3), QStringLiteral("Records copied: 10000, skipped: 0"));
    EXPECT_EQ(log.at(4), QStringLiteral("Copying table t2"));
    EXPECT_EQ(log.at(5), QStringLiteral("Records copied: 10000, skipped: 0"));
    EXPECT_EQ(log.at(6), QStringLiteral("Copying table odd \"name\""));
    EXPECT_EQ(log.at(7), QStringLiteral("Records copied: 10006, skipped: 0"));
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("Closing transaction"));
    EXPECT_EQ(log.last(), QStringLiteral("Repair successful!"));
    EXPECT_FALSE(repair.Skipped());
    EXPECT_FALSE(repair.Failed());

    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("pragma page_size")), QStringLiteral("2048"));
    EXPECT_EQ(out.scalar(QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
    EXPECT_EQ(out.scalar(QStringLiteral("pragma encoding")), QStringLiteral("UTF-16le"));
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    out.exec(QStringLiteral("attach '%1' as src").arg(source));
    EXPECT_EQ(out.query(QStringLiteral("select type, name, tbl_name, sql from sqlite_master")),
              out.query(QStringLiteral("select type, name, tbl_name, sql from src.sqlite_master")));
    for (const QString& table :
         {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("[odd \"name\"]"),
          QStringLiteral("kw"), QStringLiteral("g")}) {
        const QString all = QStringLiteral("select * from %1%2");
        EXPECT_EQ(out.query(all.arg(QString(), table)),
                  out.query(all.arg(QStringLiteral("src."), table)))
            << table.toStdString();
    }
    const QString classes =
        QStringLiteral("select rowid, typeof(v), quote(v) from %1[odd \"name\"]");
    EXPECT_EQ(out.query(classes.arg(QString())), out.query(classes.arg(QStringLiteral("src."))));
}

// Rows of a table without an INTEGER PRIMARY KEY keep their row ids only when asked.
TEST_F(Repair, RowIDsArePreservedOnlyWhenAsked) {
    testsupport::createDatabase(source, QStringLiteral("create table t(a);"
                                                       "insert into t(rowid, a) values (5, 'x'), "
                                                       "(10, 'y'), (20, 'z');"));
    const QString plain = temp.file(QStringLiteral("plain.sqlite"));
    repair.SQLiteRepair(source, plain, false, QString());
    EXPECT_EQ(SQLiteFile(plain).query(QStringLiteral("select rowid, a from t")),
              QStringList({"1|x", "2|y", "3|z"}));

    repair.PreserveRowID = true;
    const QString kept = temp.file(QStringLiteral("kept.sqlite"));
    repair.SQLiteRepair(source, kept, false, QString());
    EXPECT_EQ(SQLiteFile(kept).query(QStringLiteral("select rowid, a from t")),
              QStringList({"5|x", "10|y", "20|z"}));
}

// The engine's own objects stay behind; a failing object is reported, not passed over.
TEST_F(Repair, EngineObjectsAreNotCopiedAndFailingObjectsAreReported) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral("create table s(id integer primary key autoincrement, u unique);"
                                 "insert into s(u) values (1), (2);"
                                 "create table keep(a); insert into keep values (1);"
                                 "create table x(a); insert into x values (1);"
                                 "analyze;"
                                 // The engine reads only the first statement of a stored
                                 // definition; a repair must not run the rest.
                                 "pragma writable_schema = 1;"
                                 "update sqlite_master set sql = sql || '; drop table keep' "
                                 "where name = 'x';"));
    }
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    SQLiteFile out(dest);
    EXPECT_EQ(out.query(QStringLiteral("select name from sqlite_master order by name")),
              QStringList({"keep", "s", "sqlite_autoindex_s_1", "sqlite_sequence"}));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from keep")), QStringLiteral("1"));
    EXPECT_EQ(out.query(QStringLiteral("select id, u from s")), QStringList({"1|1", "2|2"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Error copying table \"x\": More than one statement")));
    EXPECT_TRUE(repair.Failed());
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with errors."));
}

// A page of a table overwritten with garbage: every row outside it is rescued, the tables
// after it too, and the run says what it skipped.
TEST_F(Repair, DamagedPageLosesOnlyItsOwnRows) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "create table t(id integer primary key, a text);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into t(a) select printf('row %05d', i) from n;"
            "create index t_a on t(a);"
            "create table u(x); insert into u values (1), (2), (3);"));
    }
    const auto pages = leafPages(QStringLiteral("t"));
    ASSERT_GT(pages.size(), 10);
    // Row ids 1..3000 are dense, so the tenth leaf holds the ids after the first nine leaves.
    int first = 1;
    for (int i = 0; i < 9; ++i)
        first += pages.at(i).second;
    const int last = first + pages.at(9).second - 1;
    patch(source, qint64(pages.at(9).first - 1) * pageSize(), QByteArray(pageSize(), '\x5a'));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    SQLiteFile out(dest);
    const int lost = last - first + 1;
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from t")), QString::number(3000 - lost));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from t where id between %1 and %2")
                             .arg(first)
                             .arg(last)),
              QStringLiteral("0"));
    EXPECT_EQ(out.scalar(QStringLiteral("select max(id) from t")), QStringLiteral("3000"));
    EXPECT_EQ(out.scalar(QStringLiteral("select a from t where id = 2999")),
              QStringLiteral("row 02999"));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from u")), QStringLiteral("3"));
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));

    EXPECT_EQ(linesStarting(QStringLiteral("Skipped unreadable records")),
              QStringList(QStringLiteral("Skipped unreadable records with row ids from %1 to %2")
                              .arg(first)
                              .arg(last)));
    // The index still lists the rows of the lost page: they are counted, not passed over.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Records copied: %1, skipped: %2").arg(3000 - lost).arg(lost)));
    EXPECT_TRUE(repair.Skipped());
    EXPECT_FALSE(repair.Failed());
    EXPECT_EQ(
        log.mid(log.size() - 3),
        QStringList({"Not carried over:", QStringLiteral("  table t: %1 of 3000 records").arg(lost),
                     "Repair finished with data loss."}));
}

// A table without row ids is read by position: the rows before a damaged page are rescued,
// and the run ends the table there instead of skipping row by row for ever.
TEST_F(Repair, DamagedPageOfATableWithoutRowIDsEndsItsCopyThere) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "create table k(id integer primary key, a text) without rowid;"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
            "insert into k select i, printf('row %05d', i) from n;"
            "create table after(x); insert into after values (1);"));
    }
    const auto pages = leafPages(QStringLiteral("k"));
    ASSERT_GT(pages.size(), 5);
    // In key order: the first three leaves, each followed by a row kept in the interior page.
    int before = 0;
    for (int i = 0; i < 3; ++i)
        before += pages.at(i).second + 1;
    patch(source, qint64(pages.at(3).first - 1) * pageSize(), QByteArray(pageSize(), '\x5a'));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());
    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from k")), QString::number(before));
    EXPECT_EQ(out.scalar(QStringLiteral("select max(id) from k")), QString::number(before));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from after")), QStringLiteral("1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped unreadable records from record %1 to the end "
                                            "of the table")
                                 .arg(before + 1)))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(repair.Skipped());
    // No tree of the table can be counted past the damage: the report says so.
    EXPECT_TRUE(log.contains(QStringLiteral("Records copied: %1, skipped: 0 and an unknown number "
                                            "on unreadable pages")
                                 .arg(before)));
    EXPECT_TRUE(log.contains(
        QStringLiteral("  table k: an unknown number of records on unreadable pages")));
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with data loss."));
}

// One row whose record cannot be decoded is skipped on its own; the chunk around it is not.
TEST_F(Repair, UnreadableRowIsSkippedAlone) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "create table t(id integer primary key, a text);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
            "insert into t(a) select printf('row %05d', i) from n;"));
    }
    const auto pages = leafPages(QStringLiteral("t"));
    ASSERT_GT(pages.size(), 3);
    const int size = pageSize();
    const qint64 pageStart = qint64(pages.at(2).first - 1) * size;
    const QByteArray page = readAll(source).mid(int(pageStart), size);
    // The fourth cell of the third leaf: its record header length becomes larger than the
    // record itself.
    int pos = (quint8(page.at(8 + 3 * 2)) << 8) | quint8(page.at(8 + 3 * 2 + 1));
    varint(page, pos); // payload length
    const qint64 rowID = varint(page, pos);
    patch(source, pageStart + pos, QByteArray(1, '\x7f'));
    ASSERT_NE(SQLiteFile(source).scalar(QStringLiteral("pragma quick_check")),
              QStringLiteral("ok"));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());
    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("1999"));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from t where id = %1").arg(rowID)),
              QStringLiteral("0"));
    EXPECT_EQ(linesStarting(QStringLiteral("Skipped")),
              QStringList(QStringLiteral("Skipped record %1").arg(rowID)));
    EXPECT_TRUE(log.contains(QStringLiteral("Records copied: 1999, skipped: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("  table t: 1 of 2000 records")));
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with data loss."));
}

// A leaf page whose cell count lost two cells reads without an error; the table's index still
// counts its rows, so the two are reported and the run is no success.
TEST_F(Repair, RowsThatALeafNoLongerListsAreCountedThroughTheIndex) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "create table invoices(id integer primary key, customer integer, total real);"
            "create index invoices_customer on invoices(customer);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 412) "
            "insert into invoices select i, i % 59, i * 1.25 from n;"));
    }
    const auto pages = leafPages(QStringLiteral("invoices"));
    ASSERT_GE(pages.size(), 2);
    // The cell count of the first leaf, two lower: its last two rows vanish from every read.
    const auto [page, cells] = pages.at(0);
    const qint64 header = qint64(page - 1) * pageSize();
    patch(source, header + 3, QByteArray(1, char((cells - 2) >> 8)) + char((cells - 2) & 0xff));
    ASSERT_EQ(
        SQLiteFile(source).scalar(QStringLiteral("select count(*) from invoices not indexed")),
        QStringLiteral("410"));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    EXPECT_TRUE(log.contains(QStringLiteral("Records not read: 2 (the table holds 412)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Records copied: 410, skipped: 2")));
    EXPECT_EQ(log.mid(log.size() - 3),
              QStringList({"Not carried over:", "  table invoices: 2 of 412 records",
                           "Repair finished with data loss."}));
    EXPECT_TRUE(repair.Skipped());
    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from invoices")), QStringLiteral("410"));
}

// An interior page overwritten: every row below it is lost. A table with an index learns how
// many from it; one without says that the number is not known. Both sides are named.
TEST_F(Repair, InteriorPageLossIsCountedWhereAnIndexTellsAndUnknownElsewhere) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "pragma page_size = 512;"
            "create table t(id integer primary key, a text);"
            "create index t_a on t(a);"
            "create table u(id integer primary key, a text);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
            "insert into t(a) select printf('row %05d', i) from n;"
            "insert into u select * from t;"));
    }
    // An interior page below the root of each table, and the rows of its subtree.
    struct TDamage {
        QString Table;
        QString Path;
        int Page = 0;
        int Rows = 0;
    };
    QList<TDamage> damages;
    for (const QString table : {QStringLiteral("t"), QStringLiteral("u")}) {
        SQLiteFile file(source);
        const QStringList inner = file.query(
            QStringLiteral("select path, pageno from dbstat where name = '%1' and pagetype = "
                           "'internal' and path <> '/' order by path")
                .arg(table));
        ASSERT_GT(inner.size(), 2) << table.toStdString();
        TDamage damage{table, inner.at(1).section(QLatin1Char('|'), 0, 0),
                       inner.at(1).section(QLatin1Char('|'), 1, 1).toInt()};
        damage.Rows = file.scalar(QStringLiteral("select sum(ncell) from dbstat where name = '%1' "
                                                 "and pagetype = 'leaf' and path like '%2%'")
                                      .arg(table, damage.Path))
                          .toInt();
        ASSERT_GT(damage.Rows, 0);
        damages << damage;
    }
    const int size = pageSize();
    for (const TDamage& damage : damages)
        patch(source, qint64(damage.Page - 1) * size, QByteArray(size, '\x5a'));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    const int keptT = out.scalar(QStringLiteral("select count(*) from t")).toInt();
    const int keptU = out.scalar(QStringLiteral("select count(*) from u")).toInt();
    EXPECT_EQ(keptT, 20000 - damages.at(0).Rows);
    EXPECT_EQ(keptU, 20000 - damages.at(1).Rows);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Records copied: %1, skipped: %2").arg(keptT).arg(damages.at(0).Rows)))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Records copied: %1, skipped: 0 and an unknown number "
                                            "on unreadable pages")
                                 .arg(keptU)));
    EXPECT_EQ(log.mid(log.size() - 4),
              QStringList({"Not carried over:",
                           QStringLiteral("  table t: %1 of 20000 records").arg(damages.at(0).Rows),
                           "  table u: an unknown number of records on unreadable pages",
                           "Repair finished with data loss."}));
}

// A definition in the schema page garbled: the engine cannot load that one object, and the
// others are rescued all the same; the lost table is named and the run is no success.
TEST_F(Repair, GarbledDefinitionInTheSchemaPageLosesOnlyItsObject) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral("create table a(x); insert into a values (1), (2);"
                                 "create table b(x, long_column_name_to_damage);"
                                 "insert into b values (3, 4);"
                                 "create table c(x); insert into c values (5);"
                                 "create index c_x on c(x);"));
    }
    const QByteArray bytes = readAll(source);
    const qint64 at = bytes.indexOf("long_column_name_to_damage");
    ASSERT_GT(at, 0);
    ASSERT_LT(at, pageSize()); // the schema's first page
    patch(source, at + 4, QByteArray("(\xff)", 3));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(out.query(QStringLiteral("select name from sqlite_master order by name")),
              QStringList({"a", "c", "c_x"}));
    EXPECT_EQ(out.query(QStringLiteral("select x from a")), QStringList({"1", "2"}));
    EXPECT_EQ(out.query(QStringLiteral("select x from c")), QStringList({"5"}));
    EXPECT_TRUE(repair.Failed());
    EXPECT_EQ(linesStarting(QStringLiteral("  table \"b\": ")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with errors."));
}

// A leaf page of the schema overwritten: the objects listed before it are rescued, and the
// report says that the schema was cut short.
TEST_F(Repair, DamagedSchemaLeafKeepsTheObjectsBeforeIt) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral("pragma page_size = 512;"));
        QString script;
        for (int i = 0; i < 40; ++i)
            script += QStringLiteral("create table t%1(id integer primary key, "
                                     "a_rather_long_column_name text, another_long_column real);"
                                     "insert into t%1(a_rather_long_column_name) values ('v%1');")
                          .arg(i, 2, 10, QLatin1Char('0'));
        file.exec(script);
    }
    const auto pages = leafPages(QStringLiteral("sqlite_schema"));
    ASSERT_GT(pages.size(), 3);
    int before = 0;
    for (int i = 0; i < 2; ++i)
        before += pages.at(i).second;
    patch(source, qint64(pages.at(2).first - 1) * pageSize(), QByteArray(pageSize(), '\x5a'));

    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());

    SQLiteFile out(dest);
    EXPECT_EQ(out.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from sqlite_master")),
              QString::number(before));
    EXPECT_EQ(out.scalar(QStringLiteral("select a_rather_long_column_name from t00")),
              QStringLiteral("v00"));
    EXPECT_TRUE(repair.Failed());
    EXPECT_EQ(linesStarting(QStringLiteral("  the schema could not be read")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with errors."));
}

// A row that the definition refuses (stored before a constraint was forced in) is skipped alone.
TEST_F(Repair, RowRefusedByTheNewTableIsSkipped) {
    {
        SQLiteFile file(source);
        file.exec(
            QStringLiteral("create table t(a); insert into t values (1), (2), (3);"
                           "pragma writable_schema = 1;"
                           "update sqlite_master set sql = 'CREATE TABLE t(a CHECK (a <> 2))' "
                           "where name = 't';"));
    }
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());
    EXPECT_EQ(SQLiteFile(dest).query(QStringLiteral("select a from t")), QStringList({"1", "3"}));
    EXPECT_EQ(linesStarting(QStringLiteral("Skipped")), QStringList("Skipped record 2"));
    EXPECT_TRUE(log.contains(QStringLiteral("Records copied: 2, skipped: 1")));
    EXPECT_TRUE(repair.Skipped());
}

// A keyed source gives a copy with the same key.
TEST_F(Repair, KeyedSourceGivesAKeyedCopy) {
    {
        TQNSQLiteDatabase db;
        db.SetFileName(source);
        db.SetEncryptionKey(QStringLiteral("k1"));
        db.CreateDatabase(1, 1024, QStringLiteral("UTF-8"));
        db.Execute(QStringLiteral("create table t(a); insert into t values (1), (2)"));
    }
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QStringLiteral("k1"));
    EXPECT_EQ(log.last(), QStringLiteral("Repair successful!"));
    EXPECT_FALSE(readAll(dest).startsWith("SQLite format 3"));

    TQNSQLiteDatabase copy;
    copy.SetFileName(dest);
    copy.SetEncryptionKey(QStringLiteral("k1"));
    copy.Open();
    EXPECT_EQ(copy.GetStringValue(QStringLiteral("select group_concat(a) from t")),
              QStringLiteral("1,2"));
    EXPECT_EQ(copy.DatabaseParams()->PageSize(), 1024);
    EXPECT_EQ(copy.DatabaseParams()->AutoVacuum(), 1);
}

// A virtual table brings its shadow tables along; they are neither created twice nor reported.
TEST_F(Repair, FullTextTablesAreRebuiltThroughTheirVirtualTable) {
    testsupport::createDatabase(
        source, QStringLiteral("create virtual table f5 using fts5(title, body);"
                               "insert into f5 values ('alpha', 'first text'), ('beta', 'second');"
                               "create virtual table f4 using fts4(body);"
                               "insert into f4(docid, body) values (7, 'gamma delta');"));
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    repair.SQLiteRepair(source, dest, false, QString());
    EXPECT_FALSE(repair.Failed()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("Repair successful!"));
    SQLiteFile out(dest);
    EXPECT_EQ(out.query(QStringLiteral("select rowid, title from f5 where f5 match 'second'")),
              QStringList(QStringLiteral("2|beta")));
    EXPECT_EQ(out.query(QStringLiteral("select body from f4 where f4 match 'delta'")),
              QStringList(QStringLiteral("gamma delta")));
    EXPECT_EQ(out.scalar(QStringLiteral("select count(*) from sqlite_master")),
              SQLiteFile(source).scalar(QStringLiteral("select count(*) from sqlite_master")));
}

TEST_F(Repair, PickFileNameTakesTheFirstFreeName) {
    const QString base = temp.file(QStringLiteral("f.db"));
    EXPECT_EQ(TSQLiteRepair::PickFileName(base, QStringLiteral(".bak")), base + ".bak");
    QFile(base + ".bak").open(QIODevice::WriteOnly);
    QFile(base + ".bak_1").open(QIODevice::WriteOnly);
    // A dangling link is a name in use too.
    ASSERT_TRUE(QFile::link(temp.file(QStringLiteral("nowhere")), base + ".bak_2"));
    EXPECT_EQ(TSQLiteRepair::PickFileName(base, QStringLiteral(".bak")), base + ".bak_3");
}

// A new-file run over an existing file: the copy is made beside it and takes its name only
// when complete; a run that fails (here the source's key is wrong) leaves the old file as it
// was and no partial copy behind.
TEST_F(Repair, ExistingDestinationIsReplacedOnlyByACompleteCopy) {
    {
        TQNSQLiteDatabase db;
        db.SetFileName(source);
        db.SetEncryptionKey(QStringLiteral("right"));
        db.CreateDatabase(0, 1024, QStringLiteral("UTF-8"));
        db.Execute(QStringLiteral("create table t(a); insert into t values (1), (2)"));
    }
    const QString dest = temp.file(QStringLiteral("out.sqlite"));
    testsupport::createDatabase(dest,
                                QStringLiteral("create table old(x); insert into old values (7);"));
    const QByteArray before = readAll(dest);
    const QStringList filesBefore = QDir(temp.path()).entryList(QDir::Files);

    struct TCase {
        const char* Key;
        bool Succeeds;
    };
    for (const TCase& c : {TCase{"wrong", false}, TCase{"right", true}}) {
        SCOPED_TRACE(c.Key);
        log.clear();
        int progress = 0;
        repair.OnProgress = [&progress](TSQLiteRepair*) { ++progress; };
        if (!c.Succeeds) {
            EXPECT_ANY_THROW(repair.SQLiteRepair(source, dest, false, QString::fromLatin1(c.Key)));
            EXPECT_EQ(readAll(dest), before);
            EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), filesBefore);
            continue;
        }
        repair.SQLiteRepair(source, dest, false, QString::fromLatin1(c.Key));
        EXPECT_GT(progress, 0);
        EXPECT_EQ(log.last(), QStringLiteral("Repair successful!"));
        TQNSQLiteDatabase copy;
        copy.SetFileName(dest);
        copy.SetEncryptionKey(QStringLiteral("right"));
        copy.Open();
        EXPECT_EQ(copy.GetStringValue(QStringLiteral("select group_concat(a) from t")),
                  QStringLiteral("1,2"));
        EXPECT_EQ(copy.GetStringValue(
                      QStringLiteral("select count(*) from sqlite_master where name = 'old'")),
                  QStringLiteral("0"));
        copy.Close();
        // Neither the temporary copy nor the replaced file is left behind.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), filesBefore);
    }
}

// --- in place ---

class InPlaceRepair : public Repair {
protected:
    void SetUp() override {
        Repair::SetUp();
        testsupport::createDatabase(source, QStringLiteral("create table t(a);"
                                                           "insert into t values (1), (2);"));
        repair.OnCloseDatabase = [this](TSQLiteRepair*) {
            events << QStringLiteral("close");
            if (onClose)
                onClose();
        };
        repair.OnOpenDatabase = [this](TSQLiteRepair*) { events << QStringLiteral("open"); };
    }

    QStringList events;
    std::function<void()> onClose;
};

// Damage that reads as well-formed values cannot be told from data: the original is kept
// beside even when the run found nothing missing.
TEST_F(InPlaceRepair, ReplacesTheSourceAndKeepsTheOriginalBeside) {
    const QByteArray original = readAll(source);
    QFile taken(source + ".repaired");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    QFile olderBackup(source + ".bak");
    ASSERT_TRUE(olderBackup.open(QIODevice::WriteOnly));
    olderBackup.write("an older backup");
    olderBackup.close();
    onClose = [this] { EXPECT_TRUE(QFileInfo::exists(source + ".repaired_1")); };

    repair.SQLiteRepair(source, QString(), true, QString());

    EXPECT_EQ(events, QStringList({"close", "open"}));
    EXPECT_EQ(log.first(), QStringLiteral("Creating database ") + source + ".repaired_1");
    const QStringList tail = log.mid(log.indexOf(QStringLiteral("Closing source database")));
    EXPECT_EQ(tail,
              QStringList({"Closing source database",
                           "Renaming source database \"db.sqlite\" to \"db.sqlite.bak_1\"",
                           "Renaming temporary database \"db.sqlite.repaired_1\" to \"db.sqlite\"",
                           "The original database has been kept as " + source + ".bak_1",
                           "Repair successful!"}));
    EXPECT_EQ(SQLiteFile(source).query(QStringLiteral("select a from t")), QStringList({"1", "2"}));
    EXPECT_EQ(readAll(source + ".bak_1"), original);
    EXPECT_EQ(readAll(source + ".bak"), QByteArray("an older backup"));
    EXPECT_FALSE(QFileInfo::exists(source + ".repaired_1"));
    EXPECT_EQ(readAll(source + ".repaired"), QByteArray("someone else's"));
}

// Whatever was skipped survives in the old file.
TEST_F(InPlaceRepair, KeepsTheOldFileWhenRowsWereSkipped) {
    {
        SQLiteFile file(source);
        file.exec(QStringLiteral(
            "create table big(id integer primary key, a text);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
            "insert into big(a) select printf('row %05d', i) from n;"));
    }
    const auto pages = leafPages(QStringLiteral("big"));
    ASSERT_GT(pages.size(), 5);
    patch(source, qint64(pages.at(4).first - 1) * pageSize(), QByteArray(pageSize(), '\0'));
    const QByteArray damaged = readAll(source);

    repair.SQLiteRepair(source, QString(), true, QString());

    EXPECT_EQ(events, QStringList({"close", "open"}));
    EXPECT_EQ(readAll(source + ".bak"), damaged);
    EXPECT_TRUE(
        log.contains(QStringLiteral("The original database has been kept as ") + source + ".bak"));
    EXPECT_FALSE(linesStarting(QStringLiteral("Deleting old database")).size());
    EXPECT_EQ(log.last(), QStringLiteral("Repair finished with data loss."));
    EXPECT_FALSE(log.contains(QStringLiteral("Repair successful!")));
    SQLiteFile repaired(source);
    EXPECT_EQ(repaired.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(repaired.scalar(QStringLiteral("select count(*) from big")),
              QString::number(2000 - pages.at(4).second));
}

// Another connection still on the file would go on writing into the renamed old file.
TEST_F(InPlaceRepair, RefusesWhileAnotherConnectionHasTheFileOpen) {
    const QByteArray before = readAll(source);
    SQLiteFile other(source);
    other.scalar(QStringLiteral("select count(*) from t"));

    repair.SQLiteRepair(source, QString(), true, QString());

    EXPECT_EQ(events, QStringList({"close", "open"}));
    EXPECT_EQ(log.mid(log.size() - 2),
              QStringList({"The source database is in use by another connection.",
                           "The repaired database has been saved to " + source + ".repaired"}));
    EXPECT_EQ(readAll(source), before);
    EXPECT_FALSE(QFileInfo::exists(source + ".bak"));
    EXPECT_EQ(SQLiteFile(source + ".repaired").query(QStringLiteral("select a from t")),
              QStringList({"1", "2"}));
}

// A file that appears under the backup name after it was picked is never overwritten.
TEST_F(InPlaceRepair, RenameFailureLeavesEveryFileInPlace) {
    const QByteArray before = readAll(source);
    onClose = [this] {
        QFile file(source + ".bak");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not yours");
    };

    repair.SQLiteRepair(source, QString(), true, QString());

    EXPECT_EQ(events, QStringList({"close", "open"}));
    EXPECT_EQ(
        log.mid(log.size() - 3),
        QStringList({"Error renaming source database.", "The source database might be locked.",
                     "The repaired database has been saved to " + source + ".repaired"}));
    EXPECT_EQ(readAll(source), before);
    EXPECT_EQ(readAll(source + ".bak"), QByteArray("not yours"));
    EXPECT_TRUE(QFileInfo::exists(source + ".repaired"));
}

// A source that cannot be opened stops the run before anything is closed or created.
TEST_F(InPlaceRepair, SourceThatCannotBeOpenedPassesTheFailureOn) {
    patch(source, 0, QByteArray(100, 'x'));
    EXPECT_THROW(repair.SQLiteRepair(source, QString(), true, QString()), ESQLiteException);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("Repair successful!")));
    EXPECT_FALSE(QFileInfo::exists(source + ".repaired"));
}

} // namespace
