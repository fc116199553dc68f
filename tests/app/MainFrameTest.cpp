// The frame around the commands: every command that runs has a place in the menus and answers
// its shortcut, no command without a handler shows anywhere, the page tabs keep their order,
// the tree's popup holds the database commands, and the bars' layout comes back.

#include "MainTestSupport.h"
#include "UserDriver.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/ScriptingArea.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QComboBox>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QToolBar>

using maintest::MainWindowTest;
using namespace userdriver;

namespace {

// Swallows the shortcut event of one action and counts it: the command itself does not run.
class TShortcutCatcher : public QObject {
public:
    // How many shortcut events reached the watched action while the filter was installed. The test
    // expects exactly one per key sequence; zero means the key went elsewhere, and two means it
    // was delivered twice.
    int Caught = 0;
    // The key sequence carried by the last caught shortcut event. It is kept for inspection only:
    // the test prints the action's own shortcut, not this value.
    QKeySequence Key;
    // Copied from QShortcutEvent::isAmbiguous, which Qt sets when more than one shortcut in reach
    // claims the same key. The test requires it to stay false, so no two handled commands may
    // share a key in the same context.
    bool Ambiguous = false;

protected:
    // Takes only QEvent::Shortcut and returns true so the event stops here. The QAction never sees
    // it and never triggers, so the command's handler does not run during the check. Every other
    // event type returns false and passes through untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        ++Caught;
        Key = shortcut->key();
        Ambiguous = shortcut->isAmbiguous();
        return true;
    }
};

// Walks a menu depth first. Each entry, including separators and submenu title actions, goes into
// the set before its own submenu is searched. The QSet absorbs an action that appears in several
// menus, so `into` ends up holding every action reachable from `menu` once.
void CollectMenuActions(QMenu* menu, QSet<QAction*>& into) {
    for (QAction* action : menu->actions()) {
        into.insert(action);
        if (action->menu())
            CollectMenuActions(action->menu(), into);
    }
}

// The fixture's own CreateShown hides the base one. Instead of waiting for the first paint, it
// waits until the window is exposed and active. The keyboard tests below send shortcuts and Alt
// mnemonics, which Qt routes only to the active window.
class MainFrame : public MainWindowTest {
protected:
    void CreateShown() {
        Create();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Activation is asynchronous, so the request is followed by a poll on isActiveWindow
        // rather than assumed to have taken effect.
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    }
    // Unlike CollectMenuActions on a single menu, this starts from the menu bar. The title actions
    // themselves (File, Edit, ...) are included, so a command that is a bar entry with no parent
    // menu still counts as placed.
    QSet<QAction*> MenuActions() {
        QSet<QAction*> all;
        // A command may be a menu bar entry itself (Import/Export).
        for (QAction* title : window->menuBar()->actions()) {
            all.insert(title);
            if (title->menu())
                CollectMenuActions(title->menu(), all);
        }
        return all;
    }
    // Gathers the actions of every toolbar, indexing TMainToolbar from 0 up to tbToolbarCount - 1,
    // into one set. Which bar an action sits on is lost here; HandledCommandsSitInTheirPlaces
    // checks that separately.
    QSet<QAction*> BarActions() {
        QSet<QAction*> all;
        for (int bar = 0; bar < tbToolbarCount; ++bar)
            for (QAction* action : window->Frame().Toolbar(TMainToolbar(bar))->actions())
                all.insert(action);
        return all;
    }
};

// Splits every action id into three classes. A handled design-page command must be on no menu and
// no bar. Any other handled command must be in a menu or the tree popup. An unhandled command must
// be nowhere. Sets are built once up front, so each membership check is a lookup.
TEST_F(MainFrame, EveryCommandWithAHandlerIsInAMenuAndNoOtherIs) {
    CreateShown();
    const QSet<QAction*> menus = MenuActions();
    const QSet<QAction*> bars = BarActions();
    QSet<QAction*> popup;
    CollectMenuActions(window->Frame().DatabasePopup(), popup);
    int handled = 0;
    // Runs over every id from 0 to acActionCount - 1. The tally `handled` must reach 30 after the
    // loop, so a run where nothing counts as handled fails instead of passing on the empty
    // branches.
    for (int id = 0; id < acActionCount; ++id) {
        QAction* action = window->Actions()[TActionId(id)];
        // Tags every failure inside this iteration with the action's object name, so a bad command
        // is named rather than numbered.
        SCOPED_TRACE(action->objectName().toStdString());
        if (HasHandler(action) && IsDesignPageCommand(TActionId(id))) {
            // A design page's or grid's own command: the Design menu's entry stands for it.
            ++handled;
            EXPECT_FALSE(menus.contains(action));
            EXPECT_FALSE(bars.contains(action));
        } else if (HasHandler(action)) {
            ++handled;
            // The popup's own variants of the menus' lists sit in the popup alone.
            EXPECT_TRUE(menus.contains(action) || popup.contains(action));
        } else {
            EXPECT_FALSE(menus.contains(action));
            EXPECT_FALSE(bars.contains(action));
            EXPECT_FALSE(popup.contains(action));
        }
    }
    // The built commands of the databases, the SQL tabs, the editors, the grids and the help.
    EXPECT_GE(handled, 30);
    // Exit and About are reached through Frame() rather than the id table the loop walks, so their
    // presence in the menus is asserted here directly.
    for (QAction* action : {window->Frame().acExit, window->Frame().acAbout})
        EXPECT_TRUE(menus.contains(action)) << action->objectName().toStdString();
    // Every menu of the bar holds a command.
    for (QAction* title : window->menuBar()->actions())
        EXPECT_FALSE(title->menu()->isEmpty()) << Plain(title->text()).toStdString();
}

// Every command on a bar and every command of the menus has a drawn icon from an icon theme:
// the desktop's where it has one, else the theme the program falls back to; none is left to a
// built-in letter tile.
TEST_F(MainFrame, EveryPlacedCommandHasADrawnIcon) {
    // Uses the fixture's CreateShown so the icons are checked on a window that is exposed and
    // active, as a user sees it.
    CreateShown();
    // Union of toolbar and menu entries. The menu bar's title actions are removed next because
    // they are headers, not commands with icons.
    QSet<QAction*> placed = BarActions() + MenuActions();
    for (QAction* title : window->menuBar()->actions())
        placed.remove(title);
    for (QAction* action : std::as_const(placed)) {
        // Skips entries that carry no icon of their own: separators, unnamed actions, and actions
        // whose object name starts with one of the three listed prefixes. The trailing comment
        // names these as recent-file and toolbar list entries and menu titles.
        if (action->isSeparator() || action->objectName().isEmpty() ||
            action->objectName().startsWith(QLatin1String("mi")) ||
            action->objectName().startsWith(QLatin1String("acOpenRecentDB")) ||
            action->objectName().startsWith(QLatin1String("mn")))
            continue; // list entries (recent files, bars) and the menus' own titles
        SCOPED_TRACE(action->objectName().toStdString());
        // CommandIconName turns the action's object name into the theme icon name it should use.
        // The first expectation requires that name to resolve in Qt's icon theme lookup; the
        // second requires the icon actually set on the action to render.
        const QString name = CommandIconName(action->objectName());
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << Plain(action->text()).toStdString();
        // A 16×16 pixmap that is not null shows the action's own icon produces pixels. It is not
        // enough for the theme to merely know the name.
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
    }
}

// Where the handled commands sit: their menu and caption, their toolbar, the tree's popup.
TEST_F(MainFrame, HandledCommandsSitInTheirPlaces) {
    // Shown and active before reading placements, as in the other frame tests.
    CreateShown();
    // One row per command. Menu is the menu bar title, Caption the entry text inside it, Toolbar
    // the one bar expected to hold it (NoToolbar when none may), and Popup whether the tree's
    // database popup holds it.
    struct PlaceCase {
        TActionId Id;
        const char* Menu;
        const char* Caption;
        int Toolbar;
        bool Popup;
    };
    const std::vector<PlaceCase> cases = {
        {acOpenDatabase, "File", "Open Database", tbDatabase, true},
        {acCloseDatabase, "File", "Close Database", tbDatabase, true},
        {acNewSQLTab, "SQL", "New SQL Tab", tbSQL, true},
        {acExecuteSQL, "SQL", "Execute SQL", tbSQL, false},
        {acBuildSQL, "SQL", "Build SQL", NoToolbar, false},
        {acBuildAndExecuteSQL, "SQL", "Build and Execute SQL", NoToolbar, false},
        {acLoadIntoBuilder, "SQL", "Load into SQL Builder", NoToolbar, false},
        {acDataTransferWizard, "Import/Export", "Data Transfer Wizard", tbImportExport, false},
        {acImportTextFile, "Import/Export", "Import text file (CSV, TSV)", tbImportExport, true},
        {acExportToTextFile, "Import/Export", "Export to text file (CSV, TSV)", tbImportExport,
         false},
        {acExportToExcel, "Import/Export", "Export to Excel", tbImportExport, false},
        {acExportToXML, "Import/Export", "Export to XML", tbImportExport, false},
        {acGenerateHTMLReport, "Import/Export", "Generate HTML Report", tbImportExport, true},
        {acCompareSchema, "Tools", "Compare Schema", tbTools, false},
        {acGenerateRandomData, "Tools", "Generate Random Data", tbTools, false},
        {acGenerateSelectSQL, "SQL", "SELECT", NoToolbar, true},
        {acGenerateInsertSQL, "SQL", "INSERT", NoToolbar, true},
        {acGenerateUpdateSQL, "SQL", "UPDATE", NoToolbar, true},
        {acGenerateDeleteSQL, "SQL", "DELETE", NoToolbar, true},
        {acExecuteScript, "Scripting", "Execute Lua script", tbScripting, false},
        {acStopScript, "Scripting", "Stop script", tbScripting, false},
        {acLoadScript, "Scripting", "Load Lua script", tbScripting, false},
        {acSaveScript, "Scripting", "Save Lua script", tbScripting, false},
        {acClearScript, "Scripting", "Clear script", tbScripting, false},
        {acOptions, "Tools", "Options", tbTools, false},
        {acCreateDatabase, "File", "New Database", tbDatabase, true},
        {acOpenDemoDatabase, "File", "Open Demo Database", NoToolbar, false},
        {acEditCopy, "Edit", "Copy", NoToolbar, false},
        {acEditPaste, "Edit", "Paste", NoToolbar, false},
        {acCopyGridSelection, "Edit", "Copy Cells", NoToolbar, false},
        {acPasteData, "Edit", "Paste Rows", NoToolbar, false},
        {acCopyObjects, "Edit", "Copy Objects", NoToolbar, true},
        {acPasteObjects, "Edit", "Paste Objects", NoToolbar, true},
        {acEditDatabaseRegistration, "Database", "Edit Database Registration", tbDatabase, true},
        {acBackupDatabase, "Database", "Backup", tbDatabase, true},
        {acRepairDatabase, "Database", "Repair", tbDatabase, true},
        {acSetEncryptionKey, "Database", "Enter Encryption Key", tbDatabase, true},
        {acSetDefaultEncryptionKey, "Database", "Set Default Encryption Key", NoToolbar, false},
        {acVacuum, "Database", "Vacuum", tbDatabase, true},
        {acIntegrityCheck, "Database", "Check", tbDatabase, true},
        {acReindexTable, "Database", "Reindex Table", tbDatabase, true},
        {acReindexAllTables, "Database", "Reindex All Tables", tbDatabase, true},
        {acLoadExtension, "Database", "Load Extension", NoToolbar, false},
        {acUnloadExtension, "Database", "Unload Extension", NoToolbar, false},
        {acBeginTransaction, "Transaction", "Begin Transaction", tbTransaction, true},
        {acCommit, "Transaction", "Commit", tbTransaction, true},
        {acRollback, "Transaction", "Rollback", tbTransaction, true},
        {acSavepoint, "Transaction", "Savepoint", tbTransaction, true},
        {acRollbackTo, "Transaction", "Rollback to...", NoToolbar, true},
        {acRelease, "Transaction", "Release...", NoToolbar, true},
        {acDesignApply, "Design", "Apply", tbDesign, false},
        {acDesignCancel, "Design", "Cancel", tbDesign, false},
        {acRenameTable, "Database", "Rename Table", NoToolbar, true},
        {acDeleteObjects, "Database", "Delete", NoToolbar, true},
        {acEmptyTable, "Database", "Empty Table", NoToolbar, true},
        {acNewTable, "Design", "New Table", tbDesign, true},
        {acNewView, "Design", "New View", tbDesign, true},
        {acNewVirtualTable, "Design", "New Virtual Table", tbDesign, true},
        // Nothing designed: the row commands name no rows.
        {acDesignAdd, "Design", "Add", NoToolbar, false},
        {acDesignModify, "Design", "Modify", NoToolbar, false},
        {acDesignDelete, "Design", "Delete", NoToolbar, false},
        {acMoveUpField, "Design", "Move Up", NoToolbar, false},
        {acMoveDownField, "Design", "Move Down", NoToolbar, false},
        {acDesignCopy, "Design", "Copy", NoToolbar, false},
        {acDesignPaste, "Design", "Paste", NoToolbar, false},
        {acCreateViewFromScript, "SQL", "Create View from Script", NoToolbar, false},
    };
    // Collected once: the popup's contents do not change while the cases are checked.
    QSet<QAction*> popup;
    CollectMenuActions(window->Frame().DatabasePopup(), popup);
    for (const PlaceCase& c : cases) {
        QAction* action = window->Actions()[c.Id];
        SCOPED_TRACE(action->objectName().toStdString());
        // An ASSERT here returns from the whole test, not just this iteration. A case whose
        // command lost its handler stops the run before the placement checks, which would
        // otherwise report misleading mismatches.
        ASSERT_TRUE(HasHandler(action));
        QAction* title = FindByCaption(window->menuBar()->actions(), QLatin1String(c.Menu));
        ASSERT_TRUE(title && title->menu());
        // FindByCaption returns the entry found for the caption, which must be this very action.
        // Another action with the same caption earlier in the menu would be returned instead and
        // fail the check.
        EXPECT_EQ(FindByCaption(title->menu()->actions(), QLatin1String(c.Caption)), action);
        // Checks every bar, not only the expected one, so a command on an extra bar also fails.
        // For acExecuteSQL with tbSQL, the SQL bar must contain it and every other bar must not.
        // With NoToolbar no index matches, so the action must be on none.
        for (int bar = 0; bar < tbToolbarCount; ++bar)
            EXPECT_EQ(window->Frame().Toolbar(TMainToolbar(bar))->actions().contains(action),
                      bar == c.Toolbar)
                << ToolbarName(TMainToolbar(bar)).toStdString();
        // Popup membership must match the flag both ways: a popup command missing fails, and so
        // does a menu-only command that leaked into the popup.
        EXPECT_EQ(popup.contains(action), c.Popup);
    }
    // The Edit menu's entries tell apart what each copies and pastes.
    QAction* edit = FindByCaption(window->menuBar()->actions(), QStringLiteral("Edit"));
    ASSERT_TRUE(edit && edit->menu());
    // Captions are compared after Plain(). Two entries that differ only in what Plain() strips
    // still count as the same caption.
    QStringList editCaptions;
    for (QAction* entry : edit->menu()->actions())
        if (!entry->isSeparator()) {
            // Fails on the second occurrence of a caption, naming it, so Copy and Paste can appear
            // only once each among Copy, Copy Cells, Copy Objects and the rest.
            EXPECT_FALSE(editCaptions.contains(Plain(entry->text())))
                << Plain(entry->text()).toStdString();
            editCaptions << Plain(entry->text());
        }
    // The popup's list of loaded extensions, in no menu of the bar.
    QAction* unload = window->Actions()[acUnload];
    ASSERT_TRUE(HasHandler(unload));
    EXPECT_TRUE(popup.contains(unload));
    // MenuActions() rebuilds the set from the current menu bar, so this sees the menus as they are
    // now.
    EXPECT_FALSE(MenuActions().contains(unload));
    ASSERT_TRUE(unload->menu());
    EXPECT_EQ(unload->menu()->objectName(), QStringLiteral("pmiLoadedExtensions"));
    // The design pages' own Apply and Cancel sit on their pages, not in the menu or the bar.
    for (TActionId id :
         {acApplyTableDesign, acCancelTableDesign, acApplyViewDesign, acCancelViewDesign,
          acApplyVirtualTableDesign, acCancelVirtualTableDesign}) {
        // These six design-page commands must have handlers yet appear in none of the Design menu,
        // the Design bar or the popup. That matches the first test, where design-page commands are
        // kept out of menus and bars.
        QAction* action = window->Actions()[id];
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_TRUE(HasHandler(action));
        EXPECT_FALSE(window->Frame().Menu(mnDesign)->actions().contains(action));
        EXPECT_FALSE(window->Frame().Toolbar(tbDesign)->actions().contains(action));
        EXPECT_FALSE(popup.contains(action));
    }
}

// The built commands where a user looks for them: the menu and the entry's caption.
TEST_F(MainFrame, BuiltCommandsSitInTheirMenus) {
    // Reaches each menu through Frame().Menu() by its enum, unlike the previous test's lookup by
    // the menu bar title's caption.
    CreateShown();
    // An anonymous struct is enough here: the cases are used only in this loop.
    const struct {
        TActionId id;
        TMainMenu menu;
        const char* caption;
    } cases[] = {
        {acOpenDatabase, mnFile, "Open Database"}, {acCloseDatabase, mnFile, "Close Database"},
        {acNewSQLTab, mnSQL, "New SQL Tab"},       {acAutoExtensions, mnTools, "Auto Extensions"},
        {acOptions, mnTools, "Options"},           {acCheckForUpdate, mnHelp, "Check for Update"},
    };
    for (const auto& c : cases) {
        // Indexing Actions() by id gives the one QAction for the command, and it must be the very
        // entry found in the menu.
        QAction* action = window->Actions()[c.id];
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_TRUE(HasHandler(action));
        // Compares pointers, so a second action with the same caption placed earlier in the menu
        // would fail the check.
        EXPECT_EQ(FindByCaption(window->Frame().Menu(c.menu)->actions(), QLatin1String(c.caption)),
                  action);
    }
    // Options also where a Linux desktop puts it.
    EXPECT_TRUE(
        FindByCaption(window->Frame().Menu(mnEdit)->actions(), QStringLiteral("Preferences...")));
}

// Presses each handled menu command's window-wide shortcut once and expects exactly one
// unambiguous delivery to that command. The command's own handler never runs, because the catcher
// swallows the event.
TEST_F(MainFrame, EveryShortcutOfAHandledCommandTriggersItAlone) {
    CreateShown();
    // Keys go to the tree, a widget inside the window, so each shortcut is resolved as it would be
    // during ordinary use of the window.
    window->tvDatabases()->setFocus();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->tvDatabases()->hasFocus(); }));
    const QSet<QAction*> menus = MenuActions();
    int tried = 0;
    // Only commands that have a handler, a non-empty shortcut and Qt::WindowShortcut context are
    // tried. Widget-scoped shortcuts would not fire from the tree and are left out.
    for (QAction* action : menus) {
        if (!HasHandler(action) || action->shortcut().isEmpty() ||
            action->shortcutContext() != Qt::WindowShortcut)
            continue;
        SCOPED_TRACE(action->objectName().toStdString());
        ++tried;
        // A fresh catcher for each action, so counts never carry over from one command to the
        // next.
        TShortcutCatcher catcher;
        // Qt delivers the QShortcutEvent to the QAction object itself, so a filter installed on
        // the action sees it before QAction::event would trigger it.
        action->installEventFilter(&catcher);
        // The shortcut reaches a disabled command nowhere: the state here is not the point.
        const bool wasEnabled = action->isEnabled();
        // Qt does not deliver a shortcut to a disabled action. Enabling it first makes the check
        // independent of whatever state the empty window gives the command.
        action->setEnabled(true);
        const QKeySequence key = action->shortcut();
        QTest::keySequence(window->tvDatabases(), key);
        // The saved state is put back and the filter removed before the expectations run, so a
        // failing expectation leaves the window unchanged.
        action->setEnabled(wasEnabled);
        action->removeEventFilter(&catcher);
        EXPECT_EQ(catcher.Caught, 1) << key.toString().toStdString();
        EXPECT_FALSE(catcher.Ambiguous) << key.toString().toStdString();
    }
    // A floor on the number of shortcuts tried, so a filter above that skips everything cannot
    // pass unnoticed.
    EXPECT_GE(tried, 8); // open, new, refresh, execute (3), help, exit, find, ...
}

// Opens the File menu by its Alt mnemonic and checks three entries, closes it with Escape, then
// opens the first menu with F10.
TEST_F(MainFrame, MenusOpenFromTheKeyboard) {
    CreateShown();
    QMenu* file = window->Frame().Menu(mnFile);
    // Alt+F is sent to the tree inside the active window. The File menu opening shows the mnemonic
    // reaches the menu bar from there.
    QTest::keyClick(window->tvDatabases(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(testsupport::waitFor([file] { return file->isVisible(); }));
    EXPECT_TRUE(FindByCaption(file->actions(), QStringLiteral("Open Database")));
    EXPECT_TRUE(FindByCaption(file->actions(), QStringLiteral("Close Database")));
    EXPECT_TRUE(FindByCaption(file->actions(), QStringLiteral("Exit")));
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([file] { return !file->isVisible(); }));
    // F10 opens the first menu too.
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    QTest::keyClick(window->tvDatabases(), Qt::Key_F10);
    ASSERT_TRUE(testsupport::waitFor([file] { return file->isVisible(); }));
    // Closed so no popup remains open when the fixture tears the window down.
    file->close();
}

// Right-clicks the tree's viewport (QTest clicks the centre when no point is given) with no
// database open, then checks that the popup holds the database commands and which of them are
// enabled.
TEST_F(MainFrame, TheTreePopupHoldsTheDatabaseCommands) {
    CreateShown();
    QMenu* popup = window->Frame().DatabasePopup();
    QTest::mouseClick(window->tvDatabases()->viewport(), Qt::RightButton);
    ASSERT_TRUE(testsupport::waitFor([popup] { return popup->isVisible(); }));
    for (const char* caption : {"Open Database", "New Database", "Close Database",
                                "Close All Databases", "Refresh", "New SQL Tab"})
        EXPECT_TRUE(FindByCaption(popup->actions(), QLatin1String(caption))) << caption;
    // Nothing is open: the commands on a database wait for one.
    EXPECT_TRUE(FindByCaption(popup->actions(), QStringLiteral("Open Database"))->isEnabled());
    // With nothing open, Close Database is disabled while Open Database is enabled.
    EXPECT_FALSE(FindByCaption(popup->actions(), QStringLiteral("Close Database"))->isEnabled());
    popup->close();
}

// Needs no shown window: the tab order and page activation are read straight from the tab widget.
TEST_F(MainFrame, PageTabsKeepTheirOrderWhateverTheRegistrationOrder) {
    Create();
    TMainFrame& frame = window->Frame();
    // Every page is built; the areas register them in another order than the tabs show.
    QStringList tabs;
    // Reads tab texts in index order. The expected list fixes the order regardless of the order in
    // which the areas called RegisterPage.
    for (int i = 0; i < window->pcMain()->count(); ++i)
        tabs << window->pcMain()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Database", "Extensions", "Schema", "SQL Builder", "SQL", "Data",
                                 "Design", "DDL", "Scripting", "Log"}));
    // Hides the DDL page. The next line shows that ActivatePage on a hidden page leaves the active
    // page unchanged instead of switching to it.
    frame.ShowPage(pgDDL, false);
    frame.ActivatePage(pgDDL); // hidden: nothing happens
    EXPECT_NE(frame.ActivePage(), pgDDL);
    frame.ActivatePage(pgData);
    EXPECT_EQ(frame.ActivePage(), pgData);
    // Activating a page also makes its widget the tab widget's current widget; the Data area's
    // Page() is that widget.
    EXPECT_EQ(window->pcMain()->currentWidget(), window->DataPage().Page());
}

// Checks that pages start empty and are filled on first showing. It then uses a counting builder
// to show that EnsurePageBuilt and ActivatePage together build a page exactly once.
TEST_F(MainFrame, PagesNotShownAtStartUpAreBuiltWhenTheyFirstShow) {
    CreateShown();
    TMainFrame& frame = window->Frame();
    QTabWidget& tabs = *window->pcMain();
    // Shown at start-up: the Database page. The others hold nothing until they show.
    EXPECT_EQ(frame.ActivePage(), pgDatabase);
    // Before any click, none of the three pages' content widgets exists anywhere under the window.
    EXPECT_EQ(window->findChild<TQueryBuilder*>(), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("frmExtensionInfo")), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("mmoScript")), nullptr);
    // Clicking each tab is what creates its content; the three checks below find them afterwards.
    for (const char* caption : {"SQL Builder", "Extensions", "Scripting"})
        ASSERT_TRUE(ClickTab(tabs, QString::fromLatin1(caption))) << caption;
    EXPECT_NE(window->findChild<TQueryBuilder*>(), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("frmExtensionInfo")), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("mmoScript")), nullptr);

    // A page asked for before it shows is built once, then shows what it was made with.
    struct TCountingBuilder : IPageBuilder {
        QWidget* Page = new QWidget;
        int Builds = 0;
        void BuildPageContent(TMainPage) override {
            ++Builds;
            new QWidget(Page);
        }
    } builder;
    // A reference to the builder's counter, read after each frame call.
    int& builds = builder.Builds;
    // Registering alone must not build: `builds` stays at 0 until the page is asked for.
    frame.RegisterPage(pgDDL, builder.Page, builder);
    EXPECT_EQ(builds, 0);
    // Three calls that could each build — an explicit EnsurePageBuilt, an activation, and
    // EnsurePageBuilt again. The count of 1 afterwards shows the first call built the page and the
    // later two reused it.
    frame.EnsurePageBuilt(pgDDL);
    frame.ActivatePage(pgDDL);
    frame.EnsurePageBuilt(pgDDL);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(frame.ActivePage(), pgDDL);
}

// The script and language are set, then two full start/close cycles follow in which the Scripting
// page is never shown. A third start shows the page and checks that both values survived.
TEST_F(MainFrame, AScriptWhosePageNeverShowedComesBackAfterARestart) {
    Create();
    window->Scripting().mmoScript->setText(QStringLiteral("print('kept')"));
    // PascalLanguageIndex is used as a non-default choice, so a restart that fell back to the
    // first language would fail the last check.
    window->Scripting().cbLanguage->setCurrentIndex(PascalLanguageIndex);
    // Close() returns whether the window actually closed. An ASSERT makes a refused close end the
    // test before the window is destroyed.
    ASSERT_TRUE(Close());
    DestroyForm(window);

    // Two starts without showing the page: the stored script and language stay.
    for (int start = 0; start < 2; ++start) {
        CreateShown();
        // Confirms the editor really was not built during this start, so the cycle tests the
        // unbuilt path.
        EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("mmoScript")), nullptr);
        ASSERT_TRUE(Close());
        DestroyForm(window);
    }
    CreateShown();
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Scripting")));
    EXPECT_EQ(window->Scripting().mmoScript->text().trimmed(), QStringLiteral("print('kept')"));
    EXPECT_EQ(window->Scripting().cbLanguage->currentIndex(), PascalLanguageIndex);
}

// A pure function: four default positions {row, index} and per-bar optional stored rows and left
// edges give the order in which bars are laid out. An empty vector or an unset optional means
// nothing stored for that bar.
TEST(BarLayout, OrderFollowsStoredRowsAndLeftPositions) {
    const std::vector<TBarPosition> defaults = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
    // One row per case. The index into rows, lefts and the defaults is the bar number, and `order`
    // lists bar numbers in layout order.
    struct Case {
        const char* name;
        std::vector<std::optional<int>> rows, lefts;
        std::vector<int> order;
    } cases[] = {
        {"nothing stored: the defaults", {}, {}, {0, 1, 2, 3}},
        {"moved within the row", {0, 0, 0, 1}, {300, 0, 120, 0}, {1, 2, 0, 3}},
        {"moved to the last row", {2, 0, 0, 1}, {0, 0, 50, 0}, {1, 2, 3, 0}},
        {"partly stored: unstored bars follow stored ones",
         {0, {}, {}, {}},
         {500, {}, {}, {}},
         {0, 1, 2, 3}},
    };
    // Worked case "moved within the row": rows {0,0,0,1} and lefts {300,0,120,0} sort row 0 by
    // left edge into bar 1 (0), bar 2 (120), bar 0 (300), with bar 3 alone on row 1, giving
    // {1,2,0,3}. "Moved to the last row" puts bar 0 on row 2, after bars 1, 2 and 3, giving
    // {1,2,3,0}.
    for (const Case& c : cases)
        EXPECT_EQ(BarLayoutOrder(defaults, c.rows, c.lefts), c.order) << c.name;
}

// Changes three things that must outlive a restart: the active page, the SQL bar's visibility and
// the large-icon switch. Each is checked after a new window reads the same settings.
TEST_F(MainFrame, BarsAndTheActivePageComeBackAfterARestart) {
    CreateShown();
    TMainFrame& frame = window->Frame();
    // Activating the hidden Log page is ignored, so the active page stored at close is the Data
    // page chosen next.
    frame.ActivatePage(pgLog); // hidden: logging is off
    frame.ActivatePage(pgData);
    // The SQL entry of the toolbars menu toggles the SQL bar. Triggering it once from its starting
    // state hides the bar.
    QAction* sqlSwitch = FindByCaption(frame.BarsMenu()->actions(), QStringLiteral("SQL"));
    ASSERT_TRUE(sqlSwitch);
    sqlSwitch->trigger();
    frame.acUseLargeIcons->trigger();
    // UpdateControls is called before the visibility check so the bars reflect the toggles just
    // made.
    window->UpdateControls();
    EXPECT_FALSE(frame.Toolbar(tbSQL)->isVisible());
    // The large icon size is recorded from the Database bar, so the restored bar can be compared
    // against the real size rather than a guessed one.
    const QSize largeIcons = frame.Toolbar(tbDatabase)->iconSize();
    ASSERT_TRUE(Close());
    DestroyForm(window);

    CreateShown();
    window->UpdateControls();
    EXPECT_EQ(window->Frame().ActivePage(), pgData);
    EXPECT_FALSE(window->Frame().Toolbar(tbSQL)->isVisible());
    EXPECT_TRUE(window->Frame().Toolbar(tbDatabase)->isVisible());
    EXPECT_EQ(window->Frame().Toolbar(tbDatabase)->iconSize(), largeIcons);
    EXPECT_TRUE(window->Frame().acUseLargeIcons->isChecked());
}

} // namespace
