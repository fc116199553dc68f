/*
 * Tests BuildSchemaReport, which turns refreshed metadata into TReportLine rows of text with a
 * bold flag. A database header with file facts and object counts comes first, then one block per
 * table and per view, each followed by a 60-dash separator, listing fields, foreign keys, indexes,
 * triggers and constraints. The fixture sets bracket quotes after the database fixture's SetUp and
 * restores them before its TearDown, so every expected name is bracketed. GetForeignKeyDesc and
 * StringListToString, which build parts of those lines, are also tested alone.
 */
#include "DiffTestSupport.h"

#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "schematools/USchemaReport.h"

#include <QFileInfo>

namespace {

class SchemaReport : public difftest::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        saved = Quotes();
        SetQuotes(QStringLiteral("[]"));
    }
    void TearDown() override {
        SetQuotes(saved);
        DatabaseFixture::TearDown();
    }
    QString saved;
};

TEST_F(SchemaReport, LinesOfTablesAndViews) {
    Open(QStringLiteral(
        "create table p(id integer primary key autoincrement, name text not null default 'it''s');"
        "create table \"<b>x</b>\"(a int references p(id) on delete cascade, "
        "b varchar(20) collate nocase, constraint u1 unique(a, b), "
        "constraint c1 check (a > 0));"
        "create index ix on \"<b>x</b>\"(b);"
        "create trigger tr after insert on p begin select 1; end;"
        "create view v as select id from p;"));
    // The name "<b>x</b>" is plain text in the report, and brackets are the only quoting applied
    // to it.
    const std::vector<TReportLine> lines = BuildSchemaReport(metadata.get());
    QStringList text;
    QStringList bold;
    for (const TReportLine& line : lines) {
        text << line.Text;
        if (line.Bold)
            bold << line.Text;
    }
    const QString separator(60, QLatin1Char('-'));
    // Tables: 2 counts only tables; the index and the trigger do not count. Short type names
    // appear upper-case, sized ones as written, and collations are left out. An unnamed key
    // appears as "[]", and the unique constraint shows through its automatic index.
    const QStringList expected{
        "Database: [db]",
        "    File name: " + fileName,
        QStringLiteral("    File size: %1 bytes").arg(QFileInfo(fileName).size()),
        "    Page size: 4096",
        "    Encoding: UTF-8",
        "    Auto vacuum: 0",
        "    Tables: 2",
        "    Views: 1",
        separator,
        "Table [<b>x</b>]",
        "    Fields: 2",
        "        [a]: INT",
        "        [b]: varchar(20)",
        "    Foreign Keys: 1",
        "        [] ([a]) REFERENCES [p] ([id]) ON DELETE cascade",
        "    Indexes: 2",
        "        [ix]",
        "            [b] ",
        "        [sqlite_autoindex_<b>x</b>_1] UNIQUE",
        "            [a] ",
        "            [b] ",
        "    Triggers: 0",
        "    Unique constraints: 1",
        "        [u1] Fields: [a];[b]",
        "    Check constraints: 1",
        "        [c1] Expression: 'a > 0'",
        separator,
        "Table [p]",
        "    Fields: 2",
        "        [id]: INTEGER",
        // The default is the column's expression, quoted once more as a value.
        "        [name]: TEXT NOT NULL DEFAULT '''it''''s'''",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [] PRIMARY",
        "            [id] AUTOINCREMENT ",
        "    Triggers: 1",
        "        [tr]",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "View  [v]",
        "    Fields: 1",
        "        [id]: INTEGER",
        separator,
    };
    EXPECT_EQ(text, expected);
    // Only the database and the tables are bold; the view header is not.
    EXPECT_EQ(bold, (QStringList{"Database: [db]", "Table [<b>x</b>]", "Table [p]"}));
}

// Keys, index shapes, virtual tables and objects of the temporary database, each table shown
// as its own database holds it.
TEST_F(SchemaReport, KeysIndexesAndTemporaryObjects) {
    Open(QStringLiteral(
        "create table k(a text collate nocase, b int, c, primary key (b desc, a) on conflict "
        "replace, unique (c)) without rowid;"
        "create table r(x integer primary key desc on conflict ignore, y not null on conflict "
        "fail default (1 + 2), \"a.b\" numeric(10, 2));"
        "create index \"[ix]\" on r(y collate rtrim, lower(\"a.b\"));"
        "create unique index ux on r(\"a.b\") where y > 0;"
        "create trigger Tr after delete on R begin select 1; end;"
        "create virtual table f using fts5(body);"
        "create table t(main_column);"));
    // These objects are created after Open, so the metadata must be refreshed again to see them.
    database->Execute(QStringLiteral("create temp table t(temp_column int); "
                                     "create temp trigger tt after insert on k begin "
                                     "select 1; end;"));
    metadata->Refresh();
    QStringList text;
    for (const TReportLine& line : BuildSchemaReport(metadata.get()))
        text << line.Text;
    const QString separator(60, QLatin1Char('-'));
    // Everything up to the first separator is skipped, since the header holds the file size, which
    // varies.
    const QStringList tables = text.mid(text.indexOf(separator) + 1);
    // The temporary trigger on k is listed with k; main.t shows its own column beside temp.t;
    // the index named "[ix]" is read by that name;
    // the virtual table and its shadow tables are listed as the model holds them.
    const QStringList expected{
        "Table [k]",
        "    Fields: 3",
        "        [a]: TEXT",
        "        [b]: INT",
        "        [c]: ",
        "    Foreign Keys: 0",
        "    Indexes: 2",
        "        [sqlite_autoindex_k_1] PRIMARY ON CONFLICT replace",
        "            [b] ",
        "            [a] ",
        "        [sqlite_autoindex_k_2] UNIQUE",
        "            [c] ",
        "    Triggers: 1",
        "        [tt]",
        "    Unique constraints: 1",
        "        [] Fields: [c]",
        "    Check constraints: 0",
        separator,
        "Table [r]",
        "    Fields: 3",
        "        [x]: INTEGER",
        "        [y]:  NOT NULL ON CONFLICT fail DEFAULT '1 + 2'",
        "        [a.b]: numeric(10, 2)",
        "    Foreign Keys: 0",
        "    Indexes: 4",
        "        [] PRIMARY ON CONFLICT ignore",
        "            [x] ",
        "        \"[ix]\"",
        "            [y]  COLLATE rtrim",
        "            [] ",
        "        [sqlite_autoindex_r_1] UNIQUE",
        "            [x] ",
        "        [ux] UNIQUE",
        "            [a.b] ",
        "    Triggers: 1",
        "        [Tr]",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [t]",
        "    Fields: 1",
        "        [main_column]: ",
        "    Foreign Keys: 0",
        "    Indexes: 0",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f]",
        "    Fields: 1",
        "        [body]: ",
        "    Foreign Keys: 0",
        "    Indexes: 0",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f_config]",
        "    Fields: 2",
        "        [k]: ",
        "        [v]: ",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [sqlite_autoindex_f_config_1] PRIMARY",
        "            [k] ",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f_content]",
        "    Fields: 2",
        "        [id]: INTEGER",
        "        [c0]: ",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [] PRIMARY",
        "            [id] ",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f_data]",
        "    Fields: 2",
        "        [id]: INTEGER",
        "        [block]: BLOB",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [] PRIMARY",
        "            [id] ",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f_docsize]",
        "    Fields: 2",
        "        [id]: INTEGER",
        "        [sz]: BLOB",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [] PRIMARY",
        "            [id] ",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [f_idx]",
        "    Fields: 3",
        "        [segid]: ",
        "        [term]: ",
        "        [pgno]: ",
        "    Foreign Keys: 0",
        "    Indexes: 1",
        "        [sqlite_autoindex_f_idx_1] PRIMARY",
        "            [segid] ",
        "            [term] ",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
        "Table [temp].[t]",
        "    Fields: 1",
        "        [temp_column]: INT",
        "    Foreign Keys: 0",
        "    Indexes: 0",
        "    Triggers: 0",
        "    Unique constraints: 0",
        "    Check constraints: 0",
        separator,
    };
    EXPECT_EQ(tables, expected);
}

// A primary key named in the CREATE text is listed by its name, whether the key is the row id
// or has an index of its own; a name given to another constraint of the key's column is not
// the key's.
TEST_F(SchemaReport, NamedPrimaryKeysShowTheirNames) {
    // AlbumId is a row-id alias with no index, yet the constraint name from the CREATE text is
    // shown. "nn" names the NOT NULL constraint of "other", so its key shows the automatic index
    // name instead.
    Open(QStringLiteral(
        "create table [Album]([AlbumId] integer not null, [Title] text, "
        "constraint [PK_Album] primary key ([AlbumId]));"
        "create table pair(a text, b text, constraint \"pk pair\" primary key (a, b));"
        "create table col(id integer constraint pk_col primary key desc);"
        "create table other(id text constraint nn not null primary key);"));
    QStringList keys;
    for (const TReportLine& line : BuildSchemaReport(metadata.get()))
        if (line.Text.endsWith(QLatin1String(" PRIMARY")))
            keys << line.Text.trimmed();
    EXPECT_EQ(keys, (QStringList{"[PK_Album] PRIMARY", "[pk_col] PRIMARY",
                                 "[sqlite_autoindex_other_1] PRIMARY", "[pk pair] PRIMARY"}));
}

TEST_F(SchemaReport, NoModelNoLines) {
    // Null metadata gives an empty report rather than a failure.
    EXPECT_TRUE(BuildSchemaReport(nullptr).empty());
}

TEST_F(SchemaReport, ForeignKeyDescription) {
    TBaseForeignKeyInfo key;
    key.ChildKey = QStringList{"a", "b"};
    key.ParentTableName = QStringLiteral("p q");
    key.ParentKey = QStringList{"x", "y"};
    key.OnUpdateAction = QStringLiteral("SET NULL");
    key.MatchName = QStringLiteral("FULL");
    key.Deferrable = QStringLiteral("DEFERRABLE");
    key.Initially = QStringLiteral("INITIALLY DEFERRED");
    // Each clause is added only when set, so ON DELETE is absent; an unnamed key shows "[]".
    EXPECT_EQ(GetForeignKeyDesc(key),
              QStringLiteral("[] ([a], [b]) REFERENCES [p q] ([x], [y]) ON UPDATE SET NULL "
                             "MATCH FULL DEFERRABLE INITIALLY DEFERRED"));
    key.Deferrable.clear();
    key.ConstraintName = QStringLiteral("fk");
    // With Deferrable cleared, INITIALLY disappears as well, although Initially is still set.
    EXPECT_EQ(GetForeignKeyDesc(key),
              QStringLiteral("[fk] ([a], [b]) REFERENCES [p q] ([x], [y]) ON UPDATE SET NULL "
                             "MATCH FULL"));
    // Items are joined with ";", and an item containing the closing bracket is double-quoted.
    EXPECT_EQ(StringListToString({"a", "b]"}), QStringLiteral("[a];\"b]\""));
}

} // namespace
