/*
 * Tests the random-data dialog and the SQL statement templates against real SQLite files that the
 * shared fixture creates. Each test opens a table through OpenTable, then either drives the dialog
 * with clicks and edits or calls a Generate*SQL function and reads the clipboard. The dialog's
 * OnProgress hook lets a test act while rows are being written, by posting events that the
 * dialog's own event pump delivers during the run. Quote style is global, so the template tests
 * save it, set brackets and restore it at the end.
 */
#include "SchemaToolsSupport.h"

#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "schematools/widgets/FGenerateRandomData.h"
#include "schematools/widgets/UGenerateSQL.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

using schematoolstest::SchemaToolsFixture;

class RandomDataDialog : public SchemaToolsFixture {
protected:
    // Must run before database or table is used, since both stay null until then; the file is
    // rebuilt from the script under the alias db.
    void OpenTable(const QString& script, const QString& name) {
        database = Add(QStringLiteral("db"), script);
        table = std::make_unique<TQNTable>();
        table->SetDatabase(database);
        table->SetTableName(name);
        table->Open();
    }
    // Reads the query's value as text and converts it, so an empty or non-numeric result comes
    // back as 0.
    qint64 Count(const QString& sql) { return database->GetStringValue(sql).toLongLong(); }
    // A key that reaches the widget only when the dialog's pump delivers it.
    static void PostKey(QWidget* widget, Qt::Key key, const QString& text) {
        // Press is queued before release, and Qt's queue takes ownership of each event.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(widget, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
    // A click that reaches the button only when the dialog's pump delivers it.
    static void PostClick(QPushButton* button) {
        // The centre in the button's own coordinates, so the click lands inside it; the release
        // carries no held button, as a real click does.
        const QPointF at = button->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                button,
                new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    }

    TScriptedPrompter prompter;
    TQNSQLiteDatabase* database = nullptr;
    std::unique_ptr<TQNTable> table;
};

TEST_F(RandomDataDialog, CancelWhileRowsAreWrittenStopsAtTheNextHundred) {
    OpenTable(QStringLiteral("create table \"my t\"(a text, b integer);"),
              QStringLiteral("[my t]"));
    TfrmGenerateRandomData dialog(prompter);
    dialog.Table = table.get();
    dialog.Database = database;
    dialog.RandomRecordCount = 1000;
    dialog.Seed = 3;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.edRecordCount->text(), QStringLiteral("1000"));
    // An edit box and Close do not answer while the rows are written; Cancel does.
    dialog.OnProgress = [&](qint64 inserted) {
        if (inserted == 100) {
            EXPECT_EQ(dialog.btnStart->text(), QStringLiteral("Cancel"));
            EXPECT_FALSE(dialog.btnClose->isEnabled());
            // This key must have no effect: the edit box still reads 1000 after the run.
            PostKey(dialog.edRecordCount, Qt::Key_5, QStringLiteral("5"));
        }
        // The click posted at 200 is only delivered while the next hundred is written, so the run
        // stops at 300 rather than 200.
        if (inserted == 200)
            PostClick(dialog.btnStart);
    };
    // mouseClick returns only after the whole run has ended, so the results can be read straight
    // after it.
    QTest::mouseClick(dialog.btnStart, Qt::LeftButton);
    EXPECT_EQ(dialog.LastResult().Inserted, 300);
    EXPECT_TRUE(dialog.LastResult().Cancelled);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from \"my t\"")), 300);
    EXPECT_EQ(dialog.edRecordCount->text(), QStringLiteral("1000"));
    EXPECT_EQ(dialog.btnStart->text(), QStringLiteral("Start"));
    EXPECT_TRUE(dialog.btnClose->isEnabled());
    EXPECT_TRUE(table->Active());
    // Exactly one prompt is shown, the summary of inserted rows against requested rows.
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Inserted 300 of 1000 rows"));
    // Closing hands the count back.
    dialog.edRecordCount->setText(QStringLiteral("25"));
    QTest::mouseClick(dialog.btnClose, Qt::LeftButton);
    // Closing reads the edit box back into RandomRecordCount, so 25 replaces 1000.
    EXPECT_EQ(dialog.RandomRecordCount, 25);
}

TEST_F(RandomDataDialog, StartNeedsANumberAboveZeroAndFailuresAreReported) {
    // The check constraint rejects the generated values here, so no row is inserted and the
    // failures reach the prompt.
    OpenTable(QStringLiteral("create table t(a int check (a < 0));"), QStringLiteral("t"));
    TfrmGenerateRandomData dialog(prompter);
    dialog.Table = table.get();
    dialog.Database = database;
    dialog.show();
    // Zero, non-numbers, negatives and empty text each leave Start disabled; the text is printed
    // with any failure.
    for (const char* text : {"0", "x", "-3", ""}) {
        dialog.edRecordCount->setText(QLatin1String(text));
        EXPECT_FALSE(dialog.btnStart->isEnabled()) << text;
    }
    dialog.edRecordCount->setText(QStringLiteral("10"));
    ASSERT_TRUE(dialog.btnStart->isEnabled());
    QTest::mouseClick(dialog.btnStart, Qt::LeftButton);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls()[0].Text.startsWith(
        QStringLiteral("Inserted 0 of 10 rows\nFailed rows: 31\nLast error: ")))
        << prompter.Calls()[0].Text.toStdString();
    // The label keeps the last count it showed, 0 of 10.
    EXPECT_EQ(dialog.lblProgress->text(), QStringLiteral("Generating... 0/10"));
}

class StatementTemplates : public RandomDataDialog {};

TEST_F(StatementTemplates, TheShownTableGoesToTheClipboard) {
    const QString saved = Quotes();
    // With brackets as the quote pair, identifiers come out as [a], which the expected text relies
    // on.
    SetQuotes(QStringLiteral("[]"));
    OpenTable(QStringLiteral("create table t(a text, b integer);"), QStringLiteral("t"));
    // The row id the table adds is not a column of the statement.
    ASSERT_GT(table->Fields().Count(), 2);
    GenerateSelectSQL(*table);
    // Text columns get '' and integer columns 0 as placeholders, and lines end with CRLF.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("SELECT\r\n  [a], \r\n  [b]\r\nFROM\r\n  [t]\r\nWHERE\r\n"
                             "  [a] = ''\r\n  AND [b] = 0;\r\n"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasText());
    GenerateDeleteSQL(*table);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("DELETE\r\nFROM")));
    // A closed table gives nothing.
    SetTextToClipboard(QStringLiteral("kept"));
    table->Close();
    GenerateInsertSQL(*table);
    // The clipboard still holds the earlier text, so nothing was written for the closed table.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    SetQuotes(saved);
}

TEST_F(StatementTemplates, AColumnNamedRowIdIsAColumn) {
    const QString saved = Quotes();
    SetQuotes(QStringLiteral("[]"));
    // A user column named rowid takes the place of the hidden one, so exactly two template fields
    // come back and it is the first.
    OpenTable(QStringLiteral("create table t(rowid text, b integer);"), QStringLiteral("t"));
    std::vector<TTemplateField> fields = TemplateFields(*table);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Name, QStringLiteral("rowid"));
    GenerateUpdateSQL(*table);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("  [rowid] = '',")));
    SetQuotes(saved);
}

} // namespace
