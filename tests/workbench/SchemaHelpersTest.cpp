// DDL text, trigger text, automatic indexes, empty tables and extension libraries on real files.

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/SQLiteTestSupport.h"
#include "workbench/UTools.h"

#include <QRegularExpression>

namespace {

using SchemaHelpers = SQLiteConnectionTest;

// The statements of a DDL text: each ends with ";" and is followed by an empty line.
QStringList Statements(const QString& ddl) {
    // The separator is ";" then two CRLF pairs, so a full text splits into its statements plus an
    // empty tail, checked then removed; a ";" inside a statement, as in a trigger body, does not
    // split it.
    QStringList statements = ddl.split(QStringLiteral(";\r\n\r\n"));
    EXPECT_TRUE(statements.last().isEmpty()) << ddl.toStdString();
    statements.removeLast();
    return statements;
}

TEST_F(SchemaHelpers, ATableWithTwoIndexesAndATriggerGivesFourStatements) {
    open("create table t(id integer primary key, a unique, b); "
         "create index t_a on t(a); create index t_b on t(b); "
         "create trigger t_ins after insert on t begin select 1; end; "
         "create table other(x); create index other_x on other(x);");
    // The table's DDL lists its CREATE TABLE, then its indexes, then its trigger; "other" and its
    // index stay out, and the automatic index from "unique" adds no statement.
    const QString ddl = GetDDL(db, QStringLiteral("t"));
    const QStringList statements = Statements(ddl);
    ASSERT_EQ(statements.size(), 4) << ddl.toStdString();
    EXPECT_TRUE(statements[0].startsWith(QStringLiteral("CREATE TABLE t(")));
    EXPECT_TRUE(statements[1].startsWith(QStringLiteral("CREATE INDEX t_a")));
    EXPECT_TRUE(statements[2].startsWith(QStringLiteral("CREATE INDEX t_b")));
    EXPECT_TRUE(statements[3].startsWith(QStringLiteral("CREATE TRIGGER t_ins")));
    // The trigger's own semicolons stay; no statement gets a second one at its end.
    EXPECT_FALSE(ddl.contains(QStringLiteral(";;")));
    // Any case of the name, quoted or not, names the same table.
    EXPECT_EQ(GetDDL(db, QStringLiteral("[T]")), ddl);
    // A "main." prefix names the same table.
    EXPECT_EQ(GetDDL(db, QStringLiteral("main.t")), ddl);
}

TEST_F(SchemaHelpers, ANameIsNeverAPattern) {
    open("create table a_b(x); create table axb(y); create index axb_y on axb(y); "
         "create table \"a%\"(z);");
    // "_" and "%" would be LIKE wildcards; "a_b" yields only its own table, not axb or its index.
    QStringList statements = Statements(GetDDL(db, QStringLiteral("a_b")));
    ASSERT_EQ(statements.size(), 1);
    EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE a_b(x)"));
    EXPECT_EQ(Statements(GetDDL(db, QStringLiteral("\"a%\""))).size(), 1);
    // A name holding a quote and a second statement finds nothing and runs nothing: axb is still
    // in the schema.
    EXPECT_TRUE(GetDDL(db, QStringLiteral("a'; drop table axb; --")).isEmpty());
    EXPECT_EQ(value("select count(*) from sqlite_master where name = 'axb'"), "1");
}

TEST_F(SchemaHelpers, StatementsStoredWithTheirOwnSemicolonGetNoSecondOne) {
    open("create table t(a); create index i on t(a);");
    // Closed so a raw connection can rewrite the stored SQL of index i through writable_schema,
    // appending " ;".
    db.Close();
    {
        testsupport::SQLiteFile raw(file);
        raw.exec("pragma writable_schema = 1; "
                 "update sqlite_master set sql = sql || ' ;' where name = 'i';");
    }
    db.Open();
    const QStringList statements = Statements(GetDDL(db, QStringLiteral("t")));
    ASSERT_EQ(statements.size(), 2);
    // The stored semicolon is dropped but the space before it stays, and no second semicolon is
    // added.
    EXPECT_EQ(statements[1], QStringLiteral("CREATE INDEX i on t(a) "));
}

TEST_F(SchemaHelpers, TempAndAttachedDatabasesReadTheirOwnSchemaTable) {
    const QString auxFile = temp.file(QStringLiteral("aux.db"));
    testsupport::createDatabase(auxFile, "create table t(aux_column); "
                                         "create index aux_i on t(aux_column);");
    open("create table t(main_column);");
    db.Execute(QStringLiteral("create temp table t(temp_column)"));
    db.Attach(auxFile, QStringLiteral("aux"));

    // An unqualified "t" reads only main's schema table; "temp.t" reads the temp one, in any case
    // of the prefix; "aux.t" reads the attached file's, index included.
    EXPECT_EQ(Statements(GetDDL(db, QStringLiteral("t"))),
              QStringList({"CREATE TABLE t(main_column)"}));
    EXPECT_EQ(Statements(GetDDL(db, QStringLiteral("temp.t"))),
              QStringList({"CREATE TABLE t(temp_column)"}));
    EXPECT_EQ(Statements(GetDDL(db, QStringLiteral("TEMP.t"))).size(), 1);
    EXPECT_EQ(Statements(GetDDL(db, QStringLiteral("aux.t"))),
              QStringList({"CREATE TABLE t(aux_column)", "CREATE INDEX aux_i on t(aux_column)"}));
}

TEST_F(SchemaHelpers, TheWholeConnectionInDependencyOrderWithoutShadowTables) {
    const QString auxFile = temp.file(QStringLiteral("aux.db"));
    testsupport::createDatabase(auxFile, "create table aux_t(x);");
    // Names chosen so that alphabetical order is not dependency order.
    open("create table zeta(id integer primary key); "
         "create view alpha as select * from zeta; "
         "create view beta as select * from alpha; "
         "create index zeta_i on zeta(id); "
         "create virtual table docs using fts4(body);");
    db.Execute(QStringLiteral("create temp table scratch(s)"));
    db.Attach(auxFile, QStringLiteral("aux"));
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&db);
    // Metadata refreshed over this connection drives the whole-connection form of GetDDL.
    metadata.Refresh();

    const QString ddl = GetDDL(db, metadata);
    // Position of a text in the output, -1 when absent, so the ordering checks compare positions.
    const auto at = [&](const char* text) { return ddl.indexOf(QLatin1String(text)); };
    EXPECT_GE(at("CREATE TABLE zeta"), 0);
    // zeta comes before alpha and alpha before beta, though alphabetically zeta would be last.
    EXPECT_LT(at("CREATE TABLE zeta"), at("CREATE VIEW alpha"));
    EXPECT_LT(at("CREATE VIEW alpha"), at("CREATE VIEW beta"));
    EXPECT_GE(at("CREATE INDEX zeta_i"), 0);
    EXPECT_GE(at("CREATE VIRTUAL TABLE docs"), 0);
    EXPECT_EQ(at("docs_content"), -1); // the full-text index's own tables stay out
    // main, then temp, then the attached database.
    EXPECT_LT(at("CREATE VIEW beta"), at("CREATE TABLE scratch"));
    EXPECT_LT(at("CREATE TABLE scratch"), at("CREATE TABLE aux_t"));
}

TEST_F(SchemaHelpers, ParentTablesComeBeforeTheTablesThatReferenceThem) {
    const QString auxFile = temp.file(QStringLiteral("aux.db"));
    // The attached file also creates its child before its parent.
    testsupport::createDatabase(auxFile, "create table a_child(p references z_parent);"
                                         "create table z_parent(id integer primary key);");
    // Names chosen so that alphabetical order is not dependency order; a key may name its
    // parent in another case.
    open("create table a_child(p references Z_PARENT(id), q references a_child);"
         "create table m_grandchild(c references a_child(rowid));"
         "create table z_parent(id integer primary key);"
         "create table b_free(x);");
    db.Attach(auxFile, QStringLiteral("aux"));
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&db);
    metadata.Refresh();

    QStringList order;
    QRegularExpressionMatchIterator tables =
        QRegularExpression(QStringLiteral("CREATE TABLE (\\w+)")).globalMatch(GetDDL(db, metadata));
    while (tables.hasNext())
        order << tables.next().captured(1);
    // main's tables come first, z_parent moved ahead of a_child, which names it as Z_PARENT;
    // a_child's reference to itself imposes nothing, b_free keeps its alphabetical place,
    // m_grandchild follows a_child; then aux's pair, parent first.
    EXPECT_EQ(order, QStringList(
                         {"z_parent", "a_child", "b_free", "m_grandchild", "z_parent", "a_child"}));
}

TEST(TriggerText, TemporaryTriggersHaveNoDatabasePart) {
    // With temporary set, the trigger name gets no database part; names are bracketed, fields are
    // joined by ", ", "main.t" becomes "[main].[t]" and the parts are joined by CRLF.
    TTriggerRec trigger;
    trigger.TriggerName = QStringLiteral("log it");
    trigger.DatabaseName = QStringLiteral("temp");
    trigger.WhenClause = QStringLiteral("AFTER");
    trigger.DatabaseEvent = QStringLiteral("update of");
    trigger.Fields = QStringList({"a", "b c"});
    trigger.TableName = QStringLiteral("main.t");
    trigger.ActionFor = QStringLiteral("FOR EACH ROW");
    trigger.ActionWhen = QStringLiteral("WHEN");
    trigger.WhenExpression = QStringLiteral("new.a > 0");
    trigger.TriggerAction = QStringLiteral("BEGIN SELECT 1; END");
    EXPECT_EQ(BuildTriggerSQL(trigger, true), QStringLiteral("CREATE TEMPORARY TRIGGER [log it]\r\n"
                                                             "AFTER update of [a], [b c]\r\n"
                                                             "ON [main].[t]\r\n"
                                                             "FOR EACH ROW\r\n"
                                                             "WHEN new.a > 0\r\n"
                                                             "BEGIN SELECT 1; END"));
    trigger.DatabaseName = QStringLiteral("aux");
    // Not temporary, the database name "aux" prefixes the trigger name.
    EXPECT_TRUE(BuildTriggerSQL(trigger, false)
                    .startsWith(QStringLiteral("CREATE TRIGGER [aux].[log it]\r\n")));

    // With only name, event, table and action set, the empty parts give no lines at all.
    trigger = TTriggerRec();
    trigger.TriggerName = QStringLiteral("tr");
    trigger.DatabaseEvent = QStringLiteral("DELETE");
    trigger.TableName = QStringLiteral("t");
    trigger.TriggerAction = QStringLiteral("BEGIN SELECT 1; END");
    EXPECT_EQ(BuildTriggerSQL(trigger, false),
              QStringLiteral("CREATE TRIGGER [tr]\r\nDELETE\r\nON [t]\r\nBEGIN SELECT 1; END"));
}

TEST_F(SchemaHelpers, RebuiltTriggersRunInTheEngine) {
    open("create table t(a, b); create table log(x);");
    // A temporary trigger with a database part is refused by SQLite; the text built for it
    // has none and is accepted.
    TTriggerRec trigger;
    // GetTriggerRec parses the statement into the record; its database part is then set to temp.
    GetTriggerRec(QStringLiteral("create temp trigger tr after update of a, b on t "
                                 "for each row when new.a > 0 begin "
                                 "insert into log values (new.a); end"),
                  trigger);
    ASSERT_EQ(trigger.TriggerName, QStringLiteral("tr"));
    trigger.DatabaseName = QStringLiteral("temp");
    EXPECT_THROW(db.Execute(QStringLiteral("create temp trigger temp.tr after insert on t "
                                           "begin select 1; end")),
                 std::exception);
    // The built text runs, leaving one trigger in sqlite_temp_master.
    db.Execute(BuildTriggerSQL(trigger, true));
    EXPECT_EQ(value("select count(*) from sqlite_temp_master where type = 'trigger'"), "1");
    // The insert does not fire the update trigger; the update fires it once with new.a of 5, so
    // log holds "5".
    db.Execute(QStringLiteral("insert into t values (1, 2); update t set a = 5"));
    EXPECT_EQ(value("select group_concat(x) from log"), "5");
}

TEST(AutoIndex, TheObjectPartOfQualifiedOrQuotedNamesIsCompared) {
    const struct {
        const char* table;
        const char* index;
        bool automatic;
    } cases[] = {
        {"t", "sqlite_autoindex_t_1", true},
        {"t", "sqlite_autoindex_T_1", false}, // case-sensitive
        {"t", "sqlite_autoindex_tt_1", false},
        {"t", "t_idx", false},
        {"main.t", "sqlite_autoindex_t_2", true},
        {"[t]", "main.sqlite_autoindex_t_1", true},
        {"\"my table\"", "\"sqlite_autoindex_my table_1\"", true},
        {"aux.[my table]", "aux.[sqlite_autoindex_my table_1]", true},
        {"a.b", "sqlite_autoindex_a.b_1", true}, // raw names with a dot
        {"b", "sqlite_autoindex_a.b_1", false},
    };
    // The object part of both names is compared after quotes and any schema prefix go: the index
    // must be "sqlite_autoindex_", the table, "_" and a number, case-sensitive, so "T" and "tt"
    // fail, while a raw "a.b" matches only as a whole.
    for (const auto& c : cases)
        EXPECT_EQ(IsAutoIndex(QLatin1String(c.table), QLatin1String(c.index)), c.automatic)
            << c.table << " " << c.index;
}

TEST_F(SchemaHelpers, AutomaticIndexesOfARealTable) {
    // The unique column and the non-integer primary key each get an automatic index, and both
    // match whether the index name is quoted or not.
    open("create table [my table](a unique, b, primary key (b));");
    const QStringList indexes =
        db.BoundValues(QStringLiteral("select name from sqlite_master where type = 'index'"), {});
    ASSERT_EQ(indexes.size(), 2);
    for (const QString& index : indexes) {
        EXPECT_TRUE(IsAutoIndex(QStringLiteral("main.[my table]"), index)) << index.toStdString();
        EXPECT_TRUE(IsAutoIndex(QStringLiteral("[my table]"), QuoteRawIdentifier(index)));
    }
}

TEST_F(SchemaHelpers, EmptyTables) {
    open("create table empty(a); create table [full table](a); "
         "insert into [full table] values (null);");
    // A table holding one null row is not empty.
    EXPECT_TRUE(TableIsEmpty(db, QStringLiteral("empty")));
    EXPECT_FALSE(TableIsEmpty(db, QStringLiteral("[full table]")));
    EXPECT_FALSE(TableIsEmpty(db, QStringLiteral("main.\"full table\"")));
    // A missing table throws instead of counting as empty.
    EXPECT_THROW(TableIsEmpty(db, QStringLiteral("missing")), std::exception);
}

TEST(Extensions, ALibraryMustLoadAndExportTheEntryPoint) {
    const QString library = QStringLiteral(TEST_EXTENSION);
    // The library must load and export the named entry point; another name or an empty one fails.
    EXPECT_TRUE(CheckExtension(library, QStringLiteral("sqlite3_testext_init")));
    EXPECT_FALSE(CheckExtension(library, QStringLiteral("sqlite3_extension_init")));
    EXPECT_FALSE(CheckExtension(library, QString()));
    EXPECT_FALSE(CheckExtension(library + QStringLiteral(".missing"),
                                QStringLiteral("sqlite3_testext_init")));
    testsupport::TempDir dir;
    const QString notALibrary = dir.file(QStringLiteral("fake.so"));
    QFile fake(notALibrary);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a library");
    fake.close();
    // A file that is not a library fails to load.
    EXPECT_FALSE(CheckExtension(notALibrary, QStringLiteral("sqlite3_testext_init")));
    // A bare name is a file in the current folder, never a library the loader searches for.
    EXPECT_FALSE(CheckExtension(QStringLiteral("libc.so.6"), QStringLiteral("printf")));
}

} // namespace
