/*
 * Covers the schema report builder and its helper formatters. The fixture sets the global Quotes
 * to "[]" for each test and restores the saved value afterwards, so every expected name is
 * bracketed. One test opens a small schema and compares every report line, and which lines are
 * bold. The others check that a null model gives no lines, and how a foreign key and a name list
 * are described.
 */
#include "DiffTestSupport.h"

#include "diff/USchemaReport.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QFileInfo>

namespace {

class SchemaReport : public difftest::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Quotes is shared global state, so it is saved here and put back in TearDown for later
        // tests.
        saved = Quotes;
        Quotes = QStringLiteral("[]");
    }
    void TearDown() override {
        Quotes = saved;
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
    // Each line carries its text and a bold flag, and the two are collected separately.
    const std::vector<TReportLine> lines = BuildSchemaReport(metadata.get());
    QStringList text;
    QStringList bold;
    for (const TReportLine& line : lines) {
        text << line.Text;
        if (line.Bold)
            bold << line.Text;
    }
    // Sixty dashes close the database block and each table and view block.
    const QString separator(60, QLatin1Char('-'));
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

TEST_F(SchemaReport, NoModelNoLines) {
    // A null model yields an empty list rather than a header.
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
    // An empty constraint name is printed as "[]".
    EXPECT_EQ(GetForeignKeyDesc(key),
              QStringLiteral("[] ([a], [b]) REFERENCES [p q] ([x], [y]) ON UPDATE SET NULL "
                             "MATCH FULL DEFERRABLE INITIALLY DEFERRED"));
    // Clearing Deferrable drops the INITIALLY part too, even though Initially is still set.
    key.Deferrable.clear();
    key.ConstraintName = QStringLiteral("fk");
    EXPECT_EQ(GetForeignKeyDesc(key),
              QStringLiteral("[fk] ([a], [b]) REFERENCES [p q] ([x], [y]) ON UPDATE SET NULL "
                             "MATCH FULL"));
    // Names are joined with ";". A name holding "]" is double-quoted instead of bracketed.
    EXPECT_EQ(StringListToString({"a", "b]"}), QStringLiteral("[a];\"b]\""));
}

} // namespace
