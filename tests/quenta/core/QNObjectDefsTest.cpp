/*
 * Checks, verbatim, the SQL text produced by the table, view, virtual-table, index, constraint and
 * trigger definitions, including where each constraint lands. Tests build a TQNTableDef through
 * small helpers and compare GetCreateSQL with text assembled by Table, which reproduces the
 * layout. The three GetCreateSQL flags select the table body, the index statements and the trigger
 * texts; without the body, each remaining statement starts with CR LF. Further tests pin
 * DefaultToSQL, foreign-key clause forms, index-definition constructors and what Clear empties.
 */
#include "quenta/core/QNObjectDefs.h"

#include "platform/db/Exceptions.h"

#include <gtest/gtest.h>

using QNObjectDefs::TQNFieldDef;

namespace {

// The line break the generator puts before each column line and between statements.
const QString CRLF = "\r\n";

// Name and conflict clause may stay empty; names come out trimmed, as " u2 " shows below.
std::unique_ptr<TQNUniqueConstraintDef> Unique(const QStringList& fields,
                                               const QString& name = QString(),
                                               const QString& conflict = QString()) {
    auto def = std::make_unique<TQNUniqueConstraintDef>();
    def->Fields = fields;
    def->ConstraintName = name;
    def->ConflictClause = conflict;
    return def;
}

std::unique_ptr<TQNForeignKeyDef> ForeignKey(const QStringList& child, const QString& parent,
                                             const QStringList& parentKey) {
    auto def = std::make_unique<TQNForeignKeyDef>();
    def->ChildKey = child;
    def->ParentTableName = parent;
    def->ParentKey = parentKey;
    return def;
}

// Builds a one-field list with no sort order, an optional collation and the AUTOINCREMENT flag.
TQNIndexFieldDefs KeyFields(const QString& name, const QString& collate = QString(),
                            bool autoincrement = false) {
    TQNIndexFieldDefs fields;
    fields.AddField(name, collate, QString(), autoincrement);
    return fields;
}

// Lines of a CREATE TABLE as the layout writes them.
QString Table(const QString& head, const QStringList& lines) {
    // For example, Table("CREATE TABLE [t]", {"[a] INT", "[b] INT"}) gives "CREATE TABLE [t] (\r\n
    // [a] INT, \r\n  [b] INT);". The separator ", " comes before the CR LF, leaving a trailing
    // space on every line but the last.
    QString sql = head + " (";
    for (int i = 0; i < lines.size(); ++i)
        sql += (i ? ", " : "") + CRLF + "  " + lines[i];
    return sql + ");";
}

TEST(ObjectDefs, ExampleTableLayout) {
    // Every identifier is bracket-quoted. An unnamed AUTOINCREMENT key on an INTEGER column and a
    // single-column unique both go inline.
    TQNTableDef t("t");
    t.AddField("id", "INTEGER");
    t.AddField("name", "TEXT", "", "", true);
    t.AddIndex("", KeyFields("id", "", true), TIndexOption::Primary);
    t.AddUniqueConstraint(Unique({"name"}));
    EXPECT_EQ(t.GetCreateSQL(true, true, false),
              "CREATE TABLE [t] (\r\n  [id] INTEGER PRIMARY KEY AUTOINCREMENT, \r\n"
              "  [name] TEXT NOT NULL UNIQUE);");
    // A named key keeps its name on the column.
    t.Indexes(0)->IndexName = "pk";
    // Indexes hands back the stored definition, so editing it changes the next generated text.
    EXPECT_EQ(t.GetCreateSQL(true, true, false),
              "CREATE TABLE [t] (\r\n  [id] INTEGER CONSTRAINT [pk] PRIMARY KEY AUTOINCREMENT, "
              "\r\n  [name] TEXT NOT NULL UNIQUE);");
}

TEST(ObjectDefs, PrimaryKeyPlacement) {
    // Rows give the column type, the column and key collations, AUTOINCREMENT and the expected
    // placement. Read row by row, the key goes inline only for INTEGER in any letter case with no
    // key collation. A column collation is allowed there only together with AUTOINCREMENT.
    struct Case {
        const char* type;
        const char* columnCollate;
        const char* keyCollate;
        bool autoincrement;
        bool onColumn;
    } cases[] = {
        {"integer", "", "", false, true},        {"INTEGER", "", "", true, true},
        {"INT", "", "", false, false},           {"BIGINT", "", "", false, false},
        {"INTEGER", "NOCASE", "", false, false}, {"INTEGER", "", "NOCASE", false, false},
        {"INTEGER", "NOCASE", "", true, true},
    };
    for (const auto& c : cases) {
        TQNTableDef t("t");
        t.AddField("id", c.type, "", c.columnCollate);
        t.AddField("x", "TEXT");
        // A two-column unique stays a table line in every row, and the table-form key must come
        // after it.
        t.AddUniqueConstraint(Unique({"x", "id"}));
        t.AddIndex("pk", KeyFields("id", c.keyCollate, c.autoincrement), TIndexOption::Primary,
                   "ROLLBACK");
        const QString sql = t.GetCreateSQL(true, true, false);
        const QString collate =
            *c.columnCollate ? QString(" COLLATE ") + c.columnCollate : QString();
        const QString type = QString::fromLatin1(c.type);
        // Inline, the order is name, PRIMARY KEY, ON CONFLICT, then AUTOINCREMENT, with the
        // column's COLLATE after the key.
        if (c.onColumn) {
            EXPECT_EQ(sql,
                      Table("CREATE TABLE [t]",
                            {"[id] " + type + " CONSTRAINT [pk] PRIMARY KEY ON CONFLICT ROLLBACK" +
                                 (c.autoincrement ? " AUTOINCREMENT" : "") + collate,
                             "[x] TEXT", "UNIQUE([x], [id])"}))
                << c.type;
        } else {
            // A key collation appears only in the table form.
            const QString keyCollate =
                *c.keyCollate ? QString(" COLLATE ") + c.keyCollate : QString();
            // The table constraint comes after every other constraint.
            EXPECT_EQ(sql, Table("CREATE TABLE [t]",
                                 {"[id] " + type + collate, "[x] TEXT", "UNIQUE([x], [id])",
                                  "CONSTRAINT [pk] PRIMARY KEY ([id]" + keyCollate +
                                      ") ON CONFLICT ROLLBACK"}))
                << c.type << c.columnCollate << c.keyCollate;
        }
        // Without indexes no primary key at all.
        EXPECT_EQ(
            t.GetCreateSQL(true, false, false),
            Table("CREATE TABLE [t]", {"[id] " + type + collate, "[x] TEXT", "UNIQUE([x], [id])"}));
    }
}

TEST(ObjectDefs, CompositeKeyWithSortOrdersAndIndexes) {
    // The schema-qualified name splits into [aux].[orders]; CREATE INDEX puts the schema on the
    // index name and leaves the table bare.
    TQNTableDef t("aux.orders");
    t.AddField("a", "TEXT");
    t.AddField("b", "INTEGER");
    TQNIndexFieldDefs key;
    key.AddField("a", "NOCASE", "DESC");
    key.AddField("b", "", "ASC");
    t.AddIndex("", key, TIndexOption::Primary);
    t.AddIndex("ix b", KeyFields("b"), TIndexOptions());
    TQNIndexFieldDefs two;
    two.AddField("b", "", "DESC");
    two.AddField("a", "BINARY");
    // The descending option adds no keyword of its own.
    t.AddIndex("ux", two, TIndexOptions(TIndexOption::Unique) | TIndexOption::Descending);
    // The trigger text is trimmed and closed with ';'.
    t.AddTrigger("tr", "  create trigger tr after insert on orders begin select 1; end  ");
    EXPECT_EQ(t.GetCreateSQL(true, true, true),
              Table("CREATE TABLE [aux].[orders]",
                    {"[a] TEXT", "[b] INTEGER", "PRIMARY KEY ([a] COLLATE NOCASE DESC, [b] ASC)"}) +
                  CRLF + "CREATE INDEX [aux].[ix b] ON [orders] ([b]);" + CRLF +
                  "CREATE UNIQUE INDEX [aux].[ux] ON [orders] ([b] DESC, [a] COLLATE BINARY);" +
                  CRLF + "create trigger tr after insert on orders begin select 1; end;");
    // Without structure only the index and trigger statements, each after a CR LF.
    EXPECT_EQ(t.GetCreateSQL(false, true, false),
              CRLF + "CREATE INDEX [aux].[ix b] ON [orders] ([b]);" + CRLF +
                  "CREATE UNIQUE INDEX [aux].[ux] ON [orders] ([b] DESC, [a] COLLATE BINARY);");
    EXPECT_EQ(t.GetCreateSQL(false, false, true),
              CRLF + "create trigger tr after insert on orders begin select 1; end;");
    // With nothing requested the result is empty, not a lone CR LF.
    EXPECT_EQ(t.GetCreateSQL(false, false, false), "");
    // A primary key has no CREATE INDEX form; asking for one fails an assertion instead of
    // returning text.
    EXPECT_THROW(t.GetIndexSQL(*t.Indexes(0)), EAssertionFailed);
    // FindIndex returns the stored pointer and matches names with case.
    EXPECT_EQ(t.FindIndex("ux"), t.Indexes(2));
    EXPECT_EQ(t.FindIndex("UX"), nullptr);
}

TEST(ObjectDefs, ColumnClausesInOrder) {
    TQNTableDef t("t");
    // IsTemporary adds TEMPORARY to the header.
    t.IsTemporary = true;
    t.AddField("p", "INTEGER");
    // Column clauses follow a fixed order: key, NOT NULL with its conflict clause, uniques in the
    // order added, references, COLLATE, then DEFAULT.
    t.AddField("c", "varchar(20)", "'none'", "NOCASE", true, "ABORT");
    // An empty type leaves two spaces before DEFAULT.
    t.AddField("d", "", "CURRENT_TIMESTAMP");
    // Following DefaultToSQL, -1 goes in parentheses and 'none' does not.
    t.AddField("my col", "my type", "-1");
    t.AddUniqueConstraint(Unique({"c"}, "uc", "IGNORE"));
    t.AddUniqueConstraint(Unique({"c"}));
    auto fk = ForeignKey({"c"}, "parent", {"code"});
    fk->ConstraintName = "fk";
    fk->OnDeleteAction = "CASCADE";
    t.AddForeignKey(std::move(fk));
    t.AddIndex("pk", KeyFields("p"), TIndexOption::Primary, "FAIL");
    // The check's name is trimmed, an unnamed check gets no CONSTRAINT prefix, and checks follow
    // every column line.
    t.AddCheckConstraint(
        std::make_unique<TQNCheckConstraintDef>(TQNCheckConstraintDef{"  chk ", "length(c) > 0"}));
    t.AddCheckConstraint(
        std::make_unique<TQNCheckConstraintDef>(TQNCheckConstraintDef{"", "d is not null"}));
    EXPECT_EQ(
        t.GetCreateSQL(true, true, false),
        Table("CREATE TEMPORARY TABLE [t]",
              {"[p] INTEGER CONSTRAINT [pk] PRIMARY KEY ON CONFLICT FAIL",
               "[c] varchar(20) NOT NULL ON CONFLICT ABORT CONSTRAINT [uc] UNIQUE ON CONFLICT "
               "IGNORE UNIQUE CONSTRAINT [fk] REFERENCES [parent]([code]) ON DELETE CASCADE "
               "COLLATE NOCASE DEFAULT 'none'",
               "[d]  DEFAULT CURRENT_TIMESTAMP", "[my col] my type DEFAULT (-1)",
               "CONSTRAINT [chk] CHECK(length(c) > 0)", "CHECK(d is not null)"}));
}

TEST(ObjectDefs, TableConstraintLines) {
    TQNTableDef t("t");
    t.AddField("a", "INT");
    t.AddField("b", "INT");
    t.AddUniqueConstraint(Unique({"a", "b"}, " u2 ", "REPLACE"));
    t.AddUniqueConstraint(Unique({})); // written nowhere
    auto fk = ForeignKey({"a", "b"}, "p", {"x", "y"});
    fk->OnUpdateAction = "SET NULL";
    fk->MatchName = "FULL";
    fk->Deferrable = "DEFERRABLE";
    fk->Initially = "INITIALLY DEFERRED";
    t.AddForeignKey(std::move(fk));
    // A single-column key with no parent columns goes inline as REFERENCES [q] without a column
    // list.
    auto fk2 = ForeignKey({"b"}, "q", {});
    fk2->Initially = "INITIALLY DEFERRED"; // never without DEFERRABLE
    t.AddForeignKey(std::move(fk2));
    // Table-level uniques come before table-level foreign keys. The multi-column key ends with
    // MATCH, DEFERRABLE and INITIALLY in that order.
    EXPECT_EQ(t.GetCreateSQL(true, true, true),
              Table("CREATE TABLE [t]",
                    {"[a] INT", "[b] INT REFERENCES [q]",
                     "CONSTRAINT [u2] UNIQUE([a], [b]) ON CONFLICT REPLACE",
                     "FOREIGN KEY([a], [b]) REFERENCES [p]([x], [y]) ON UPDATE SET NULL MATCH "
                     "FULL DEFERRABLE INITIALLY DEFERRED"}));
}

// A single-column constraint whose column is missing from the list must not vanish.
TEST(ObjectDefs, UnmatchedSingleColumnConstraintsBecomeTableConstraints) {
    // Neither gone nor lost is a field, so their constraints become named table lines, while [A]
    // attaches to a.
    TQNTableDef t("t");
    t.AddField("a", "INT");
    t.AddUniqueConstraint(Unique({"gone"}, "ug"));
    auto fk = ForeignKey({"lost"}, "p", {"id"});
    fk->ConstraintName = "fk";
    t.AddForeignKey(std::move(fk));
    t.AddUniqueConstraint(Unique({"[A]"})); // names the column a, quoted and in other case
    EXPECT_EQ(
        t.GetCreateSQL(true, false, false),
        Table("CREATE TABLE [t]", {"[a] INT UNIQUE", "CONSTRAINT [ug] UNIQUE([gone])",
                                   "CONSTRAINT [fk] FOREIGN KEY([lost]) REFERENCES [p]([id])"}));
}

TEST(ObjectDefs, ForeignKeyClause) {
    // With one child column the key counts as a column constraint, and GetClause gives the inline
    // REFERENCES form; GetTableClause always gives the FOREIGN KEY form.
    auto fk = ForeignKey({"a"}, "p", {"id"});
    EXPECT_TRUE(fk->IsColumnConstraint());
    EXPECT_EQ(fk->GetClause(), "REFERENCES [p]([id])");
    EXPECT_EQ(fk->GetTableClause(), "FOREIGN KEY([a]) REFERENCES [p]([id])");
    // A second child column switches GetClause to the table form.
    fk->ChildKey << "b";
    EXPECT_FALSE(fk->IsColumnConstraint());
    EXPECT_EQ(fk->GetClause(), "FOREIGN KEY([a], [b]) REFERENCES [p]([id])");
    fk->ConstraintName = "c";
    // NOT DEFERRABLE is kept together with INITIALLY IMMEDIATE.
    fk->Deferrable = "NOT DEFERRABLE";
    fk->Initially = "INITIALLY IMMEDIATE";
    EXPECT_EQ(fk->GetClause(),
              "CONSTRAINT [c] FOREIGN KEY([a], [b]) REFERENCES [p]([id]) NOT DEFERRABLE "
              "INITIALLY IMMEDIATE");
}

TEST(ObjectDefs, DefaultToSQL) {
    // Case by case, these stay bare: a plain integer, CURRENT_TIMESTAMP, a bare word and a literal
    // fully enclosed in one kind of quote, with doubled quotes inside. Signed or decimal numbers,
    // blobs, calls, concatenations and a lone quote get parentheses, and empty stays empty.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"0", "0"},
        {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
        {"'abc'", "'abc'"},
        {"\"abc\"", "\"abc\""},
        {"`abc`", "`abc`"},
        {"'it''s'", "'it''s'"},
        {"''", "''"},
        {"1.5", "(1.5)"},
        {"-1", "(-1)"},
        {"date('now')", "(date('now'))"},
        {"X'00FF'", "(X'00FF')"},
        // Begins and ends with a quote, but is an expression of two literals.
        {"'a' || 'b'", "('a' || 'b')"},
        {"'a'||'b'", "('a'||'b')"},
        {"'", "(')"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultToSQL(c.value), QString::fromLatin1(c.expected)) << c.value;
}

TEST(ObjectDefs, TriggerAndViewTexts) {
    // A trigger text is trimmed and gets one ';' unless it already ends with one; blank text stays
    // empty.
    EXPECT_EQ(TQNTriggerDef("t", "  select 1  ").SQL, "select 1;");
    EXPECT_EQ(TQNTriggerDef("t", "select 1;").SQL, "select 1;");
    EXPECT_EQ(TQNTriggerDef("t", "   ").SQL, "");

    // A view's AS clause is finished the same way.
    TQNViewDef v("main.v", " select * from t ");
    EXPECT_EQ(v.AsClause, "select * from t;");
    v.AddTrigger("tr", "create trigger tr instead of delete on v begin select 1; end");
    // The view text follows "AS " and a CR LF.
    EXPECT_EQ(v.GetCreateSQL(true, false), "CREATE VIEW [main].[v] AS \r\nselect * from t;");
    EXPECT_EQ(v.GetCreateSQL(true, true),
              "CREATE VIEW [main].[v] AS \r\nselect * from t;\r\n"
              "create trigger tr instead of delete on v begin select 1; end;");
    EXPECT_EQ(v.GetCreateSQL(false, true),
              "\r\ncreate trigger tr instead of delete on v begin select 1; end;");
    EXPECT_EQ(v.GetCreateSQL(false, false), "");
    // The third argument makes the view temporary; with no triggers nothing follows the view.
    TQNViewDef temp("v", "select 1", true);
    EXPECT_EQ(temp.GetCreateSQL(true, true), "CREATE TEMPORARY VIEW [v] AS \r\nselect 1;");
    // Clear removes the view's triggers.
    v.Clear();
    EXPECT_EQ(v.TriggerCount(), 0);

    TQNVirtualTableDef vt("docs");
    vt.ModuleName = "fts4";
    EXPECT_EQ(vt.GetCreateSQL(), "CREATE VIRTUAL TABLE [docs] USING fts4;");
    // Blank module arguments count as none; present ones follow " (" and a CR LF.
    vt.ModuleArguments = "  ";
    EXPECT_EQ(vt.GetCreateSQL(), "CREATE VIRTUAL TABLE [docs] USING fts4;");
    vt.ModuleArguments = "title, body";
    EXPECT_EQ(vt.GetCreateSQL(), "CREATE VIRTUAL TABLE [docs] USING fts4 (\r\ntitle, body);");
}

TEST(ObjectDefs, IndexDefConstructorsAndClearing) {
    // When built from names, each field gets an empty collation.
    TQNIndexDef byNames("i", QStringList{"a", "b"}, TIndexOption::Unique, "ABORT");
    ASSERT_EQ(byNames.IndexFields.Count(), 2);
    EXPECT_EQ(byNames.IndexFields.Items(1)->FieldName, "b");
    EXPECT_TRUE(byNames.IndexFields.Items(1)->Collate.isEmpty());
    TQNIndexFieldDefs fields;
    fields.AddField("x", "NOCASE", "DESC", true);
    // When built from field definitions, Fields lists their names, and each entry keeps its sort
    // order and AUTOINCREMENT.
    TQNIndexDef byFields("j", fields, TIndexOption::Primary);
    EXPECT_EQ(byFields.Fields, QStringList{"x"});
    EXPECT_EQ(byFields.IndexFields.Items(0)->SortOrder, "DESC");
    EXPECT_TRUE(byFields.IndexFields.Items(0)->Autoincrement);
    fields.Clear(); // the definition keeps its own copy
    EXPECT_EQ(byFields.IndexFields.Count(), 1);
    // Each name is bracketed, spaces included.
    EXPECT_EQ(TQNTableDef::MakeColumnList({"a", "b c"}), "([a], [b c])");

    TQNTableDef t("t");
    t.AddField("a", "INT");
    t.AddIndex("i", KeyFields("a"), TIndexOptions());
    t.AddTrigger("tr", "select 1");
    t.AddUniqueConstraint(Unique({"a"}));
    t.AddCheckConstraint(std::make_unique<TQNCheckConstraintDef>());
    t.AddForeignKey(ForeignKey({"a"}, "p", {}));
    // Clear empties fields, indexes, uniques and checks, but the counts show it leaves triggers
    // and foreign keys in place.
    t.Clear();
    EXPECT_EQ(
        t.FieldCount() + t.IndexCount() + t.UniqueConstraintCount() + t.CheckConstraintCount(), 0);
    EXPECT_EQ(t.TriggerCount(), 1);
    EXPECT_EQ(t.ForeignKeyCount(), 1);
}

} // namespace
