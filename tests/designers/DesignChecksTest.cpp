// The checks the editors run at OK: names as SQLite compares them, names that clash in the
// schema, and the parent keys foreign keys refer to, each judged against the engine itself.

#include "DesignTestSupport.h"

#include "designers/UDesignChecks.h"

namespace {

using designtest::DesignFixture;
using designtest::DesignSQL;
using designtest::RunSQL;
using designtest::TColumnRow;

TEST(SQLiteNames, OnlyAsciiLettersFold) {
    EXPECT_TRUE(SameSQLiteName("IX", "ix"));
    EXPECT_TRUE(SameSQLiteName("a_B1", "A_b1"));
    EXPECT_FALSE(SameSQLiteName(QStringLiteral("Äx"), QStringLiteral("äx")));
    EXPECT_FALSE(SameSQLiteName("ix", "ix "));
    EXPECT_FALSE(SameSQLiteName("[x]", "x"));
    EXPECT_EQ(IndexOfSQLiteName({"a", "B", "c"}, "b"), 1);
    EXPECT_EQ(IndexOfSQLiteName({QStringLiteral("Ä")}, QStringLiteral("ä")), -1);
}

// --- names in the schema ---

class NameChecks : public DesignFixture {
protected:
    void SetUp() override {
        DesignFixture::SetUp();
        OpenSchema(
            QStringLiteral("create table t(a, b); create table u(x); create view v as select 1;"
                           "create index IX on u(x); create index own on t(a);"
                           "create trigger TR after insert on u begin select 1; end;"
                           "create trigger ownTr after insert on t begin select 1; end;"));
        // Temporary objects live in the connection that makes them.
        database->ExecuteStatement(QStringLiteral("create temp table tt(y)"));
        database->ExecuteStatement(QStringLiteral("create index temp.tix on tt(y)"));
        database->ExecuteStatement(
            QStringLiteral("create temp trigger tempTr after insert on t begin select 1; end"));
    }
    TDesignNameScope Scope(const QStringList& schemas, const QString& ownObject,
                           const QStringList& designNames = {},
                           const QString& designed = QStringLiteral("t")) {
        TDesignNameScope scope;
        scope.Database = database.get();
        scope.Schemas = schemas;
        scope.OwnSchema = QStringLiteral("main");
        scope.OwnObject = ownObject;
        scope.DesignedTable = designed;
        scope.DesignNames = designNames;
        return scope;
    }
};

TEST_F(NameChecks, IndexNamesClashAsTheEngineSays) {
    const QStringList main{QStringLiteral("main")};
    struct Case {
        QString name;
        QStringList designNames;
        QString ownObject;
        QString designed;
        bool refused;
    } cases[] = {
        {"ix", {}, "t", "t", true},   // another table's index, any ASCII case
        {"u", {}, "t", "t", true},    // a table
        {"V", {}, "t", "t", true},    // a view
        {"own", {}, "t", "t", false}, // the designed table's own index is dropped first
        {"own", {}, "", "t2", true},  // ... but not for a new table
        {"n", {"N"}, "t", "t", true}, // another index of the design
        {"t2", {}, "", "t2", true},   // the new table's own name
        {"tr", {}, "t", "t", false},  // a trigger's name is free for an index
        {"tix", {}, "t", "t", false}, // temp's index, not main's
        {QStringLiteral("äx"), {QStringLiteral("Äx")}, "t", "t", false},
        {"Sqlite_x", {}, "t", "t", true}, // reserved
    };
    for (const Case& c : cases) {
        const QString error =
            IndexNameError(c.name, Scope(main, c.ownObject, c.designNames, c.designed));
        EXPECT_EQ(!error.isEmpty(), c.refused)
            << c.name.toStdString() << ": " << error.toStdString();
    }
    EXPECT_EQ(IndexNameError("ix", Scope(main, "t")), "Index ix already exists on table u.");
    EXPECT_EQ(IndexNameError("u", Scope(main, "t")), "There is already a table named u.");
    EXPECT_FALSE(IndexNameError("tix", Scope({"temp"}, "t")).isEmpty());
    // What the engine says of each refused name above.
    testsupport::SQLiteFile file(fileName);
    EXPECT_EQ(RunSQL(file.handle(), "create index ix on t(b)"), "index ix already exists");
    EXPECT_EQ(RunSQL(file.handle(), "create index U on t(b)"), "there is already a table named U");
    EXPECT_EQ(RunSQL(file.handle(), "create index tr on t(b)"), "");
    EXPECT_EQ(
        RunSQL(file.handle(), QStringLiteral("create index äx on t(b); create index Äx on t(a)")),
        "");
}

TEST_F(NameChecks, TriggerNamesClashOnlyWithTriggers) {
    const QStringList main{QStringLiteral("main")};
    struct Case {
        QString name;
        QStringList schemas;
        QStringList designNames;
        bool refused;
    } cases[] = {
        {"tr", main, {}, true},          // another table's trigger
        {"owntr", main, {}, false},      // the table's own, dropped first
        {"temptr", {"temp"}, {}, false}, // a temporary trigger of the table itself
        {"u", main, {}, false},          // a table's name
        {"ix", main, {}, false},         // an index's name
        {"x", main, {"X"}, true},        // another trigger of the design
        {"sqlite_x", main, {}, true},    // reserved
    };
    for (const Case& c : cases) {
        const QString error = TriggerNameError(c.name, Scope(c.schemas, "t", c.designNames));
        EXPECT_EQ(!error.isEmpty(), c.refused)
            << c.name.toStdString() << ": " << error.toStdString();
    }
    EXPECT_EQ(TriggerNameError("TR", Scope(main, "t")), "Trigger TR already exists on u.");
    testsupport::SQLiteFile file(fileName);
    EXPECT_EQ(RunSQL(file.handle(), "create trigger tr after delete on t begin select 1; end"),
              "trigger tr already exists");
    EXPECT_EQ(
        RunSQL(file.handle(), "create trigger sqlite_x after delete on t begin select 1; end"),
        "object name reserved for internal use: sqlite_x");
    EXPECT_EQ(RunSQL(file.handle(), "create trigger u after delete on t begin select 1; end"), "");
}

// --- parent keys: ours against the engine's ---

class ParentKeys : public DesignFixture {
protected:
    // Whether the engine finds the parent key of a child "c(k...) references p(parentKey)" on
    // the designed table p.
    bool EngineFindsKey(const QStringList& parentKey, int childCount) {
        testsupport::SQLiteFile file(dir.file(QStringLiteral("keys%1.db3").arg(++files)));
        EXPECT_EQ(RunSQL(file.handle(), DesignSQL(*dm, QStringLiteral("p"))), "");
        QStringList childColumns;
        for (int i = 0; i < childCount; ++i)
            childColumns << QStringLiteral("k%1").arg(i);
        const QString references =
            QStringLiteral("references p") +
            (parentKey.isEmpty()
                 ? QString()
                 : QLatin1Char('(') + parentKey.join(QLatin1Char(',')) + QLatin1Char(')'));
        const QString child = QStringLiteral("create table c(") + childColumns.join(',') +
                              QStringLiteral(", foreign key(") + childColumns.join(',') +
                              QStringLiteral(") ") + references + QStringLiteral(")");
        if (!RunSQL(file.handle(), child).isEmpty())
            return false;
        return !RunSQL(file.handle(), "pragma foreign_key_check").contains("foreign key mismatch");
    }
    int files = 0;
};

TEST_F(ParentKeys, FindParentKeyAgreesWithTheEngine) {
    struct Case {
        const char* what;
        QList<TColumnRow> primary;
        QList<QList<TColumnRow>> uniqueIndexes;
        QStringList uniqueConstraints;
        QStringList parentKey;
        int childCount;
        bool found;
    } cases[] = {
        {"implicit: the row id", {{"id"}}, {}, {}, {}, 1, true},
        {"implicit: no primary key", {}, {{{"a"}}}, {}, {}, 1, false},
        {"implicit: a two-column key", {{"a"}, {"b"}}, {}, {}, {}, 2, true},
        {"implicit: narrower than the child", {{"a"}, {"b"}}, {}, {}, {}, 1, false},
        {"implicit: collations do not count", {{"a", "NOCASE"}}, {}, {}, {}, 1, true},
        {"the row id by name", {{"id"}}, {}, {}, {"ID"}, 1, true},
        {"a unique index", {{"id"}}, {{{"a"}}}, {}, {"a"}, 1, true},
        {"a unique index of another collation", {}, {{{"a", "NOCASE"}}}, {}, {"a"}, 1, false},
        {"a unique index of the column's collation", {}, {{{"c", "nocase"}}}, {}, {"c"}, 1, true},
        {"a BINARY index on a NOCASE column", {}, {{{"c", "BINARY"}}}, {}, {"c"}, 1, false},
        {"a unique constraint of a NOCASE column", {}, {}, {"c"}, {"c"}, 1, true},
        {"columns in another order", {}, {{{"b"}, {"a"}}}, {}, {"a", "b"}, 2, true},
        {"a wider unique index", {}, {{{"a"}, {"b"}}}, {}, {"a"}, 1, false},
        {"a unique constraint of two columns", {}, {}, {"[b], a"}, {"a", "b"}, 2, true},
        {"a primary key of two columns", {{"a"}, {"b"}}, {}, {}, {"b", "a"}, 2, true},
        {"a primary key on INT", {{"n"}}, {}, {}, {"n"}, 1, true},
        {"a primary key of another collation", {{"a", "NOCASE"}}, {}, {}, {"a"}, 1, false},
        {"no key on the column", {{"id"}}, {}, {}, {"a"}, 1, false},
        {"a missing column", {}, {{{"a"}}}, {}, {"zz"}, 1, false},
        {"keys of different widths", {}, {{{"a"}}}, {}, {"a"}, 2, false},
    };
    for (const Case& c : cases) {
        dm->Initialize();
        AddDesignField("id", "INTEGER", QString(), 0);
        AddDesignField("a", "TEXT", QString(), 1);
        AddDesignField("b", "TEXT", QString(), 2);
        AddDesignField("c", "TEXT", "NOCASE", 3);
        AddDesignField("n", "INT", QString(), 4);
        if (!c.primary.isEmpty())
            AddDesignIndex(QStringLiteral("pk"), QStringLiteral("Primary"), c.primary);
        int n = 0;
        for (const QList<TColumnRow>& columns : c.uniqueIndexes)
            AddDesignIndex(QStringLiteral("u%1").arg(++n), QStringLiteral("Unique"), columns);
        for (const QString& fields : c.uniqueConstraints)
            AddDesignUnique(fields);
        const bool ours = FindParentKey(dm->GetDesignKeys(), c.parentKey, c.childCount);
        EXPECT_EQ(ours, c.found) << c.what;
        EXPECT_EQ(EngineFindsKey(c.parentKey, c.childCount), c.found) << c.what << " (engine)";
    }
}

TEST(ParentKeysOfRows, AnImplicitKeyKeepsTheColumnsItsRowsReferTo) {
    TParentKeys parent;
    parent.Columns = {{"a", "TEXT", "", 0}, {"b", "TEXT", "", 1}, {"n", "TEXT", "", -1}};
    const QList<int> previous{0, 1};
    struct Case {
        const char* what;
        QStringList key;
        bool found;
    } cases[] = {
        {"the same columns", {"A", "b"}, true},
        {"the columns in another order", {"b", "a"}, false},
        {"a new column", {"a", "n"}, false},
    };
    for (const Case& c : cases) {
        TTableKey key;
        key.Primary = true;
        for (const QString& name : c.key)
            key.Columns.append({name, QString()});
        parent.Keys = {key};
        EXPECT_EQ(FindParentKey(parent, {}, 2, &previous), c.found) << c.what;
        EXPECT_TRUE(FindParentKey(parent, {}, 2)) << c.what << ": any key of that width";
    }
}

TEST(ParentKeysOfRows, OnlyAKeyTheChangeBreaksIsRefused) {
    TParentKeys before;
    before.Columns = {{"a", "TEXT", "", 0}, {"b", "TEXT", "", 1}};
    TParentKeys after = before;
    before.Keys = {{1, false, {{"a", ""}}}};
    QList<TReferencingKey> keys{{"c", {"x"}, {"a"}, false, {}}, {"d", {"y"}, {"b"}, false, {}}};
    // d found nothing before: not this change's doing; c loses its key.
    EXPECT_EQ(ReferencingKeysError(keys, before, after, "p"),
              "The foreign key of c (x) refers to p (a), which would then have no primary key "
              "or unique index on these columns with the columns' own collations.\nEvery change "
              "to c would fail with \"foreign key mismatch\".");
    after.Keys = before.Keys;
    EXPECT_EQ(ReferencingKeysError(keys, before, after, "p"), "");
}

} // namespace
