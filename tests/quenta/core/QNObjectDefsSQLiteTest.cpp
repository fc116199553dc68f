// Generated DDL run through a real SQLite database: the table it creates must be the one a
// hand-written statement creates, as the engine's own schema pragmas describe it.

#include "quenta/core/QNObjectDefs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

struct DdlCase {
    const char* name;
    std::function<void(TQNTableDef&)> build;
    const char* reference; // the same table written by hand (named t)
    // Statements run on both tables afterwards (one per line): what the pragmas cannot show,
    // conflict clauses, checks, defaults and foreign-key actions, shows in the outcome.
    const char* probes = "";
};

// Runs each probe line; a failure is recorded, not fatal, and query rows are collected.
QStringList Probe(testsupport::SQLiteFile& db, const char* probes) {
    // Each probe line yields its result rows, columns joined with '|', then one status line. The
    // status is "ok" when stepping reached SQLITE_DONE and otherwise "error: " with the engine's
    // message. A failed prepare skips stepping and lands in the error branch, so the engine's
    // messages must also match between the two tables.
    QStringList outcome;
    // SkipEmptyParts makes an empty probes string run nothing and ignores a trailing newline.
    for (const QString& line : QString::fromUtf8(probes).split('\n', Qt::SkipEmptyParts)) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = line.toUtf8();
        int rc = sqlite3_prepare_v2(db.handle(), text.constData(), -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                outcome << row.join('|');
            }
        outcome << (rc == SQLITE_DONE ? QString("ok")
                                      : "error: " + QString(sqlite3_errmsg(db.handle())));
        // sqlite3_finalize also accepts the null statement left by a failed prepare, so every line
        // ends the same way.
        sqlite3_finalize(stmt);
    }
    return outcome;
}

// Prints the table as the engine sees it, in three sections split by "--". First come every
// column, hidden ones included, from table_xinfo. Then each index of t followed by its columns, so
// the names the engine gives the indexes behind key and unique constraints must agree too. Last
// come the foreign keys with their actions and match clause.
QStringList Describe(testsupport::SQLiteFile& db) {
    QStringList lines;
    lines << db.query("pragma table_xinfo(t)");
    lines << "--";
    for (const QString& index : db.query("pragma index_list(t)")) {
        // seq|name|unique|origin|partial; the columns of each index follow it.
        lines << index;
        // The second field of an index_list row is the index name; it is double-quoted because
        // names such as "odd index" contain a space.
        const QString name = index.section('|', 1, 1);
        lines << db.query("pragma index_xinfo(\"" + name + "\")");
    }
    lines << "--";
    lines << db.query("pragma foreign_key_list(t)");
    return lines;
}

// Only the child columns, the parent table and its columns are set; actions, deferral, match and a
// constraint name stay empty unless the caller fills them.
std::unique_ptr<TQNForeignKeyDef> ForeignKey(const QStringList& child, const QString& parent,
                                             const QStringList& parentKey) {
    auto def = std::make_unique<TQNForeignKeyDef>();
    def->ChildKey = child;
    def->ParentTableName = parent;
    def->ParentKey = parentKey;
    return def;
}

// The constraint stays unnamed, and the conflict clause defaults to empty.
std::unique_ptr<TQNUniqueConstraintDef> Unique(const QStringList& fields,
                                               const QString& conflict = QString()) {
    auto def = std::make_unique<TQNUniqueConstraintDef>();
    def->Fields = fields;
    def->ConflictClause = conflict;
    return def;
}

const DdlCase kCases[] = {
    {"integer key with autoincrement",
     [](TQNTableDef& t) {
         t.AddField("id", "INTEGER");
         // Arguments after the type are default, collation and the NOT NULL flag, matching name
         // TEXT not null in the reference.
         t.AddField("name", "TEXT", "", "", true);
         TQNIndexFieldDefs key;
         // The fourth argument asks for AUTOINCREMENT. The probes then read sqlite_sequence, which
         // the engine creates only for a table declared with it, so a lost keyword shows as an
         // error on one side.
         key.AddField("id", "", "", true);
         t.AddIndex("pk", key, TIndexOption::Primary);
         t.AddUniqueConstraint(Unique({"name"}));
     },
     "create table t (id INTEGER primary key autoincrement, name TEXT not null unique)",
     "insert into t(name) values ('x')\ninsert into t(name) values ('x')\n"
     "insert into t(name) values (null)\ninsert into t(name) values ('y')\n"
     "select * from t\nselect name, seq from sqlite_sequence"},
    {"composite key with collation, sort order and conflict clause",
     [](TQNTableDef& t) {
         t.AddField("a", "TEXT", "", "NOCASE");
         // The sixth argument is the NOT NULL conflict clause. With REPLACE and default 0, the
         // first probe's null is stored as 0, so ('a', 0) then collides with ('A', 0) under the
         // NOCASE key and is aborted.
         t.AddField("b", "INT", "0", "", true, "REPLACE");
         TQNIndexFieldDefs key;
         key.AddField("a", "NOCASE", "DESC");
         key.AddField("b");
         // The fourth argument of AddIndex is the key's own conflict clause, on conflict abort in
         // the reference.
         t.AddIndex("pk", key, TIndexOption::Primary, "ABORT");
     },
     "create table t (a TEXT collate NOCASE, b INT not null on conflict replace default 0, "
     "constraint pk primary key (a collate NOCASE desc, b) on conflict abort)",
     "insert into t values ('A', null)\ninsert into t values ('a', 0)\n"
     "insert into t values ('b', 1)\nselect * from t order by 1"},
    {"integer key with a collation stays a table constraint",
     [](TQNTableDef& t) {
         t.AddField("id", "INTEGER");
         TQNIndexFieldDefs key;
         // The reference keeps a key with a collation as a table constraint. The probes insert '7'
         // and 7 and compare typeof(id) and rowid, which show whether id became the rowid.
         key.AddField("id", "NOCASE");
         t.AddIndex("", key, TIndexOption::Primary);
     },
     "create table t (id INTEGER, primary key (id collate NOCASE))",
     "insert into t values ('7')\ninsert into t values (7)\nselect id, typeof(id), rowid from t"},
    {"defaults of every kind",
     [](TQNTableDef& t) {
         // The third argument is the default. The reference writes literals bare and expressions
         // such as 'a' || 'b' or date('now') in parentheses, and h has no declared type at all.
         t.AddField("a", "INT", "-1");
         t.AddField("b", "REAL", "1.5");
         t.AddField("c", "TEXT", "'x''y'");
         t.AddField("d", "TEXT", "'a' || 'b'");
         t.AddField("e", "TEXT", "CURRENT_TIMESTAMP");
         t.AddField("f", "BLOB", "X'00FF'");
         t.AddField("g", "TEXT", "date('now')");
         t.AddField("h", "", "NULL");
     },
     "create table t (a INT default -1, b REAL default 1.5, c TEXT default 'x''y', "
     "d TEXT default ('a' || 'b'), e TEXT default CURRENT_TIMESTAMP, "
     "f BLOB default X'00FF', g TEXT default (date('now')), h default NULL)",
     "insert into t default values\n"
     "select a, typeof(a), b, c, d, hex(f), length(g), typeof(h) from t"},
    {"unique and check constraints, indexes",
     [](TQNTableDef& t) {
         t.AddField("a", "INT");
         t.AddField("b", "VARCHAR(20)");
         t.AddField("c", "DOUBLE PRECISION");
         // The reference puts c's unique on the column and this pair after the columns. The engine
         // names both indexes itself, so Describe also compares the order in which the generator
         // writes them.
         t.AddUniqueConstraint(Unique({"a", "b"}, "IGNORE"));
         t.AddUniqueConstraint(Unique({"c"}));
         auto check = std::make_unique<TQNCheckConstraintDef>();
         check->ConstraintName = "positive";
         check->Expression = "a > 0";
         t.AddCheckConstraint(std::move(check));
         TQNIndexFieldDefs fields;
         fields.AddField("b", "NOCASE", "DESC");
         fields.AddField("a");
         // In the probes, (3, 'x', 5) collides only with (3, 'X', 4), and only under this index's
         // NOCASE collation, so its failure proves the collation reached the index. (2, 'z', 1.5)
         // hits c's unique and (0, 'y', 3) hits the check.
         t.AddIndex("ix_b", fields, TIndexOption::Unique);
         TQNIndexFieldDefs one;
         one.AddField("c");
         t.AddIndex("ix_c", one, TIndexOptions());
     },
     "create table t (a INT, b VARCHAR(20), c DOUBLE PRECISION unique, "
     "unique (a, b) on conflict ignore, constraint positive check (a > 0));"
     "create unique index ix_b on t (b collate NOCASE desc, a);"
     "create index ix_c on t (c)",
     "insert into t values (1, 'x', 1.5)\ninsert into t values (1, 'x', 2.5)\n"
     "insert into t values (0, 'y', 3)\ninsert into t values (2, 'z', 1.5)\n"
     "insert into t values (3, 'X', 4)\ninsert into t values (3, 'x', 5)\nselect * from t"},
    {"foreign keys on a column and on the table",
     [](TQNTableDef& t) {
         t.AddField("id", "INTEGER");
         t.AddField("p", "INT");
         t.AddField("q1", "INT");
         t.AddField("q2", "INT");
         // foreign_key_list has no column for deferral, so the probes create parent and pair, turn
         // enforcement on and then update and delete parent rows to see cascade and set null take
         // effect.
         auto fk = ForeignKey({"p"}, "parent", {"id"});
         fk->OnDeleteAction = "CASCADE";
         fk->Deferrable = "DEFERRABLE";
         fk->Initially = "INITIALLY DEFERRED";
         t.AddForeignKey(std::move(fk));
         auto fk2 = ForeignKey({"q1", "q2"}, "pair", {"x", "y"});
         fk2->OnUpdateAction = "SET NULL";
         fk2->MatchName = "SIMPLE";
         t.AddForeignKey(std::move(fk2));
         TQNIndexFieldDefs key;
         key.AddField("id");
         t.AddIndex("", key, TIndexOption::Primary);
     },
     "create table t (id INTEGER primary key, "
     "p INT references parent(id) on delete cascade deferrable initially deferred, "
     "q1 INT, q2 INT, foreign key (q1, q2) references pair(x, y) on update set null "
     "match simple)",
     "pragma foreign_keys = on\ncreate table parent (id integer primary key)\n"
     "create table pair (x, y, primary key (x, y))\ninsert into parent values (1), (2)\n"
     "insert into pair values (1, 2)\ninsert into t values (1, 1, 1, 2)\n"
     "insert into t values (2, 2, 1, 2)\ninsert into t values (3, 5, null, null)\n"
     "insert into t values (4, 1, 7, 7)\nupdate pair set x = 9\ndelete from parent where id = 1\n"
     "select * from t"},
    {"names that need quoting",
     [](TQNTableDef& t) {
         t.AddField("my col", "my type");
         t.AddField("select", "INT");
         // A name containing ']' cannot go between brackets, so the reference double-quotes the
         // odd names. Describe sees only names, so either quoting passes as long as the engine
         // reads back these exact names.
         t.AddField("odd]name", "INT");
         t.AddField("[br]", "INT"); // a raw name that merely looks quoted
         TQNIndexFieldDefs fields;
         fields.AddField("odd]name");
         t.AddIndex("odd index", fields, TIndexOptions());
     },
     "create table t (\"my col\" \"my type\", \"select\" INT, \"odd]name\" INT, "
     "\"[br]\" INT);"
     "create index \"odd index\" on t (\"odd]name\")",
     "insert into t values (1, 2, 3, 4)\nselect * from t"},
};

TEST(ObjectDefsSQLite, GeneratedDdlBuildsTheSameTable) {
    testsupport::TempDir dir;
    for (const DdlCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The pointer difference is the case's index, 0 for the first, so each case gets its own
        // pair of files and no earlier t remains.
        const QString id = QString::number(&c - kCases);
        testsupport::SQLiteFile generated(dir.file("generated" + id + ".db"));
        testsupport::SQLiteFile reference(dir.file("reference" + id + ".db"));
        TQNTableDef def("t");
        c.build(def);
        // The three flags ask for the table, its indexes and its triggers.
        const QString sql = def.GetCreateSQL(true, true, true);
        generated.exec(sql);
        reference.exec(QString::fromLatin1(c.reference));
        // On a mismatch the generated SQL is printed next to the two descriptions.
        EXPECT_EQ(Describe(generated), Describe(reference)) << sql.toStdString();
        // Cases without probes keep the default empty text and skip the second comparison.
        if (*c.probes) {
            EXPECT_EQ(Probe(generated, c.probes), Probe(reference, c.probes)) << sql.toStdString();
        }
    }
}

// A declared type is written as the engine reads it: unquoted where its grammar takes it so
// (names, then one or two signed numbers in parentheses), quoted otherwise; either way the
// engine reports the type as it was.
TEST(ObjectDefsSQLite, DeclaredTypesAreWrittenAsTheEngineReadsThem) {
    // quoted means DeclaredTypeToSQL must change the text. For example, "INT(1, 2, 3)" has three
    // numbers and "INT()" none, outside the one or two allowed, while "var(+14, -22.3)" stays
    // bare. Either way the engine must report the type unchanged.
    const struct {
        const char* type;
        bool quoted;
    } cases[] = {
        {"NVARCHAR(200)", false},
        {"NUMERIC(10, 2)", false},
        {"NUMERIC(10,2)", false},
        {"var(+14, -22.3)", false},
        {"var(1.0e10)", false},
        {"DECIMAL(-5, 0x1F)", false},
        {"double precision", false},
        {"unsigned big int", false},
        {"my type", false},
        {"\u00e9t\u00e9", false},
        {"x y](1,2", true},
        {"INT(1, 2, 3)", true},
        {"TEXT NOT", true},
        {"a--b", true},
        {"1abc", true},
        {"INT()", true},
    };
    testsupport::TempDir dir;
    testsupport::SQLiteFile db(dir.file("types.db"));
    for (const auto& c : cases) {
        const QString type = QString::fromUtf8(c.type);
        SCOPED_TRACE(c.type);
        const QString written = DeclaredTypeToSQL(type);
        EXPECT_EQ(written != type, c.quoted) << written.toStdString();
        TQNTableDef def("t");
        def.AddField("a", type);
        // Every case reuses one file, so the previous t is dropped first.
        db.exec("drop table if exists t");
        db.exec(def.GetCreateSQL(true, true, false));
        EXPECT_EQ(db.query("select type from pragma_table_info('t')"), QStringList{type});
    }
}

// A key, a unique, a check or a foreign key is never written under a name of the kind the
// engine gives its own objects; a key without a name is written without CONSTRAINT.
TEST(ObjectDefsSQLite, ConstraintNamesOfTheEnginesKindAreNotWritten) {
    // The key carries a name of the engine's autoindex kind and the check one with the same prefix
    // in other letter case, so both names must be dropped.
    TQNTableDef def("t");
    def.AddField("a", "TEXT");
    def.AddField("b", "INT");
    TQNIndexFieldDefs key;
    key.AddField("a");
    key.AddField("b", QString(), "DESC");
    def.AddIndex("sqlite_autoindex_t_1", key, TIndexOption::Primary, QString());
    auto check = std::make_unique<TQNCheckConstraintDef>();
    check->ConstraintName = "SQLITE_check";
    check->Expression = "b > 0";
    def.AddCheckConstraint(std::move(check));
    const QString sql = def.GetCreateSQL(true, true, false);
    // No CONSTRAINT anywhere means both names were dropped while the constraints stay. The key is
    // still a table line because it spans two columns.
    EXPECT_FALSE(sql.contains("CONSTRAINT", Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_TRUE(sql.contains("PRIMARY KEY ([a], [b] DESC)")) << sql.toStdString();

    TQNTableDef unnamed("t");
    unnamed.AddField("a", "TEXT");
    TQNIndexFieldDefs column;
    column.AddField("a");
    // An unnamed single-column key on a TEXT column is likewise written without CONSTRAINT.
    unnamed.AddIndex(QString(), column, TIndexOption::Primary, QString());
    const QString plain = unnamed.GetCreateSQL(true, true, false);
    EXPECT_FALSE(plain.contains("CONSTRAINT", Qt::CaseInsensitive)) << plain.toStdString();
}

// A single-column constraint whose column is not in the list must never be dropped
// silently: the engine now refuses the statement and names the column.
TEST(ObjectDefsSQLite, UnmatchedConstraintIsNotLost) {
    // The foreign key names b, which is no field. The generator keeps it as a table constraint,
    // and the engine rejects the statement with a message quoting b.
    testsupport::TempDir dir;
    testsupport::SQLiteFile db(dir.file("x.db"));
    TQNTableDef t("t");
    t.AddField("a", "INT");
    t.AddForeignKey(ForeignKey({"b"}, "p", {"id"}));
    const QByteArray sql = t.GetCreateSQL(true, true, true).toUtf8();
    char* error = nullptr;
    // sqlite3_exec returns the failure code and fills error with a message the engine allocated,
    // released with sqlite3_free below.
    EXPECT_NE(sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, &error), SQLITE_OK);
    EXPECT_NE(QString::fromUtf8(error).indexOf("\"b\""), -1) << error;
    sqlite3_free(error);
}

TEST(ObjectDefsSQLite, ViewAndVirtualTableTextsRun) {
    testsupport::TempDir dir;
    testsupport::SQLiteFile db(dir.file("v.db"));
    db.exec("create table t (a int)");
    // The name is schema-qualified; the trigger is written after the view, and both appear in
    // sqlite_master under bare names.
    TQNViewDef view("main.v", "select a from t");
    view.AddTrigger("tr", "create trigger tr instead of delete on v begin delete from t; end");
    // The two flags ask for the view and its triggers.
    db.exec(view.GetCreateSQL(true, true));
    EXPECT_EQ(db.query("select type, name from sqlite_master where name in ('v', 'tr') order by "
                       "name"),
              (QStringList{"trigger|tr", "view|v"}));
    // fts4 with two column arguments gives a table whose table_info lists exactly two columns.
    TQNVirtualTableDef fts("docs");
    fts.ModuleName = "fts4";
    fts.ModuleArguments = "title, body";
    db.exec(fts.GetCreateSQL());
    EXPECT_EQ(db.query("pragma table_info(docs)").size(), 2);
}

} // namespace
