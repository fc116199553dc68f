// The XML and Excel commands: the save dialog through the prompter, the file, the desktop
// opener.

#include "exchange/ExportTestSupport.h"

#include "exchange/widgets/ExportCommands.h"
#include "workbench/ScriptedPrompter.h"

#include <QFile>

namespace {

// Swaps the desktop opener hook for a recorder, so no real program is launched and each test can
// see which files the command tried to open.
class ExportCommand : public exporttest::ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // The current hook is kept here and put back in TearDown; without that, later tests would
        // still call this fixture's lambda, which captures a destroyed `this`.
        saved = DesktopOpener();
        DesktopOpener() = [this](const QString& fileName) {
            opened << fileName;
            // Returning openerFound lets a test act out a desktop with no program for the file,
            // which makes the command show a message instead.
            return openerFound;
        };
        open("create table t(v); insert into t values(1);");
    }
    void TearDown() override {
        DesktopOpener() = saved;
        ExportFixture::TearDown();
    }

    TOpenFileHost saved;
    QStringList opened;
    bool openerFound = true;
    TScriptedPrompter prompter;
};

TEST_F(ExportCommand, SavesWhereChosenThenOpensOrSaysWhereTheFileIs) {
    // Both outcomes of the opener are run: with a program found the file is just opened; without
    // one, a message names where the file is.
    for (bool found : {true, false}) {
        SCOPED_TRACE(found);
        openerFound = found;
        opened.clear();
        // Each pass uses its own file, so the existence check in the second pass cannot pass on
        // the file left by the first.
        const QString target = temp.file(found ? "a.xlsx" : "b.xlsx");
        prompter.AnswerSaveFile(target);
        // The folder goes in as the save dialog's start folder and comes back as the folder of the
        // chosen file.
        QString folder = QStringLiteral("/somewhere");
        EXPECT_TRUE(ExportDataSetToExcel(&query("select * from t"), QStringLiteral("a/b[1]"),
                                         prompter, folder));
        EXPECT_EQ(folder, temp.path());
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_EQ(opened, QStringList{target});
        // With no program found, one message call follows the save dialog, so the save dialog is
        // the last call when found and the second to last when not.
        const TScriptedPrompter::TCall& ask =
            prompter.Calls().at(prompter.Calls().size() - (found ? 1 : 2));
        EXPECT_EQ(ask.Caption, "Export to Excel");
        EXPECT_EQ(ask.Value, "/somewhere");
        if (!found) {
            EXPECT_EQ(prompter.Calls().last().Text, NoExcelApplicationMessage(target));
        }
    }
}

TEST_F(ExportCommand, CancelWritesNothing) {
    // An empty answer is how the scripted prompter acts out a cancelled save dialog.
    prompter.AnswerSaveFile(QString());
    QString folder = temp.path();
    EXPECT_FALSE(ExportDataSetToExcel(&query("select * from t"), QString(), prompter, folder));
    EXPECT_TRUE(opened.isEmpty());
    // Only the save dialog was shown: a cancel writes no file and raises no message.
    EXPECT_EQ(prompter.Calls().size(), 1);
}

TEST_F(ExportCommand, XmlIsWrittenWhereChosenAndTheChoiceRemembered) {
    const QString target = temp.file("rows.xml");
    // Answers are used in order: the first XML call is cancelled, the second chooses target.
    prompter.AnswerSaveFile(QString());
    prompter.AnswerSaveFile(target);
    QString folder = QStringLiteral("/last");
    QString fileName = QStringLiteral("last.xml");
    EXPECT_FALSE(ExportDataSetToXML(&query("select * from t"), prompter, folder, fileName));
    // A cancel leaves both the remembered folder and the file name as they were.
    EXPECT_EQ(folder, "/last");
    EXPECT_TRUE(ExportDataSetToXML(&query("select * from t"), prompter, folder, fileName));
    EXPECT_EQ(folder, temp.path());
    EXPECT_EQ(fileName, "rows.xml");
    EXPECT_EQ(prompter.Calls()[0].Caption, "Export to XML");
    EXPECT_EQ(prompter.Calls()[0].Text, "XML files (*.xml);;All files (*)");
    EXPECT_EQ(prompter.Calls()[0].Value, "/last");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<value type=\"integer\">1</value>"));
    // Unlike the Excel command, the XML command never hands the written file to the desktop
    // opener.
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
