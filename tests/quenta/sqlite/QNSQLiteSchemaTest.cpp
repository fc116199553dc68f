/*
 * Checks the schema queries of the fixture's connection db. These cover table, view, index and
 * trigger listings across the main, temp and attached databases, and how FTS and R-tree shadow
 * tables are hidden or flagged. They also cover how names are matched literally rather than as
 * patterns, what field, row id and index descriptions come back for a table, and simple questions
 * asked of SQL text. Each test builds its database through open() with its own script and then
 * asserts on the lists and flags returned.
 */
#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "platform/db/FieldDefs.h"

namespace {

using Schema = SQLiteConnectionTest;

// The flags after the list choose what GetTableNames adds: with the fourth true, shadow tables
// join the list, and with the fifth true, system tables do. Plain tables come first and are sorted
// by name, as zeta, created first, comes after alpha. Virtual tables follow, also by name.
TEST_F(Schema, ShadowTablesAreHiddenAndVirtualTablesListedLast) {
    open("create table zeta(a); create table alpha(a); "
         "create virtual table docs using fts4(body); "
         "create virtual table notes using fts5(body); "
         "create virtual table old using fts3(body); "
         "create virtual table boxes using rtree(id, x0, x1);");
    QStringList names;
    // With the shadow flag off, the sixteen shadow tables behind the four virtual tables are left
    // out, while the virtual tables themselves are kept after the plain ones.
    db.GetTableNames(QString(), names, false, false, false);
    EXPECT_EQ(names, QStringList({"alpha", "zeta", "boxes", "docs", "notes", "old"}));

    QStringList all;
    db.GetTableNames(QString(), all, false, true, false);
    // There are five shadow tables each for the fts4 and fts5 tables, three for fts3 and three for
    // the rtree. These sixteen, with the six created tables, make the 6 + 16 checked below.
    for (const char* shadow :
         {"docs_content", "docs_segdir", "docs_segments", "docs_stat", "docs_docsize", "notes_data",
          "notes_idx", "notes_content", "notes_docsize", "notes_config", "old_content",
          "old_segdir", "old_segments", "boxes_node", "boxes_rowid", "boxes_parent"})
        EXPECT_TRUE(all.contains(shadow)) << shadow;
    EXPECT_EQ(all.mid(0, 2), QStringList({"alpha", "zeta"})); // plain tables first
    EXPECT_EQ(all.size(), 6 + 16);

    // Shadow status depends on the module: a _stat suffix counts for the fts4 table but not for
    // the fts3 one, and a schema prefix such as main. is looked through.
    EXPECT_TRUE(db.IsFtsShadowTable("docs_stat"));
    EXPECT_FALSE(db.IsFtsShadowTable("old_stat")); // fts3 keeps no _stat table
    EXPECT_TRUE(db.IsFtsShadowTable("notes_config"));
    EXPECT_TRUE(db.IsFtsShadowTable("main.notes_data"));
    EXPECT_FALSE(db.IsFtsShadowTable("alpha"));
    EXPECT_TRUE(db.IsRtreeShadowTable("boxes_node"));
    EXPECT_FALSE(db.IsRtreeShadowTable("docs_content"));
    // Shadow tables of either kind refuse modification, while the virtual table they serve accepts
    // it.
    EXPECT_FALSE(db.CanModifyTable("notes_idx"));
    EXPECT_FALSE(db.CanModifyTable("boxes_parent"));
    EXPECT_TRUE(db.CanModifyTable("docs"));
    QString module;
    // IsVirtualTable reports the module through its out-parameter and clears it when the table is
    // not virtual. IsFtsVirtualTable holds for the fts4 table but not the fts5 one.
    EXPECT_TRUE(db.IsVirtualTable("notes", module));
    EXPECT_EQ(module, "fts5");
    EXPECT_TRUE(db.IsFtsVirtualTable("docs"));
    EXPECT_FALSE(db.IsFtsVirtualTable("notes"));
    EXPECT_FALSE(db.IsVirtualTable("alpha", module));
    EXPECT_TRUE(module.isEmpty());

    // A plain table that only looks like a shadow table stays.
    db.Execute("create table alpha_content(x)");
    // alpha is a plain table, so no module owns a table named alpha_content and it is listed like
    // any other.
    names.clear();
    db.GetTableNames(QString(), names, false, false, false);
    EXPECT_TRUE(names.contains("alpha_content"));
}

// Lists every database at once. Main's names stay unqualified and the others carry their database
// name. A name needing quotes, like the one with a space or the temp keyword, is wrapped in
// brackets. Main comes first, then temp, then the attached aux.
TEST_F(Schema, TableNamesOfEveryDatabase) {
    open("create table t(a); create table [odd name](a)");
    const QString other = temp.file("other.db");
    testsupport::createDatabase(other, "create table u(a)");
    db.Attach(other, "aux");
    db.Execute("create temp table tt(a)");
    QStringList names;
    db.GetTableNames(names, false);
    EXPECT_EQ(names, QStringList({"[odd name]", "t", "[temp].tt", "aux.u"})); // temp is a keyword
    QStringList system;
    // With the system flag on, the main and temp schema tables head the list.
    db.GetTableNames(QString(), system, false, false, true);
    EXPECT_EQ(system.mid(0, 2), QStringList({"sqlite_master", "sqlite_temp_master"}));
    db.Execute("create view v as select 1; create view aux.w as select 2");
    QStringList views;
    // Views follow the same qualification and order as tables.
    db.GetViewNames(views);
    EXPECT_EQ(views, QStringList({"v", "aux.w"}));
    // Database names compare without case, so AUX finds the attachment named aux.
    EXPECT_TRUE(db.DatabaseExists("AUX"));
    EXPECT_FALSE(db.DatabaseExists("nodb"));
}

// Names are compared as names: "_" and "%" match only themselves.
TEST_F(Schema, NamesAreNotPatterns) {
    // axb and a_b are chosen so that a LIKE pattern a_b would also match axb; each lookup below
    // must find only the exact name.
    open("create table axb(a); create index axb_i on axb(a); "
         "create trigger axb_t after insert on axb begin select 1; end; "
         "create table a_b(a); create index a_b_i on a_b(a); create view v_w as select 1;");
    QStringList indexes, triggers;
    // Only a_b's index returns; axb_i would join it if the name were a pattern.
    db.GetIndexNames("a_b", indexes);
    EXPECT_EQ(indexes, QStringList({"a_b_i"}));
    db.GetTriggerNames("a_b", triggers);
    EXPECT_TRUE(triggers.isEmpty());
    // Index and trigger lookups match names without case, unlike ObjectExists below.
    db.GetTriggerNames("AXB", triggers); // names ignore case
    EXPECT_EQ(triggers, QStringList({"axb_t"}));
    EXPECT_TRUE(db.GetObjectDDL(QString(), "a_b").contains("a_b("));
    EXPECT_FALSE(db.TableExists("a%"));
    EXPECT_FALSE(db.TableExists("a_"));
    EXPECT_TRUE(db.TableExists("A_B"));
    EXPECT_FALSE(db.ViewExists("vxw"));
    EXPECT_TRUE(db.ViewExists("v_w"));
    // A trailing underscore is no wildcard, so axb_ finds nothing though axb exists.
    EXPECT_FALSE(db.ObjectExists(QString(), "axb_"));
    EXPECT_TRUE(db.ObjectExists(QString(), "a_b"));
    EXPECT_FALSE(db.ObjectExists(QString(), "A_B")); // found, but not spelt the same
    // A quote in a name is data, not SQL.
    EXPECT_FALSE(db.TableExists("x' or 1=1 --"));
}

// sqlite_master counts as a table, and a main. prefix still finds the temp schema table. An
// unknown database prefix returns false rather than raising.
TEST_F(Schema, ExistenceTestsAndTemporaryObjects) {
    open("create table t(a)");
    EXPECT_TRUE(db.TableExists("sqlite_master"));
    EXPECT_TRUE(db.TableExists("main.sqlite_temp_master"));
    EXPECT_FALSE(db.TableExists("nodb.t"));
    EXPECT_TRUE(db.TableExists("main.t"));
    db.Execute("create temp view tv as select 1; create temp table tt(a); "
               "create temp trigger ttr after insert on tt begin select 1; end;");
    // Temp objects are found by their bare name or a temp. prefix, but not under main.
    EXPECT_TRUE(db.IsTempView("tv"));
    EXPECT_TRUE(db.ViewExists("tv"));
    EXPECT_FALSE(db.ViewExists("main.tv"));
    EXPECT_TRUE(db.IsTempTable("temp.tt"));
    EXPECT_FALSE(db.IsTempTable("main.tt"));
    EXPECT_TRUE(db.TableExists("tt"));
    EXPECT_TRUE(db.IsTempTrigger("ttr"));
    EXPECT_FALSE(db.IsTempTable("t"));
    // The stored text of a temp view comes back as CREATE VIEW, without the TEMP used to create
    // it, and with the rest as written.
    EXPECT_EQ(db.GetObjectDDL(QString(), "tv"), "CREATE VIEW tv as select 1");
    EXPECT_EQ(db.GetObjectDDL("temp.x", "t"), QString()); // a qualified owner names the database
    // System table names match without case.
    EXPECT_TRUE(db.IsSystemTable("SQLite_Sequence"));
    // Once the connection is closed, existence checks answer false, while the DDL lookup raises
    // ESQLiteException.
    db.Close();
    EXPECT_FALSE(db.TableExists("t"));
    EXPECT_FALSE(db.ViewExists("t"));
    EXPECT_THROW(db.GetObjectDDL(QString(), "t"), ESQLiteException);
}

// Declared types map this way: integer primary key to ftLargeint, varchar(30) to a 30-wide
// ftWideString, numeric(10,2) to precision 2, a column with no type to ftWideString, and boolean
// to ftBoolean.
TEST_F(Schema, FieldsOfATable) {
    open("create table t(id integer primary key, name varchar(30) not null default 'x', "
         "price numeric(10,2), blob_col, flag boolean)");
    TFieldRecordArray fields;
    db.GetFields("t", fields);
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0].DataType, ftLargeint);
    // The integer primary key is not Required, since the engine assigns the row id when NULL is
    // inserted there.
    EXPECT_FALSE(fields[0].Required);
    EXPECT_EQ(fields[1].DataType, ftWideString);
    EXPECT_EQ(fields[1].Size, 30);
    EXPECT_TRUE(fields[1].Required);
    // The default keeps its quotes as written in the DDL.
    EXPECT_EQ(fields[1].DefaultValue, "'x'");
    EXPECT_EQ(fields[2].Precision, 2);
    EXPECT_EQ(fields[3].DataType, ftWideString);
    EXPECT_EQ(fields[4].DataType, ftBoolean);
    QStringList names;
    db.GetFieldNamesFromTable("t", names);
    EXPECT_EQ(names, QStringList({"id", "name", "price", "blob_col", "flag"}));
}

// Each table tests which of the three row id names its columns leave free: t uses oid, so rowid
// and _rowid_ remain.
TEST_F(Schema, RowIDAliasesLeftByTheColumns) {
    open("create table t(oid, a); create table plain(a); "
         "create table nr(k primary key, v) without rowid; "
         "create table allnames(rowid, _rowid_, oid);");
    QStringList list;
    db.GetRowIDFields("t", list);
    EXPECT_EQ(list, QStringList({"rowid", "_rowid_"}));
    // GetSelectSQL prepends the first free name as rowid and brackets the table and the listed
    // columns; an empty column list becomes *.
    EXPECT_EQ(db.GetSelectSQL("t", {}), "select rowid as rowid, * from [t]");
    EXPECT_EQ(db.GetSelectSQL("plain", {"a"}), "select rowid as rowid, [a] from [plain]");
    // No row id at all: WITHOUT ROWID tables.
    list.clear();
    db.GetRowIDFields("nr", list);
    EXPECT_TRUE(list.isEmpty());
    // allnames has taken all three names, so no name is left to read the row id by.
    EXPECT_EQ(db.GetRowIDFieldName("allnames"), QString());
    // A WITHOUT ROWID table gets no row id column in its SELECT.
    EXPECT_EQ(db.GetSelectSQL("nr", {}), "select * from [nr]");
    // Row id names are recognised without case.
    EXPECT_TRUE(db.IsRowIDField("OID"));
    EXPECT_FALSE(db.IsRowIDField("id"));
}

// c's inline UNIQUE comes before the table's PRIMARY KEY in the DDL, so c gets autoindex 1 and the
// key autoindex 2. The list still puts the primary key first, then the unique index, then named
// indexes sorted by name: t_b comes before t_z though it was created after.
TEST_F(Schema, CompositePrimaryKeyIsOneKey) {
    open("create table t(a, b, c unique, primary key (a, b)); create index t_z on t(c); "
         "create index t_b on t(b);");
    TIndexRecordArray indexes;
    db.GetIndexes("t", indexes);
    ASSERT_EQ(indexes.size(), 4);
    EXPECT_EQ(indexes[0].IndexName, "sqlite_autoindex_t_2"); // the key's, after c's unique one
    EXPECT_EQ(indexes[0].Options, TIndexOption::Primary | TIndexOption::Unique);
    EXPECT_EQ(indexes[1].IndexName, "sqlite_autoindex_t_1");
    EXPECT_EQ(indexes[1].Options, TIndexOptions(TIndexOption::Unique));
    EXPECT_EQ(indexes[2].IndexName, "t_b");
    EXPECT_EQ(indexes[3].IndexName, "t_z");
    QStringList fields;
    // An empty index name asks for the primary key's columns.
    db.GetIndexFields("t", QString(), fields);
    EXPECT_EQ(fields, QStringList({"a", "b"}));
    db.GetIndexFields("t", "t_z", fields);
    EXPECT_EQ(fields, QStringList({"c"}));

    TIndexDefs defs;
    // UpdateIndexDefs gives the same four indexes as definitions, with their fields joined by ;.
    db.UpdateIndexDefs("t", defs);
    ASSERT_EQ(defs.Count(), 4);
    for (int i = 0; i < defs.Count(); ++i) {
        EXPECT_FALSE(defs[i]->Name().isEmpty()); // no single-column key of its own
        if (defs[i]->Name() == "sqlite_autoindex_t_2") {
            EXPECT_EQ(defs[i]->Options(), TIndexOption::Primary | TIndexOption::Unique);
            EXPECT_EQ(defs[i]->Fields(), "a;b");
        }
    }
}

// t declares its key as (b, a), so key columns must come back in key order, not table order.
TEST_F(Schema, KeyColumnsInKeyOrder) {
    open("create table t(a, b, primary key (b, a)); "
         "create table u(a integer, b, primary key (a, b)); insert into u values (1, 1), (1, 2);");
    QStringList fields;
    db.GetIndexFields("t", QString(), fields);
    EXPECT_EQ(fields, QStringList({"b", "a"}));
    // An INTEGER first key column is not an integer primary key of its own.
    TIndexDefs defs;
    // The rows (1, 1) and (1, 2) share a = 1, which could not be inserted if a were a row id
    // alias; the only index is the key's autoindex.
    db.UpdateIndexDefs("u", defs);
    ASSERT_EQ(defs.Count(), 1);
    EXPECT_EQ(defs[0]->Fields(), "a;b");
    EXPECT_TRUE(defs[0]->Options().testFlag(TIndexOption::Primary));
    TIndexRecordArray indexes;
    db.GetIndexes("u", indexes);
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].IndexName, "sqlite_autoindex_u_1");
    QString table, key;
    // GetKeyInfo gives the key of the table the SELECT reads, with each column bracketed and
    // joined by ;.
    db.GetKeyInfo("select a, b from u", table, key, nullptr);
    EXPECT_EQ(key, "[a];[b]");
}

// An INTEGER PRIMARY KEY is the row id itself, so its entry has no index name. It is still listed
// first as Primary and Unique, before v's autoindex.
TEST_F(Schema, IntegerPrimaryKeyHasNoIndexOfItsOwn) {
    open("create table t(id integer primary key, v unique)");
    TIndexRecordArray indexes;
    db.GetIndexes("t", indexes);
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_TRUE(indexes[0].IndexName.isEmpty());
    EXPECT_EQ(indexes[0].Options, TIndexOption::Primary | TIndexOption::Unique);
    EXPECT_EQ(indexes[1].Options, TIndexOptions(TIndexOption::Unique));
    TIndexDefs defs;
    db.UpdateIndexDefs("t", defs);
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_TRUE(defs[0]->Name().isEmpty());
    EXPECT_EQ(defs[0]->Fields(), "id");
    EXPECT_EQ(defs[0]->Options(), TIndexOption::Primary | TIndexOption::Unique);
    EXPECT_EQ(defs[1]->Fields(), "v");
}

TEST_F(Schema, StatementQuestions) {
    open("create table t(a)");
    EXPECT_EQ(db.GetTableNameFromSQL("select * from main.t where a = 1"), "main.t");
    EXPECT_TRUE(db.IsSelectSQL("select 1"));
    EXPECT_FALSE(db.IsSelectSQL("pragma table_info(t)"));
    EXPECT_TRUE(db.HasSQLCursor("pragma table_info(t)"));
    EXPECT_TRUE(db.HasSQLCursor("explain select 1"));
    EXPECT_FALSE(db.HasSQLCursor("delete from t"));
    EXPECT_TRUE(db.HasOrderBy("select * from t order by a"));
    EXPECT_EQ(db.GetTableCountFromSQL("select * from t, t as u"), 2);
    db.DropTable("t");
    EXPECT_FALSE(db.TableExists("t"));
}

} // namespace
