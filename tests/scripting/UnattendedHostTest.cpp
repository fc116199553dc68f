#include "ScriptTestSupport.h"

#include "scripting/ULuaScript.h"
#include "scripting/UPasScript.h"
#include "support/QtPrinters.h"
#include "workbench/UnattendedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Whether a library whose file name holds the text is mapped into this process.
bool LibraryLoaded(const QByteArray& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

} // namespace

// A host that was given no prompter (a tool without a window) answers every dialog of a script
// as closed: the script goes on along its "cancelled" path instead of waiting for a window.
TEST(UnattendedHost, ScriptDialogsAnswerAsClosed) {
    struct TCase {
        const char* Name;
        bool Pascal;
        const char* Script;
        QString Printed;
    };
    const TCase cases[] = {
        {"lua message", false, "showmessage('hello') io.write('after')", "after"},
        {"lua input box", false, "io.write(inputbox('Caption', 'Prompt', 'default'))", "default"},
        {"lua input query", false, "io.write(tostring(inputquery('Caption', 'Prompt', 'v')))",
         "false"},
        {"lua open dialog", false,
         "io.write(tostring(opendialog('a.txt', 'txt', 'All|*.*', '/tmp', 'Open')))", "false"},
        {"lua save dialog", false,
         "io.write(tostring(savedialog('a.txt', 'txt', 'All|*.*', '/tmp', 'Save')))", "false"},
        {"pascal readln", true, "begin Write('[' + Readln('Name?') + ']') end.", "[]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TScript> host;
        if (c.Pascal)
            host = std::make_unique<TPasScript>();
        else
            host = std::make_unique<TLuaScript>();
        TPrintCollector printed;
        printed.Attach(*host);
        QString error;
        ASSERT_TRUE(host->RunScript(QString::fromUtf8(c.Script), error)) << error.toStdString();
        EXPECT_EQ(printed.Pieces.join(QString()), c.Printed);
    }
}

// The prompter a window-less run falls back on, question by question.
TEST(UnattendedHost, PrompterAnswersEveryQuestionAsCancelled) {
    IPrompter& prompter = UnattendedPrompter();
    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("m"), mtInformation, mbOK), mrOk);
    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("m"), mtConfirmation, mbYes | mbNo), mrCancel);
    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("m"), mtWarning, mbOK | mbCancel), mrCancel);
    QString value = QStringLiteral("kept");
    EXPECT_FALSE(prompter.InputText(QStringLiteral("c"), QStringLiteral("p"), value));
    EXPECT_FALSE(prompter.InputCombo(QStringLiteral("c"), QStringLiteral("p"),
                                     {QStringLiteral("a"), QStringLiteral("b")}, value));
    EXPECT_FALSE(prompter.KeyInputQuery(QStringLiteral("c"), value, true));
    EXPECT_FALSE(prompter.SelectEncoding(QStringLiteral("c"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_EQ(prompter.TransactionPrompt(QStringLiteral("main")), tcCancel);
    const TFileDialogOptions options;
    EXPECT_TRUE(prompter.OpenFileName(options).isEmpty());
    EXPECT_TRUE(prompter.OpenFileNames(options).isEmpty());
    EXPECT_TRUE(prompter.SaveFileName(options).isEmpty());
    EXPECT_TRUE(prompter.ExistingDirectory(QStringLiteral("c"), QStringLiteral("/tmp")).isEmpty());
}

// The script hosts need no widgets: this test program links the scripting library alone, and
// Qt Widgets must not be loaded into it (a tool built on the hosts stays a QtCore program).
TEST(UnattendedHost, HostsLoadNoWidgets) {
    TPasScript pascal;
    TLuaScript lua;
    QString error;
    ASSERT_TRUE(pascal.RunScript(QStringLiteral("begin end."), error)) << error.toStdString();
    ASSERT_TRUE(lua.RunScript(QStringLiteral("local x = 1"), error)) << error.toStdString();
    ASSERT_TRUE(LibraryLoaded("libQt6Core")) << "the process map cannot be read";
    EXPECT_FALSE(LibraryLoaded("libQt6Widgets"));
}
