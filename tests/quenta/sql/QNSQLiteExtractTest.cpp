/*
 * Tests the SQL analysers on hand-written statements: statement kind, table names, CREATE INDEX
 * column options, CREATE TABLE keys and constraints, views, triggers, virtual tables, ATTACH,
 * savepoints, extension calls and parameters. It also covers SELECT shape, ORDER BY terms and the
 * rewriting of filter expressions. Most tests feed one text to one free function and compare the
 * filled record or returned text. The Describe overloads and the lambdas of
 * EachQuestionTakesItsTokensOnly flatten records into one string, so a mismatch shows the whole
 * answer at once. Outputs are often seeded with stale values or reused across calls, to show that
 * each call clears or overwrites them.
 */
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNSQLiteParser.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

namespace {

// ---------------------------------------------------------------------------------------------
// Statement kind and tables

// The kind of a statement's UTF-8 is the kind of its text, whether the first word tells it or
// the analyser does.
TEST(ExtractTablesTest, CommandOfUtf8IsTheCommandOfItsText) {
    // The texts open with line and block comments, mixed case, a non-ASCII byte glued to a
    // keyword, a quoted keyword, an unclosed comment and empty text. For each, the UTF-8 path must
    // give the same kind as the QString path.
    const char* const texts[] = {
        "insert into t values (1)",
        "  -- note; é\n\tUPDATE t set a = 1",
        "/* ü */ delete from t",
        "Replace into t values (2)",
        "/* a */ /* b */ select 1",
        "with x as (select 1) select * from x",
        "INSERTé into t values (1)",
        "\"insert\" into t values (1)",
        "/* open insert",
        "create table t(a)",
        "pragma user_version",
        "explain select 1",
        "",
    };
    for (const char* text : texts)
        EXPECT_EQ(GetSQLCommandUtf8(text), GetSQLCommand(QString::fromUtf8(text))) << text;
}

TEST(ExtractTablesTest, CommandAndTables) {
    // Empty text gives stUnknown.
    EXPECT_EQ(GetSQLCommand(QStringLiteral("select * from t")), stSelect);
    EXPECT_EQ(GetSQLCommand(QStringLiteral("PRAGMA table_info(t)")), stPragma);
    EXPECT_EQ(GetSQLCommand(QString()), stUnknown);

    // One statement with a schema-qualified quoted table, an alias, a second table and a subquery;
    // the checks below reuse it.
    const QString sql =
        QStringLiteral("SELECT x.a FROM main.\"my t\" AS x, [u] WHERE x.a IN (SELECT b FROM v)");
    // The first FROM table comes back without its database and re-quoted in brackets, so "my t"
    // becomes [my t].
    EXPECT_EQ(GetTableNameFromSQL(sql), QStringLiteral("[my t]"));
    QString database, table;
    GetFullTableNameFromSQL(sql, database, table);
    EXPECT_EQ(database, QStringLiteral("main"));
    // The full form splits off the database and keeps the table's quoting as written.
    EXPECT_EQ(table, QStringLiteral("\"my t\""));
    // The count is 2 here, while the list below holds six names, so the two questions read
    // different tokens.
    EXPECT_EQ(GetTableCountFromSQL(sql), 2);
    // The list is appended to rather than replaced, so kept stays first.
    QStringList all{QStringLiteral("kept")};
    GetAllTableNamesFromSQL(sql, all);
    // Every name in a table position is listed in text order: the qualifier x, aliases and the
    // subquery's v included, duplicates kept, and the quoted table in brackets.
    EXPECT_EQ(all, QStringList({"kept", "x", "[my t]", "u", "x", "v"}));

    // DELETE FROM has a table too. A SELECT without FROM gives empty names and a count of 0.
    EXPECT_EQ(GetTableNameFromSQL(QStringLiteral("DELETE FROM t WHERE a = 1")), "t");
    EXPECT_EQ(GetTableNameFromSQL(QStringLiteral("select 1")), QString());
    GetFullTableNameFromSQL(QStringLiteral("select 1"), database, table);
    EXPECT_TRUE(database.isEmpty());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(GetTableCountFromSQL(QStringLiteral("select 1")), 0);
}

// ---------------------------------------------------------------------------------------------
// CREATE INDEX

TEST(ExtractIndexTest, CollateAndSortOrderPerColumn) {
    // A unique partial index whose columns carry COLLATE and sort orders, followed by a WHERE
    // clause with its own COLLATE after the last column.
    const QString sql = QStringLiteral(
        "CREATE UNIQUE INDEX i ON t (a COLLATE NOCASE desc, [b c] asc, d) WHERE d COLLATE rtrim "
        "> 'x'");
    // Columns match without regard to letter case, and the sort order comes back upper-cased while
    // the collation keeps its written case.
    EXPECT_EQ(GetIndexCollateOption(sql, "a"), QStringLiteral("NOCASE"));
    EXPECT_EQ(GetIndexFieldSortOrder(sql, "A"), QStringLiteral("DESC"));
    // b c has no COLLATE, so the answer is empty rather than the next column's option.
    EXPECT_EQ(GetIndexCollateOption(sql, "b c"), QString());
    EXPECT_EQ(GetIndexFieldSortOrder(sql, "[b c]"), QStringLiteral("ASC"));
    // Nothing of the partial index's WHERE clause belongs to the last column.
    EXPECT_EQ(GetIndexCollateOption(sql, "d"), QString());
    EXPECT_EQ(GetIndexFieldSortOrder(sql, "d"), QString());
    // An unknown column gives empty text, and so does a statement that is no index.
    EXPECT_EQ(GetIndexFieldSortOrder(sql, "missing"), QString());
    EXPECT_EQ(GetIndexFieldSortOrder(QStringLiteral("select a desc from t"), "a"), QString());
}

// ---------------------------------------------------------------------------------------------
// CREATE TABLE: primary key

QString Describe(const TPrimaryKeyRec& key) {
    // Each field becomes field/order/auto/collate and the fields are joined by blanks, then the
    // conflict clause follows. The Column case, for example, gives id//auto/ conflict=.
    QStringList fields;
    for (const TPrimaryKeyFieldRec& f : key.Fields)
        fields << f.FieldName + u'/' + f.SortOrder + u'/' + (f.Autoincrement ? "auto" : "") + u'/' +
                      f.Collate;
    return fields.join(u' ') + u" conflict=" + key.ConflictClause;
}

// One parameterised case: name labels the instance, sql is parsed and expected is the Describe
// text.
struct KeyCase {
    const char* name;
    const char* sql;
    const char* expected;
};

// gtest prints a parameter through PrintTo, so failures show the short case name instead of the
// whole struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class PrimaryKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PrimaryKeyTest, Options) {
    TPrimaryKeyRec key;
    // Seeding the conflict clause with stale shows that GetPrimaryKeyOptions clears it when the
    // key has none.
    key.ConflictClause = QStringLiteral("stale");
    GetPrimaryKeyOptions(QString::fromUtf8(GetParam().sql), key);
    EXPECT_EQ(Describe(key), QString::fromUtf8(GetParam().expected));
}

// The cases cover a column key, a table key, UNIQUE constraints beside the key whose options must
// stay out of it, a statement that is no table, and empty text. The lambda names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    GetPrimaryKeyOptions, PrimaryKeyTest,
    ::testing::Values(
        KeyCase{"Column", "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT)",
                "id//auto/ conflict="},
        KeyCase{"ColumnOptions",
                "CREATE TABLE t (a TEXT, [my id] TEXT NOT NULL PRIMARY KEY DESC ON CONFLICT "
                "REPLACE COLLATE NOCASE)",
                "my id/DESC//NOCASE conflict=REPLACE"},
        // A UNIQUE column before the key is no key field and leaves AUTOINCREMENT alone.
        KeyCase{"UniqueColumnFirst",
                "CREATE TABLE t (u TEXT UNIQUE, id INTEGER PRIMARY KEY AUTOINCREMENT)",
                "id//auto/ conflict="},
        // The conflict clause of a UNIQUE constraint is not the key's.
        KeyCase{"UniqueConflictAfterKey",
                "CREATE TABLE t (id INTEGER PRIMARY KEY UNIQUE ON CONFLICT IGNORE, b TEXT)",
                "id/// conflict="},
        KeyCase{"UniqueConflictBeforeKey",
                "CREATE TABLE t (u TEXT UNIQUE ON CONFLICT IGNORE, id INTEGER PRIMARY KEY)",
                "id/// conflict="},
        KeyCase{"NoKey", "CREATE TABLE t (a TEXT UNIQUE, b TEXT, UNIQUE (a, b))", " conflict="},
        KeyCase{"Table",
                "CREATE TABLE t (a TEXT, b TEXT, c INT, CONSTRAINT pk PRIMARY KEY (a DESC, b "
                "COLLATE nocase, c) ON CONFLICT ABORT, UNIQUE (c) ON CONFLICT FAIL)",
                "a/DESC// b///nocase c/// conflict=ABORT"},
        KeyCase{"TableAfterUnique",
                "CREATE TABLE t (a TEXT UNIQUE ON CONFLICT IGNORE, b TEXT, PRIMARY KEY (\"b\"))",
                "b/// conflict="},
        KeyCase{"TableAutoincrementNeedsOneField",
                "CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a AUTOINCREMENT, b))",
                "a//auto/ b/// conflict="},
        KeyCase{"NotATable", "CREATE INDEX i ON t (a)", " conflict="},
        KeyCase{"Empty", "", " conflict="}),
    [](const auto& info) { return std::string(info.param.name); });

// The name a key's constraint gives it, and the options after it.
TEST(ExtractConstraintsTest, PrimaryKeyConstraintName) {
    // Each case gives the key's constraint name unquoted, followed by the options Describe
    // reports.
    const struct {
        const char* sql;
        const char* name;
        const char* options;
    } cases[] = {
        {"create table t(x text constraint pk_t primary key desc, y)", "pk_t",
         "x/DESC// conflict="},
        {"create table t(x int constraint [p k] primary key asc on conflict fail)", "p k",
         "x/ASC// conflict=fail"},
        {"create table t(a, b, constraint \"PK_T\" primary key (a, b desc))", "PK_T",
         "a/// b/DESC// conflict="},
        // The name belongs to the NOT NULL before the key.
        {"create table t(a int constraint nn not null primary key)", "", "a/// conflict="},
        {"create table t(a, b, primary key (a))", "", "a/// conflict="},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the SQL to every failure in this iteration.
        SCOPED_TRACE(c.sql);
        TPrimaryKeyRec key;
        GetPrimaryKeyOptions(QString::fromUtf8(c.sql), key);
        EXPECT_EQ(key.ConstraintName, QString::fromUtf8(c.name));
        EXPECT_EQ(Describe(key), QString::fromUtf8(c.options));
    }
}

// A column is found under the raw name the engine reports: "[b]" is not b, and letter case
// folds in ASCII only.
TEST(ExtractConstraintsTest, ColumnsAreFoundByTheirRawNames) {
    // Four columns whose names differ only by brackets, or only by the letter case of a non-ASCII
    // letter.
    const QString table =
        QString::fromUtf8("create table t(b text collate nocase, \"[b]\" text collate rtrim, "
                          "\"\u00c4\" not null, \"\u00e4\" collate binary)");
    TSQLFieldRec field;
    // [b] is looked up as a raw name, so it finds the double-quoted column and not b.
    GetSQLFieldInfo(table, QStringLiteral("[b]"), field);
    EXPECT_EQ(field.Collate, QStringLiteral("rtrim"));
    // B finds b because ASCII letters fold.
    GetSQLFieldInfo(table, QStringLiteral("B"), field);
    EXPECT_EQ(field.Collate, QStringLiteral("nocase"));
    // The second non-ASCII name differs from the third column's only in letter case, which does
    // not fold. The lookup therefore lands on the last column, with binary and no NOT NULL.
    GetSQLFieldInfo(table, QString::fromUtf8("\u00e4"), field);
    EXPECT_EQ(field.Collate, QStringLiteral("binary"));
    EXPECT_FALSE(field.NotNull);

    const QString index = QStringLiteral("create index i on t(\"[b]\" collate nocase, b desc)");
    // In the index, [b] again names the quoted column, which has nocase and no order, while b has
    // DESC and no collation.
    EXPECT_EQ(GetIndexFieldSortOrder(index, QStringLiteral("[b]")), QString());
    EXPECT_EQ(GetIndexCollateOption(index, QStringLiteral("[b]")), QStringLiteral("nocase"));
    EXPECT_EQ(GetIndexFieldSortOrder(index, QStringLiteral("b")), QStringLiteral("DESC"));
    EXPECT_EQ(GetIndexCollateOption(index, QStringLiteral("b")), QString());
}

// ---------------------------------------------------------------------------------------------
// CREATE TABLE: unique, check, foreign keys, columns

QString Describe(const TUniqueConstraintRecs& recs) {
    // Each constraint becomes name(fields)conflict, joined by blanks, so an unnamed one starts
    // with '('.
    QStringList items;
    for (const TUniqueConstraintRec& r : recs)
        items << r.ConstraintName + u'(' + r.Fields.join(u',') + u')' + r.ConflictClause;
    return items.join(u' ');
}

TEST(ExtractConstraintsTest, UniqueConstraints) {
    TUniqueConstraintRecs recs;
    // Column-level and table-level UNIQUE, named and unnamed, with and without conflict clauses.
    // DESC and COLLATE stay out of Fields, and [c] is unquoted.
    GetUniqueConstraints(
        QStringLiteral("CREATE TABLE t (a TEXT UNIQUE, b TEXT CONSTRAINT ub UNIQUE ON CONFLICT "
                       "REPLACE, c INT, CONSTRAINT abc UNIQUE (a, b DESC, [c]) ON CONFLICT "
                       "IGNORE, UNIQUE (b COLLATE nocase, c))"),
        recs);
    EXPECT_EQ(Describe(recs), "(a) ub(b)REPLACE abc(a,b,c)IGNORE (b,c)");

    // The conflict clause of NOT NULL after UNIQUE is not the UNIQUE's.
    GetUniqueConstraints(
        QStringLiteral("CREATE TABLE t (a TEXT UNIQUE NOT NULL ON CONFLICT FAIL, b)"), recs);
    // Only the UNIQUE is recorded, with an empty conflict clause.
    EXPECT_EQ(Describe(recs), "(a)");

    // CREATE UNIQUE INDEX gives no table constraints, and the empty result shows the list from the
    // earlier call is cleared.
    GetUniqueConstraints(QStringLiteral("CREATE UNIQUE INDEX i ON t (a)"), recs);
    EXPECT_TRUE(recs.isEmpty());
}

TEST(ExtractConstraintsTest, CheckConstraints) {
    TCheckConstraintRecs recs;
    // Named and unnamed CHECKs on columns and on the table. Each expression comes back without its
    // outer parentheses and trimmed, while inner parentheses stay.
    GetCheckConstraints(
        QStringLiteral("CREATE TABLE t (a INT CONSTRAINT positive CHECK ( a > 0 ), b TEXT CHECK "
                       "(length(b) IN (1, 2)), CONSTRAINT \"both\" CHECK (a < 10 OR b IS NULL), "
                       "c INT CHECK(c))"),
        recs);
    // ASSERT ends the test on a wrong size, so the indexed reads below stay in range.
    ASSERT_EQ(recs.size(), 4);
    EXPECT_EQ(recs[0].ConstraintName, QStringLiteral("positive"));
    EXPECT_EQ(recs[0].Expression, QStringLiteral("a > 0"));
    EXPECT_EQ(recs[1].ConstraintName, QString());
    EXPECT_EQ(recs[1].Expression, QStringLiteral("length(b) IN (1, 2)"));
    EXPECT_EQ(recs[2].ConstraintName, QStringLiteral("both"));
    EXPECT_EQ(recs[2].Expression, QStringLiteral("a < 10 OR b IS NULL"));
    EXPECT_EQ(recs[3].ConstraintName, QString());
    EXPECT_EQ(recs[3].Expression, QStringLiteral("c"));

    // An unterminated check takes the rest of the text.
    GetCheckConstraints(QStringLiteral("CREATE TABLE t (a CHECK (a > 0"), recs);
    // A size of 1 after the earlier four also shows the list is replaced, not appended to.
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(recs[0].Expression, QStringLiteral("a > 0"));
}

TEST(ExtractConstraintsTest, ForeignKeys) {
    TForeignKeyRecs recs;
    // Two column-level references, one of them named, and one table-level FOREIGN KEY, each with
    // different optional clauses.
    GetForeignKeys(
        QStringLiteral(
            "CREATE TABLE c (id INTEGER PRIMARY KEY, p INT REFERENCES [parent] (id) ON DELETE "
            "CASCADE ON UPDATE SET NULL, q INT, r INT, CONSTRAINT fk FOREIGN KEY (q, \"r\") "
            "REFERENCES other (a, b) MATCH SIMPLE NOT DEFERRABLE, s INT CONSTRAINT fs REFERENCES "
            "third DEFERRABLE INITIALLY DEFERRED)"),
        recs);
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(recs[0].ConstraintName, QString());
    // A column constraint's child key is the column itself, and the parent table comes back
    // unquoted.
    EXPECT_EQ(recs[0].ChildKey, QStringList({"p"}));
    EXPECT_EQ(recs[0].ParentTableName, QStringLiteral("parent"));
    EXPECT_EQ(recs[0].ParentKey, QStringList({"id"}));
    EXPECT_EQ(recs[0].OnDeleteAction, QStringLiteral("CASCADE"));
    EXPECT_EQ(recs[0].OnUpdateAction, QStringLiteral("SET NULL"));
    EXPECT_EQ(recs[1].ConstraintName, QStringLiteral("fk"));
    EXPECT_EQ(recs[1].ChildKey, QStringList({"q", "r"}));
    EXPECT_EQ(recs[1].ParentTableName, QStringLiteral("other"));
    EXPECT_EQ(recs[1].ParentKey, QStringList({"a", "b"}));
    EXPECT_EQ(recs[1].MatchName, QStringLiteral("SIMPLE"));
    // NOT DEFERRABLE is kept whole, and likewise the INITIALLY clause of the third key.
    EXPECT_EQ(recs[1].Deferrable, QStringLiteral("NOT DEFERRABLE"));
    EXPECT_EQ(recs[2].ConstraintName, QStringLiteral("fs"));
    EXPECT_EQ(recs[2].ChildKey, QStringList({"s"}));
    EXPECT_EQ(recs[2].ParentTableName, QStringLiteral("third"));
    // REFERENCES without a column list leaves ParentKey empty.
    EXPECT_TRUE(recs[2].ParentKey.isEmpty());
    EXPECT_EQ(recs[2].Deferrable, QStringLiteral("DEFERRABLE"));
    EXPECT_EQ(recs[2].Initially, QStringLiteral("INITIALLY DEFERRED"));

    // A table with no references gives an empty list in place of the earlier three.
    GetForeignKeys(QStringLiteral("CREATE TABLE t (a INT)"), recs);
    EXPECT_TRUE(recs.isEmpty());
}

TEST(ExtractConstraintsTest, ColumnClauses) {
    // Column a has NOT NULL with a conflict clause and COLLATE. b has DEFAULT 0 and a CHECK with
    // its own COLLATE, and c is a key column. pk is a constraint name, not a column.
    const QString sql = QStringLiteral(
        "CREATE TABLE t (a TEXT NOT NULL ON CONFLICT ROLLBACK COLLATE NOCASE, [b] INT "
        "DEFAULT 0 CHECK (b COLLATE binary > 0), c NOT NULL, CONSTRAINT pk PRIMARY KEY (c))");
    TSQLFieldRec field;
    // Lookup ignores letter case, so A finds a. Check and Default stay empty because a has
    // neither.
    GetSQLFieldInfo(sql, "A", field);
    EXPECT_TRUE(field.NotNull);
    EXPECT_EQ(field.NotNullConflictClause, QStringLiteral("ROLLBACK"));
    EXPECT_EQ(field.Collate, QStringLiteral("NOCASE"));
    EXPECT_TRUE(field.Check.isEmpty());
    EXPECT_TRUE(field.Default.isEmpty());

    GetSQLFieldInfo(sql, "b", field);
    EXPECT_FALSE(field.NotNull);
    EXPECT_EQ(field.Collate, QString()); // the CHECK's collation is not the column's

    GetSQLFieldInfo(sql, "c", field);
    EXPECT_TRUE(field.NotNull);
    // A NOT NULL without a conflict clause leaves the clause empty.
    EXPECT_EQ(field.NotNullConflictClause, QString());

    // NotNull is set first, so looking up the constraint name pk must reset it.
    field.NotNull = true;
    GetSQLFieldInfo(sql, "pk", field);
    EXPECT_FALSE(field.NotNull);
}

// ---------------------------------------------------------------------------------------------
// Views, triggers, virtual tables, other statements

TEST(ExtractObjectsTest, Views) {
    TViewDataRec view;
    // TEMP is detected, and the AS text is trimmed of the leading newline and trailing blanks.
    GetViewRec(QStringLiteral("CREATE TEMP VIEW v AS\n  SELECT a FROM t  "), view);
    EXPECT_TRUE(view.IsTemporary);
    EXPECT_EQ(view.AsClause, QStringLiteral("SELECT a FROM t"));
    // The column list and IF NOT EXISTS are skipped, and the first AS starts the body even though
    // the body holds another AS.
    GetViewRec(QStringLiteral("create view if not exists v (x) as select 1 as x"), view);
    EXPECT_FALSE(view.IsTemporary);
    EXPECT_EQ(view.AsClause, QStringLiteral("select 1 as x"));
    // A statement that is no view leaves AsClause empty.
    GetViewRec(QStringLiteral("select 1 as x"), view);
    EXPECT_TRUE(view.AsClause.isEmpty());
}

TEST(ExtractObjectsTest, Triggers) {
    const QString sql = QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS main.[my tr] BEFORE UPDATE OF a, \"b\" ON t FOR EACH ROW "
        "WHEN new.a > old.a\nBEGIN\n  UPDATE u SET x = 1;\nEND");
    TTriggerRec trigger;
    // Trigger, table and column names come back unquoted. WhenClause, DatabaseEvent, ActionFor and
    // ActionWhen keep their keywords as written, and the action runs from BEGIN through END.
    GetTriggerRec(sql, trigger);
    EXPECT_EQ(trigger.TriggerName, QStringLiteral("my tr"));
    EXPECT_EQ(trigger.DatabaseName, QStringLiteral("main"));
    EXPECT_EQ(trigger.WhenClause, QStringLiteral("BEFORE"));
    EXPECT_EQ(trigger.DatabaseEvent, QStringLiteral("UPDATE OF"));
    EXPECT_EQ(trigger.Fields, QStringList({"a", "b"}));
    EXPECT_EQ(trigger.TableName, QStringLiteral("t"));
    EXPECT_EQ(trigger.ActionFor, QStringLiteral("FOR EACH ROW"));
    EXPECT_EQ(trigger.ActionWhen, QStringLiteral("WHEN"));
    EXPECT_EQ(trigger.WhenExpression, QStringLiteral("new.a > old.a"));
    EXPECT_EQ(trigger.TriggerAction, QStringLiteral("BEGIN\n  UPDATE u SET x = 1;\nEND"));

    // The table may carry its schema; the UPDATE OF columns stay the columns.
    GetTriggerRec(
        QStringLiteral("create trigger tr after update of a, b on main.t begin select 1; end"),
        trigger);
    EXPECT_EQ(trigger.Fields, QStringList({"a", "b"}));
    EXPECT_EQ(trigger.DatabaseName, QStringLiteral("main"));
    EXPECT_EQ(trigger.TableName, QStringLiteral("t"));
    // Only the table after ON is replaced; the main qualifier stays.
    EXPECT_EQ(ReplaceTableNameInTrigger(
                  QStringLiteral("create trigger tr after insert on main.t begin select 1; end"),
                  QStringLiteral("u")),
              QStringLiteral("create trigger tr after insert on main.u begin select 1; end"));

    // Without END the action stays empty, while the earlier parts are still filled and TEMP does
    // not enter the name.
    GetTriggerRec(QStringLiteral("create temp trigger tr instead of delete on v begin select 1;"),
                  trigger);
    EXPECT_EQ(trigger.TriggerName, QStringLiteral("tr"));
    EXPECT_EQ(trigger.WhenClause, QStringLiteral("instead of"));
    EXPECT_EQ(trigger.DatabaseEvent, QStringLiteral("delete"));
    EXPECT_EQ(trigger.TableName, QStringLiteral("v"));
    EXPECT_TRUE(trigger.ActionWhen.isEmpty());
    EXPECT_TRUE(trigger.TriggerAction.isEmpty()); // no END

    const QString trigger2 =
        QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM t; END");
    // The new table is inserted as given, %s included, and the table in the body's DELETE is left
    // alone.
    EXPECT_EQ(ReplaceTableNameInTrigger(trigger2, "%s"),
              QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON %s BEGIN DELETE FROM t; END"));
    // ReplaceTriggerName inserts the new name as written, brackets included.
    EXPECT_EQ(ReplaceTriggerName(trigger2, "[new tr]"),
              QStringLiteral("CREATE TRIGGER [new tr] AFTER INSERT ON t BEGIN DELETE FROM t; END"));
    // A statement that is no trigger gives empty text.
    EXPECT_EQ(ReplaceTableNameInTrigger(QStringLiteral("select * from t"), "x"), QString());
}

TEST(ExtractObjectsTest, VirtualTables) {
    TVirtualTableRec vtab;
    GetVirtualTableRec(
        QStringLiteral("CREATE VIRTUAL TABLE aux.[docs] USING fts5( title, body, tokenize = "
                       "'porter (x)' )"),
        vtab);
    // Names come back unquoted. ModuleArguments is the raw text between the outer parentheses,
    // including its blanks and the parenthesis inside the string literal.
    EXPECT_EQ(vtab.DatabaseName, QStringLiteral("aux"));
    EXPECT_EQ(vtab.TableName, QStringLiteral("docs"));
    EXPECT_EQ(vtab.ModuleName, QStringLiteral("fts5"));
    EXPECT_EQ(vtab.ModuleArguments, QStringLiteral(" title, body, tokenize = 'porter (x)' "));
    // Without an argument list the arguments stay empty.
    GetVirtualTableRec(QStringLiteral("create virtual table r using rtree"), vtab);
    EXPECT_EQ(vtab.TableName, QStringLiteral("r"));
    EXPECT_EQ(vtab.ModuleName, QStringLiteral("rtree"));
    EXPECT_TRUE(vtab.ModuleArguments.isEmpty());
}

// The quick answer is the analyser's: texts without the word are never virtual tables, texts
// with it are analysed.
TEST(ExtractObjectsTest, CreateVirtualTableIsTheAnalysersAnswer) {
    struct Case {
        const char* sql;
        bool virtualTable;
    };
    // The words virtual table inside a table name, a string literal or a view body must not count.
    // Comments and mixed case before the real keywords must count.
    const Case cases[] = {
        {"CREATE VIRTUAL TABLE docs USING fts5(body)", true},
        {"create virtual table r using rtree(id, x0, x1)", true},
        {"  /* made by hand */ Create VirTual Table \"v\" using fts4", true},
        {"CREATE TABLE virtual_things(a)", false},
        {"CREATE TABLE t(a DEFAULT 'virtual table')", false},
        {"CREATE TABLE t(a)", false},
        {"CREATE VIEW virtual AS SELECT 1", false},
        {"create view v as select 'create virtual table'", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(IsCreateVirtualTable(sql), c.virtualTable) << c.sql;
        // The quick test must agree with the full statement kind in every case.
        EXPECT_EQ(IsCreateVirtualTable(sql), GetSQLCommand(sql) == stCreateVirtualTable) << c.sql;
    }
}

TEST(ExtractObjectsTest, AttachSavepointAndExtensions) {
    // An ATTACH whose path holds backslashes and a doubled single quote, with a bracketed alias.
    const QString attach = QStringLiteral("ATTACH DATABASE 'C:\\data\\it''s.db' AS [aux one]");
    // The database name keeps its brackets, while the file name is the literal's value with ''
    // undoubled.
    EXPECT_EQ(GetDatabaseNameFromSQL(attach), QStringLiteral("[aux one]"));
    EXPECT_EQ(GetFileNameFromSQL(attach), QStringLiteral("C:\\data\\it's.db"));
    // DETACH has a database but no file, and other statements have neither.
    EXPECT_EQ(GetDatabaseNameFromSQL(QStringLiteral("DETACH aux")), QStringLiteral("aux"));
    EXPECT_EQ(GetFileNameFromSQL(QStringLiteral("DETACH aux")), QString());
    EXPECT_EQ(GetDatabaseNameFromSQL(QStringLiteral("select * from aux.t")), QString());

    // A quoted savepoint name comes back in brackets, so "my sp" becomes [my sp]. RELEASE and
    // ROLLBACK TO forms are read, and a plain ROLLBACK has no name.
    EXPECT_EQ(GetSavepointName(QStringLiteral("SAVEPOINT \"my sp\"")), QStringLiteral("[my sp]"));
    EXPECT_EQ(GetSavepointName(QStringLiteral("RELEASE SAVEPOINT sp")), QStringLiteral("sp"));
    EXPECT_EQ(GetSavepointName(QStringLiteral("ROLLBACK TO sp")), QStringLiteral("sp"));
    EXPECT_EQ(GetSavepointName(QStringLiteral("ROLLBACK")), QString());

    // Seeded with stale to show both outputs are overwritten.
    QString file = "stale", entry = "stale";
    // Bare names as arguments come back as written.
    GetLoadExtensionParams(QStringLiteral("select load_extension(ext, init)"), file, entry);
    EXPECT_EQ(file, QStringLiteral("ext"));
    EXPECT_EQ(entry, QStringLiteral("init"));
    // String literals, the usual form, and quoted names give the text the engine reads.
    const struct {
        const char* sql;
        const char* file;
        const char* entry;
    } calls[] = {
        {"select load_extension('x.so')", "x.so", ""},
        {"select load_extension('/opt/it''s [x].so', 'init')", "/opt/it's [x].so", "init"},
        {"SELECT 1, load_extension(\"x.so\", `my init`)", "x.so", "my init"},
        {"select load_extension('[x]', '\"init\"')", "[x]", "\"init\""},
        {"select 'x.so'", "", ""},
    };
    // file and entry carry over between iterations, so the empty expectations show each call
    // clears what the previous call set.
    for (const auto& c : calls) {
        GetLoadExtensionParams(QString::fromUtf8(c.sql), file, entry);
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.sql;
        EXPECT_EQ(entry, QString::fromUtf8(c.entry)) << c.sql;
    }
}

// A question that answers in two texts, as "first|second".
template <void (*Ask)(const QString&, QString&, QString&)>
QString Both(const QString& sql) {
    // The outputs start empty and the '|' keeps an empty first answer apart from an empty second.
    QString first, second;
    Ask(sql, first, second);
    return first + u'|' + second;
}

// The questions answered by one walk over the tokens, each with the conditions that decide
// which token answers: the clause, the statement kind, the first or every token, before WHEN
// or before the first "(", and where the walk stops.
TEST(ExtractObjectsTest, EachQuestionTakesItsTokensOnly) {
    using TAsk = QString (*)(const QString&);
    // Each lambda wraps one analyser as a function from QString to QString. Lambdas without
    // captures convert to function pointers, so every row can hold a TAsk.
    const auto table = [](const QString& sql) -> QString { return GetTableNameFromSQL(sql); };
    const auto full = Both<GetFullTableNameFromSQL>;
    const auto all = [](const QString& sql) -> QString {
        QStringList names;
        GetAllTableNamesFromSQL(sql, names);
        return names.join(QLatin1Char(','));
    };
    const auto view = [](const QString& sql) -> QString {
        TViewDataRec view;
        GetViewRec(sql, view);
        return QString::number(view.IsTemporary) + u'|' + view.AsClause;
    };
    const auto trigger = [](const QString& sql) -> QString {
        TTriggerRec t;
        GetTriggerRec(sql, t);
        // The ten fields are joined in record order by '|', so an empty record gives nine bars.
        return QStringList{
            t.TriggerName,    t.WhenClause,   t.DatabaseEvent, t.Fields.join(QLatin1Char(',')),
            t.DatabaseName,   t.TableName,    t.ActionFor,     t.ActionWhen,
            t.WhenExpression, t.TriggerAction}
            .join(QLatin1Char('|'));
    };
    const auto vtab = [](const QString& sql) -> QString {
        TVirtualTableRec v;
        GetVirtualTableRec(sql, v);
        return QStringList{v.DatabaseName, v.TableName, v.ModuleName, v.ModuleArguments}.join(
            QLatin1Char('|'));
    };
    const auto keys = [](const QString& sql) -> QString {
        TForeignKeyRecs recs;
        GetForeignKeys(sql, recs);
        QStringList texts;
        // Each key becomes nine '|'-joined fields, and keys are joined by ';'.
        for (const TForeignKeyRec& k : recs)
            texts << QStringList{k.ConstraintName,
                                 k.ParentTableName,
                                 k.ChildKey.join(QLatin1Char(',')),
                                 k.ParentKey.join(QLatin1Char(',')),
                                 k.OnDeleteAction,
                                 k.OnUpdateAction,
                                 k.MatchName,
                                 k.Deferrable,
                                 k.Initially}
                         .join(QLatin1Char('|'));
        return texts.join(QLatin1Char(';'));
    };
    const auto database = [](const QString& sql) -> QString { return GetDatabaseNameFromSQL(sql); };
    const auto file = [](const QString& sql) -> QString { return GetFileNameFromSQL(sql); };
    const auto savepoint = [](const QString& sql) -> QString { return GetSavepointName(sql); };
    const auto extension = Both<GetLoadExtensionParams>;
    const auto params = [](const QString& sql) -> QString {
        // Seeding with kept shows GetParams appends to the list.
        QStringList list{QStringLiteral("kept")};
        GetParser(sql)->GetParams(list);
        return list.join(QLatin1Char(','));
    };
    // Each row names a question, the text and its flattened answer. The comments among the rows
    // give the condition that decides which token answers.
    const struct {
        TAsk ask;
        const char* sql;
        const char* expected;
    } cases[] = {
        // The FROM clause's first table; the database part only with its table.
        {table, "SELECT * FROM a JOIN main.b ON a.x = b.x", "a"},
        {full, "select * from aux.[t 1] as x, u", "aux|[t 1]"},
        {full, "select * from main.", "|"},
        {all, "insert into t select * from u", "t,u"},
        // TEMP in the merged keyword or standing alone; the text after the first AS.
        {view, "CREATE TEMPORARY VIEW IF NOT EXISTS v AS SELECT 1", "1|SELECT 1"},
        {view, "CREATE VIEW temp.v AS SELECT 1", "1|SELECT 1"},
        {view, "CREATE VIEW v AS SELECT a AS b FROM t", "0|SELECT a AS b FROM t"},
        {view, "CREATE TABLE t AS SELECT 1", "0|"},
        // The table and the columns stand before WHEN; names in the condition are not theirs.
        {trigger,
         "CREATE TRIGGER tr AFTER UPDATE OF a ON t WHEN new.a IN (SELECT b FROM u) BEGIN "
         "SELECT 1; END",
         "tr|AFTER|UPDATE OF|a||t||WHEN|new.a IN (SELECT b FROM u)|BEGIN SELECT 1; END"},
        {trigger, "CREATE TRIGGER tr BEFORE DELETE ON t WHEN old.a",
         "tr|BEFORE|DELETE|||t||WHEN|old.a|"},
        {trigger, "CREATE VIEW v AS SELECT 1", "|||||||||"},
        // The names before the module's arguments; the arguments up to their closing ")".
        {vtab, "CREATE VIRTUAL TABLE main.v USING fts5(a, (b), content=t)",
         "main|v|fts5|a, (b), content=t"},
        {vtab, "CREATE VIRTUAL TABLE v USING m(a", "|v|m|"},
        {vtab, "CREATE VIRTUAL TABLE v USING m(from main.t)", "|v|m|from main.t"},
        {keys,
         "CREATE TABLE t(a REFERENCES p(x) ON DELETE CASCADE, CONSTRAINT k FOREIGN KEY (b, c) "
         "REFERENCES \"q r\"(y, z) ON UPDATE SET NULL MATCH SIMPLE DEFERRABLE INITIALLY DEFERRED)",
         "|p|a|x|CASCADE||||;k|q r|b,c|y,z||SET NULL|SIMPLE|DEFERRABLE|INITIALLY DEFERRED"},
        // ATTACH and DETACH only.
        {database, "ATTACH 'x.db' AS aux", "aux"},
        {database, "select * from aux.t", ""},
        {file, "ATTACH DATABASE 'it''s.db' AS a", "it's.db"},
        {file, "DETACH a", ""},
        {savepoint, "SAVEPOINT [a b]", "[a b]"},
        {savepoint, "RELEASE a", "a"},
        // The first call's arguments; texts before it are no arguments.
        {extension, "select 'a.so', load_extension('b.so', 'e'), load_extension('c.so', 'f')",
         "b.so|e"},
        {extension, "ATTACH 'x.db' AS a", "|"},
        {params, "select :a, ?, @b from t where c = $c", "kept,:a,?,@b,$c"},
    };
    // The SQL identifies the failing row, since the question itself has no printable name.
    for (const auto& c : cases)
        EXPECT_EQ(c.ask(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST(ExtractKindsTest, OrderBySubqueryContainsAndParams) {
    // HasOrderBy also sees an ORDER BY inside a subquery, and HasSubquery needs a nested SELECT.
    EXPECT_TRUE(HasOrderBy(QStringLiteral("select * from (select a from t order by a)")));
    EXPECT_FALSE(HasOrderBy(QStringLiteral("select * from t")));
    EXPECT_TRUE(HasSubquery(QStringLiteral("select * from t where a in (select a from u)")));
    EXPECT_FALSE(HasSubquery(QStringLiteral("select * from t")));
    const QString grouped = QStringLiteral("select a, count(*) from t group by a");
    // SQLContains is true when any listed kind occurs: GROUP BY is present even though EXCEPT is
    // not.
    EXPECT_TRUE(SQLContains(grouped, {stExcept, stGroupBy}));
    // Neither compound operator occurs, so the answer is false.
    EXPECT_FALSE(SQLContains(grouped, {stUnion, stIntersect}));

    const auto parser = GetParser(QStringLiteral("select * from t where a = :a and b > ? or c = "
                                                 "@c and d = $d and e = ?2"));
    QStringList params;
    parser->GetParams(params);
    // All four prefix styles and a numbered ? come back as written, in text order.
    EXPECT_EQ(params, QStringList({":a", "?", "@c", "$d", "?2"}));
}

// ---------------------------------------------------------------------------------------------
// SELECT

TEST(ExtractSelectTest, StripOrderBy) {
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select * from t order by a limit 5", "select * from t limit 5"},
        {"select * from t order by 1", "select * from t order by 1"},
        {"select * from t  ORDER BY t.a, b DESC  ", "select * from t"},
        {"select * from t order by a offset 2", "select * from t offset 2"},
        {"select * from t order by a || b", "select * from t order by a || b"},
        {"select * from (select * from u) order by a",
         "select * from (select * from u) order by a"},
        {"select * from t order by a", "select * from t"},
        {"update t set a = 1", "update t set a = 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParser(QString::fromUtf8(c.sql))->StripOrderBy(),
                  QString::fromUtf8(c.expected))
            << c.sql;
}

TEST(ExtractSelectTest, SimpleSelect) {
    struct Case {
        const char* sql;
        bool simple;
    } cases[] = {
        {"SELECT a AS b FROM t WHERE c > 1", true},
        {"SELECT * FROM main.t ORDER BY a LIMIT 3", true},
        {"SELECT t.a, t.* FROM t", true},
        {"SELECT a FROM t x", false},
        {"SELECT a + 1 FROM t", false},
        {"SELECT a FROM t JOIN u ON t.id = u.id", false},
        {"SELECT a FROM t UNION SELECT a FROM u", false},
        {"SELECT count(*) FROM t", false},
        {"UPDATE t SET a = 1", false},
        // Rows that stand for groups cannot be edited.
        {"SELECT a FROM t GROUP BY a", false},
        {"SELECT DISTINCT a FROM t", false},
        {"SELECT a FROM t ORDER BY max(b)", false},
        {"SELECT a FROM t HAVING a > 1", false},
        // A subquery's aggregate does not group the outer rows.
        {"SELECT a FROM t WHERE a > (SELECT max(a) FROM u)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSimpleSelect(QString::fromUtf8(c.sql)), c.simple) << c.sql;
}

TEST(ExtractSelectTest, SelectClause) {
    // The clause runs from SELECT up to the outer FROM, trimmed. A trailing line comment is
    // dropped, a subquery's FROM does not end the clause, and a statement that is no SELECT gives
    // empty text.
    EXPECT_EQ(GetSelectClause(QStringLiteral("SELECT a, b  FROM t WHERE a = 1")),
              QStringLiteral("SELECT a, b"));
    EXPECT_EQ(GetSelectClause(QStringLiteral("select 1 + 2 -- note")),
              QStringLiteral("select 1 + 2"));
    EXPECT_EQ(GetSelectClause(QStringLiteral("select (select 1 from u) from t")),
              QStringLiteral("select (select 1 from u)"));
    EXPECT_EQ(GetSelectClause(QStringLiteral("delete from t")), QString());
}

QString Describe(const TFieldInfoRecs& fields) {
    // Each field becomes tableIndex:name=alias, where the index points into the table list. In the
    // second case an unqualified d among three tables gets -1.
    QStringList items;
    for (const TFieldInfoRec& f : fields)
        items << QString::number(f.TableIndex) + u':' + f.FieldName +
                     (f.FieldAlias.isEmpty() ? QString() : u'=' + f.FieldAlias);
    return items.join(u' ');
}

QString Describe(const TTableInfoRecs& tables) {
    // Each table becomes db.name alias, and the tables are joined by a comma and a blank.
    QStringList items;
    for (const TTableInfoRec& t : tables)
        items << (t.DatabaseName.isEmpty() ? QString() : t.DatabaseName + u'.') + t.TableName +
                     (t.TableAlias.isEmpty() ? QString() : u' ' + t.TableAlias);
    return items.join(u", ");
}

TEST(ExtractSelectTest, FieldInfo) {
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    // Quotes are removed from names and aliases, and * is recorded as a field of table 0.
    GetFieldInfoFromSQL(QStringLiteral("SELECT \"a\", b AS [bee], * FROM t WHERE c = 1"), fields,
                        tables);
    EXPECT_EQ(Describe(tables), "t");
    EXPECT_EQ(Describe(fields), "0:a 0:b=bee 0:*");

    // Qualifiers resolve through an alias (x), a table name (u) and db.table (aux.u.c), and a
    // joined table is listed as well.
    GetFieldInfoFromSQL(QStringLiteral("select x.a, u.b, aux.u.c, d, x.* from t as x, aux.u join "
                                       "v on v.id = x.id"),
                        fields, tables);
    EXPECT_EQ(Describe(tables), "t x, aux.u, v");
    EXPECT_EQ(Describe(fields), "0:a 1:b 1:c -1:d 0:*");

    // An alias without AS is recognised.
    GetFieldInfoFromSQL(QStringLiteral("select a b from t"), fields, tables);
    EXPECT_EQ(Describe(fields), "0:a=b");

    // Columns are read up to a subquery only.
    GetFieldInfoFromSQL(QStringLiteral("select a, (select b from u) as x, c from t"), fields,
                        tables);
    EXPECT_EQ(Describe(fields), "0:a");

    // A statement that is no SELECT clears both lists.
    GetFieldInfoFromSQL(QStringLiteral("update t set a = 1"), fields, tables);
    EXPECT_TRUE(fields.isEmpty());
    EXPECT_TRUE(tables.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// ORDER BY terms

TEST(ExtractOrderByTest, TermsOfColumnOrders) {
    struct Case {
        const char* sql;
        bool ok;
        const char* terms; // "qualifier.column desc" joined by ", "
        const char* head;
    } cases[] = {
        {"select * from t order by d desc, c", true, "d desc, c", "select * from t"},
        {"select * from t order by d asc, c desc", true, "d, c desc", "select * from t"},
        {"select * from t order by d, c desc", true, "d, c desc", "select * from t"},
        {"select * from t order by t.d desc, [c d]", true, "t.d desc, [c d]", "select * from t"},
        {"select * from t", true, "", "select * from t"},
        {"select * from t order by length(c)", false, "", ""},
        {"select * from t order by 2", false, "", ""},
        {"select * from t order by d desc, c limit 5", false, "", ""},
    };
    for (const Case& c : cases) {
        QList<TOrderByTerm> terms;
        QString head;
        ASSERT_EQ(GetOrderByTerms(QString::fromUtf8(c.sql), terms, head), c.ok) << c.sql;
        // When ok is false, the terms and head are not compared.
        if (!c.ok)
            continue;
        QStringList texts;
        for (const TOrderByTerm& term : terms)
            texts << (term.Qualifier.isEmpty() ? QString() : term.Qualifier + u'.') + term.Column +
                         (term.Descending ? QStringLiteral(" desc") : QString());
        EXPECT_EQ(texts.join(QStringLiteral(", ")), QString::fromUtf8(c.terms)) << c.sql;
        EXPECT_EQ(head, QString::fromUtf8(c.head)) << c.sql;
    }
}

// ---------------------------------------------------------------------------------------------
// Filters

TEST(ExtractFilterTest, FixFilterExpression) {
    struct Case {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"a = TRUE and b = false", "a = (not 0) and b = 0"},
        {"a = NULL or b <> null", "a IS NULL or b IS NOT null"},
        // No words run together when the operator is written without spaces.
        {"a=NULL and b<>NULL", "a IS NULL and b IS NOT NULL"},
        // "!=" is "<>" in filters; the scanner gives it as two tokens.
        {"a != NULL and b!=null", "a IS NOT NULL and b IS NOT null"},
        {"a ! = NULL", "a ! IS NULL"},
        {"name = 'TRUE' and x = \"false\"", "name = 'TRUE' and x = \"false\""},
        {"d > '2020-01-01'", ""},
        {"[D] is null", ""},
        {"note = 'd'", "note = 'd'"},
    };
    // Excluded columns match regardless of letter case, since [D] empties the filter while the
    // string 'd' does not.
    const QStringList excluded{"d", "g"};
    for (const Case& c : cases)
        EXPECT_EQ(FixFilterExpression(QString::fromUtf8(c.filter), excluded),
                  QString::fromUtf8(c.expected))
            << c.filter;
}

} // namespace
