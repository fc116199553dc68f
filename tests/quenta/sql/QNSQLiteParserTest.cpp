#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteParserTables.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <iterator>
#include <ostream>

namespace {

QString Kind(TSQLTokenType kind) {
    return SQLTokenTypeName(kind).mid(2); // without "st"
}

// Each token as "value:Kind".
QString Kinds(const QString& sql) {
    TSQLParser parser;
    parser.SetText(sql);
    QStringList items;
    for (int i = 0; i < parser.TokenCount(); ++i)
        items << parser.Tokens(i)->Value() + u':' + Kind(parser.Tokens(i)->SQLToken());
    return items.join(u' ');
}

// Each token's section.
QString Sections(const QString& sql) {
    TSQLParser parser;
    parser.SetText(sql);
    QStringList items;
    for (int i = 0; i < parser.TokenCount(); ++i)
        items << Kind(parser.Tokens(i)->Section());
    return items.join(u' ');
}

TSQLTokenType Command(const QString& sql) {
    TSQLParser parser;
    parser.SetText(sql);
    return parser.GetSQLCommand();
}

TEST(SQLParserTest, CreateTableExample) {
    const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name "
                                       "TEXT, CONSTRAINT u UNIQUE (name))");
    EXPECT_EQ(Kinds(sql),
              "CREATE TABLE:CreateTable IF NOT EXISTS:IfNotExists t:TableName (:OpenParen "
              "id:FieldName INTEGER:FieldType PRIMARY KEY:PrimaryKey ,:Comma name:FieldName "
              "TEXT:FieldType ,:Comma CONSTRAINT:Constraint u:ConstraintName UNIQUE:Unique "
              "(:OpenParen name:UniqueFieldName ):CloseParen ):CloseParen");
    EXPECT_EQ(Command(sql), stCreateTable);
    EXPECT_EQ(Sections(sql), QStringList(18, "CreateTable").join(u' '));

    // Merged tokens keep their place in the text.
    TSQLParser parser;
    parser.SetText(sql);
    EXPECT_EQ(parser.Tokens(0)->StartPos(), 1);
    EXPECT_EQ(parser.Tokens(0)->Size(), 12);
    EXPECT_EQ(parser.Tokens(1)->StartPos(), 14);
    EXPECT_EQ(parser.Tokens(1)->Size(), 13);
    EXPECT_EQ(parser.Tokens(2)->StartPos(), 28);
    EXPECT_EQ(parser.Tokens(6)->Value(), QStringLiteral("PRIMARY KEY"));
    EXPECT_EQ(parser.Tokens(6)->StartPos(), 42);
    EXPECT_EQ(parser.Tokens(6)->Size(), 11);
}

TEST(SQLParserTest, SelectExample) {
    const QString sql = QStringLiteral("SELECT a, t.b FROM db.t AS x WHERE a = :p ORDER BY a");
    EXPECT_EQ(Command(sql), stSelect);
    EXPECT_EQ(Kinds(sql), "SELECT:Select a:FieldName ,:Comma t:TableName .:Dot b:FieldName "
                          "FROM:From db:DatabaseName .:Dot t:TableName AS:As x:TableAlias "
                          "WHERE:Where a:Unknown =:Predicate :p:Param ORDER BY:OrderBy "
                          "a:FieldName");
    EXPECT_EQ(Sections(sql), "Select Select Select Select Select Select From From From From From "
                             "From Where Where Where Where OrderBy OrderBy");
}

TEST(SQLParserTest, OperatorsTurnSelectedFieldsIntoExpressions) {
    EXPECT_EQ(Kinds("select a||b, a + b from t"), "select:Select a||b:FieldName ,:Comma "
                                                  "a:Expression +:Operator b:Expression "
                                                  "from:From t:TableName");
    // Operator words in the select list, not in the WHERE clause.
    EXPECT_EQ(Kinds("select a and b, c from t where d or e"),
              "select:Select a:Expression and:And b:FieldName ,:Comma c:FieldName from:From "
              "t:TableName where:Where d:Unknown or:Or e:Unknown");
}

TEST(SQLParserTest, QualifiedNameInCreateTableExample) {
    // As the rules stand, the name after IF NOT EXISTS is the table and the one after the dot
    // a field.
    EXPECT_EQ(Kinds("CREATE TABLE IF NOT EXISTS main.t (a INTEGER)"),
              "CREATE TABLE:CreateTable IF NOT EXISTS:IfNotExists main:TableName .:Dot "
              "t:FieldName (:OpenParen a:FieldName INTEGER:FieldType ):CloseParen");
}

TEST(SQLParserTest, EdgeCases) {
    // A quoted keyword is a name.
    EXPECT_EQ(Kinds("\"select\""), "\"select\":Unknown");
    EXPECT_EQ(Command("\"select\" from t"), stUnknown);
    EXPECT_EQ(Kinds("[from]"), "[from]:Unknown");

    EXPECT_EQ(Command("INSERT OR REPLACE INTO t VALUES (1)"), stInsert);
    EXPECT_EQ(Kinds("INSERT OR REPLACE INTO t VALUES (1)"),
              "INSERT:Insert OR:Or REPLACE:Replace INTO:Into t:TableName VALUES:Values "
              "(:OpenParen 1:Number ):CloseParen");

    EXPECT_EQ(Command("EXPLAIN QUERY PLAN SELECT * FROM t"), stExplain);
    EXPECT_EQ(Kinds("EXPLAIN QUERY PLAN SELECT * FROM t"),
              "EXPLAIN:Explain QUERY PLAN:QueryPlan SELECT:Select *:AllFields FROM:From "
              "t:TableName");

    EXPECT_EQ(Command("PRAGMA table_info(t)"), stPragma);
    EXPECT_EQ(Kinds("PRAGMA table_info(t)"),
              "PRAGMA:Pragma table_info:PragmaName (:OpenParen t:Unknown ):CloseParen");

    EXPECT_EQ(Kinds("ATTACH 'x.db' AS y"), "ATTACH:Attach 'x.db':FileName AS:As y:DatabaseName");

    // Keywords inside parentheses never change the section.
    EXPECT_EQ(Sections("SELECT (SELECT 1 FROM t) FROM u"),
              "Select Select Select Select Select Select Select From From");
    EXPECT_EQ(Kinds("SELECT (SELECT 1 FROM t) FROM u"),
              "SELECT:Select (:OpenParen SELECT:Select 1:Number FROM:From t:TableName "
              "):CloseParen FROM:From u:TableName");

    EXPECT_EQ(Kinds("select"), "select:Select");
    EXPECT_EQ(Sections("select"), "Select");
    EXPECT_EQ(Command("select"), stSelect);

    // Nothing to analyse.
    EXPECT_EQ(Command(""), stUnknown);
    EXPECT_EQ(Command("-- only a comment"), stUnknown);
    EXPECT_EQ(Command("/* lead */ select 1"), stSelect);
    // Unbalanced parentheses only keep sections from changing.
    EXPECT_EQ(Sections("select a) from t"), "Select Select Select Select Select");
    EXPECT_EQ(Sections("select (a from t"), "Select Select Select Select Select");
}

struct CommandCase {
    const char* sql;
    TSQLTokenType command;
};

// Every statement family, in the forms the keyword list knows.
const CommandCase kCommands[] = {
    {"ALTER TABLE t RENAME TO u", stAlterTable},
    {"ANALYZE", stAnalyze},
    {"analyze main.t", stAnalyze},
    {"ATTACH DATABASE 'a.db' AS a", stAttach},
    {"BEGIN", stBegin},
    {"BEGIN IMMEDIATE TRANSACTION", stBegin},
    {"COMMIT", stCommit},
    {"COMMIT TRANSACTION", stCommit},
    {"END TRANSACTION", stEnd},
    {"CREATE INDEX i ON t (a)", stCreateIndex},
    {"CREATE UNIQUE INDEX IF NOT EXISTS i ON t (a)", stCreateIndex},
    {"CREATE TABLE t (a)", stCreateTable},
    {"CREATE TEMP TABLE t (a)", stCreateTable},
    {"create temporary table t as select 1", stCreateTable},
    {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END", stCreateTrigger},
    {"CREATE TEMP TRIGGER tr AFTER DELETE ON t BEGIN DELETE FROM u; END", stCreateTrigger},
    {"CREATE TEMPORARY TRIGGER tr BEFORE UPDATE ON t BEGIN SELECT 1; END", stCreateTrigger},
    {"CREATE VIEW v AS SELECT * FROM t", stCreateView},
    {"CREATE TEMP VIEW v AS SELECT 1", stCreateView},
    {"CREATE TEMPORARY VIEW v AS SELECT 1", stCreateView},
    {"CREATE VIRTUAL TABLE v USING fts5(a)", stCreateVirtualTable},
    {"DELETE FROM t WHERE a IN (SELECT a FROM u)", stDelete},
    {"DETACH DATABASE a", stDetach},
    {"DETACH a", stDetach},
    {"DROP INDEX i", stDropIndex},
    {"DROP TABLE IF EXISTS t", stDropTable},
    {"DROP TRIGGER tr", stDropTrigger},
    {"DROP VIEW v", stDropView},
    {"EXPLAIN SELECT 1", stExplain},
    {"INSERT INTO t DEFAULT VALUES", stInsert},
    {"INSERT INTO t SELECT * FROM u", stInsert},
    {"PRAGMA foreign_keys = ON", stPragma},
    {"REINDEX t", stReindex},
    {"RELEASE SAVEPOINT s", stRelease},
    {"REPLACE INTO t VALUES (1)", stReplace},
    {"ROLLBACK", stRollback},
    {"ROLLBACK TO SAVEPOINT s", stRollback},
    {"SAVEPOINT s", stSavepoint},
    {"SELECT 1", stSelect},
    {"select * from t union select * from u", stSelect},
    {"UPDATE t SET a = (SELECT 1)", stUpdate},
    {"VACUUM", stVacuum},
    // A leading WITH belongs to the statement after its common table expressions.
    {"WITH c AS (SELECT 1) SELECT * FROM c", stSelect},
    {"WITH c AS (SELECT a FROM t) INSERT INTO u SELECT a FROM c", stInsert},
    {"with c(x) as (select 1) update t set a = (select x from c)", stUpdate},
    {"WITH c AS (SELECT 1) DELETE FROM t WHERE a IN (SELECT * FROM c)", stDelete},
    {"WITH c AS (SELECT 1) REPLACE INTO t SELECT * FROM c", stReplace},
    {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5), "
     "d AS (SELECT 2) SELECT n FROM c",
     stSelect},
    // No statement keyword.
    {"t", stUnknown},
    {"(SELECT 1)", stSelect},
};

TEST(SQLParserTest, StatementKindOfEveryFamily) {
    TSQLTokenTypes seen;
    for (const CommandCase& c : kCommands) {
        EXPECT_EQ(Kind(Command(QString::fromUtf8(c.sql))), Kind(c.command)) << c.sql;
        seen.Include(c.command);
    }
    // Every statement kind has a case.
    for (int k = 0; k < SQLTokenTypeCount; ++k)
        if (SQLStatementKinds().Contains(TSQLTokenType(k))) {
            EXPECT_TRUE(seen.Contains(TSQLTokenType(k))) << Kind(TSQLTokenType(k)).toStdString();
        }
}

// The unit function tells row statements by their first word without the analyser; it must
// agree with the analyser on every text, including those where the first word does not settle.
TEST(SQLParserTest, UnitCommandAgreesWithTheAnalyser) {
    std::vector<QString> texts;
    for (const CommandCase& c : kCommands)
        texts.push_back(QString::fromUtf8(c.sql));
    for (const char* sql : {"insert into t values (1)",
                            " \t\r\ninsert into t values (1)",
                            "-- note\nUPDATE t SET a = 1",
                            "/* a */ /* b */delete from t",
                            "/* unfinished delete from t",
                            "-- only a comment",
                            "Select 1",
                            "select'a'",
                            "select(1)",
                            "insert/**/into t values(1)",
                            "\"insert\" into t values (1)",
                            "[select] from t",
                            "`delete`",
                            "inserts into t",
                            "select_1",
                            "select1",
                            "select$",
                            "update\u00e9",
                            "\u00a0select 1",
                            "replace into t values (1)",
                            "REPLACE",
                            "",
                            ";",
                            "selectt",
                            "explain select 1",
                            "with c as (select 1) select * from c",
                            "values (1)",
                            "select*from t",
                            "select+1",
                            "\vinsert into t values (1)",
                            "insert\vinto t values (1)",
                            "update!t set a = 1",
                            "\u017felect 1",
                            "\u0131nsert into t values (1)"})
        texts.push_back(QString::fromUtf8(sql));
    // A NUL ends the text for the engine, inside a comment too.
    texts.push_back(QStringLiteral("-- x") + QChar(0) +
                    QStringLiteral("\ninsert into t values (1)"));
    texts.push_back(QStringLiteral("select") + QChar(0) + QStringLiteral("x"));
    texts.push_back(QChar(0) + QStringLiteral("delete from t"));
    for (const QString& sql : texts)
        EXPECT_EQ(Kind(GetSQLCommand(sql)), Kind(Command(sql))) << sql.toStdString();
}

TEST(SQLParserTest, WithStatementKeepsItsClauses) {
    const QString sql = QStringLiteral("WITH c AS (SELECT a FROM t) INSERT INTO u SELECT a FROM c");
    EXPECT_EQ(Kinds(sql), "WITH:Unknown c:Unknown AS:As (:OpenParen SELECT:Select a:Unknown "
                          "FROM:From t:TableName ):CloseParen INSERT:Insert INTO:Into "
                          "u:TableName SELECT:Select a:Unknown FROM:From c:TableName");
    EXPECT_EQ(Sections(sql), "Unknown Unknown Unknown Unknown Unknown Unknown Unknown Unknown "
                             "Unknown Insert Insert Insert Select Select From From");
    // A quoted name is no WITH.
    EXPECT_EQ(Command("\"with\" AS (SELECT 1) DELETE FROM t"), stSelect);
}

struct KindsCase {
    const char* sql;
    const char* kinds;
};

// Names in every statement family, as the context rules give them.
const KindsCase kNames[] = {
    {"CREATE INDEX IF NOT EXISTS main.i ON t (a COLLATE NOCASE DESC, b)",
     "CREATE INDEX:CreateIndex IF NOT EXISTS:IfNotExists main:DatabaseName .:Dot i:IndexName "
     "ON:On t:TableName (:OpenParen a:FieldName COLLATE:Collate NOCASE:CollateOption "
     "DESC:Descending ,:Comma b:FieldName ):CloseParen"},
    {"CREATE UNIQUE INDEX i ON t (a ASC)",
     "CREATE UNIQUE INDEX:CreateIndex i:IndexName ON:On t:TableName (:OpenParen a:FieldName "
     "ASC:Ascending ):CloseParen"},
    {"CREATE TRIGGER IF NOT EXISTS main.tr AFTER UPDATE OF a, b ON t FOR EACH ROW WHEN new.a > 0 "
     "BEGIN UPDATE t SET b = 1; END",
     "CREATE TRIGGER:CreateTrigger IF NOT EXISTS:IfNotExists main:DatabaseName .:Dot "
     "tr:TriggerName AFTER:After UPDATE OF:UpdateOf a:FieldName ,:Comma b:FieldName ON:On "
     "t:TableName FOR EACH ROW:ForEachRow WHEN:When new:TableName .:Dot a:FieldName "
     ">:Predicate 0:Number BEGIN:Begin UPDATE:Update t:Unknown SET:Set b:Unknown =:Predicate "
     "1:Number ;:Semicolon END:End"},
    {"CREATE TRIGGER tr AFTER INSERT ON main.t BEGIN SELECT * FROM a JOIN b ON a.x = b.x; END",
     "CREATE TRIGGER:CreateTrigger tr:TriggerName AFTER:After INSERT:Insert ON:On "
     "main:DatabaseName "
     ".:Dot t:TableName BEGIN:Begin SELECT:Select *:AllFields FROM:From a:TableName JOIN:Join "
     "b:Unknown ON:On a:TableName .:Dot x:FieldName =:Predicate b:TableName .:Dot x:FieldName "
     ";:Semicolon END:End"},
    {"CREATE TEMP TRIGGER tr INSTEAD OF DELETE ON v FOR EACH STATEMENT BEGIN SELECT 1; END",
     "CREATE TEMP TRIGGER:CreateTrigger tr:TriggerName INSTEAD OF:InsteadOf DELETE:Delete ON:On "
     "v:TableName FOR EACH STATEMENT:ForEachStatement BEGIN:Begin SELECT:Select 1:Number "
     ";:Semicolon END:End"},
    {"INSERT INTO main.t (a, b) VALUES (1, 'x')",
     "INSERT:Insert INTO:Into main:DatabaseName .:Dot t:TableName (:OpenParen a:FieldName "
     ",:Comma b:FieldName ):CloseParen VALUES:Values (:OpenParen 1:Number ,:Comma 'x':Literal "
     "):CloseParen"},
    {"UPDATE main.t SET a = 1, b = 2 WHERE c = 3",
     "UPDATE:Update main:DatabaseName .:Dot t:TableName SET:Set a:TableName =:Predicate 1:Number "
     ",:Comma b:TableName =:Predicate 2:Number WHERE:Where c:Unknown =:Predicate 3:Number"},
    {"DELETE FROM t WHERE a IS NOT NULL AND b IS NULL",
     "DELETE:Delete FROM:From t:TableName WHERE:Where a:Unknown IS NOT NULL:IsNotNull AND:And "
     "b:Unknown IS NULL:IsNull"},
    {"DROP VIEW IF EXISTS main.v", "DROP VIEW:DropView IF EXISTS:IfExists main:DatabaseName "
                                   ".:Dot v:ViewName"},
    {"DROP TABLE t", "DROP TABLE:DropTable t:TableName"},
    {"DROP TRIGGER main.tr", "DROP TRIGGER:DropTrigger main:DatabaseName .:Dot tr:TriggerName"},
    {"DROP INDEX i", "DROP INDEX:DropIndex i:IndexName"},
    {"REINDEX main.i", "REINDEX:Reindex main:DatabaseName .:Dot i:TableName"},
    {"REINDEX t", "REINDEX:Reindex t:TableName"},
    {"SAVEPOINT s", "SAVEPOINT:Savepoint s:SavepointName"},
    {"RELEASE SAVEPOINT s", "RELEASE:Release SAVEPOINT:Savepoint s:SavepointName"},
    {"RELEASE s", "RELEASE:Release s:SavepointName"},
    {"ROLLBACK TO SAVEPOINT s", "ROLLBACK:Rollback TO:To SAVEPOINT:Savepoint s:SavepointName"},
    {"ROLLBACK TRANSACTION TO s",
     "ROLLBACK:Rollback TRANSACTION:Transaction TO:To s:SavepointName"},
    {"ATTACH x AS y", "ATTACH:Attach x:FileName AS:As y:DatabaseName"},
    {"DETACH DATABASE y", "DETACH DATABASE:Detach y:DatabaseName"},
    {"DETACH y", "DETACH:Detach y:DatabaseName"},
    {"CREATE VIRTUAL TABLE main.v USING fts5(a, b)",
     "CREATE VIRTUAL TABLE:CreateVirtualTable main:DatabaseName .:Dot v:TableName USING:Using "
     "fts5:ModuleName (:OpenParen a:Unknown ,:Comma b:Unknown ):CloseParen"},
    {"PRAGMA main.journal_mode", "PRAGMA:Pragma main:PragmaName .:Dot journal_mode:Unknown"},
    {"SELECT a AS b, c d FROM t AS x, u y",
     "SELECT:Select a:FieldName AS:As b:FieldAlias ,:Comma c:FieldName d:FieldAlias FROM:From "
     "t:TableName AS:As x:TableAlias ,:Comma u:TableName y:TableAlias"},
    {"SELECT * FROM main.t.a", // database.table.field
     "SELECT:Select *:AllFields FROM:From main:DatabaseName .:Dot t:TableName .:Dot "
     "a:FieldName"},
    {"SELECT main.t.a FROM t", "SELECT:Select main:DatabaseName .:Dot t:TableName .:Dot "
                               "a:FieldName FROM:From t:TableName"},
    {"SELECT * FROM a JOIN b ON a.id = b.id",
     "SELECT:Select *:AllFields FROM:From a:TableName JOIN:Join b:TableName ON:On a:TableName "
     ".:Dot id:FieldName =:Predicate b:DatabaseName .:Dot id:TableName"},
    {"SELECT * FROM t INDEXED BY i", "SELECT:Select *:AllFields FROM:From t:TableName "
                                     "INDEXED BY:IndexedBy i:IndexName"},
    {"SELECT * FROM t NOT INDEXED",
     "SELECT:Select *:AllFields FROM:From t:TableName NOT INDEXED:NotIndexed"},
    {"SELECT a, count(*) FROM t GROUP BY a HAVING count(*) > 1 ORDER BY t.a DESC LIMIT 10 "
     "OFFSET 5",
     "SELECT:Select a:FieldName ,:Comma count:Count (:OpenParen *:AllFields ):CloseParen "
     "FROM:From t:TableName GROUP BY:GroupBy a:FieldName HAVING:Having count:Count "
     "(:OpenParen *:AllFields ):CloseParen >:Predicate 1:Number ORDER BY:OrderBy t:TableName "
     ".:Dot a:FieldName DESC:Descending LIMIT:Limit 10:Number OFFSET:Offset 5:Number"},
    {"SELECT a FROM t GROUP BY t.a", "SELECT:Select a:FieldName FROM:From t:TableName "
                                     "GROUP BY:GroupBy t:TableName .:Dot a:FieldName"},
    {"select load_extension(x, init)",
     "select:Select load_extension:LoadExtension (:OpenParen x:FileName ,:Comma "
     "init:EntryPoint ):CloseParen"},
    {"select load_extension('x.so', 'init')",
     "select:Select load_extension:LoadExtension (:OpenParen 'x.so':FileName ,:Comma "
     "'init':EntryPoint ):CloseParen"},
    // Only the arguments of load_extension: other literals stay literals.
    {"select 'a', load_extension('x.so') where 'b'",
     "select:Select 'a':Literal ,:Comma load_extension:LoadExtension (:OpenParen "
     "'x.so':FileName ):CloseParen where:Where 'b':Literal"},
    {"SELECT a FROM t WHERE b COLLATE nocase = 'x' ESCAPE '\\'",
     "SELECT:Select a:FieldName FROM:From t:TableName WHERE:Where b:Unknown COLLATE:Collate "
     "nocase:CollateOption =:Predicate 'x':Literal ESCAPE:Escape '\\':Literal"},
    {"SELECT CURRENT_DATE, current_timestamp",
     "SELECT:Select CURRENT_DATE:CURRENT_DATE ,:Comma current_timestamp:CURRENT_TIMESTAMP"},
};

TEST(SQLParserTest, NamesOfEveryFamily) {
    for (const KindsCase& c : kNames)
        EXPECT_EQ(Kinds(QString::fromUtf8(c.sql)), QString::fromUtf8(c.kinds)) << c.sql;
}

TEST(SQLParserTest, CreateTableConstraintsAndForeignKeys) {
    EXPECT_EQ(Kinds("CREATE TABLE c (id INTEGER NOT NULL DEFAULT 0, p INTEGER REFERENCES par(id) "
                    "ON DELETE CASCADE, CONSTRAINT pk PRIMARY KEY (id, p) ON CONFLICT ROLLBACK, "
                    "FOREIGN KEY (p, id) REFERENCES par (a, b) ON UPDATE SET NULL MATCH SIMPLE "
                    "NOT DEFERRABLE INITIALLY DEFERRED, UNIQUE (p, id), CHECK (p > 0))"),
              "CREATE TABLE:CreateTable c:TableName (:OpenParen id:FieldName INTEGER:FieldType "
              "NOT NULL:NotNull DEFAULT:Default 0:Number ,:Comma p:FieldName INTEGER:FieldType "
              "REFERENCES:References par:ParentTableName (:OpenParen id:ParentFieldName "
              "):CloseParen ON DELETE:OnDelete CASCADE:OnDeleteAction ,:Comma "
              "CONSTRAINT:Constraint pk:ConstraintName PRIMARY KEY:PrimaryKey (:OpenParen "
              "id:PrimaryKeyFieldName ,:Comma p:PrimaryKeyFieldName ):CloseParen "
              "ON CONFLICT:OnConflict ROLLBACK:OnConflictClause ,:Comma FOREIGN KEY:ForeignKey "
              "(:OpenParen p:ChildFieldName ,:Comma id:ChildFieldName ):CloseParen "
              "REFERENCES:References par:ParentTableName (:OpenParen a:ParentFieldName ,:Comma "
              "b:ParentFieldName ):CloseParen ON UPDATE:OnUpdate SET NULL:OnUpdateAction "
              "MATCH:Match SIMPLE:MatchName NOT DEFERRABLE:NotDeferrable "
              "INITIALLY DEFERRED:InitiallyDeferred ,:Comma UNIQUE:Unique (:OpenParen "
              "p:UniqueFieldName ,:Comma id:UniqueFieldName ):CloseParen ,:Comma CHECK:Check "
              "(:OpenParen p:FieldName >:Predicate 0:Number ):CloseParen ):CloseParen");
    // Keywords written as column names are columns.
    EXPECT_EQ(Kinds("create table t (key text, \"order\" int, [select] blob)"),
              "create table:CreateTable t:TableName (:OpenParen key:FieldName text:FieldType "
              ",:Comma \"order\":FieldName int:FieldType ,:Comma [select]:FieldName "
              "blob:FieldType ):CloseParen");
    // AUTOINCREMENT and a default value given as a word.
    EXPECT_EQ(Kinds("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, d DEFAULT x)"),
              "CREATE TABLE:CreateTable t:TableName (:OpenParen id:FieldName INTEGER:FieldType "
              "PRIMARY KEY:PrimaryKey AUTOINCREMENT:Autoincrement ,:Comma d:FieldName "
              "DEFAULT:Default x:DefaultValue ):CloseParen");
}

TEST(SQLParserTest, AttachDatabaseKeywordIsNoFileName) {
    EXPECT_EQ(Kinds("ATTACH DATABASE 'x.db' AS y"),
              "ATTACH:Attach DATABASE:Database 'x.db':FileName AS:As y:DatabaseName");
    EXPECT_EQ(Kinds("ATTACH DATABASE x AS y"),
              "ATTACH:Attach DATABASE:Database x:FileName AS:As y:DatabaseName");
}

TEST(SQLParserTest, AlterTableNamesTheNewTableAndColumn) {
    EXPECT_EQ(Kinds("ALTER TABLE t RENAME TO u"),
              "ALTER TABLE:AlterTable t:TableName RENAME TO:RenameTo u:TableName");
    EXPECT_EQ(Kinds("ALTER TABLE t ADD COLUMN c TEXT"),
              "ALTER TABLE:AlterTable t:TableName ADD COLUMN:AddColumn c:FieldName TEXT:Unknown");
}

TEST(SQLParserTest, AnalyzeNamesSchemaAndTable) {
    EXPECT_EQ(Kinds("ANALYZE main.t"), "ANALYZE:Analyze main:DatabaseName .:Dot t:TableName");
    EXPECT_EQ(Kinds("ANALYZE t"), "ANALYZE:Analyze t:TableName");
    EXPECT_EQ(Kinds("ANALYZE"), "ANALYZE:Analyze");
}

TEST(SQLParserTest, IndexedByNamesTheIndex) {
    EXPECT_EQ(Kinds("DELETE FROM t INDEXED BY i WHERE a = 1"),
              "DELETE:Delete FROM:From t:TableName INDEXED BY:IndexedBy i:IndexName "
              "WHERE:Where a:Unknown =:Predicate 1:Number");
}

TEST(SQLParserTest, KeywordsIgnoreAsciiCaseOnly) {
    EXPECT_EQ(Kinds("sElEcT"), "sElEcT:Select");
    EXPECT_EQ(Kinds("create\n  /* c */ Table t"), "create Table:CreateTable t:TableName");
    // The long s folds to "s" in Unicode, but the engine does not take it for a keyword.
    EXPECT_EQ(Kinds(QString::fromUtf16(u"\u017Felect")),
              QString::fromUtf16(u"\u017Felect:Unknown"));
}

TEST(SQLParserTest, MergedTokensSpanTheirWords) {
    TSQLParser parser;
    parser.SetText(QStringLiteral("a IS /* x */\n NOT  NULL"));
    ASSERT_EQ(parser.TokenCount(), 2);
    EXPECT_EQ(parser.Tokens(1)->Value(), QStringLiteral("IS NOT NULL"));
    EXPECT_EQ(parser.Tokens(1)->StartPos(), 3);
    EXPECT_EQ(parser.Tokens(1)->Size(), 21);
    EXPECT_EQ(parser.Tokens(1)->SQLToken(), stIsNotNull);
}

TEST(SQLParserTest, CheckTokensMergesOnlyWhenEveryWordIsThere) {
    TSQLParser parser;
    parser.SetText(QStringLiteral("x y  z"));
    ASSERT_EQ(parser.TokenCount(), 3);
    EXPECT_FALSE(parser.CheckTokens(1, {u"Y", u"Z", u"W"}, stOrderBy));
    EXPECT_FALSE(parser.CheckTokens(0, {u"x", u"z"}, stOrderBy));
    EXPECT_EQ(parser.TokenCount(), 3);
    EXPECT_TRUE(parser.CheckTokens(1, {u"Y", u"Z"}, stOrderBy));
    ASSERT_EQ(parser.TokenCount(), 2);
    EXPECT_EQ(parser.Tokens(1)->Value(), QStringLiteral("y z"));
    EXPECT_EQ(parser.Tokens(1)->StartPos(), 3);
    EXPECT_EQ(parser.Tokens(1)->Size(), 4);
    EXPECT_EQ(parser.Tokens(1)->SQLToken(), stOrderBy);

    EXPECT_TRUE(parser.CheckToken(0, u"X", stTableName));
    EXPECT_EQ(parser.Tokens(0)->SQLToken(), stTableName);
    EXPECT_FALSE(parser.CheckToken(0, u"xx", stFieldName));
    EXPECT_EQ(parser.Tokens(0)->SQLToken(), stTableName);
}

TEST(SQLParserTest, CheckPatternConditions) {
    TSQLParser parser;
    parser.SetText(QStringLiteral("select a . b"));
    ASSERT_EQ(parser.TokenCount(), 4);
    // A missing neighbour fails a condition on it.
    EXPECT_FALSE(
        parser.CheckPattern(0, stUnknown, stUnknown, stUnknown, stSelect, stUnknown, stFieldName));
    EXPECT_FALSE(
        parser.CheckPattern(1, stUnknown, stUnknown, stSelect, stUnknown, stUnknown, stFieldName));
    // Only a dot is asked of the next token; the last token has none.
    EXPECT_FALSE(
        parser.CheckPattern(3, stUnknown, stUnknown, stUnknown, stUnknown, stDot, stFieldName));
    EXPECT_TRUE(
        parser.CheckPattern(3, stUnknown, stUnknown, stUnknown, stUnknown, stComma, stFieldName));
    EXPECT_TRUE(
        parser.CheckPattern(1, stSelect, stSelect, stUnknown, stSelect, stDot, stDatabaseName));
    EXPECT_EQ(parser.Tokens(1)->SQLToken(), stDatabaseName);
    EXPECT_FALSE(
        parser.CheckPattern(1, stInsert, stUnknown, stUnknown, stUnknown, stUnknown, stTableName));
    EXPECT_FALSE(
        parser.CheckPattern(1, stUnknown, stFrom, stUnknown, stUnknown, stUnknown, stTableName));
    EXPECT_EQ(parser.Tokens(1)->SQLToken(), stDatabaseName);
}

TEST(SQLParserTest, ChangingTheTextDiscardsTheAnalysis) {
    TSQLParser parser;
    parser.SetText(QStringLiteral("select 1"));
    EXPECT_EQ(parser.GetSQLCommand(), stSelect);
    parser.SetText(QStringLiteral("t"));
    EXPECT_EQ(parser.GetSQLCommand(), stUnknown);
    parser.SetText(QStringLiteral("delete from t"));
    EXPECT_EQ(parser.GetSQLCommand(), stDelete);
    EXPECT_EQ(parser.Tokens(2)->SQLToken(), stTableName);
}

TEST(SQLTokenTypeTest, KindsAndFamilies) {
    EXPECT_EQ(SQLTokenTypeName(stUnknown), QStringLiteral("stUnknown"));
    EXPECT_EQ(SQLTokenTypeName(stCURRENT_TIMESTAMP), QStringLiteral("stCURRENT_TIMESTAMP"));
    EXPECT_EQ(SQLTokenTypeName(stWhere), QStringLiteral("stWhere"));
    EXPECT_EQ(int(stSelect), 178);
    EXPECT_EQ(SQLLexicalKinds().Count(), 10);
    EXPECT_EQ(SQLStatementKinds().Count(), 28);
    EXPECT_EQ(SQLSectionKinds().Count(), 12);
    EXPECT_EQ(SQLOperatorKinds().Count(), 9);
    EXPECT_EQ(SQLNameKinds().Count(), 31);
    EXPECT_EQ(SQLReservedKinds().Count(), 3);
    EXPECT_TRUE(SQLMultiWordKinds().Contains(stIfNotExists));
    EXPECT_TRUE(SQLMultiWordKinds().Contains(stDetach));
    EXPECT_FALSE(SQLMultiWordKinds().Contains(stSelect));

    // The lexical kinds follow the tokenizer's classes one to one.
    const TTokenType classes[] = {ttUnknown,   ttPredicate,  ttNumber,    ttComma, ttDot,
                                  ttOpenParen, ttCloseParen, ttSemicolon, ttParam, ttLiteral};
    const char* sql[] = {"x", "<=", "1", ",", ".", "(", ")", ";", "?", "'s'"};
    for (int i = 0; i < 10; ++i) {
        TSQLParser parser;
        parser.SetText(QString::fromUtf8(sql[i]));
        ASSERT_EQ(parser.TokenCount(), 1);
        EXPECT_EQ(parser.Tokens(0)->TokenType(), classes[i]);
        EXPECT_TRUE(SQLLexicalKinds().Contains(parser.Tokens(0)->SQLToken())) << sql[i];
    }

    // Every single-keyword kind comes from a word of the keyword list, and no reserved kind does.
    TSQLTokenTypes fromWords;
    for (const TSQLKeyword& keyword : sqlparser::Keywords)
        fromWords.Include(keyword.Kind);
    for (int k = 0; k < SQLTokenTypeCount; ++k) {
        const auto kind = TSQLTokenType(k);
        if (SQLKeywordKinds().Contains(kind)) {
            EXPECT_TRUE(fromWords.Contains(kind)) << Kind(kind).toStdString();
        }
        if (SQLReservedKinds().Contains(kind)) {
            EXPECT_FALSE(fromWords.Contains(kind)) << Kind(kind).toStdString();
        }
    }
    EXPECT_EQ(sqlparser::Keywords.size(), 129u);
    EXPECT_EQ(sqlparser::Phrases.size(), 46u);
}

TEST(SQLTokenTypeTest, EveryKeywordAndPhraseGivesItsKind) {
    for (const TSQLKeyword& keyword : sqlparser::Keywords) {
        TSQLParser parser;
        parser.SetText(keyword.Word.toString().toLower());
        ASSERT_EQ(parser.TokenCount(), 1);
        EXPECT_EQ(parser.Tokens(0)->SQLToken(), keyword.Kind)
            << keyword.Word.toString().toStdString();
    }
    for (const TSQLPhrase& phrase : sqlparser::Phrases) {
        QStringList words;
        for (QStringView word : phrase.Words)
            words << word.toString();
        TSQLParser parser;
        parser.SetText(words.join(QLatin1String("  ")));
        ASSERT_EQ(parser.TokenCount(), 1) << words.join(u' ').toStdString();
        EXPECT_EQ(parser.Tokens(0)->SQLToken(), phrase.Kind) << words.join(u' ').toStdString();
        EXPECT_EQ(parser.Tokens(0)->Value(), words.join(u' '));
    }
    for (const char* op : {"||", "/", "%", "+", "-", "&", "|"}) {
        TSQLParser parser;
        parser.SetText(QStringLiteral("x %1 y").arg(QLatin1String(op)));
        ASSERT_EQ(parser.TokenCount(), 3) << op;
        EXPECT_EQ(parser.Tokens(1)->SQLToken(), stOperator) << op;
    }
}

TEST(SQLParserTest, ManyMergesInOneText) {
    // Many merges in one text, each leaving a gap in the list that later ones move.
    QString sql;
    for (int i = 0; i < 20000; ++i)
        sql +=
            QStringLiteral("CREATE TABLE IF NOT EXISTS t%1 (a INTEGER PRIMARY KEY, b NOT NULL);\n")
                .arg(i);
    TSQLParser parser;
    parser.SetText(sql);
    ASSERT_EQ(parser.TokenCount(), 20000 * 12);
    EXPECT_EQ(parser.Tokens(12 * 19999 + 2)->Value(), QStringLiteral("t19999"));
    EXPECT_EQ(parser.Tokens(12 * 19999 + 2)->SQLToken(), stTableName);
    EXPECT_EQ(parser.Tokens(12 * 19999 + 9)->Value(), QStringLiteral("NOT NULL"));
}

// Arbitrary text: the analyser never fails, and every token stays inside the text in order.
TEST(SQLParserTest, ArbitraryTextKeepsTokensInPlace) {
    const QString alphabet = QString::fromUtf16(
        u"  "
        u"\t\n\r'\"[]()`,.;:?@$-/*+<=>!|&%0123456789abcdeINSERTselectWITHfromONIS\u00e9\U0001F600");
    const QString words[] = {"SELECT", "CREATE", "TABLE",  "IF",       "NOT", "EXISTS",  "ON",
                             "DELETE", "WITH",   "ATTACH", "DATABASE", "AS",  "PRIMARY", "KEY",
                             "FROM",   "ORDER",  "BY",     "--",       "/*",  "*/",      "'",
                             "\"",     "[",      "]",      "(",        ")"};
    QRandomGenerator random(20261212);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = random.bounded(60);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(3) == 0)
                text += words[random.bounded(int(std::size(words)))] + u' ';
            else
                text += alphabet[random.bounded(int(alphabet.size()))];
        }
        TTokenizer tokenizer;
        tokenizer.SetText(text);
        int end = 1;
        for (int i = 0; i < tokenizer.TokenCount(); ++i) {
            TToken* t = tokenizer.Tokens(i);
            ASSERT_GE(t->StartPos(), end) << text.toStdString();
            ASSERT_GT(t->Size(), 0) << text.toStdString();
            ASSERT_EQ(text.mid(t->StartPos() - 1, t->Size()), t->Value()) << text.toStdString();
            end = t->EndPos();
        }
        ASSERT_LE(end, text.size() + 1);

        TSQLParser parser;
        parser.SetText(text);
        ASSERT_LE(parser.TokenCount(), tokenizer.TokenCount());
        end = 1;
        for (int i = 0; i < parser.TokenCount(); ++i) {
            TSQLToken* t = parser.Tokens(i);
            ASSERT_GE(t->StartPos(), end) << text.toStdString();
            ASSERT_LE(t->EndPos(), text.size() + 1) << text.toStdString();
            ASSERT_LT(int(t->SQLToken()), SQLTokenTypeCount);
            ASSERT_TRUE(t->Section() == stUnknown || SQLSectionKinds().Contains(t->Section()));
            end = t->EndPos();
        }
        ASSERT_TRUE(parser.GetSQLCommand() == stUnknown ||
                    SQLStatementKinds().Contains(parser.GetSQLCommand()));
    }
}

} // namespace
