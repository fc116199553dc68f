// The frame's side of the editors: clear and comment commands, the clipboard keys an editor
// takes while it has the focus, the popups, file drops, the main menu's history, the links
// and the toolbars.

#include "app/MainTestSupport.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/EditorArea.h"
#include "app/areas/EditorAreaRules.h"
#include "app/areas/ResultGridCommands.h"
#include "platform/widgets/DBControls.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/Eventually.h"
#include "workbench/UDBCache.h"
#include "workbench/USettings.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UToolsGui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

namespace {

using maintest::MainWindowTest;

// Takes the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each address the desktop hands over, in the order it arrived; the links test clears it
    // before every command and expects exactly one entry afterwards.
    QList<QUrl> Opened;
public Q_SLOTS:
    // QDesktopServices::setUrlHandler names this method as "open" and calls it as a slot, so it
    // must keep that name and stay under public Q_SLOTS.
    void open(const QUrl& url) { Opened << url; }
};

// Opens the main window on the SQL batch page, shows it and waits until it is on screen, because
// the focus, popup and visibility checks need a live window. Its helpers give focus to a widget,
// fire commands after the window has refreshed their states, add script editors, write data files,
// and send drops and right clicks straight to an editor's viewport.
class EditorCommands : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Create();
        window->pcMain()->setCurrentWidget(area().pcSQL());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    TBatchArea& area() { return window->BatchArea(); }
    TEditorArea& editors() { return window->EditorArea(); }
    QAction* action(TActionId id) { return window->Actions()[id]; }
    QsciScintilla* sqlEditor() { return area().GetSQLFrame()->mmoSQL; }
    void focus(QWidget* widget) {
        // The page that holds it comes to the front first.
        for (QWidget* w = widget; w && w != window.get(); w = w->parentWidget())
            if (window->pcMain()->indexOf(w) >= 0)
                window->pcMain()->setCurrentWidget(w);
        widget->setFocus();
        // Focus changes arrive through the event loop, so the helper polls until QApplication
        // reports the widget instead of checking at once.
        ASSERT_TRUE(
            testsupport::waitFor([widget] { return QApplication::focusWidget() == widget; }));
    }
    void trigger(TActionId id) {
        // The refresh comes first so that the enabled state reflects the current focus and text;
        // the assertion then refuses to fire a disabled command and reports which one was off.
        window->UpdateControls();
        ASSERT_TRUE(action(id)->isEnabled()) << action(id)->objectName().toStdString();
        action(id)->trigger();
    }
    // A script editor as the Scripting page makes one; dropped files load into the target
    // (none: drops are not taken).
    QsciScintilla* addScriptEditor(IFileDropTarget* dropTarget = nullptr) {
        // The editor has no parent. Registering it as the Scripting page lets the right-click test
        // bring it to the front with pcMain()->setCurrentWidget, and SetScriptEditor then hands it
        // to the editor area together with the drop target.
        auto* editor = new QsciScintilla;
        window->Frame().RegisterPage(pgScripting, editor);
        editors().SetScriptEditor(editor, dropTarget);
        return editor;
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString fileName = data.file(name);
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return fileName;
    }
    // Drags and drops the addresses on the editor's text area; whether the drag was accepted.
    bool drop(QsciScintilla* editor, const QList<QUrl>& urls) {
        // The MIME data lives on the stack; both events point at it and are sent synchronously, so
        // it outlives them.
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = editor->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &dropEvent);
        // The result comes from the enter event, because the cases compare whether the drag was
        // accepted with whether the file should load.
        return enter.isAccepted();
    }
    // Opens the editor's popup as a right click would; the menu that showed.
    QMenu* rightClick(QsciScintilla* editor) {
        const QPoint at = editor->viewport()->rect().center();
        // The event carries both the local and the mapped global position, so no real mouse is
        // needed to open the popup.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
        QApplication::sendEvent(editor->viewport(), &event);
        // The popup is identified by whichever of the three shared menus became visible; nullptr
        // means that none opened.
        for (QMenu* menu : {editors().pmSQL(), editors().pmScript(), editors().pmSynEdit()})
            if (menu->isVisible())
                return menu;
        return nullptr;
    }
};

// The new tab becomes current and holds "select 2;", while tab 0 holds "select 1;". Clear must
// empty only the current tab, and undo restoring "select 2;" shows that the clear went through the
// editor's own undo history.
TEST_F(EditorCommands, ClearActsOnItsOwnEditorAndUndoes) {
    area().NewSQLTab();
    sqlEditor()->setText(QStringLiteral("select 2;"));
    area().SQLFrame(0)->mmoSQL->setText(QStringLiteral("select 1;"));
    trigger(acClearSQL);
    EXPECT_EQ(sqlEditor()->text(), QString());
    EXPECT_EQ(area().SQLFrame(0)->mmoSQL->text(), QStringLiteral("select 1;"));
    sqlEditor()->undo();
    EXPECT_EQ(sqlEditor()->text(), QStringLiteral("select 2;"));

    // The script editor is the Scripting page's (made when the page first shows), and Clear
    // empties that one only.
    window->UpdateControls();
    // Until a script editor exists, acClearScript stays disabled.
    EXPECT_FALSE(action(acClearScript)->isEnabled());
    QsciScintilla* script = addScriptEditor();
    window->UpdateControls();
    EXPECT_TRUE(action(acClearScript)->isEnabled());
    script->setText(QStringLiteral("print('x')"));
    trigger(acClearScript);
    EXPECT_EQ(script->text(), QString());
    EXPECT_EQ(sqlEditor()->text(), QStringLiteral("select 2;"));
}

TEST_F(EditorCommands, CommentsUseTheEditorsLanguage) {
    QsciScintilla* script = addScriptEditor();
    // The lexer is applied only to the script editor. The Pascal lexer is parented to that editor,
    // and the last case sets no lexer at all, so the comment prefix falls back from "//" to "--".
    struct Case {
        QsciScintilla* editor;
        QsciLexer* lexer; // for the script editor
        TActionId command;
        const char* expected;
    } cases[] = {
        {sqlEditor(), nullptr, acEditComment, "--a\n--b"},
        // Ctrl+/ is the same command.
        {sqlEditor(), nullptr, acCommentLines, "--a\n--b"},
        {script, new QsciLexerPascal(script), acEditComment, "//a\n//b"},
        {script, nullptr, acEditComment, "--a\n--b"},
    };
    for (const Case& c : cases) {
        if (c.editor == script)
            script->setLexer(c.lexer);
        // Each case focuses its editor first, because the comment commands act on whichever editor
        // has the focus.
        focus(c.editor);
        c.editor->setText(QStringLiteral("a\nb"));
        c.editor->selectAll();
        trigger(c.command);
        EXPECT_EQ(c.editor->text(), QString::fromLatin1(c.expected))
            << action(c.command)->objectName().toStdString();
    }
    // The key itself reaches the command.
    focus(sqlEditor());
    sqlEditor()->setText(QStringLiteral("x"));
    window->UpdateControls();
    // The state refresh just before the key press makes the shortcut live; "--x" shows that Ctrl+/
    // reached the comment command even with no selection.
    QTest::keyClick(sqlEditor(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(sqlEditor()->text(), QStringLiteral("--x"));
}

TEST_F(EditorCommands, EditorsTakeTheClipboardKeysOnlyWhileFocused) {
    QsciScintilla* script = addScriptEditor();
    // The shortcuts are read again after each focus change, because the editors attach and detach
    // the keys as focus moves.
    const auto keys = [this] {
        return QList<QKeySequence>{action(acEditCopy)->shortcut(), action(acEditCut)->shortcut(),
                                   action(acEditPaste)->shortcut()};
    };
    const QList<QKeySequence> clipboardKeys{QKeySequence(Qt::CTRL | Qt::Key_C),
                                            QKeySequence(Qt::CTRL | Qt::Key_X),
                                            QKeySequence(Qt::CTRL | Qt::Key_V)};
    // Three empty key sequences: while the focus is elsewhere, the commands carry no shortcuts at
    // all.
    const QList<QKeySequence> none(3);
    struct Case {
        QWidget* widget;
        QList<QKeySequence> expected;
    } cases[] = {
        {sqlEditor(), clipboardKeys},
        {area().GetSQLFrame()->dbgSQL, none}, // the grid keeps its own
        {sqlEditor(), clipboardKeys},
        {script, none},
    };
    for (const Case& c : cases) {
        focus(c.widget);
        EXPECT_EQ(keys(), c.expected) << c.widget->objectName().toStdString();
    }

    // With the keys on the commands, each key still acts once in the editor.
    QsciScintilla* editor = sqlEditor();
    focus(editor);
    editor->setText(QStringLiteral("abc"));
    // Selects "ab". Copy puts "ab" on the clipboard, paste at column 3 gives "abcab", and cutting
    // the first character gives "bcab" with "a" on the clipboard; a paste through the command at
    // column 0 then gives "abcab" again. Each result shows that the key acted exactly once.
    editor->setSelection(0, 0, 0, 2);
    window->UpdateControls();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    editor->setCursorPosition(0, 3);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("abcab"));
    editor->setSelection(0, 0, 0, 1);
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("bcab"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
    // From the popup the commands act on the focused editor.
    editor->setCursorPosition(0, 0);
    trigger(acEditPaste);
    EXPECT_EQ(editor->text(), QStringLiteral("abcab"));
}

TEST_F(EditorCommands, RightClickFocusesTheEditorAndOpensItsPopup) {
    QsciScintilla* script = addScriptEditor();
    auto* ddl = new QsciScintilla;
    window->Frame().RegisterPage(pgDDL, ddl);
    editors().AddEditor(ddl, ekSynEdit);
    struct Case {
        QsciScintilla* editor;
        QMenu* menu;
    } cases[] = {{sqlEditor(), editors().pmSQL()},
                 {script, editors().pmScript()},
                 {ddl, editors().pmSynEdit()}};
    for (const Case& c : cases) {
        // Each editor's page is brought to the front first: the SQL editor sits inside pcSQL,
        // while the other two are registered as pages themselves.
        window->pcMain()->setCurrentWidget(
            c.editor == sqlEditor() ? static_cast<QWidget*>(area().pcSQL()) : c.editor);
        // The focus is moved to the database tree first, so the right click itself has to move the
        // focus into the editor.
        focus(window->tvDatabases());
        EXPECT_EQ(rightClick(c.editor), c.menu) << c.menu->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), c.editor);
        c.menu->close();
        // Waiting for the menu to close keeps the next case's search for a visible menu from
        // finding this one.
        ASSERT_TRUE(testsupport::waitFor([&c] { return !c.menu->isVisible(); }));
    }

    // The states are brought up to date before the popup shows: nothing else has run since
    // the text changed.
    window->pcMain()->setCurrentWidget(area().pcSQL());
    focus(sqlEditor());
    window->UpdateControls();
    // Save must be off before the text changes, so that seeing it on in the popup proves the
    // states were refreshed when the popup opened.
    ASSERT_FALSE(action(acSaveSQL)->isEnabled());
    sqlEditor()->setText(QStringLiteral("select 1;"));
    QMenu* menu = rightClick(sqlEditor());
    ASSERT_EQ(menu, editors().pmSQL());
    EXPECT_TRUE(menu->actions().contains(action(acSaveSQL)));
    EXPECT_TRUE(action(acSaveSQL)->isEnabled());
    menu->close();
}

TEST_F(EditorCommands, OneDroppedLocalFileLoadsAndAnythingElseIsIgnored) {
    // The file ends in a newline; the check after each drop trims the editor's text before
    // comparing.
    const QString script = writeFile(QStringLiteral("a.sql"), "select 'dropped';\n");
    const QString other = writeFile(QStringLiteral("b.sql"), "select 'other';\n");
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool loads;
    } cases[] = {
        {"two files", {QUrl::fromLocalFile(script), QUrl::fromLocalFile(other)}, false},
        {"remote", {QUrl(QStringLiteral("https://example.org/a.sql"))}, false},
        {"folder", {QUrl::fromLocalFile(data.path())}, false},
        {"missing", {QUrl::fromLocalFile(data.file(QStringLiteral("none.sql")))}, false},
        {"one file", {QUrl::fromLocalFile(script)}, true},
    };
    // The drop goes to the new current tab, and the check after the loop confirms that tab 0
    // stayed empty.
    area().NewSQLTab();
    QsciScintilla* editor = sqlEditor();
    for (const Case& c : cases) {
        editor->setText(QStringLiteral("before"));
        EXPECT_EQ(drop(editor, c.urls), c.loads) << c.name;
        // Draining lets any deferred load finish before the editor's text is checked.
        Drain();
        EXPECT_EQ(editor->text().trimmed(),
                  c.loads ? QStringLiteral("select 'dropped';") : QStringLiteral("before"))
            << c.name;
    }
    EXPECT_EQ(area().SQLFrame(0)->mmoSQL->text(), QString());
    // The first recent-file entry holds the bare name "a.sql", so loading a dropped file also
    // records it in the settings.
    EXPECT_EQ(window->SettingsArea().Values().LastFiles[0], QStringLiteral("a.sql"));

    // The script editor loads through the Scripting page's loader.
    struct TLoads final : IFileDropTarget {
        void LoadDroppedFile(const QString& fileName) override { loaded << fileName; }
        QStringList loaded;
    } loads;
    QStringList& loaded = loads.loaded;
    QsciScintilla* scriptEditor = addScriptEditor(&loads);
    EXPECT_TRUE(drop(scriptEditor, {QUrl::fromLocalFile(other)}));
    // The Scripting editor's load does not happen during the drop itself, so the test polls until
    // the stub has received a name.
    EXPECT_TRUE(testsupport::waitFor([&loaded] { return !loaded.isEmpty(); }));
    EXPECT_EQ(loaded, QStringList{other});
    // Dragged text is still the editor's own.
    QMimeData text;
    text.setText(QStringLiteral("dragged"));
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Ignoring the event first means that acceptance can only come from the editor's own handler.
    textEnter.ignore();
    QApplication::sendEvent(editor->viewport(), &textEnter);
    EXPECT_TRUE(textEnter.isAccepted());
}

TEST_F(EditorCommands, MainMenuHistoryShowsEveryEntryAndFollowsTheCommand) {
    const QString alias = GlobalData().CurrentAlias();
    for (int i = 0; i < 25; ++i)
        window->DBCache().AddSQL(alias, QStringLiteral("select %1;\nselect 'b'").arg(i));
    // The expected count is read back from the cache rather than fixed at 25, so the test holds
    // for however many entries the cache keeps.
    const int stored = int(window->DBCache().GetItem(alias)->SQLHistory().size());
    QMenu* menu = area().mmiSQLHistory();
    ASSERT_NE(menu, nullptr);
    // Emitting aboutToShow fills the menu without opening it on screen.
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), stored);
    // The newest entry comes first, and its line break is shown as a space in the menu text;
    // triggering it puts the original two lines into the editor.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("select 24; select 'b'"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(sqlEditor()->text(), QStringLiteral("select 24;\nselect 'b'"));

    // Without a connection the command is off, and the switch hides both menus.
    window->UpdateControls();
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    EXPECT_TRUE(menu->menuAction()->isVisible());
    // Turning the feature off must hide both the submenu's action and the acSQLHistory command.
    window->Features()
        .GetItems(QStringLiteral("Show/Hide features"), QStringLiteral("SQL history"))
        ->Enabled = false;
    window->UpdateControls();
    EXPECT_FALSE(menu->menuAction()->isVisible());
    EXPECT_FALSE(action(acSQLHistory)->isVisible());
}

TEST_F(EditorCommands, LinksOpenTheirAddressesThroughTheDesktop) {
    UrlRecorder recorder;
    // The https and mailto schemes are sent to the recorder so that no browser or mail client
    // opens; both handlers are removed at the end.
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    struct Case {
        TActionId id;
        const char* scheme;
    } cases[] = {{acKestraneOnline, "https"},
                 {acSQLiteOnline, "https"},
                 {acSQLiteOnlineHelp, "https"},
                 {acSendFeedback, "mailto"}};
    for (const Case& c : cases) {
        recorder.Opened.clear();
        trigger(c.id);
        ASSERT_EQ(recorder.Opened.size(), 1);
        EXPECT_EQ(recorder.Opened[0].scheme(), QLatin1String(c.scheme));
        // The address opened must be exactly what LinkAddress returns for that command.
        EXPECT_EQ(recorder.Opened[0], QUrl(QLatin1String(LinkAddress(c.id))));
    }
    EXPECT_EQ(QUrl(QLatin1String(LinkAddress(acSQLiteOnline))).host(),
              QStringLiteral("www.sqlite.org"));
    // No prompt was raised by any of the link commands.
    EXPECT_TRUE(prompter.Calls().isEmpty());
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

TEST_F(EditorCommands, TheToolbarSwitchShowsAndHidesTheBarsAtOnce) {
    std::array<QToolBar*, tbToolbarCount> bars{};
    for (int i = 0; i < tbToolbarCount; ++i) {
        bars[i] = new QToolBar(window.get());
        bars[i]->addAction(QStringLiteral("Command")); // a bar without commands stays hidden
        window->addToolBar(bars[i]);
        // Each bar is tied to its slot in the toolbar list, so the show-toolbar command governs
        // all of them.
        window->Actions().SetToolbar(TMainToolbar(i), bars[i]);
    }
    // With Scripting switched off, the "on" case expects every bar to show except one.
    window->Features()
        .GetItems(QStringLiteral("Show/Hide features"), QStringLiteral("Scripting"))
        ->Enabled = false;
    QAction* toolbar = window->ResultGrids().acShowToolbar;
    struct Case {
        bool on;
        std::array<bool, tbToolbarCount> visible;
    } cases[] = {
        {false, {false, false, false, false, false, false, false, false}},
        {true, {true, true, true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        // Setting the opposite state before triggering makes the trigger toggle the command into
        // the state under test, whatever state the previous case left.
        toolbar->setChecked(!c.on);
        toolbar->trigger();
        ASSERT_EQ(toolbar->isChecked(), c.on);
        // No update has run: the command itself shows or hides them.
        for (int i = 0; i < tbToolbarCount; ++i) {
            EXPECT_EQ(bars[i]->isVisible(), c.visible[i]) << i;
            EXPECT_EQ(bars[i]->toggleViewAction()->isVisible(), c.visible[i]) << i;
        }
    }
}

TEST_F(EditorCommands, EachTabsResultControlsFollowTheWindow) {
    // Cell select is set before the second tab exists, so the grids of the first tab and of the
    // new tab are both checked.
    window->ResultGrids().SetCellSelect(true);
    area().NewSQLTab();
    for (int i = 0; i < area().SQLTabCount(); ++i) {
        TfrmSQL* frame = area().SQLFrame(i);
        SCOPED_TRACE(i);
        // Grids made before and after the grids' commands existed alike.
        EXPECT_EQ(frame->dbgSQL->View()->selectionBehavior(), QAbstractItemView::SelectItems);
        EXPECT_EQ(frame->dbgSQL->View()->contextMenuPolicy(), Qt::CustomContextMenu);
        EXPECT_EQ(frame->btnExecuteSQL->text(), QStringLiteral("Execute SQL"));
        // The navigator panel is one button height plus 10, while the navigator itself has a fixed
        // height of 36.
        EXPECT_EQ(frame->pnlSQLNavigator->height(), ButtonHeight() + 10);
        EXPECT_EQ(frame->dbnSQL->height(), 36);
        EXPECT_EQ(frame->btnStopQuery->height(), ButtonHeight());
    }
    // The navigator moves the tab's own results.
    maintest::TOpenDatabases databases;
    testsupport::createDatabase(data.file(QStringLiteral("n.db")),
                                QStringLiteral("create table t(a); insert into t values(1),(2);"));
    // TOpenDatabases holds the opened database until the test ends, so the query can keep using
    // it.
    TQNSQLiteDatabase* db = databases.Open(data.file(QStringLiteral("n.db")), QStringLiteral("n"));
    TfrmSQL* frame = area().GetSQLFrame();
    frame->qrySQL.SetDatabase(db);
    frame->qrySQL.SQL().SetText(QStringLiteral("select a from t order by a"));
    frame->qrySQL.Open();
    ASSERT_EQ(frame->qrySQL.RecNo(), 1);
    // Next moves the tab's own query from record 1 to record 2.
    frame->dbnSQL->Click(TDBNavigator::nbNext);
    EXPECT_EQ(frame->qrySQL.RecNo(), 2);

    // Results as text: every tab shows its own results as a text table, and a grid again.
    window->ResultGrids().acResultsAsText->trigger();
    ASSERT_TRUE(window->SettingsArea().Values().ResultsAsText);
    for (int i = 0; i < area().SQLTabCount(); ++i)
        EXPECT_EQ(area().SQLFrame(i)->nbkSQLResults->currentWidget(),
                  area().SQLFrame(i)->mmoSQLResults)
            << i;
    // The text table is written after the event loop runs, so it is polled rather than read at
    // once.
    ASSERT_EVENTUALLY(frame->mmoSQLResults->toPlainText().contains(QLatin1Char('2')));
    // Tab 0 ran no query, so its text stays empty: each tab renders only its own results.
    EXPECT_TRUE(area().SQLFrame(0)->mmoSQLResults->toPlainText().isEmpty());
    // A new result is shown as text by itself, once.
    frame->qrySQL.Close();
    frame->qrySQL.SQL().SetText(QStringLiteral("select 'fresh' as b"));
    // With the rebuild count read before the open and the queue drained afterwards, exactly one
    // more rebuild shows that the new result was rendered once and not repeatedly.
    const int before = frame->TextLink->RebuildCount();
    frame->qrySQL.Open();
    ASSERT_EVENTUALLY(frame->mmoSQLResults->toPlainText().contains(QStringLiteral("fresh")));
    Drain();
    EXPECT_EQ(frame->TextLink->RebuildCount(), before + 1);
    window->ResultGrids().acResultsAsText->trigger();
    EXPECT_EQ(frame->nbkSQLResults->currentWidget(), frame->dbgSQL);
    frame->qrySQL.Close();

    window->ResultGrids().SetCellSelect(false);
    EXPECT_EQ(area().GetSQLFrame()->dbgSQL->View()->selectionBehavior(),
              QAbstractItemView::SelectRows);

    // Cell hints follow the setting in every tab's grid, a later tab's too (off by default).
    EXPECT_FALSE(area().GetSQLFrame()->dbgSQL->ShowCellHints());
    window->ResultGrids().SetShowCellHints(true);
    area().NewSQLTab();
    for (int i = 0; i < area().SQLTabCount(); ++i)
        EXPECT_TRUE(area().SQLFrame(i)->dbgSQL->ShowCellHints()) << i;
    window->ResultGrids().SetShowCellHints(false);
    for (int i = 0; i < area().SQLTabCount(); ++i)
        EXPECT_FALSE(area().SQLFrame(i)->dbgSQL->ShowCellHints()) << i;

    // Execute is the execute command, enabled as it is.
    QPushButton* execute = area().GetSQLFrame()->btnExecuteSQL;
    // The spy counts the command's triggers. Toggling the command off and then on shows the button
    // following its enabled state, and the single click afterwards must run the command exactly
    // once.
    QSignalSpy ran(action(acExecuteSQL), &QAction::triggered);
    for (bool enabled : {false, true}) {
        action(acExecuteSQL)->setEnabled(enabled);
        EXPECT_EQ(execute->isEnabled(), enabled);
    }
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ(ran.count(), 1);
}

// The SQL tabs the settings hold come back at start-up and go back when the window closes.
class StartUpTabs : public MainWindowTest {};

// The settings are seeded before Create: three tabs, the second active (SQLPage counts from 0),
// and a stored panel height for the tab at index 1.
TEST_F(StartUpTabs, StoredTabsComeBackWithTextsHeightsAndTheActiveTab) {
    const QString layout = QStringLiteral("Layout"), persistent = QStringLiteral("Persistent");
    store.WriteInteger(layout, QStringLiteral("SQLTabCount"), 3);
    store.WriteInteger(layout, QStringLiteral("SQLPage"), 1);
    store.WriteInteger(layout, QStringLiteral("SQLPanelHeight_1"), 123);
    for (int n = 0; n < 3; ++n)
        store.WriteString(persistent, QStringLiteral("LastSQL_%1").arg(n),
                          EncodeEditorText(QStringLiteral("select %1;\r\nselect 'x';").arg(n)));
    Create();
    TBatchArea& area = window->BatchArea();
    ASSERT_EQ(area.SQLTabCount(), 3);
    for (int n = 0; n < 3; ++n) {
        // Each stored text comes back with a trailing "\r\n" added.
        EXPECT_EQ(area.SQLFrame(n)->SQLText(),
                  QStringLiteral("select %1;\r\nselect 'x';\r\n").arg(n));
        // Tab titles count from 1 while the tab indexes count from 0.
        EXPECT_EQ(area.pcSQL()->tabText(n), QStringLiteral("SQL %1").arg(n + 1));
    }
    EXPECT_EQ(area.GetSQLFrame(), area.SQLFrame(1));
    EXPECT_FALSE(area.pcSQL()->tabBar()->isHidden());

    // The height waits for the frame's first layout.
    window->pcMain()->setCurrentWidget(area.pcSQL());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TfrmSQL* second = area.SQLFrame(1);
    // The splitter only takes the stored height after the frame's first layout, so its first size
    // is polled.
    EXPECT_TRUE(testsupport::waitFor([second] { return second->splSQL->sizes().value(0) == 123; }))
        << second->splSQL->sizes().value(0);
    EXPECT_EQ(second->EditorHeight(), 123);

    // What the tabs hold when the window closes is what is stored.
    area.SQLFrame(2)->mmoSQL->setText(QStringLiteral("select 'changed';"));
    area.pcSQL()->setCurrentIndex(2);
    // The new fourth tab becomes current, so closing stores 4 tabs with page 3, keeps the height
    // of 123, and writes tab 2's changed text with "\r\n" added.
    area.NewSQLTab();
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("Layout", QStringLiteral("SQLTabCount")), QStringLiteral("4"));
    EXPECT_EQ(Stored("Layout", QStringLiteral("SQLPage")), QStringLiteral("3"));
    EXPECT_EQ(Stored("Layout", QStringLiteral("SQLPanelHeight_1")), QStringLiteral("123"));
    EXPECT_EQ(DecodeEditorText(Stored("Persistent", QStringLiteral("LastSQL_2"))),
              QStringLiteral("select 'changed';\r\n"));
}

} // namespace

#include "EditorAreaTest.moc"
