// The text export dialog offscreen, over real SQLite files, with scripted prompts.

#include "exchange/ExportTestSupport.h"

#include "exchange/UExportToTSV.h"
#include "exchange/UTextExport.h"
#include "exchange/widgets/FTextExport.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "workbench/ScriptedPrompter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Sends the application's exception handler into `handled`, so a test can check that a failure
// reached the application and what its message was.
class TextExportDialog : public exporttest::ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // Only Exception is caught here; the message text is what the log and the checks compare.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                handled << e.message();
            }
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is cleared before the fixture goes away.
        SetApplicationExceptionHandler({});
        ExportFixture::TearDown();
    }
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    QByteArray read(const QString& name) {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The log holds one message per line, so the split gives one entry per logged message.
    QStringList logLines(TfrmTextExport& dlg) {
        return dlg.mmoLog->toPlainText().split(QLatin1Char('\n'));
    }

    TScriptedPrompter prompter;
    QStringList handled;
};

// Start depends on three things at once: a file name, an open data set and a usable delimiter;
// each is taken away in turn.
TEST_F(TextExportDialog, StartNeedsAFileAnOpenDataSetAndADelimiter) {
    open("create table t(v); insert into t values(1);");
    TQNQuery& q = query("select * from t");
    TfrmTextExport dlg(prompter);
    EXPECT_EQ(dlg.windowTitle(), "Export to text file (CSV, TSV)");
    EXPECT_FALSE(dlg.btnStart->isEnabled());
    dlg.SetTextFileName(temp.file("out.csv"));
    EXPECT_FALSE(dlg.btnStart->isEnabled()); // no dataset
    dlg.SetDataSet(&q);
    EXPECT_TRUE(dlg.btnStart->isEnabled());
    // "Other" with an empty edit yields delimiter 0, which counts as no delimiter.
    dlg.rbOther->click();
    EXPECT_FALSE(dlg.btnStart->isEnabled()); // "Other:" without a character
    QTest::keyClicks(dlg.edOther, "|");
    EXPECT_TRUE(dlg.btnStart->isEnabled());
    dlg.SetTextFileName(QString());
    EXPECT_FALSE(dlg.btnStart->isEnabled());
    dlg.SetTextFileName(temp.file("out.csv"));
    // Closing the query sends the dialog no signal, so UpdateActions is called by hand to
    // recompute Start.
    q.Close();
    dlg.UpdateActions();
    EXPECT_FALSE(dlg.btnStart->isEnabled());
}

TEST_F(TextExportDialog, DelimiterChoicesAndTheirExtensions) {
    TfrmTextExport dlg(prompter);
    // Defaults: comma, ANSI, no preamble, and Close as the default button, so Enter does not start
    // an export.
    EXPECT_TRUE(dlg.rbComma->isChecked());
    EXPECT_TRUE(dlg.rbANSI->isChecked());
    EXPECT_FALSE(dlg.cbWritePreamble->isChecked());
    EXPECT_TRUE(dlg.btnClose->isDefault());
    const std::vector<std::pair<QChar, QRadioButton*>> choices = {
        {QLatin1Char('\t'), dlg.rbTab},
        {QLatin1Char(';'), dlg.rbSemicolon},
        {QLatin1Char(','), dlg.rbComma},
        {QLatin1Char('|'), dlg.rbOther},
    };
    // SetDelimiter checks the button of a fixed character; any other character, such as '|',
    // checks "Other" and puts the character into edOther.
    for (const auto& [delimiter, button] : choices) {
        dlg.SetDelimiter(delimiter);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(dlg.Delimiter(), delimiter);
    }
    EXPECT_EQ(dlg.edOther->text(), "|");
    dlg.edOther->clear();
    // An empty "Other" edit gives QChar(0), the value that keeps Start disabled.
    EXPECT_EQ(dlg.Delimiter(), QChar(0));

    // The dot in "v1.2" checks that only the file's own suffix is swapped, never a dot in a folder
    // name.
    dlg.SetTextFileName(QStringLiteral("/data/v1.2/report.csv"));
    const std::vector<std::pair<QRadioButton*, QString>> clicks = {
        {dlg.rbTab, "/data/v1.2/report.tsv"},
        {dlg.rbSemicolon, "/data/v1.2/report.csv"},
        {dlg.rbTab, "/data/v1.2/report.tsv"},
        {dlg.rbOther, "/data/v1.2/report.csv"},
    };
    // Tab gives .tsv; every other choice, "Other" included, gives .csv: report.csv becomes
    // report.tsv and back.
    for (const auto& [button, name] : clicks) {
        button->click();
        EXPECT_EQ(dlg.TextFileName(), name);
    }
    // A name with no suffix gets one appended when the delimiter changes.
    dlg.SetTextFileName(QStringLiteral("/data/v1.2/report"));
    dlg.rbTab->click();
    EXPECT_EQ(dlg.TextFileName(), "/data/v1.2/report.tsv");
}

// On show the name is built as path, dataset name and a suffix from the delimiter:
// "/home/u/exports/" with "orders" and tab gives "/home/u/exports/orders.tsv", with no doubled
// slash.
TEST_F(TextExportDialog, ShowingBuildsTheFileNameFromTheDataSetName) {
    struct ShowCase {
        QString path;
        QString name;
        QChar delimiter;
        QString expected;
    };
    const std::vector<ShowCase> cases = {
        {"/home/u/exports", "orders", QLatin1Char(','), "/home/u/exports/orders.csv"},
        {"/home/u/exports/", "orders", QLatin1Char('\t'), "/home/u/exports/orders.tsv"},
        {"", "orders", QLatin1Char(';'), "orders.csv"},
        {"/home/u", "", QLatin1Char(','), "kept.txt"},
    };
    for (const ShowCase& c : cases) {
        TfrmTextExport dlg(prompter);
        dlg.SetTextFileName(QStringLiteral("kept.txt"));
        dlg.SetTextDataPath(c.path);
        dlg.SetDataSetName(c.name);
        dlg.SetDelimiter(c.delimiter);
        dlg.show();
        EXPECT_EQ(dlg.TextFileName(), c.expected);
    }
}

// The first Browse is cancelled and changes nothing; the second takes both the file and its
// folder.
TEST_F(TextExportDialog, BrowseTakesTheChosenFileAndItsFolder) {
    TfrmTextExport dlg(prompter);
    dlg.SetTextDataPath(temp.path());
    dlg.SetTextFileName(QStringLiteral("a.csv"));
    dlg.mmoLog->setPlainText(QStringLiteral("old log"));
    prompter.AnswerSaveFile(QString()); // cancelled
    prompter.AnswerSaveFile(QStringLiteral("/tmp/other/b.tsv"));
    dlg.btnBrowse->click();
    EXPECT_EQ(dlg.TextFileName(), "a.csv");
    dlg.btnBrowse->click();
    EXPECT_EQ(dlg.TextFileName(), "/tmp/other/b.tsv");
    EXPECT_EQ(dlg.TextDataPath(), "/tmp/other");
    // Any new file name clears the log left by an earlier export.
    EXPECT_EQ(dlg.mmoLog->toPlainText(), ""); // a new file name clears the log
    ASSERT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(prompter.Calls()[0].Text,
              "CSV (comma, semicolon or custom delimited) (*.csv);;TSV (tab delimited) "
              "(*.tsv);;All files (*)");
    EXPECT_EQ(prompter.Calls()[0].Value, temp.path());
}

// "y;z" contains the delimiter and the null in b checks how an empty value is written.
TEST_F(TextExportDialog, StartAsksBeforeReplacingAFile) {
    open("create table t(a, b); insert into t values('x', 1), ('y;z', null);");
    const QString target = temp.file("out.csv");
    write(target, "old");
    TfrmTextExport dlg(prompter);
    dlg.SetDataSet(&query("select * from t"));
    dlg.SetTextFileName(target);
    dlg.rbSemicolon->click();
    dlg.rbUTF8->click();
    dlg.cbWritePreamble->setChecked(true);

    // No leaves the old file untouched and runs no export; only the warning was shown.
    prompter.AnswerMessage(mrNo);
    dlg.btnStart->click();
    EXPECT_EQ(read(target), "old");
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, "Overwrite existing file?");
    EXPECT_EQ(prompter.Calls()[0].MessageType, mtWarning);
    EXPECT_EQ(prompter.Calls()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));

    prompter.AnswerMessage(mrYes);
    dlg.btnStart->click();
    // UTF-8 with a preamble starts with the three byte-order-mark bytes; rows end in CR LF, a
    // field holding the delimiter is quoted, and NULL is written as an empty field.
    EXPECT_EQ(read(target), "\xEF\xBB\xBF"
                            "a;b\r\nx;1\r\n\"y;z\";\r\n");
    EXPECT_EQ(logLines(dlg), (QStringList{"2 rows exported", "Export successful!"}));
    EXPECT_TRUE(handled.isEmpty());
}

// 'x' followed by char(9) holds a tab, which TSV cannot hold in a field, and x'00' is a blob; each
// is written as a marker and gets its own log line.
TEST_F(TextExportDialog, TabWritesTsvWithItsWarnings) {
    open("create table t(a, b); insert into t values('x' || char(9), x'00');");
    TfrmTextExport dlg(prompter);
    dlg.SetDataSet(&query("select * from t"));
    dlg.SetTextFileName(temp.file("out.csv"));
    // Clicking Tab also renames out.csv to out.tsv, which is the file read below.
    dlg.rbTab->click();
    dlg.rbUTF16LE->click();
    dlg.btnStart->click();
    QByteArray expected;
    TTextEncoding::Utf16LE().Encode(u"a\tb\r\n[INVALID_DATA]\t[BLOB_DATA]\r\n", expected);
    EXPECT_EQ(read(temp.file("out.tsv")), expected);
    EXPECT_EQ(logLines(dlg), (QStringList{"1 rows exported", TTSVExporter::InvalidDataMessage(),
                                          TTSVExporter::BlobDataMessage(), "Export successful!"}));
}

// ASCII cannot hold é: it is written as '?', and the log reports one lost character instead of
// success.
TEST_F(TextExportDialog, CharactersTheEncodingCannotHoldAreNoSuccess) {
    open("create table t(a); insert into t values('café');");
    TfrmTextExport dlg(prompter);
    dlg.SetDataSet(&query("select * from t"));
    dlg.SetTextFileName(temp.file("out.csv"));
    dlg.rbASCII->click();
    dlg.btnStart->click();
    // In place of "Export successful!", the second log line reports the lost characters.
    EXPECT_EQ(read(temp.file("out.csv")), "a\r\ncaf?\r\n");
    EXPECT_EQ(logLines(dlg),
              (QStringList{"1 rows exported", TTextExporter::LostCharactersMessage(1)}));
}

// The folder does not exist, so the file cannot be created; the error must reach both the log and
// the application handler.
TEST_F(TextExportDialog, AFailureIsLoggedAndHandedToTheApplication) {
    open("create table t(a); insert into t values(1);");
    TfrmTextExport dlg(prompter);
    dlg.SetDataSet(&query("select * from t"));
    dlg.SetTextFileName(temp.file("missing/out.csv"));
    dlg.btnStart->click();
    ASSERT_EQ(handled.size(), 1);
    EXPECT_TRUE(handled[0].startsWith("Cannot create the file ")) << handled[0].toStdString();
    EXPECT_EQ(logLines(dlg), QStringList{handled[0]});
    // After a failure the controls are enabled again, so the user can fix the name and retry.
    EXPECT_TRUE(dlg.btnStart->isEnabled());
    EXPECT_TRUE(dlg.pnlMiddle->isEnabled());
}

// Close or Esc while rows are being written stops the export: the old file stays, the dialog
// stays open, and a second Close closes it.
TEST_F(TextExportDialog, CloseOrEscStopsARunningExport) {
    // 5000 rows make the export long enough for the pump to run while rows are written.
    open("create table t(v);"
         "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
         "insert into t select i from n;");
    TQNQuery& q = query("select * from t");
    const QString target = temp.file("out.csv");
    // The same stop is checked for both ways of closing: a posted Esc key and a posted click on
    // Close.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Close");
        // Each pass starts from the same old content, so "old" afterwards proves the stopped
        // export left the file as it was.
        write(target, "old");
        TfrmTextExport dlg(prompter);
        dlg.SetDataSet(&q);
        dlg.SetTextFileName(target);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Yes answers the overwrite prompt, so the export actually starts.
        prompter.AnswerMessage(mrYes);
        // Waiting in the queue, delivered by the pump while the rows are written.
        if (escape) {
            QCoreApplication::postEvent(
                &dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else {
            // Press and release are posted rather than clicked, because click() would act at once;
            // posted events wait until the export's pump delivers them.
            const QPointF at = QRectF(dlg.btnClose->rect()).center();
            const QPointF global = dlg.btnClose->mapToGlobal(at);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    dlg.btnClose, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                  type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                   : Qt::NoButton,
                                                  Qt::NoModifier));
        }
        // The click returns only once the export has ended, here stopped by the queued event.
        dlg.btnStart->click();
        EXPECT_EQ(logLines(dlg).last(), TfrmTextExport::StoppedMessage());
        EXPECT_EQ(read(target), "old");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.Exporting());
        // A stopped export hands the query's controls back as well.
        EXPECT_FALSE(q.ControlsDisabled());
        EXPECT_TRUE(handled.isEmpty());
        dlg.btnClose->click();
        EXPECT_FALSE(dlg.isVisible());
    }
}

} // namespace
