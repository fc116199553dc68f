// Schema questions answered from a snapshot of the schema table follow every change: by this
// connection, by another one, after a rollback, after reconnecting to another file.
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::SQLiteFile;
using testsupport::TempDir;

namespace {

class SchemaSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        path = dir.file("s.db");
        testsupport::createDatabase(path, "CREATE TABLE a(x); CREATE INDEX a_x ON a(x);");
        db.SetFileName(path);
        db.Open();
    }
    QStringList indexes(const QString& table) {
        QStringList list;
        db.GetIndexNames(table, list);
        return list;
    }
    QStringList triggers(const QString& table) {
        QStringList list;
        db.GetTriggerNames(table, list);
        return list;
    }

    QStringList columns(const QString& table) {
        TFieldRecordArray fields;
        db.GetFields(table, fields);
        QStringList names;
        for (const TFieldRecord& field : fields)
            names << field.FieldName;
        return names;
    }
    // Index names, the primary key's as "pk:name".
    QStringList indexRecords(const QString& table) {
        TIndexRecordArray records;
        db.GetIndexes(table, records);
        QStringList names;
        for (const TIndexRecord& record : records)
            names << (record.Options.testFlag(TIndexOption::Primary) ? "pk:" : "") +
                         record.IndexName;
        return names;
    }

    TempDir dir;
    QString path;
    TQNSQLiteDatabase db;
};

} // namespace

TEST_F(SchemaSnapshot, FollowsChangesOfThisAndOtherConnections) {
    EXPECT_EQ(db.GetObjectDDL({}, "A"), "CREATE TABLE a(x)");
    EXPECT_EQ(indexes("A"), QStringList({"a_x"}));
    EXPECT_TRUE(db.ObjectExists({}, "a"));
    EXPECT_FALSE(db.ObjectExists({}, "A")) << "found, but not with that spelling";

    db.Execute("CREATE TRIGGER a_t AFTER INSERT ON a BEGIN SELECT 1; END");
    EXPECT_EQ(triggers("a"), QStringList({"a_t"}));
    {
        SQLiteFile other(path);
        other.exec("CREATE TABLE b(y); CREATE INDEX b_y ON b(y); DROP INDEX a_x");
    }
    EXPECT_EQ(db.GetObjectDDL({}, "b"), "CREATE TABLE b(y)");
    EXPECT_EQ(indexes("b"), QStringList({"b_y"}));
    EXPECT_TRUE(indexes("a").isEmpty());

    db.Execute("CREATE TEMP TABLE t(z)");
    EXPECT_EQ(db.GetObjectDDL({}, "t"), "CREATE TABLE t(z)") << "the temporary schema";
    db.Execute("CREATE TEMP TRIGGER t_a AFTER DELETE ON a BEGIN SELECT 1; END");
    EXPECT_EQ(triggers("a"), QStringList({"a_t", "t_a"}));
}

TEST_F(SchemaSnapshot, ARolledBackChangeIsNotMistakenForALaterOne) {
    EXPECT_EQ(db.GetObjectDDL({}, "x1"), QString());
    db.BeginTransaction();
    db.Execute("CREATE TABLE x1(a)");
    EXPECT_EQ(db.GetObjectDDL({}, "x1"), "CREATE TABLE x1(a)");
    db.Rollback();
    db.Execute("CREATE TABLE x2(a)"); // the same schema version as x1 had
    EXPECT_EQ(db.GetObjectDDL({}, "x1"), QString());
    EXPECT_EQ(db.GetObjectDDL({}, "x2"), "CREATE TABLE x2(a)");
}

TEST_F(SchemaSnapshot, AnotherFileWithTheSameVersionIsReadAfresh) {
    EXPECT_EQ(db.GetObjectDDL({}, "a"), "CREATE TABLE a(x)");
    const QString second = dir.file("second.db");
    testsupport::createDatabase(second, "CREATE TABLE z(x); CREATE INDEX z_x ON z(x);");
    db.Close();
    db.SetFileName(second);
    db.Open();
    EXPECT_EQ(db.GetObjectDDL({}, "a"), QString());
    EXPECT_EQ(indexes("z"), QStringList({"z_x"}));
}

TEST_F(SchemaSnapshot, NamesFoldOnlyAsciiLettersLikeTheEngine) {
    db.Execute("CREATE TABLE \"Äb\"(x)");
    EXPECT_EQ(db.GetObjectDDL({}, "ÄB"), "CREATE TABLE \"Äb\"(x)");
    EXPECT_EQ(db.GetObjectDDL({}, "äb"), QString());
}

// Columns and indexes come from pragmas kept per schema version; every change shows.
TEST_F(SchemaSnapshot, ColumnsAndIndexesFollowEveryChange) {
    EXPECT_EQ(columns("a"), QStringList({"x"}));
    EXPECT_EQ(indexRecords("a"), QStringList({"a_x"}));

    db.Execute("ALTER TABLE a ADD COLUMN y");
    EXPECT_EQ(columns("A"), QStringList({"x", "y"}));
    {
        SQLiteFile other(path);
        other.exec("ALTER TABLE a ADD COLUMN z; CREATE UNIQUE INDEX a_z ON a(z); "
                   "CREATE TABLE k(p, q, PRIMARY KEY (p, q))");
    }
    EXPECT_EQ(columns("a"), QStringList({"x", "y", "z"}));
    EXPECT_EQ(indexRecords("a"), QStringList({"a_x", "a_z"}));
    EXPECT_EQ(indexRecords("k"), QStringList({"pk:sqlite_autoindex_k_1"}));

    // A temporary table of the same name hides the main one from unqualified names.
    db.Execute("CREATE TEMP TABLE a(t1, t2)");
    EXPECT_EQ(columns("a"), QStringList({"t1", "t2"}));
    EXPECT_EQ(columns("main.a"), QStringList({"x", "y", "z"}));
    db.Execute("DROP TABLE temp.a");
    EXPECT_EQ(columns("a"), QStringList({"x", "y", "z"}));
}

TEST_F(SchemaSnapshot, ColumnsOfARolledBackChangeDoNotStay) {
    EXPECT_EQ(columns("a"), QStringList({"x"}));
    db.BeginTransaction();
    db.Execute("ALTER TABLE a ADD COLUMN gone");
    EXPECT_EQ(columns("a"), QStringList({"x", "gone"}));
    db.Rollback();
    EXPECT_EQ(columns("a"), QStringList({"x"}));
    db.Execute("ALTER TABLE a ADD COLUMN kept"); // the version the rolled-back change had
    EXPECT_EQ(columns("a"), QStringList({"x", "kept"}));
    EXPECT_EQ(indexRecords("a"), QStringList({"a_x"}));
}

TEST_F(SchemaSnapshot, ColumnsAfterReconnectingAndOfAttachedDatabases) {
    EXPECT_EQ(columns("a"), QStringList({"x"}));
    const QString second = dir.file("second.db");
    testsupport::createDatabase(second, "CREATE TABLE a(other); CREATE TABLE c(u);");
    db.Close();
    db.SetFileName(second);
    db.Open();
    EXPECT_EQ(columns("a"), QStringList({"other"})) << "the same schema version, another file";

    // A table found only in an attached database changes without main or temp changing.
    db.Attach(path, "aux");
    EXPECT_EQ(columns("aux.a"), QStringList({"x"}));
    db.Execute("CREATE TABLE aux.only(v)");
    EXPECT_EQ(columns("only"), QStringList({"v"}));
    {
        SQLiteFile other(path);
        other.exec("ALTER TABLE only ADD COLUMN w; ALTER TABLE a ADD COLUMN y");
    }
    EXPECT_EQ(columns("only"), QStringList({"v", "w"}));
    EXPECT_EQ(columns("aux.a"), QStringList({"x", "y"}));
}

// Inside a check scope each version is read once; a change by this connection still shows at
// once, and one by another connection as soon as the scope ends.
TEST_F(SchemaSnapshot, ACheckScopeStillSeesChanges) {
    {
        const TQNSQLiteDatabase::TSchemaCheckScope scope(&db);
        EXPECT_EQ(columns("a"), QStringList({"x"}));
        db.Execute("ALTER TABLE a ADD COLUMN y");
        EXPECT_EQ(columns("a"), QStringList({"x", "y"}));
        db.Execute("CREATE INDEX a_y ON a(y)");
        EXPECT_EQ(indexes("a"), QStringList({"a_x", "a_y"}));
        {
            const TQNSQLiteDatabase::TSchemaCheckScope inner(&db);
            db.Execute("DROP INDEX a_y");
        }
        EXPECT_EQ(indexes("a"), QStringList({"a_x"})) << "after a nested scope";
        {
            SQLiteFile other(path);
            other.exec("ALTER TABLE a ADD COLUMN z; CREATE TABLE b(v)");
        }
    }
    EXPECT_EQ(columns("a"), QStringList({"x", "y", "z"}));
    EXPECT_EQ(columns("b"), QStringList({"v"}));
}

// Table and view names come from the same snapshot as the texts, and follow every change: by
// this connection, inside a rolled-back transaction, by another connection, of an attached
// file.
TEST_F(SchemaSnapshot, NamesFollowEveryChange) {
    const auto names = [this]() -> QString {
        QStringList tables, views;
        db.GetTableNames(tables, false);
        db.GetViewNames(views);
        return tables.join(' ') + " | " + views.join(' ');
    };
    const QString other = dir.file("other.db");
    testsupport::createDatabase(other, "CREATE TABLE o(x)");
    struct Step {
        std::function<void()> change;
        const char* names;
    };
    const Step steps[] = {
        {[] {}, "a | "},
        {[this] { db.Execute("CREATE TABLE b(x); CREATE VIEW v AS SELECT 1"); }, "a b | v"},
        {[this] { db.BeginTransaction(); }, "a b | v"},
        {[this] { db.Execute("CREATE TABLE c(x)"); }, "a b c | v"},
        {[this] { db.Rollback(); }, "a b | v"},
        {[this] { SQLiteFile(path).exec("DROP VIEW v; CREATE VIEW w AS SELECT 2"); }, "a b | w"},
        {[this, other] { db.Attach(other, "aux"); }, "a b aux.o | w"},
        {[other] { SQLiteFile(other).exec("CREATE TABLE p(x)"); }, "a b aux.o aux.p | w"},
        {[this] { db.Execute("DETACH aux"); }, "a b | w"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(names(), QLatin1String(step.names)) << step.names;
    }
}
