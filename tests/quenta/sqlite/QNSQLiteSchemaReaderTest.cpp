// The schema reader on a host of its own (a plain engine handle), without a connection object:
// what it keeps, when it reads the schema again, and its answers.
#include "SQLiteHostSupport.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteSchemaReader.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

using testsupport::SQLiteFile;
using testsupport::TempDir;

class SchemaReader : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::createDatabase(path, "CREATE TABLE a(x); CREATE INDEX a_x ON a(x);");
    }
    QStringList tables() {
        QStringList names;
        reader.GetTableNames(QString(), names, false, false, false);
        return names;
    }
    // The schema-table reads compiled since the last call.
    int schemaReads() {
        const int reads = int(host.Prepared.filter("from sqlite_master").size());
        host.Prepared.clear();
        return reads;
    }

    LinkedEngine engine;
    TempDir dir;
    QString path = dir.file("s.db");
    TestConnectionHost host{path};
    TQNSQLiteSchemaReader reader{host};
};

// The schema table is read once per version: a repeated question compiles nothing, a change by
// another connection is read at the next question.
TEST_F(SchemaReader, ReadsTheSchemaTableOncePerVersion) {
    const auto indexes = [this] {
        QStringList names;
        reader.GetIndexNames("a", names); // main's and temp's
        return names;
    };
    EXPECT_EQ(tables(), QStringList({"a"}));
    EXPECT_EQ(indexes(), QStringList({"a_x"}));
    EXPECT_EQ(schemaReads(), 1);
    EXPECT_EQ(tables(), QStringList({"a"}));
    EXPECT_EQ(indexes(), QStringList({"a_x"}));
    EXPECT_TRUE(host.Prepared.isEmpty()) << host.Prepared.join('\n').toStdString();

    SQLiteFile(path).exec("CREATE TABLE b(y)");
    EXPECT_EQ(tables(), QStringList({"a", "b"}));
    EXPECT_EQ(schemaReads(), 1);
}

// Tables list in the order of their names compared without case (beyond ASCII too, names
// that compare alike keeping the schema table's order), each as stored, quoted where needed.
TEST_F(SchemaReader, ListsTablesByNameWithoutCase) {
    const QStringList created{u"b"_s,  u"B_2"_s, u"a_"_s,  u"A1"_s,      u"\u00C4b"_s, u"\u00E4a"_s,
                              u"_z"_s, u"Z"_s,   u"[q]"_s, u"\u00E4B"_s, u"\u03A9"_s,  u"ab"_s};
    {
        SQLiteFile file(path);
        for (const QString& name : created)
            file.exec(u"CREATE TABLE "_s + QuoteRawIdentifier(name) + u"(x)"_s);
    }
    QStringList expected = QStringList{u"a"_s} + created;
    std::stable_sort(expected.begin(), expected.end(), [](const QString& x, const QString& y) {
        return x.compare(y, Qt::CaseInsensitive) < 0;
    });
    for (QString& name : expected)
        name = QuoteRawIdentifierIfNeeded(name);
    EXPECT_EQ(tables(), expected);
}

// Inside a check scope each version is checked once (a change by another connection shows
// when the scope ends); a statement that may write makes the reader check again.
TEST_F(SchemaReader, CheckScopeChecksEachVersionOnce) {
    reader.BeginCheckScope();
    EXPECT_TRUE(reader.InCheckScope());
    EXPECT_EQ(tables(), QStringList({"a"}));
    SQLiteFile(path).exec("CREATE TABLE b(y)");
    EXPECT_EQ(tables(), QStringList({"a"}));

    reader.BeginCheckScope(); // a nested scope ends without ending the outer one
    reader.EndCheckScope();
    EXPECT_TRUE(reader.InCheckScope());
    EXPECT_EQ(tables(), QStringList({"a"}));

    reader.ForgetCheckedVersions();
    EXPECT_EQ(tables(), QStringList({"a", "b"}));
    SQLiteFile(path).exec("CREATE TABLE c(z)");
    reader.EndCheckScope();
    EXPECT_FALSE(reader.InCheckScope());
    EXPECT_EQ(tables(), QStringList({"a", "b", "c"}));
}

// The kept snapshots hold compiled statements: the handle closes only once they are gone.
TEST_F(SchemaReader, ClearFinalisesWhatItKeeps) {
    TFieldRecordArray fields;
    reader.GetFields("a", fields);
    EXPECT_EQ(tables(), QStringList({"a"}));
    EXPECT_EQ(host.Close(), SQLITE_BUSY);
    reader.Clear();
    EXPECT_EQ(host.Close(), SQLITE_OK);
}

// A table's columns and row id names are read once per schema version (opening a table asks
// them several times), and read again after any change: by another connection, by this one,
// inside a transaction (where nothing is kept), for a temporary table of the same name.
TEST_F(SchemaReader, ColumnsAndRowIdOfATableAreKeptPerVersion) {
    const auto answers = [this]() -> QString {
        QStringList columns, rowIDs;
        reader.GetFieldNamesFromTable("k", columns);
        reader.GetRowIDFields("k", rowIDs);
        return columns.join(' ') + " | " + rowIDs.join(' ') + " | " +
               reader.RowIDColumnName(TObjectName(QString(), "k")) + " | " +
               QString::number(reader.TableExists("k")) + QString::number(reader.ViewExists("k"));
    };
    SQLiteFile(path).exec("CREATE TABLE k(id INTEGER PRIMARY KEY, n)");
    EXPECT_EQ(answers(), "id n | rowid _rowid_ oid | id | 10");
    host.Prepared.clear();
    EXPECT_EQ(answers(), "id n | rowid _rowid_ oid | id | 10");
    EXPECT_TRUE(host.Prepared.isEmpty()) << host.Prepared.join('\n').toStdString();

    struct Step {
        const char* change;
        bool byAnotherConnection;
        const char* expected;
    };
    const Step steps[] = {
        {"ALTER TABLE k ADD COLUMN rowid", true, "id n rowid | _rowid_ oid | rowid | 10"},
        {"DROP TABLE k; CREATE TABLE k(a PRIMARY KEY, b) WITHOUT ROWID", false, "a b |  |  | 10"},
        {"DROP TABLE k; CREATE VIEW k AS SELECT 1 AS x", true,
         "x | rowid _rowid_ oid | rowid | 01"},
        {"DROP VIEW k; CREATE TABLE k(q)", false, "q | rowid _rowid_ oid | rowid | 10"},
        {"CREATE TEMP TABLE k(id INTEGER PRIMARY KEY, t)", false,
         "id t | rowid _rowid_ oid | id | 10"},
        {"BEGIN; ALTER TABLE temp.k ADD COLUMN inside", false,
         "id t inside | rowid _rowid_ oid | id | 10"},
        {"ROLLBACK; DROP TABLE temp.k", false, "q | rowid _rowid_ oid | rowid | 10"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        if (step.byAnotherConnection)
            SQLiteFile(path).exec(step.change);
        else
            host.Exec(step.change);
        EXPECT_EQ(answers(), step.expected);
    }
}

// Inside a transaction nothing is kept: a rolled-back change leaves no trace.
TEST_F(SchemaReader, KeepsNothingInsideATransaction) {
    const auto columns = [this] {
        TFieldRecordArray fields;
        reader.GetFields("a", fields);
        QStringList names;
        for (const TFieldRecord& field : fields)
            names << field.FieldName;
        return names;
    };
    EXPECT_EQ(columns(), QStringList({"x"}));
    host.Exec("BEGIN; ALTER TABLE a ADD COLUMN gone; CREATE TABLE t(v);");
    EXPECT_EQ(columns(), QStringList({"x", "gone"}));
    EXPECT_EQ(tables(), QStringList({"a", "t"}));
    host.Exec("ROLLBACK; ALTER TABLE a ADD COLUMN kept"); // the version the change had
    EXPECT_EQ(columns(), QStringList({"x", "kept"}));
    EXPECT_EQ(tables(), QStringList({"a"}));
}

// The questions of the connection, answered over main, temp and an attached database.
TEST_F(SchemaReader, AnswersAboutEveryDatabase) {
    const QString other = dir.file("other.db");
    testsupport::createDatabase(other, "CREATE TABLE o(p)");
    host.Exec("ATTACH '" + other +
              "' AS aux;"
              "CREATE TABLE k(id INTEGER PRIMARY KEY, n TEXT NOT NULL DEFAULT 'x') ;"
              "CREATE TABLE w(c PRIMARY KEY, d) WITHOUT ROWID;"
              "CREATE VIEW v AS SELECT 1;"
              "CREATE TRIGGER a_t AFTER INSERT ON a BEGIN SELECT 1; END;"
              "CREATE TEMP TABLE tt(q); CREATE TEMP VIEW tv AS SELECT 2;"
              "CREATE TEMP TRIGGER t_t AFTER DELETE ON a BEGIN SELECT 1; END;"
              // A table and a trigger may share a name; the trigger's row comes first here.
              "CREATE TRIGGER dup AFTER UPDATE ON a BEGIN SELECT 1; END; CREATE TABLE Dup(z);");
    struct Case {
        const char* question;
        std::function<QString()> answer;
        const char* expected;
    };
    const auto list = [](const auto& fill) {
        QStringList names;
        fill(names);
        return names.join(' ');
    };
    const Case cases[] = {
        {"tables",
         [&] { return list([&](QStringList& l) { reader.GetTableNames(l, false, false); }); },
         "a Dup k w [temp].tt aux.o"},
        {"views", [&] { return list([&](QStringList& l) { reader.GetViewNames(l); }); },
         "v [temp].tv"},
        {"table a", [&] { return QString::number(reader.TableExists("a")); }, "1"},
        {"table aux.o", [&] { return QString::number(reader.TableExists("aux.o")); }, "1"},
        {"table main.o", [&] { return QString::number(reader.TableExists("main.o")); }, "0"},
        {"view v", [&] { return QString::number(reader.ViewExists("v")); }, "1"},
        {"table dup", [&] { return QString::number(reader.TableExists("DUP")); }, "1"},
        {"view dup", [&] { return QString::number(reader.ViewExists("dup")); }, "0"},
        {"temp table tt", [&] { return QString::number(reader.IsTempTable("tt")); }, "1"},
        {"temp table a", [&] { return QString::number(reader.IsTempTable("a")); }, "0"},
        {"temp view tv", [&] { return QString::number(reader.IsTempView("tv")); }, "1"},
        {"temp trigger t_t", [&] { return QString::number(reader.IsTempTrigger("t_t")); }, "1"},
        {"triggers of a",
         [&] { return list([&](QStringList& l) { reader.GetTriggerNames("a", l); }); },
         "a_t dup t_t"},
        {"indexes of a",
         [&] { return list([&](QStringList& l) { reader.GetIndexNames("a", l); }); }, "a_x"},
        {"text of o", [&] { return reader.GetObjectDDL({}, "aux.o"); }, "CREATE TABLE o(p)"},
        {"row id of k", [&] { return reader.GetRowIDFieldName("k"); }, "rowid"},
        {"row id of w", [&] { return reader.GetRowIDFieldName("w"); }, ""},
        {"key of k",
         [&] { return list([&](QStringList& l) { reader.GetIndexFields("k", {}, l); }); }, "id"},
        {"columns of select",
         [&] {
             return list(
                 [&](QStringList& l) { reader.GetFieldNamesFromSQL("select n, id from k", l); });
         },
         "n id"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer(), QLatin1String(c.expected)) << c.question;

    TFieldRecordArray fields;
    reader.GetFields("k", fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[1].FieldName, "n");
    EXPECT_TRUE(fields[1].Required);
    EXPECT_EQ(fields[1].DefaultValue, "'x'");
    EXPECT_EQ(fields[1].FullSQLType, "TEXT");
    EXPECT_EQ(fields[1].DataType, ftWideString);
}

} // namespace
