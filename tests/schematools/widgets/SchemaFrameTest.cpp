/*
 * Checks the schema report frame, which builds a report from a database model in the fixture's
 * list, shows names containing markup as literal text, and bolds only the database and table
 * header lines. WeightOf finds a line by its prefix and reads the font weight of that line's first
 * fragment.
 */
#include "SchemaToolsSupport.h"

#include "quenta/sql/QNQuoteTools.h"
#include "schematools/widgets/FSchema.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using schematoolstest::SchemaToolsFixture;

class SchemaFrame : public SchemaToolsFixture {
protected:
    // The weight of the line that begins with the text.
    int WeightOf(const QString& start) const {
        for (QTextBlock block = frame.mmoReport->document()->begin(); block.isValid();
             block = block.next())
            if (block.text().startsWith(start))
                return block.begin().fragment().charFormat().fontWeight();
        // No line starts with the text.
        return -1;
    }
    TfrmSchema frame;
};

TEST_F(SchemaFrame, NamesShowLiterallyWithBoldTableHeaders) {
    const QString saved = Quotes();
    SetQuotes(QStringLiteral("[]"));
    // The table and column names carry HTML tags; the checks below pass only if these stay as text
    // and no image element appears in the document's HTML.
    Add(QStringLiteral("db"), QStringLiteral("create table \"<b>x</b>\"(\"<img src='%1'>\" int);"
                                             "create view v as select 1 as one;")
                                  .arg(dir.file(QStringLiteral("picture.png"))));
    frame.RefreshSchema(list.GetMetadata(0));
    SetQuotes(saved);
    const QString text = frame.mmoReport->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Table [<b>x</b>]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<img src='"))) << text.toStdString();
    EXPECT_FALSE(frame.mmoReport->document()->toHtml().contains(QStringLiteral("<img")));
    EXPECT_EQ(WeightOf(QStringLiteral("Table ")), QFont::Bold);
    EXPECT_EQ(WeightOf(QStringLiteral("Database: ")), QFont::Bold);
    EXPECT_EQ(WeightOf(QStringLiteral("View  ")), QFont::Normal);
    EXPECT_EQ(WeightOf(QStringLiteral("    Fields: ")), QFont::Normal);
    // The cursor is left at the start, and the report cannot be edited.
    EXPECT_EQ(frame.mmoReport->textCursor().position(), 0);
    EXPECT_TRUE(frame.mmoReport->isReadOnly());
    // No model: an empty report.
    frame.RefreshSchema(nullptr);
    EXPECT_TRUE(frame.mmoReport->toPlainText().isEmpty());
}

} // namespace
