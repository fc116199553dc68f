// The SQL tabs of the main window: at least one at all times, numbered by position, the tab
// row shown only with several; closing from a command happens once the command is over; the
// editor commands act on the focused editor.

#include "MainTestSupport.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/BatchAreaRules.h"
#include "platform/text/TextEncoding.h"
#include "support/Eventually.h"
#include "workbench/UCodeComplete.h"
#include "workbench/UDBCache.h"
#include "workbench/widgets/CodeCompletionPopup.h"
#include "workbench/widgets/CodeTemplates.h"
#include "workbench/widgets/FFindDialog.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/USynSearch.h"

#include <QAction>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <QPlainTextEdit>
#include <QTextEdit>
#include <optional>

namespace {

using maintest::MainWindowTest;

// Fixture for the SQL tab tests: SetUp builds the window after the base fixture's SetUp, so every
// test here starts with a window holding one SQL tab. SQLTabSettings below derives straight from
// MainWindowTest so it can write stored settings before calling Create itself.
class SQLTabs : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Create();
    }
    TBatchArea& area() { return window->BatchArea(); }
    QTabWidget* tabs() { return area().pcSQL(); }
    // Tab texts in index order, so a test can check the numbering after tabs are added or closed
    // in one comparison.
    QStringList captions() {
        QStringList list;
        for (int i = 0; i < tabs()->count(); ++i)
            list << tabs()->tabText(i);
        return list;
    }
    // Shows the SQL page and gives the active tab's editor the focus.
    QsciScintilla* focusEditor() {
        // The editor can only take focus once the SQL page is current and the window is shown and
        // active.
        window->pcMain()->setCurrentWidget(tabs());
        window->show();
        window->activateWindow();
        QsciScintilla* editor = area().GetSQLFrame()->mmoSQL;
        editor->setFocus();
        // Focus arrives through the event loop, so it is polled. EXPECT rather than ASSERT because
        // a GoogleTest ASSERT can only be used in a function returning void.
        EXPECT_TRUE(
            testsupport::waitFor([editor] { return QApplication::focusWidget() == editor; }));
        return editor;
    }
    // Refreshes the enabled states first, so the check sees the state the test just set up. The
    // ASSERT only leaves this helper, not the calling test, and the action's object name tells
    // which command was off.
    void trigger(TActionId id) {
        window->UpdateControls();
        QAction* action = window->Actions()[id];
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
};

// Starts from the single "SQL 1" tab with the tab row hidden. One tab is added by the command and
// one directly, giving three.
TEST_F(SQLTabs, NewTabsAreNumberedActiveAndShowTheTabRow) {
    EXPECT_EQ(captions(), QStringList{QStringLiteral("SQL 1")});
    EXPECT_TRUE(tabs()->tabBar()->isHidden());
    window->pcMain()->setCurrentWidget(tabs());
    trigger(acNewSQLTab);
    TfrmSQL* third = area().NewSQLTab();
    EXPECT_EQ(captions(), (QStringList{"SQL 1", "SQL 2", "SQL 3"}));
    EXPECT_FALSE(tabs()->tabBar()->isHidden());
    // The newest tab becomes the active one.
    EXPECT_EQ(area().GetSQLFrame(), third);
    // Each tab has its own editor with the SQL highlighter and a read-only text result.
    EXPECT_NE(area().SQLFrame(0)->mmoSQL, third->mmoSQL);
    EXPECT_EQ(third->mmoSQL->lexer(), third->shSQL);
    EXPECT_TRUE(third->mmoSQLResults->isReadOnly());
}

// With one tab, closing does nothing: the same frame stays.
TEST_F(SQLTabs, ClosingKeepsTheLastTabAndRenumbers) {
    TfrmSQL* first = area().GetSQLFrame();
    area().CloseCurrentSQLTab();
    EXPECT_EQ(area().SQLTabCount(), 1);
    EXPECT_EQ(area().GetSQLFrame(), first);

    area().NewSQLTab();
    TfrmSQL* third = area().NewSQLTab();
    // With three tabs, the middle one is closed. The third frame moves to index 1 and takes the
    // caption "SQL 2", since captions follow position, not creation order.
    tabs()->setCurrentIndex(1);
    area().CloseCurrentSQLTab();
    EXPECT_EQ(captions(), (QStringList{"SQL 1", "SQL 2"}));
    EXPECT_EQ(area().SQLFrame(0), first);
    EXPECT_EQ(area().SQLFrame(1), third);

    // Two more closes leave the last tab, and the tab row hides again.
    area().CloseCurrentSQLTab();
    area().CloseCurrentSQLTab();
    EXPECT_EQ(captions(), QStringList{"SQL 1"});
    EXPECT_TRUE(tabs()->tabBar()->isHidden());
}

// Three tabs plus the first make four. The kept middle one ends up alone and renumbered "SQL 1".
TEST_F(SQLTabs, CloseOthersKeepsTheActiveTab) {
    area().NewSQLTab();
    TfrmSQL* middle = area().NewSQLTab();
    area().NewSQLTab();
    tabs()->setCurrentWidget(middle);
    area().CloseOtherSQLTabs();
    EXPECT_EQ(area().SQLTabCount(), 1);
    EXPECT_EQ(area().GetSQLFrame(), middle);
    EXPECT_EQ(captions(), QStringList{"SQL 1"});
    EXPECT_TRUE(tabs()->tabBar()->isHidden());
}

// A command that closes its own tab must not destroy it while the action is still running, so the
// close waits for the event loop.
TEST_F(SQLTabs, CloseCommandsActOnceTheCommandIsOver) {
    window->pcMain()->setCurrentWidget(tabs());
    area().NewSQLTab();
    trigger(acCloseSQLTab);
    // The tab that sent the command still exists while the command runs.
    EXPECT_EQ(area().SQLTabCount(), 2);
    // Drain runs the pending events, which carries out the deferred close.
    Drain();
    EXPECT_EQ(area().SQLTabCount(), 1);

    area().NewSQLTab();
    area().NewSQLTab();
    // Three tabs, and none is closed until the events are drained.
    trigger(acCloseOtherSQLTabs);
    EXPECT_EQ(area().SQLTabCount(), 3);
    Drain();
    EXPECT_EQ(area().SQLTabCount(), 1);
    // With one tab left, Close SQL Tab is disabled, keeping the one-tab minimum.
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acCloseSQLTab]->isEnabled());
}

// The cases pin the step's range at 4 to 30: 29+1 gives 30 and 30+1 stays 30, 5-1 gives 4 and 4-1
// stays 4. A size already outside the range (31, 3) is left unchanged, not clamped.
TEST_F(SQLTabs, FontStepsStopAtTheLimits) {
    struct Case {
        int size, delta, expected;
    } cases[] = {{10, +1, 11}, {29, +1, 30}, {30, +1, 30}, {31, +1, 31},
                 {10, -1, 9},  {5, -1, 4},   {4, -1, 4},   {3, -1, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(StepFontSize(c.size, c.delta), c.expected) << c.size << " " << c.delta;

    QsciScintilla* editor = focusEditor();
    // Forty steps are more than the 26 between the limits, so any start inside the range ends at
    // the top.
    for (int i = 0; i < 40; ++i)
        trigger(acIncreaseFontSize);
    // The fixed font, the window font and the highlighter's style 0 all follow the step.
    EXPECT_EQ(FixedFont().pointSize(), MaxFontSize);
    EXPECT_EQ(window->font().pointSize(), MaxFontSize);
    EXPECT_EQ(area().GetSQLFrame()->shSQL->font(0).pointSize(), MaxFontSize);
    for (int i = 0; i < 40; ++i)
        trigger(acDecreaseFontSize);
    EXPECT_EQ(FixedFont().pointSize(), MinFontSize);
    EXPECT_EQ(editor->lexer()->font(0).pointSize(), MinFontSize);
}

// Each case sets the text and the selection, toggles comments, then undoes.
TEST_F(SQLTabs, CommentTogglesTheSelectedLines) {
    struct Case {
        const char* text;
        int lineFrom, indexFrom, lineTo, indexTo; // lineFrom < 0: no selection, caret at line 1
        const char* expected;
    } cases[] = {
        {"select 1;\nselect 2;\nselect 3;", 0, 2, 1, 3, "--select 1;\n--select 2;\nselect 3;"},
        {"--select 1;\n--select 2;\nselect 3;", 0, 0, 1, 4, "select 1;\nselect 2;\nselect 3;"},
        // A line not yet commented makes the whole selection commented.
        {"--a\nb\n", 0, 0, 1, 1, "----a\n--b\n"},
        // A selection ending at the start of a line leaves that line alone.
        {"a\nb\nc", 0, 0, 1, 0, "--a\nb\nc"},
        // Blank lines do not stop uncommenting.
        {"--a\n\n--b", 0, 0, 2, 3, "a\n\nb"},
        {"a\nb", -1, 0, 0, 0, "a\n--b"},
    };
    QsciScintilla* editor = focusEditor();
    for (const Case& c : cases) {
        editor->setText(QString::fromUtf8(c.text));
        if (c.lineFrom < 0)
            editor->setCursorPosition(1, 0);
        else
            editor->setSelection(c.lineFrom, c.indexFrom, c.lineTo, c.indexTo);
        trigger(acEditComment);
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.expected)) << c.text;
        // One command, one undo step.
        editor->undo();
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.text));
    }
}

// Runs in the second tab to show the commands follow focus, not the first tab.
TEST_F(SQLTabs, SelectAllAndFindActOnTheFocusedEditor) {
    area().NewSQLTab();
    QsciScintilla* editor = focusEditor();
    editor->setText(QStringLiteral("select a;\nselect b;\nselect a;"));
    editor->setCursorPosition(0, 0);
    trigger(acEditSelectAll);
    EXPECT_EQ(editor->selectedText(), editor->text());

    editor->setCursorPosition(0, 0);
    // As the search dialog leaves it: the next searches go on from the caret.
    window->SynSearch().gsSearchText = QStringLiteral("a;");
    window->SynSearch().gbSearchFromCaret = true;
    trigger(acFindNext);
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    EXPECT_EQ(lineFrom, 0);
    EXPECT_EQ(indexFrom, 7);
    trigger(acFindNext);
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    EXPECT_EQ(lineFrom, 2);
    trigger(acFindPrev);
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    EXPECT_EQ(lineFrom, 0);
    // The other tab's editor is untouched.
    EXPECT_FALSE(area().SQLFrame(0)->mmoSQL->hasSelectedText());
}

// The search runs in the read-only text result instead of the SQL editor.
TEST_F(SQLTabs, FindInTheResultsShownAsText) {
    focusEditor();
    TfrmSQL* frame = area().GetSQLFrame();
    frame->nbkSQLResults->setCurrentWidget(frame->mmoSQLResults);
    QTextEdit* results = frame->mmoSQLResults;
    // Offsets: "id|name\n" is 8 characters and "1|" adds 2, so the first "alpha" starts at 10. The
    // second line ends at 15, and "2|beta " takes 16 to 22, so the next "alpha" starts at 23.
    results->setPlainText(QStringLiteral("id|name\n1|alpha\n2|beta alpha\n"));
    const auto focusResults = [results] {
        results->setFocus();
        return testsupport::waitFor([results] { return QApplication::focusWidget() == results; });
    };
    ASSERT_TRUE(focusResults());
    window->UpdateControls();
    // Find Next is off until some search text exists.
    EXPECT_FALSE(window->Actions()[acFindNext]->isEnabled()); // nothing to find yet
    trigger(acFind);
    TFindDialog* dialog = area().RichTextFind().FindDialog();
    ASSERT_TRUE(dialog->isVisible());
    dialog->edFindText->setText(QStringLiteral("alpha"));
    dialog->btnFindNext->click();
    EXPECT_EQ(results->textCursor().selectionStart(), 10);
    // After the dialog's Find Next, focus goes back to the results box.
    EXPECT_EQ(QApplication::focusWidget(), results);

    // Find Next from the box goes on with the dialog's text.
    ASSERT_TRUE(focusResults());
    trigger(acFindNext);
    EXPECT_EQ(results->textCursor().selectionStart(), 23);
    // Neither search raised a prompt.
    EXPECT_TRUE(prompter.Calls().isEmpty());
    dialog->close();
}

// Destroys the window while a query in a tab still has an open result.
TEST_F(SQLTabs, TheWindowGoesWithAResultStillOpen) {
    TQNSQLiteDatabase database;
    // ":memory:" is SQLite's name for a database held only in memory.
    database.SetFileName(QStringLiteral(":memory:"));
    database.Open();
    TfrmSQL* frame = area().GetSQLFrame();
    frame->qrySQL.SetDatabase(&database);
    frame->qrySQL.SetSQLStr(QStringLiteral("select 1 as one"));
    frame->qrySQL.Open();
    ASSERT_TRUE(frame->qrySQL.Active());
    // The result closes while the window is destroyed, and nothing asks the window anything.
    DestroyForm(window);
    // DestroyForm leaves the window pointer empty.
    EXPECT_FALSE(window);
}

// The search text is set without calling UpdateControls, so only the edit's own notification can
// enable Find Next.
TEST_F(SQLTabs, AnEditorChangeUpdatesTheCommands) {
    QsciScintilla* editor = focusEditor();
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acFindNext]->isEnabled());
    window->SynSearch().gsSearchText = QStringLiteral("x");
    // Nothing but the edit asks for the update.
    editor->insert(QStringLiteral("x"));
    // The update may come later through the event loop, so the check is polled.
    ASSERT_EVENTUALLY(window->Actions()[acFindNext]->isEnabled());
}

// Both completion and template expansion are exercised in the second tab's editor.
TEST_F(SQLTabs, CompletionAndTemplatesServeEveryTabsEditor) {
    area().NewSQLTab();
    QsciScintilla* editor = focusEditor();
    ASSERT_EQ(area().SQLTabCount(), 2);
    for (const char* c = "x; ssf"; *c; ++c)
        QTest::keyClick(editor, *c);
    // Ctrl+J expands the template name "ssf" typed before the caret into "SELECT * FROM  ;". The
    // earlier "x; " stays.
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("x; SELECT * FROM  ;"));

    editor->setText(QStringLiteral("sel"));
    editor->setCursorPosition(0, 3);
    // Ctrl+Space asks for the completion list at the end of "sel".
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    TCodeCompletionPopup& popup = area().CompletionProposal();
    // The popup shows asynchronously, so its visibility is polled.
    ASSERT_TRUE(testsupport::waitFor([&popup] { return popup.isVisible(); }));
    QStringList words;
    for (const TCompletionEntry& entry : popup.ShownEntries())
        words << entry.Word;
    EXPECT_TRUE(words.contains(QStringLiteral("SELECT"))) << words.join(' ').toStdString();
    // The list never takes the editor's focus.
    EXPECT_EQ(QApplication::focusWidget(), editor);
    popup.Close();
}

TEST(SQLCaption, HistoryEntriesShowAsOneLine) {
    // Thirty copies of an 11-character line make 330 characters, more than the 200 kept.
    const QString longText = QStringLiteral("select 1;\r\n").repeated(30); // 330 characters
    struct Case {
        QString text, expected;
    } cases[] = {
        {"select 'a&b'", "select 'a&&b'"},
        {"select\t1,\n2", "select 1, 2"},
        {longText, QString(longText.left(200)).replace('\r', ' ').replace('\n', ' ') + "..."},
        {QString(200, 'x'), QString(200, 'x')},
    };
    // "&" is doubled so a Qt menu shows it rather than taking it as a mnemonic. Each tab, CR or LF
    // becomes one space. Text over 200 characters is cut to 200 plus "...", and exactly 200 is
    // kept whole.
    for (const Case& c : cases)
        EXPECT_EQ(SQLToCaption(c.text), c.expected) << c.text.toStdString();
}

// Latin-1 text is saved as single bytes, so "é" is one byte. A UTF-8 locale gets plain UTF-8
// without the mark.
TEST_F(SQLTabs, SavedScriptsUseTheLocaleCharsetWhenItHoldsTheText) {
    struct Case {
        const char* locale;
        QString text;
        QByteArray expected;
    } cases[] = {
        {"ISO-8859-1", "select 'abc';", "select 'abc';"},
        {"ISO-8859-1", "select 'caf\u00e9';", "select 'caf\xe9';"},
        // Outside the locale's set: UTF-8 with its byte-order mark.
        {"ISO-8859-1", "select '\u0416';", "\xef\xbb\xbfselect '\xd0\x96';"},
        {"UTF-8", QString::fromUtf8("select 'Жёлтый журавль';"),
         QByteArray("select '") + QString::fromUtf8("Жёлтый журавль").toUtf8() + "';"},
    };
    window->pcMain()->setCurrentWidget(tabs());
    for (const Case& c : cases) {
        SetLocaleCharsetOverride(c.locale);
        // Each case writes the same path, overwriting the previous case's file.
        const QString file = data.file(QStringLiteral("script.sql"));
        area().GetSQLFrame()->mmoSQL->setText(c.text);
        prompter.AnswerSaveFile(file);
        trigger(acSaveSQL);
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.expected) << c.locale << " " << c.text.toStdString();
        saved.close();
        // The recent-files list starts with the bare file name.
        EXPECT_EQ(window->SettingsArea().Values().LastFiles[0], QStringLiteral("script.sql"));

        // Loading it back into another tab gives the same text.
        area().NewSQLTab();
        // The new tab is closed again after the check, so each case starts from one tab.
        prompter.AnswerOpenFile(file);
        trigger(acLoadSQL);
        EXPECT_EQ(area().GetSQLFrame()->SQLText(), c.text);
        area().CloseCurrentSQLTab();
    }
    // Clearing the override keeps later tests on the real locale.
    SetLocaleCharsetOverride(QByteArray());
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Load SQL script"));
}

// Twenty-six entries are added, newest last, to test the menu cap and order.
TEST_F(SQLTabs, AHistoryEntryReplacesTheTextInOneEdit) {
    const QString alias = GlobalData().CurrentAlias();
    const QString longEntry = QStringLiteral("select 1;\n").repeated(30);
    for (int i = 0; i < 25; ++i)
        window->DBCache().AddSQL(alias, QStringLiteral("select %1").arg(i));
    window->DBCache().AddSQL(alias, longEntry);
    QMenu* menu = area().pmiSQLHistory();
    // The history menu is filled when it is about to show, so the signal is emitted by hand.
    Q_EMIT menu->aboutToShow();
    const QList<QAction*> entries = menu->actions();
    // The menu is capped at MaxHistoryMenuEntries. Newest first: the long entry leads, shown by
    // its one-line caption, then "select 24".
    ASSERT_EQ(entries.size(), MaxHistoryMenuEntries);
    EXPECT_EQ(entries[0]->text(), SQLToCaption(longEntry));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("select 24"));

    QsciScintilla* editor = area().GetSQLFrame()->mmoSQL;
    editor->setText(QStringLiteral("old text"));
    // Choosing an entry replaces the whole text, and one undo brings back "old text".
    entries[0]->trigger();
    EXPECT_EQ(editor->text(), longEntry);
    editor->undo();
    EXPECT_EQ(editor->text(), QStringLiteral("old text"));
}

// Settings 0 to 3 map to 1, 500, 1000 and 2000 ms. Any other value, negative included, gives no
// pause.
TEST(CompletionDelay, TheFourSettingsGiveTheirPauses) {
    struct Case {
        int setting;
        std::optional<int> milliseconds;
    } cases[] = {{0, 1}, {1, 500}, {2, 1000}, {3, 2000}, {4, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(CodeCompletionDelayMilliseconds(c.setting), c.milliseconds) << c.setting;
}

// The completion takes the stored settings when the window loads them.
class SQLTabSettings : public MainWindowTest {};

// Each case writes the settings, builds a window, checks it and destroys it, so the next Create
// reads fresh values.
TEST_F(SQLTabSettings, StoredCompletionSettingsReachTheListAndTheExpander) {
    struct Case {
        bool enabled, autoInvoke, templates;
        int delay, pause;
    } cases[] = {{true, true, true, 2, 1000}, {false, false, false, 1, 500}};
    for (const Case& c : cases) {
        const QString section = QStringLiteral("Settings");
        store.WriteBool(section, QStringLiteral("CodeCompletion"), c.enabled);
        store.WriteBool(section, QStringLiteral("AutoInvoke"), c.autoInvoke);
        store.WriteBool(section, QStringLiteral("CodeTemplateCompletion"), c.templates);
        store.WriteInteger(section, QStringLiteral("CodeCompletionDelay"), c.delay);
        Create();
        TBatchArea& area = window->BatchArea();
        EXPECT_EQ(area.CompletionProposal().Enabled(), c.enabled);
        EXPECT_EQ(area.CompletionProposal().AutoInvoke(), c.autoInvoke);
        // Stored delay 2 gives 1000 ms and delay 1 gives 500 ms, per the mapping above.
        EXPECT_EQ(area.CompletionProposal().Delay(), c.pause);
        // Templates on without a stored list: the built-in list.
        EXPECT_EQ(area.AutoComplete().Templates().size(),
                  c.templates ? ParseCodeTemplates(DefaultCodeTemplates()).size() : 0);
        DestroyForm(window);
    }
}

// The completion's list (with its worker thread) and popup are made with the first editor, not at
// start; a new tab asked for while the SQL page has not shown yet (the SQL Builder's way) builds
// the page and makes them with the stored settings.
TEST_F(SQLTabSettings, TheCompletionIsMadeWithTheFirstEditor) {
    const QString section = QStringLiteral("Settings");
    store.WriteBool(section, QStringLiteral("CodeCompletion"), false);
    store.WriteBool(section, QStringLiteral("AutoInvoke"), false);
    store.WriteInteger(section, QStringLiteral("CodeCompletionDelay"), 3);
    // The stored start page is the database page, so the SQL page has not shown.
    store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SelectedPage"), int(pgDatabase));
    CreateShown();
    const QString popupName = QStringLiteral("CompletionProposal");
    TBatchArea& area = window->BatchArea();
    ASSERT_FALSE(area.SQLTabsBuilt());
    // Before any editor exists there is no popup child.
    EXPECT_EQ(window->findChild<TCodeCompletionPopup*>(popupName), nullptr);
    const int tabs = area.SQLTabCount();
    // As the SQL Builder hands its statement to a new SQL tab.
    area.NewSQLTab();
    EXPECT_TRUE(area.SQLTabsBuilt());
    EXPECT_EQ(area.SQLTabCount(), tabs + 1);
    const auto* popup = window->findChild<TCodeCompletionPopup*>(popupName);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, &area.CompletionProposal());
    EXPECT_FALSE(popup->Enabled());
    EXPECT_FALSE(popup->AutoInvoke());
    // Stored delay 3 gives 2000 ms.
    EXPECT_EQ(popup->Delay(), 2000);
    DestroyForm(window);
}

// The tabs' editors are made with the SQL page: at start when it is the page shown, else when it
// first shows. Until then the stored tabs wait with their texts, heights and active tab.
TEST_F(SQLTabSettings, TheEditorsAreMadeWhenTheSQLPageFirstShows) {
    // Only a start on the SQL page builds the editors at once.
    struct Case {
        TMainPage page;
        bool builtAtStart;
    } cases[] = {{pgSQL, true}, {pgData, false}, {pgDatabase, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page));
        store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SelectedPage"), int(c.page));
        // Three stored tabs, the second one active, each with its own stored text.
        store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SQLTabCount"), 3);
        store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SQLPage"), 1);
        for (int n = 0; n < 3; ++n)
            store.WriteString(QStringLiteral("Persistent"), QStringLiteral("LastSQL_%1").arg(n),
                              QStringLiteral("select %1").arg(n));
        CreateShown();
        TBatchArea& area = window->BatchArea();
        EXPECT_EQ(window->Frame().ActivePage(), c.page);
        EXPECT_EQ(area.SQLTabsBuilt(), c.builtAtStart);
        EXPECT_EQ(area.SQLTabCount(), 3);
        // Making the SQL page current is what builds the waiting tabs.
        if (!c.builtAtStart)
            window->pcMain()->setCurrentWidget(window->Frame().PageWidget(pgSQL));
        EXPECT_TRUE(area.SQLTabsBuilt());
        EXPECT_EQ(area.pcSQL()->count(), 3);
        EXPECT_EQ(area.pcSQL()->currentIndex(), 1);
        EXPECT_TRUE(area.GetSQLFrame()->mmoSQL->isVisible());
        // Each built editor holds the text from its stored tab.
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(area.SQLFrame(n)->SQLText(), window->Settings().SQLTabs[n].Text);
        DestroyForm(window);
    }
}

} // namespace
