// The Scripting page in the main window: scripts of both languages run against the window's
// open databases, print into the output, show data sets, stop on request, and load and save.

#include "app/MainTestSupport.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/ScriptingArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DataSet.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Watches a run's polls while it lives.
class TPollWatch final : public TAnswers<IScriptPollWatch> {
public:
    using TAnswers::TAnswers;
    std::function<void(TScript* script)> OnPoll;
    void Polled(TScript* script) override { OnPoll(script); }
};

class ScriptingPage : public maintest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        dataModule = std::make_unique<TdmKestrane>();
        SetDMKestrane(dataModule.get());
        Create();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Frame().ActivatePage(pgScripting);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetDMKestrane(nullptr);
        dataModule.reset();
    }
    TScriptingArea& page() { return window->Scripting(); }
    QString output() { return page().mmoScriptingOutput->toPlainText(); }
    QString status() { return window->StatusPanel(0)->text(); }
    // Types nothing: the editor takes the text, the command runs as the menu runs it.
    void Run(int language, const QString& script) {
        page().cbLanguage->setCurrentIndex(language);
        page().mmoScript->setText(script);
        window->UpdateControls();
        // A blank script is not offered to run; the page runs it all the same.
        if (script.trimmed().isEmpty())
            return page().acExecuteScriptExecute();
        ASSERT_TRUE(window->Actions()[acExecuteScript]->isEnabled());
        window->Actions()[acExecuteScript]->trigger();
    }
    TQNSQLiteDatabase* Open(const QString& name, const QString& sql) {
        const QString file = home.file(name);
        testsupport::createDatabase(file, sql);
        return window->DatabasesArea().OpenDatabase(file);
    }
    // The data module the Data sub-page shows the script's rows through.
    std::unique_ptr<TdmKestrane> dataModule;
};

// Printed output shows as typed, errors follow the output so far, and the status line tells
// how the run ended.
TEST_F(ScriptingPage, OutputAndStatusOfBothLanguages) {
    struct Case {
        int Language;
        const char* Script;
        const char* Output; // the output memo's text
        const char* Status; // the status line's start
    };
    const Case cases[] = {
        {LuaLanguageIndex, "", "", "Script executed in "},
        // the host prints each value as it is, line breaks included
        {LuaLanguageIndex, "print('<b>x</b>') print('\\n<h1>y')", "<b>x</b>\n<h1>y",
         "Script executed in "},
        {LuaLanguageIndex, "print('before\\n') error('boom')", "before\n\n", "Script failed"},
        {PascalLanguageIndex, "begin Writeln('<i>p</i>'); end.", "<i>p</i>\n",
         "Script executed in "},
        {PascalLanguageIndex,
         "var A, B: Integer; begin Writeln('so far'); B := 0; A := 1 div B; end.", "so far\n\n",
         "Script failed"},
        // a script that does not compile has printed nothing
        {PascalLanguageIndex, "begin Writeln('never'); x := ; end.", "\n", "Script failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        Run(c.Language, QString::fromUtf8(c.Script));
        const QString shown = output();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.Output))) << shown.toStdString();
        EXPECT_TRUE(status().startsWith(QString::fromUtf8(c.Status))) << status().toStdString();
        const bool failed = QString::fromUtf8(c.Status) == QLatin1String("Script failed");
        // The error is the last line, after a line break that follows the output.
        EXPECT_EQ(shown.size() > int(strlen(c.Output)), failed) << shown.toStdString();
        EXPECT_FALSE(window->CanAbort());
    }
}

// An endless loop ends on the page's Stop button and on Esc, within 100 ms of the request; the
// window is busy meanwhile and free afterwards.
TEST_F(ScriptingPage, EndlessLoopsStopOnTheButtonAndOnEsc) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Stop");
        QElapsedTimer sinceStop;
        int polls = 0;
        bool busyWhileRunning = false, stopEnabled = false;
        TPollWatch watch(*window, page().PollWatch());
        watch.OnPoll = [&](TScript*) {
            if (++polls != 5)
                return;
            busyWhileRunning = window->CanAbort();
            stopEnabled = page().btnStopScript->isEnabled() &&
                          window->Actions()[acStopScript]->isEnabled() &&
                          !window->Actions()[acExecuteScript]->isEnabled();
            sinceStop.start();
            if (escape)
                QTest::keyClick(page().mmoScript, Qt::Key_Escape);
            else
                QTest::mouseClick(page().btnStopScript, Qt::LeftButton);
        };
        Run(LuaLanguageIndex, QStringLiteral("print('looping') while true do end"));
        ASSERT_TRUE(sinceStop.isValid());
        EXPECT_LT(sinceStop.elapsed(), 100);
        EXPECT_TRUE(busyWhileRunning);
        EXPECT_TRUE(stopEnabled);
        EXPECT_EQ(status(), QStringLiteral("Script stopped"));
        EXPECT_TRUE(output().startsWith(QStringLiteral("looping"))) << output().toStdString();
        EXPECT_FALSE(window->CanAbort());
        EXPECT_FALSE(page().btnStopScript->isEnabled());
        window->UpdateControls();
        EXPECT_TRUE(window->Actions()[acExecuteScript]->isEnabled());
        EXPECT_FALSE(window->Actions()[acStopScript]->isEnabled());
    }
}

// Output is painted on the polls of a long run, not only at its end.
TEST_F(ScriptingPage, OutputShowsWhileTheScriptRuns) {
    QStringList seen;
    TPollWatch watch(*window, page().PollWatch());
    watch.OnPoll = [&](TScript* script) {
        seen << output();
        if (output().contains(QLatin1String("3000")))
            script->Stop();
    };
    Run(LuaLanguageIndex,
        QStringLiteral("local i = 0 while true do i = i + 1 print(i .. '\\n') end"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.last().contains(QLatin1String("\n3000\n")));
    EXPECT_EQ(status(), QStringLiteral("Script stopped"));
}

// The callbacks answer with the window's databases by exact alias; a database the script
// changed is read again, also when it is not the current one; a data set the script shows
// lands in the Data sub-page.
TEST_F(ScriptingPage, ScriptsReachTheOpenDatabasesAndShowData) {
    TQNSQLiteDatabase* first = Open(QStringLiteral("first.db"),
                                    QStringLiteral("create table t(id integer, name text);"
                                                   "insert into t values (1, 'one'), (2, 'two');"));
    TQNSQLiteDatabase* second =
        Open(QStringLiteral("second.db"), QStringLiteral("create table s(a);"));
    ASSERT_TRUE(first && second);
    window->tvDatabases()->setCurrentIndex(
        window->tvDatabases()->FindNodeByAliasName(first->AliasName()));
    ASSERT_EQ(GlobalData().CurrentDatabase(), first);
    const QString alias = second->AliasName();
    ASSERT_TRUE(window->tvDatabases()->FindNode(alias, QStringLiteral("s")).isValid());
    ASSERT_FALSE(window->tvDatabases()->FindNode(alias, QStringLiteral("added")).isValid());

    Run(LuaLanguageIndex,
        QStringLiteral("print(getdatabase('%1') ~= nil, getdatabase('%2') == nil, "
                       "getdatabase('nothing') == nil)\n"
                       "getdatabase('%1'):execute('create table added(x)')\n"
                       "q = sqlitequery.new() q:database(getcurrentdatabase())\n"
                       "q:sql('select * from t order by id') q:open() displaydata(q)")
            .arg(alias, alias.toUpper()));
    EXPECT_EQ(output(), QStringLiteral("truetruetrue"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Script executed in ")))
        << status().toStdString();
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return window->tvDatabases()->FindNode(alias, QStringLiteral("added")).isValid(); }));
    TDataSet* shown = page().dbgScriptingData->DataSet();
    ASSERT_TRUE(shown && shown->Active());
    EXPECT_EQ(shown->RecordCount(), 2);

    // The same through Pascal, on the first database.
    Run(PascalLanguageIndex,
        QStringLiteral("var Db: TSQLiteDatabase; Q: TSQLiteQuery;\nbegin\n"
                       "Db := GetDatabase('%1'); Q := TSQLiteQuery.Create(nil); Q.Database := Db;"
                       "Q.SQL := 'select name from t where id = 2'; Q.Open; DisplayData(Q);"
                       "Writeln(Q.Fields[0].AsString); Q.Free;\nend.")
            .arg(first->AliasName()));
    EXPECT_EQ(output(), QStringLiteral("two\n"));
    shown = page().dbgScriptingData->DataSet();
    ASSERT_TRUE(shown && shown->Active());
    EXPECT_EQ(shown->RecordCount(), 1);
}

// The language box colours the editor as Pascal on its second item and not on the first.
TEST_F(ScriptingPage, TheLanguageChoosesTheHighlighter) {
    page().cbLanguage->setCurrentIndex(PascalLanguageIndex);
    EXPECT_TRUE(qobject_cast<QsciLexerPascal*>(page().mmoScript->lexer()));
    window->UpdateControls();
    EXPECT_EQ(window->Actions()[acExecuteScript]->text(), QStringLiteral("Execute Pascal script"));
    page().cbLanguage->setCurrentIndex(LuaLanguageIndex);
    EXPECT_EQ(page().mmoScript->lexer(), nullptr);
}

// Save and load through the prompter's file dialogs: ASCII text without a byte-order mark, the
// language's own dialog, the folder and file remembered per language.
TEST_F(ScriptingPage, SaveAndLoadRememberTheFilePerLanguage) {
    const QString luaFile = home.file(QStringLiteral("a.lua"));
    page().cbLanguage->setCurrentIndex(LuaLanguageIndex);
    page().mmoScript->setText(QStringLiteral("print('saved')"));
    prompter.AnswerSaveFile(luaFile);
    window->UpdateControls();
    window->Actions()[acSaveScript]->trigger();
    QFile saved(luaFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("print('saved')"));
    EXPECT_EQ(page().FLastLuaFile, QStringLiteral("a.lua"));
    EXPECT_EQ(page().FLastLuaDirectory, home.path());
    EXPECT_TRUE(page().FLastPascalFile.isEmpty());
    ASSERT_FALSE(prompter.Calls().isEmpty());
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Save Lua script"));

    page().mmoScript->clear();
    page().cbLanguage->setCurrentIndex(PascalLanguageIndex);
    prompter.AnswerOpenFile(luaFile);
    window->UpdateControls();
    window->Actions()[acLoadScript]->trigger();
    EXPECT_EQ(page().mmoScript->text(), QStringLiteral("print('saved')"));
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Load Pascal script"));
    EXPECT_EQ(prompter.Calls().last().Text,
              QStringLiteral("Pascal files (*.pas *.dpr);;All files (*)"));
    EXPECT_EQ(page().FLastPascalFile, QStringLiteral("a.lua"));
}

} // namespace

// A script's questions are the window's: both languages ask through the window's prompter and
// go on with its answer.
TEST_F(ScriptingPage, ScriptQuestionsGoThroughTheWindow) {
    struct Case {
        int Language;
        const char* Script;
    };
    const Case cases[] = {
        {LuaLanguageIndex, "print(inputbox('Who', 'Name?', 'nobody'))"},
        {PascalLanguageIndex, "begin Writeln(Readln('Name?')); end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        prompter.AnswerText(QStringLiteral("Ann"));
        const int asked = prompter.Calls().size();
        Run(c.Language, QString::fromUtf8(c.Script));
        EXPECT_TRUE(output().startsWith(QStringLiteral("Ann"))) << output().toStdString();
        ASSERT_EQ(prompter.Calls().size(), asked + 1);
        EXPECT_EQ(prompter.Calls().last().Kind, TScriptedPrompter::TKind::Text);
        EXPECT_EQ(prompter.PendingAnswers(), 0);
    }
}
