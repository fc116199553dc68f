// The action set on a real window: the state gathered from real files, the states applied to
// the actions, and the window's keys sent offscreen to stand-in grids and a real editor.

#include "MainTestSupport.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DatabasesArea.h"
#include "designers/UDesignApply.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/UFeatures.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace {

using maintest::MainWindowTest;

// A grid that records the keys that reach it.
class TStandInGrid : public QTableView {
public:
    // Gives the grid a model of three rows and two columns, so it has cells to select and move
    // between while keys are sent to it. The model is a member of the grid, so it lives exactly as
    // long as the view that shows it.
    explicit TStandInGrid(QWidget* parent) : QTableView(parent) {
        rows.setRowCount(3);
        rows.setColumnCount(2);
        setModel(&rows);
    }
    // Every key code that reached the grid, in order. The tests read it to tell whether the
    // window's key handling passed a key on to the grid or consumed it first.
    QList<int> Keys;
    QStandardItemModel rows;

protected:
    // The key is recorded before the base class sees it, so it counts even when QTableView ignores
    // it.
    void keyPressEvent(QKeyEvent* event) override {
        Keys << event->key();
        QTableView::keyPressEvent(event);
    }
};

class MainActions : public MainWindowTest {
protected:
    TDatabasesArea& area() { return window->DatabasesArea(); }
    TMainActions& actions() { return window->Actions(); }
    // Writes a fresh SQLite file in the test's data folder, runs the script on it and returns its
    // path. The default script gives every database a table t with one column a, which the SQL
    // page tests insert into.
    QString makeDb(const QString& name,
                   const QString& script = QStringLiteral("create table t(a);")) {
        const QString file = data.file(name);
        testsupport::createDatabase(file, script);
        return file;
    }
    // The form is destroyed before the global list is emptied. Each database is then removed by
    // the name of the one at index 0 until the count reaches zero, so the next test starts with no
    // databases registered.
    void TearDown() override {
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        MainWindowTest::TearDown();
    }

    // A page with a fields design grid, a data grid and an SQL editor, registered as the pages
    // register theirs.
    void CreateWithPage() {
        Create();
        page = new QWidget(window.get());
        auto* layout = new QVBoxLayout(page);
        fieldsGrid = new TStandInGrid(page);
        dataGrid = new TStandInGrid(page);
        editor = new QsciScintilla(page);
        ReleaseEditorKeys(editor);
        layout->addWidget(fieldsGrid);
        layout->addWidget(dataGrid);
        layout->addWidget(editor);
        // In the place of a page that stays while a batch runs (the Schema page is not built).
        window->Frame().RegisterPage(pgSchema, page);
        // Making the page current lets the page facts answer for the widgets that have focus on
        // it.
        window->pcMain()->setCurrentWidget(page);
        facts = std::make_unique<TStandInPageFacts>(*this);
        window->Links().PageFacts.push_back(facts.get());
        clipboard = std::make_unique<TGridClipboardStandIn>(*window, window->Links().GridClipboard);
        clipboard->OnCopyFromDesignGrid = [this](TGridKind kind) { designCopies << kind; };
        clipboard->OnPasteIntoDesignGrid = [this](TGridKind kind) { designPastes << kind; };
        clipboard->OnCopyFromGrid = [this](QAbstractItemView*) { ++rowCopies; };
        resultGrids = std::make_unique<TResultGridsStandIn>(*window, window->Links().ResultGrids);
        resultGrids->OnDeleteGridRecords = [this](QAbstractItemView*) { ++recordDeletes; };
        // Focus and key events only reach widgets of a window that is shown and exposed, so the
        // key tests cannot run before this wait succeeds.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Activates the window first, because setFocus on a widget of an inactive window does not give
    // it focus. It then polls until the widget really holds focus, within qWaitFor's default
    // timeout.
    void Focus(QWidget* widget) {
        window->activateWindow();
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }
    // The clipboard takes ownership of the mime data. The one-byte payload is a placeholder: the
    // paste cases differ only in the format they put on the clipboard.
    static void SetClipboard(const char* format) {
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(format), QByteArray("x"));
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    // The page's facts: the stand-in grids' kinds, the editor's focus and the fields' rows.
    class TStandInPageFacts : public IPageFacts {
    public:
        explicit TStandInPageFacts(MainActions& test) : FTest(test) {}
        void CollectFacts(TUiState& s) override {
            if (QApplication::focusWidget() == FTest.editor)
                s.Focus = fkSQLEditor;
            s.Design[gkFields].Rows = FTest.fieldsGrid->model()->rowCount();
        }
        TGridKind GridKindOf(QWidget* w) const override {
            return w == FTest.fieldsGrid ? gkFields : w == FTest.dataGrid ? gkData : gkNone;
        }

    private:
        MainActions& FTest;
    };

    QWidget* page = nullptr;
    std::unique_ptr<TStandInPageFacts> facts;
    TStandInGrid* fieldsGrid = nullptr;
    TStandInGrid* dataGrid = nullptr;
    QsciScintilla* editor = nullptr;
    std::unique_ptr<TGridClipboardStandIn> clipboard;
    std::unique_ptr<TResultGridsStandIn> resultGrids;
    // Filled by the clipboard callbacks, one entry per design copy or paste, with the kind of grid
    // it was asked for.
    QList<TGridKind> designCopies, designPastes;
    int rowCopies = 0;
    int recordDeletes = 0;
};

// The databases area's commands must be the very same QAction objects in the window's action set,
// which is why pointers are compared.
TEST_F(MainActions, OneSetTakesInTheOpenDatabaseCommands) {
    Create();
    EXPECT_EQ(actions()[acOpenDatabase], area().acOpenDatabase);
    EXPECT_EQ(actions()[acDetachDatabase], area().acDetachDatabase);
    EXPECT_EQ(actions()[acRefreshDatabase], area().acRefreshDatabase);
    // The font size commands carry the keypad modifier, so they answer to the numeric keypad's
    // plus and minus and not to the main keyboard's keys.
    struct TShortcut {
        TActionId Id;
        QKeySequence Key;
    } shortcuts[] = {
        {acExecuteSQL, QKeySequence(Qt::Key_F5)},
        {acExecuteCurrentLineSQL, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {acExecuteCurrentStatementSQL, QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {acBuildSQL, QKeySequence(Qt::Key_F4)},
        {acBuildAndExecuteSQL, QKeySequence(Qt::Key_F6)},
        {acStopQuery, QKeySequence(Qt::Key_Escape)},
        {acRefreshDatabase, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {acHelpContents, QKeySequence(Qt::Key_F1)},
        {acFind, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {acFindNext, QKeySequence(Qt::Key_F3)},
        {acFindPrev, QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {acReplace, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {acCommentLines, QKeySequence(Qt::CTRL | Qt::Key_Slash)},
        {acIncreaseFontSize,
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
        {acDecreaseFontSize,
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
        {acCopyFields, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {acPasteData, QKeySequence(Qt::CTRL | Qt::Key_V)},
    };
    // The action's object name is streamed into the failure message, so a wrong shortcut names its
    // command.
    for (const TShortcut& s : shortcuts)
        EXPECT_EQ(actions()[s.Id]->shortcut(), s.Key)
            << actions()[s.Id]->objectName().toStdString();
    // Walks every id from 0 to acActionCount - 1, so a command added to the set without an object
    // name fails here.
    for (int id = 0; id < acActionCount; ++id)
        EXPECT_FALSE(actions()[TActionId(id)]->objectName().isEmpty()) << id;
}

TEST_F(MainActions, OneAttachedFileWithoutTempSchemaEnablesDetach) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    Drain();
    // With only the host open, nothing is attached, so detach stays disabled.
    EXPECT_EQ(actions().CollectUiState().AttachedDatabases, 0);
    EXPECT_FALSE(actions()[acDetachDatabase]->isEnabled());
    db->Attach(makeDb(QStringLiteral("other.db")), QStringLiteral("other"));
    const TUiState state = actions().CollectUiState();
    EXPECT_TRUE(state.Db);
    EXPECT_EQ(state.AttachedDatabases, 1);
    // Collecting the state does not touch the actions; their enabled flags change only when
    // UpdateControls applies it, which is why they are checked after this call.
    window->UpdateControls();
    EXPECT_TRUE(actions()[acDetachDatabase]->isEnabled());
    EXPECT_TRUE(actions()[acDetach]->isEnabled());
}

TEST_F(MainActions, GatheringWhileABatchRunsPreparesNoStatement) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    db->Attach(makeDb(QStringLiteral("other.db")), QStringLiteral("other"));
    Drain();
    int prepared = 0;
    // Counts each statement the connection prepares, so the test can see whether gathering the
    // state queried the database.
    db->AfterPrepare = [&prepared](QObject*, const QString&, int) { ++prepared; };
    // Idle: the attached databases are counted from what the connection knows, its list
    // read at most once after the attach.
    EXPECT_EQ(actions().CollectUiState().AttachedDatabases, 1);
    // The first gathering after the attach may read the list once; the second must answer from
    // what the connection already knows.
    EXPECT_LE(prepared, 1);
    EXPECT_EQ(actions().CollectUiState().AttachedDatabases, 1);
    // Another attach leaves the list to be read again: not while a batch runs.
    db->Attach(makeDb(QStringLiteral("third.db")), QStringLiteral("third"));
    // SetCanAbort(true) marks a batch as running. Gathering now must prepare nothing, even though
    // the third attach left the list to be read again.
    prepared = 0;
    window->SetCanAbort(true);
    const TUiState busy = actions().CollectUiState();
    window->SetCanAbort(false);
    EXPECT_TRUE(busy.Running);
    EXPECT_EQ(prepared, 0);
    // The states are computed from the busy snapshot itself. Detach is off and Stop is on because
    // Running is set.
    const TActionStates states = *ComputeActionStates(busy);
    EXPECT_FALSE(states[acDetachDatabase].Enabled);
    EXPECT_TRUE(states[acStopQuery].Enabled);
}

TEST_F(MainActions, StatesReachTheActionsAndTheTransactionPanel) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    Drain();
    EXPECT_TRUE(actions()[acBeginTransaction]->isEnabled());
    EXPECT_FALSE(actions()[acCommit]->isEnabled());
    // A raw begin on the connection is seen at the next UpdateControls: Begin turns off, Commit
    // turns on and the fourth status panel names the transaction.
    db->Execute(QStringLiteral("begin"));
    window->UpdateControls();
    EXPECT_FALSE(actions()[acBeginTransaction]->isEnabled());
    EXPECT_TRUE(actions()[acCommit]->isEnabled());
    EXPECT_EQ(window->StatusPanel(3)->text(), QStringLiteral("Transaction: Active"));
    db->Execute(QStringLiteral("rollback"));
    // UpdateControls runs while the batch is marked running, and nothing runs it after
    // SetCanAbort(false). The checks below therefore read the states applied during the run: Stop
    // on, Open off and the database tree disabled.
    window->SetCanAbort(true);
    window->UpdateControls();
    window->SetCanAbort(false);
    EXPECT_TRUE(actions()[acStopQuery]->isEnabled());
    EXPECT_FALSE(actions()[acOpenDatabase]->isEnabled());
    EXPECT_FALSE(window->tvDatabases()->isEnabled());
}

TEST_F(MainActions, SwitchesHideToolbarsAndPagesAndMoveOffAHiddenPage) {
    Create();
    QToolBar* importExport = window->Frame().Toolbar(tbImportExport);
    QToolBar* sql = window->Frame().Toolbar(tbSQL);
    // Stand-ins for the pages whose areas are not built; the built ones as they are.
    std::array<QWidget*, pgPageCount> pages{};
    // Pages whose areas are built keep their own widgets; every other page gets an empty widget,
    // so each of the pgPageCount entries has one to compare against.
    for (int page = 0; page < pgPageCount; ++page) {
        if (!window->Frame().HasPage(TMainPage(page)))
            window->Frame().RegisterPage(TMainPage(page), new QWidget);
        pages[std::size_t(page)] = window->Frame().PageWidget(TMainPage(page));
    }
    std::array<bool, pgPageCount> shown{};
    TPagesStandIn tabs(*window, window->Links().Pages);
    tabs.OnShowPage = [&](TMainPage page, bool visible) {
        shown[page] = visible;
        tabs.Real().ShowPage(page, visible);
    };
    // Scripting is made current so that hiding its tab has to move the window off it.
    window->pcMain()->setCurrentWidget(pages[pgScripting]);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The menu bar's Import/Export entry is the command that opens its menu.
    QAction* importExportMenu = actions()[acImportExport];
    ASSERT_TRUE(window->menuBar()->actions().contains(importExportMenu));
    EXPECT_EQ(importExportMenu->menu(), window->Frame().Menu(mnImportExport));
    window->UpdateControls();
    EXPECT_TRUE(importExportMenu->isVisible());
    // Turning off the Import/Export feature must hide its toolbar, the toolbar's toggle entry, the
    // wizard command and the menu bar entry. The SQL toolbar, which is not switched off, stays
    // visible.
    window->Features()
        .GetItems(QStringLiteral("Show/Hide features"), QStringLiteral("Import/Export"))
        ->Enabled = false;
    window->Features()
        .GetItems(QStringLiteral("Show/Hide tabs"), QStringLiteral("Scripting"))
        ->Enabled = false;
    window->UpdateControls();
    EXPECT_FALSE(importExport->isVisible());
    EXPECT_FALSE(importExport->toggleViewAction()->isVisible());
    EXPECT_TRUE(sql->isVisible());
    EXPECT_TRUE(sql->toggleViewAction()->isVisible());
    EXPECT_FALSE(actions()[acDataTransferWizard]->isVisible());
    EXPECT_FALSE(importExportMenu->isVisible());
    // Hiding the current Scripting page moves the window to the Database page.
    EXPECT_EQ(window->pcMain()->currentWidget(), pages[pgDatabase]);
    EXPECT_FALSE(shown[pgScripting]);
    EXPECT_TRUE(shown[pgDatabase]);
    EXPECT_TRUE(shown[pgSQL]);
}

TEST_F(MainActions, CopyOnTheFieldsGridRunsOnce) {
    CreateWithPage();
    // The copy commands also carry Ctrl+C within the grid; the window's key handling decides.
    fieldsGrid->addAction(actions()[acCopyFields]);
    fieldsGrid->addAction(actions()[acCopyGridSelection]);
    QSignalSpy fieldsAction(actions()[acCopyFields], &QAction::triggered);
    QSignalSpy rowsAction(actions()[acCopyGridSelection], &QAction::triggered);
    Focus(fieldsGrid);
    QTest::keyClick(fieldsGrid, Qt::Key_C, Qt::ControlModifier);
    // On the fields grid, Ctrl+C becomes a single design copy of kind gkFields; no row copy runs
    // and neither action is triggered.
    EXPECT_EQ(designCopies, QList<TGridKind>{gkFields});
    EXPECT_EQ(rowCopies, 0);
    EXPECT_EQ(fieldsAction.count() + rowsAction.count(), 0);

    Focus(dataGrid);
    // On the data grid, the same key copies rows once and adds no design copy, so the list still
    // holds its one entry.
    QTest::keyClick(dataGrid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(rowCopies, 1);
    EXPECT_EQ(designCopies.size(), 1);
}

TEST_F(MainActions, PasteAndDeleteGoWhereTheyBelong) {
    CreateWithPage();
    struct TCase {
        const char* Name;
        bool OnFields;
        const char* Clipboard;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int DesignPastes;
        int Deletes;
        bool ReachesGrid;
    } cases[] = {
        {"a trigger on the fields grid passes on", true, TriggerMimeType, Qt::Key_V,
         Qt::ControlModifier, 0, 0, true},
        {"a field on the fields grid pastes", true, FieldMimeType, Qt::Key_V, Qt::ControlModifier,
         1, 0, false},
        {"Delete on the fields grid stays the grid's", true, FieldMimeType, Qt::Key_Delete,
         Qt::NoModifier, 0, 0, true},
        {"Delete on the data grid deletes records", false, CsvMimeType, Qt::Key_Delete,
         Qt::NoModifier, 0, 1, false},
        {"no CSV on the data grid passes on", false, FieldMimeType, Qt::Key_V, Qt::ControlModifier,
         0, 0, true},
    };
    // Each case resets the counters and the grid's key list, sets the clipboard format and gives
    // the grid focus, so no case sees another's results. For example, a field on the clipboard
    // with Ctrl+V on the fields grid gives one design paste, and the key never reaches the grid.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        designPastes.clear();
        recordDeletes = 0;
        TStandInGrid* grid = c.OnFields ? fieldsGrid : dataGrid;
        grid->Keys.clear();
        SetClipboard(c.Clipboard);
        Focus(grid);
        QTest::keyClick(grid, c.Key, c.Modifiers);
        EXPECT_EQ(designPastes.size(), c.DesignPastes);
        EXPECT_EQ(recordDeletes, c.Deletes);
        // Passing on means the key reached the grid's own handler; a consumed key leaves no trace
        // in Keys.
        EXPECT_EQ(grid->Keys.contains(c.Key), c.ReachesGrid);
    }
}

TEST_F(MainActions, EscapeInTheEditorStopsARunningBatch) {
    CreateWithPage();
    QSignalSpy stop(actions()[acStopQuery], &QAction::triggered);
    Focus(editor);
    // Stop becomes enabled only once UpdateControls has applied the running state, so both calls
    // must come before the key.
    window->SetCanAbort(true);
    window->UpdateControls();
    QTest::keyClick(editor, Qt::Key_Escape);
    window->SetCanAbort(false);
    EXPECT_EQ(stop.count(), 1);
}

TEST_F(MainActions, CtrlSlashInTheEditorComments) {
    CreateWithPage();
    QSignalSpy comment(actions()[acCommentLines], &QAction::triggered);
    Focus(editor);
    window->UpdateControls();
    // The command is enabled only because the page facts report that the editor holds focus.
    ASSERT_TRUE(actions()[acCommentLines]->isEnabled());
    QTest::keyClick(editor, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(comment.count(), 1);
}

// Renaming and dropping a parent while its children's keys are enforced would point them at
// the work table: inside a transaction, where enforcement stays on, any child stops the rebuild.
TEST_F(MainActions, RestructuringStopsAtAChildInsideATransactionWithKeysEnforced) {
    // The child table's name holds a space and must be quoted. Two tables reference parent, while
    // single is referenced by none.
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(
        QStringLiteral("fk.db"),
        QStringLiteral("create table parent(id integer primary key);"
                       "create table \"the child\"(pid integer references parent(id));"
                       "create table lonely(pid integer references parent(id));"
                       "create table single(id integer primary key);"
                       "insert into parent values(1); insert into \"the child\" values(1);")));
    struct TCase {
        const char* Name;
        const char* Table;
        bool Transaction;
        bool ForeignKeys;
        bool ChildRows;
        bool Expected;
    } cases[] = {
        {"outside a transaction", "parent", false, true, true, true},
        {"a child with rows, keys on", "parent", true, true, true, false},
        {"a child with rows, keys off", "parent", true, false, true, true},
        {"children without rows, keys on", "parent", true, true, false, false},
        {"no child, keys on", "single", true, true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        db->Execute(QStringLiteral("pragma foreign_keys = ") +
                    QLatin1String(c.ForeignKeys ? "on" : "off"));
        if (c.Transaction)
            db->Execute(QStringLiteral("begin"));
        if (!c.ChildRows)
            db->Execute(QStringLiteral("delete from \"the child\""));
        // A table counts as referenced when any table names it in a foreign key, whatever rows it
        // holds. So emptying "the child" still leaves parent referenced through it and lonely, and
        // that case expects false.
        const bool referenced =
            !ReferencingTables(*db, TObjectName(QStringLiteral("main"), QLatin1String(c.Table)))
                 .isEmpty();
        EXPECT_EQ(CanRestructure(*db, referenced), c.Expected);
        if (c.Transaction)
            db->Execute(QStringLiteral("rollback"));
    }
}

// All cases run in order on one memo, so whether a text is analysed depends on the text before it.
TEST(StatementKindMemo, FirstStatementKindAnalysedOnlyWhenItChanges) {
    struct TCase {
        const char* Text;
        bool Select;
        bool Analysed;
    } cases[] = {
        {"select * from t", true, true},
        {"-- a note\n  SELECT 1; delete from t", true, true},
        // Typing after a finished first statement reads nothing again.
        {"-- a note\n  SELECT 1; delete from t where x = 1", true, false},
        {"-- a note\n  SELECT 1; delete from t where x = 1;\ninsert", true, false},
        // A change inside the first statement is analysed.
        {"-- a note\n  SELECT 12; delete from t", true, true},
        {"insert into t values(1); select 1", false, true},
        {"insert into t values(1); select 1 from t", false, false},
        {"with c(x) as (select 1) insert into t select x from c; select 1", false, true},
        {"with c(x) as (select 1) select x from c; insert into t values(2)", true, true},
        // An unfinished first statement is read again at every change.
        {"select", true, true},
        {"select 1", true, true},
        {"   ", false, true},
        {"", false, true},
    };
    TStatementKindMemo memo;
    for (const TCase& c : cases) {
        // Analyses() counts the analyses the memo has run; a rise across IsSelect means this text
        // was read again.
        const int before = memo.Analyses();
        EXPECT_EQ(memo.IsSelect(QString::fromUtf8(c.Text)), c.Select) << c.Text;
        EXPECT_EQ(memo.Analyses() > before, c.Analysed) << c.Text;
    }
}

// The cases also run in order on one editor; each edit builds on the text left by the one before.
TEST_F(MainActions, SQLPageStatesFollowTheStartOfALongScript) {
    Create();
    area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    window->pcMain()->setCurrentWidget(window->BatchArea().pcSQL());
    QsciScintilla* editor = window->BatchArea().GetSQLFrame()->mmoSQL;
    QString script;
    // 20000 insert lines make the script long, so the states have to follow from its first
    // statement.
    for (int i = 0; i < 20000; ++i)
        script += QStringLiteral("insert into t values(%1);\n").arg(i);
    struct TCase {
        std::function<void()> Edit;
        bool Execute, View;
        const char* What;
    } cases[] = {
        {[&] { editor->setText(script); }, true, false, "an insert script"},
        {[&] { editor->append(QStringLiteral("select a from t;")); }, true, false,
         "a select after the first statement"},
        {[&] { editor->insertAt(QStringLiteral("select a from t;\n"), 0, 0); }, true, true,
         "a select put in front"},
        {[&] { editor->insertAt(QStringLiteral("-- \u00e9t\u00e9\n"), 0, 0); }, true, true,
         "a comment with letters beyond ASCII in front of it"},
        {[&] { editor->setText(QStringLiteral("  \n\t ")); }, false, false, "white space only"},
        {[&] { editor->setText(QString(40000, QLatin1Char(' ')) + QStringLiteral("x")); }, true,
         false, "a character after a long blank start"},
        {[&] { editor->setText(QStringLiteral("\u00a0")); }, true, false,
         "a space that is not ASCII"},
    };
    for (const TCase& c : cases) {
        c.Edit();
        window->UpdateControls();
        EXPECT_EQ(actions()[acExecuteSQL]->isEnabled(), c.Execute) << c.What;
        EXPECT_EQ(actions()[acCreateViewFromScript]->isEnabled(), c.View) << c.What;
    }
    editor->clear();
}

TEST_F(MainActions, HelpWithoutItsFileSaysSo) {
    Create();
    // A program folder that holds no help page.
    actions().SetProgramFolder(home.path());
    actions()[acHelpContents]->trigger();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls().at(0).Text.contains(QStringLiteral("not found")));
}

} // namespace
