/*
 * Google Test cases for the application's main window (TfrmSCMain), its splash and about box, and
 * the exception presenter. The MainWindowTest fixture builds the window through Create() from
 * optional command-line arguments, executable ini settings and a callback that receives the new
 * window. Tests use that callback to place objects on the window's Links() so they can count or
 * steer the calls the window makes to its areas. The fixture also supplies a temporary data
 * folder, a manual clock, a scripted prompter, a settings store and a queue of handed-over command
 * lines. Drain() runs the event loop, so deferred requests are checked before and after it.
 */
#include "MainTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/UApplication.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SelectionArea.h"
#include "platform/db/DBCommon.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/UTools.h"

namespace {

using maintest::MainWindowTest;
using maintest::TOpenDatabases;

// Adds a helper that puts opened databases into the window's tree, and the teardown that detaches
// them again.
class MainWindow : public MainWindowTest {
protected:
    // A database in the tree, as the open-databases area adds it.
    void AddToTree(TQNSQLiteDatabase* database) {
        // The metadata object is owned by the fixture's vector while the tree only receives its
        // raw pointer, so it lives until the fixture itself is destroyed, after TearDown.
        auto metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(database);
        window->tvDatabases()->AddDatabase(database, metadata.get());
        metadatas.push_back(std::move(metadata));
    }
    // The tree's model is removed first, so the tree no longer points into the metadata. Each
    // metadata object then drops its database before the base teardown destroys the window and the
    // databases.
    void TearDown() override {
        if (window)
            window->tvDatabases()->setModel(nullptr);
        // This runs for every metadata object added during the test. With no AddToTree calls the
        // vector is empty and the loop does nothing.
        for (auto& metadata : metadatas)
            metadata->SetDatabase(nullptr);
        MainWindowTest::TearDown();
    }
    // These objects are filled only by AddToTree and are emptied only when the fixture object is
    // destroyed.
    std::vector<std::unique_ptr<TQNSQLiteMetadata>> metadatas;
};

// Start-up state with no arguments and no ini: the window is initialized but not yet started,
// because FStarted is set only once it is shown.
TEST_F(MainWindow, TitleAndStartUpState) {
    Create();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tavrel ") + QStringLiteral(TAVREL_VERSION));
    EXPECT_EQ(window->objectName(), QStringLiteral("frmSCMain"));
    EXPECT_TRUE(window->FInitialized);
    EXPECT_FALSE(window->FStarted);
    EXPECT_TRUE(window->SelectionArea().FDBPropsChanged);
    EXPECT_EQ(MainForm, window.get());
    // The unlock and record-count timers run from creation. The version check starts only when the
    // window is shown (see the splash test, where it is armed at 1000 ms).
    EXPECT_TRUE(window->tmUnlock.isActive());
    EXPECT_TRUE(window->tmRecordCount.isActive());
    // The data folder is created under the temporary data path, and the databases area's current
    // path is that folder with a trailing slash.
    EXPECT_FALSE(window->tmVersionCheck.isActive());
    // The common data folder exists; the process's own folder did not change.
    EXPECT_TRUE(QFileInfo(data.file(QStringLiteral("Kestrane/Tavrel 3"))).isDir());
    EXPECT_EQ(window->DatabasesArea().FCurrentPath,
              data.path() + QStringLiteral("/Kestrane/Tavrel 3/"));
    // 512 is the row window used when the ini does not set DataBufferSize; the next test raises it
    // to 4096.
    EXPECT_EQ(DataTuning().DataBufferSize, 512);
}

// Nothing stored: every setting is its default, the folders and fonts those of this machine.
TEST_F(MainWindow, WithNothingStoredTheSettingsAreTheDefaults) {
    // With an empty settings store, every value read back is the built-in default, including the
    // colours taken from the system colour constants.
    Create();
    const TAppSettings& settings = window->SettingsArea().Values();
    EXPECT_EQ(settings.Skin, QStringLiteral("iMaginary"));
    EXPECT_EQ(settings.LastDatabaseDirectory, UserDataPath());
    EXPECT_TRUE(settings.DDLCompareLeftDB.isEmpty());
    EXPECT_TRUE(settings.DDLCompareRightDB.isEmpty());
    EXPECT_TRUE(settings.CellAutoHeight);
    EXPECT_TRUE(settings.RecordEditorOnDblClick);
    EXPECT_EQ(settings.TextSizeLimit, 1);
    EXPECT_TRUE(settings.AutoRefreshData);
    EXPECT_EQ(settings.LastOptionsPage, 0);
    EXPECT_FALSE(settings.RememberEncryptionKeys);
    EXPECT_EQ(settings.LastEncoding, QStringLiteral("UTF-8"));
    EXPECT_FALSE(settings.UseLargeIcons);
    EXPECT_EQ(settings.LibraryFileName, SQLITE_INTERNAL_LIB);
    EXPECT_TRUE(settings.ToolbarVisible);
    EXPECT_TRUE(settings.FilterRowsVisible);
    EXPECT_EQ(settings.EvenColor, int(clWindow));
    EXPECT_EQ(settings.OddColor, int(clBtnFace));
    EXPECT_TRUE(settings.RememberOpenDatabases);
    EXPECT_TRUE(settings.AlternateBackColor);
    EXPECT_TRUE(settings.ShowImages);
    EXPECT_FALSE(settings.ShowCellHints);
    EXPECT_TRUE(settings.ShowRecordNumbers);
    EXPECT_TRUE(settings.ConfirmDragDropObjects);
    EXPECT_TRUE(settings.ConfirmCopyPasteObjects);
    EXPECT_TRUE(settings.ConfirmCopyPasteProperties);
    EXPECT_EQ(settings.SelectedPage, 0);
    EXPECT_FALSE(settings.CellSelect);
}

// The ini passed to Create reaches both the data tuning and the window's log flag before Create
// returns.
TEST_F(MainWindow, TheIniFileSetsTheRowWindowAndTheLog) {
    TExecutableIni ini;
    ini.DataBufferSize = 4096;
    ini.Log = true;
    // An empty argument list and the default hook, so only the ini differs from a plain Create().
    Create({}, ini);
    EXPECT_EQ(DataTuning().DataBufferSize, 4096);
    EXPECT_TRUE(window->FLogEnabled);
}

// Several request kinds are posted to the event loop. Repeated requests of one kind merge into a
// single run, except closing a tab, which runs once for each request.
TEST_F(MainWindow, DeferredRequestsCollapseUntilHandled) {
    int updates = 0, refreshes = 0, resizes = 0, gridHeights = 0, closeTabs = 0;
    std::optional<TActionStatesStandIn> states;
    std::optional<TSelectionStandIn> selection;
    std::optional<TQueryBuilderStandIn> builder;
    std::optional<TSQLTabsStandIn> tabs;
    // The resize counter is a local object added to the window's Look links. It is removed at the
    // end of the test, before it goes out of scope.
    TResizeCounter resizeCounter(resizes);
    // All observers are installed inside the Create callback, so calls made while the window
    // starts already reach them.
    Create({}, {}, [&](TfrmSCMain& main) {
        TAreaLinks& links = main.Links();
        states.emplace(main, links.ActionStates);
        states->OnInternalUpdateControls = [&] { ++updates; };
        selection.emplace(main, links.Selection);
        selection->OnRefreshAll = [&] { ++refreshes; };
        links.Look.push_back(&resizeCounter);
        builder.emplace(main, links.QueryBuilder);
        builder->OnFixQueryBuilderGridHeight = [&](int) { ++gridHeights; };
        tabs.emplace(main, links.SQLTabs);
        tabs->OnCloseSQLTab = [&] { ++closeTabs; };
    });
    // Creating the window posts requests of its own. Draining and then zeroing the counters makes
    // the assertions count only the requests made below.
    Drain();
    updates = refreshes = resizes = gridHeights = closeTabs = 0;
    // Ten update requests and ten resize requests are posted; each is expected to run just once.
    for (int i = 0; i < 10; ++i) {
        window->AsyncUpdateControls();
        window->ForceResize();
    }
    window->FixQueryBuilderGridHeight();
    window->FixQueryBuilderGridHeight();
    window->PostCloseSQLTab();
    window->PostCloseSQLTab();
    EXPECT_EQ(updates + resizes + gridHeights + closeTabs, 0) << "nothing runs before the loop";
    // A second drain runs whatever the first pass posted in turn, so the counts below are final.
    Drain();
    Drain();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(resizes, 1);
    // The grid height runs once for every request before it (the layout pass asked once more);
    // closing a tab runs once per request.
    EXPECT_EQ(gridHeights, 1);
    EXPECT_EQ(closeTabs, 2);
    // Refreshes wait for the window to be shown.
    for (int i = 0; i < 10; ++i)
        window->ForceRefreshAll();
    // FStarted is still false here, so the ten refresh requests are dropped rather than held back.
    Drain();
    EXPECT_EQ(refreshes, 0);
    // Setting FStarted directly mimics a shown window without showing it. Ten requests now give
    // exactly one refresh.
    window->FStarted = true;
    for (int i = 0; i < 10; ++i)
        window->ForceRefreshAll();
    Drain();
    EXPECT_EQ(refreshes, 1);
    // Removes the pointer to the stack object so the window's teardown never reaches it after the
    // test returns.
    std::erase(window->Links().Look, &resizeCounter);
}

TEST_F(MainWindow, ARefreshRequestBeforeShowingStillRecordsTheFocusedNode) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    int filterRemovals = 0;
    std::optional<TDataPageStandIn> page;
    Create({}, {}, [&](TfrmSCMain& main) {
        page.emplace(main, main.Links().DataPage);
        page->OnRemoveDataFilter = [&] { ++filterRemovals; };
    });
    TOpenDatabases databases;
    AddToTree(databases.Open(data.file(QStringLiteral("a.db")), QStringLiteral("a")));
    window->tvDatabases()->SelectDatabase(QStringLiteral("a"));
    ASSERT_TRUE(window->tvDatabases()->currentIndex().isValid());
    // The timer on its own: a change the tree's change event did not report.
    window->tvDatabases()->OnChange = nullptr;
    // The refresh request comes before the timer. The first tick still records the current node
    // ("a"), so nothing is cleared.
    window->ForceRefreshAll();
    window->tmFocusedChangedTimer();
    EXPECT_EQ(filterRemovals, 0) << "the node was recorded";
    // Clearing the current index counts as a change of focused node. Only the first of the two
    // ticks after it acts, which gives exactly one filter removal.
    window->tvDatabases()->setCurrentIndex(QModelIndex());
    window->tmFocusedChangedTimer();
    window->tmFocusedChangedTimer();
    EXPECT_EQ(filterRemovals, 1);
}

// The record count is recomputed only once changes have stayed quiet for a while. Trace: an
// insert, then 100 ms, then an update, then 300 ms gives no recount; 34 ms more (334 ms after the
// update) gives one.
TEST_F(MainWindow, ChangesQuietForAThirdOfASecondTriggerOneRecount) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    Create();
    TOpenDatabases databases;
    TQNSQLiteDatabase* database = databases.Open(data.file(QStringLiteral("a.db")), "a");
    window->ConnectDatabaseHooks(*database);
    // The timer is stopped so that only the explicit tmRecordCountTimer() calls below drive the
    // check, each at a time set by the manual clock.
    window->tmRecordCount.stop();

    database->Execute(QStringLiteral("insert into t values (1)"));
    clock.AdvanceMilliseconds(100);
    window->tmRecordCountTimer();
    database->Execute(QStringLiteral("update t set a = 2"));
    clock.AdvanceMilliseconds(300);
    window->tmRecordCountTimer();
    EXPECT_EQ(window->RecordRecounts(), 0) << "300 ms after the last change";
    // Here 334 ms have passed since the update, past the quiet period, so the one recount happens.
    clock.AdvanceMilliseconds(34);
    window->tmRecordCountTimer();
    EXPECT_EQ(window->RecordRecounts(), 1);
    // A further second with no change does not recount again: each burst of changes gives one
    // recount.
    clock.AdvanceMilliseconds(1000);
    window->tmRecordCountTimer();
    EXPECT_EQ(window->RecordRecounts(), 1);
    // A query changes nothing.
    database->GetStringValue(QStringLiteral("select count(*) from t"));
    clock.AdvanceMilliseconds(1000);
    window->tmRecordCountTimer();
    EXPECT_EQ(window->RecordRecounts(), 1);
}

// The database hooks decide, per statement, whether the selection area must reload database
// properties. With logging on, every statement is also handed to the SQL log.
TEST_F(MainWindow, StatementKindsMarkThePropertiesForReloading) {
    TExecutableIni ini;
    ini.Log = true;
    QList<std::pair<QString, std::pair<qint64, qint64>>> log;
    std::optional<TSQLLogStandIn> sqlLog;
    // Logging must be enabled through the ini for OnAddToSQLLog to receive anything.
    Create({}, ini, [&](TfrmSCMain& main) {
        sqlLog.emplace(main, main.Links().SQLLog);
        sqlLog->OnAddToSQLLog = [&](QObject*, const QString& sql, quint64, qint64 code, qint64 ms) {
            log.append({sql, {code, ms}});
        };
    });
    TQNSQLiteDatabase database;
    database.SetFileName(QStringLiteral(":memory:"));
    database.Open();
    window->ConnectDatabaseHooks(database);
    struct Case {
        const char* sql;
        bool changes;
    };
    const QList<Case> cases = {
        {"select 1", false},
        {"create table t(a)", true},
        {"pragma user_version", false},
        {"pragma user_version = 3", true},
        {"insert into t values (1)", true},
        {"savepoint s", false},
        {"release s", true},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each statement, so each expectation reflects that one
        // statement only.
        window->SelectionArea().FDBPropsChanged = false;
        database.Execute(QLatin1String(c.sql));
        EXPECT_EQ(window->SelectionArea().FDBPropsChanged, c.changes) << c.sql;
    }
    // Logging: every statement with its time, a statement that fails to prepare with its code.
    ASSERT_FALSE(log.isEmpty());
    // The first entry logged is "select 1", which ran: its code is -1 and its time in milliseconds
    // is 0 or more.
    EXPECT_EQ(log.first().second.first, -1);
    EXPECT_GE(log.first().second.second, 0);
    log.clear();
    // The misspelt statement fails to prepare and throws. It is still logged exactly once, with a
    // nonzero code and a time of -1.
    EXPECT_ANY_THROW(database.Execute(QStringLiteral("selec 1")));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].first, QStringLiteral("selec 1"));
    EXPECT_NE(log[0].second.first, 0);
    EXPECT_EQ(log[0].second.second, -1);
}

// An open query holds a read lock whose time the database records. The unlock timer clears it once
// it is older than a second, unless a batch that can be aborted is running.
TEST_F(MainWindow, ReadLocksAreReleasedAfterASecondButNotDuringABatch) {
    testsupport::createDatabase(
        data.file(QStringLiteral("a.db")),
        QStringLiteral("create table t(a); insert into t values (1), (2);"));
    TOpenDatabases databases;
    TQNSQLiteDatabase* database = databases.Open(data.file(QStringLiteral("a.db")), "a");
    std::optional<TDatabasesStandIn> current;
    Create({}, {}, [&](TfrmSCMain& main) {
        current.emplace(main, main.Links().Databases);
        current->OnCurrentDatabase = [database] { return database; };
    });
    // The timer is stopped so that only the explicit tmUnlockTimer() calls decide when locks are
    // checked.
    window->tmUnlock.stop();
    std::unique_ptr<TDataSet> query = database->CreateQuery();
    database->SetSQL(query.get(), QStringLiteral("select * from t"));
    query->Open();
    // Opening the query sets the last lock time to a positive TDateTime; 0 is used below to mean
    // no lock is held.
    const TDateTime fetched = database->GetLastLockTime();
    ASSERT_GT(fetched, 0);
    window->tmUnlockTimer();
    EXPECT_EQ(database->GetLastLockTime(), fetched) << "less than a second ago";
    // Wait until the fetch is more than a second old.
    const auto now = [] { return QDateTimeToDateTime(QDateTime::currentDateTime()); };
    // TDateTime counts in days, so 1.2 / 86400 is 1.2 seconds. Waiting past it (at most 5000 ms)
    // keeps the check clear of the one-second limit.
    ASSERT_TRUE(testsupport::waitFor([&] { return now() - fetched > 1.2 / 86400; }, 5000));
    // While SetCanAbort(true) is in force, the lock is kept even though it is old enough.
    window->SetCanAbort(true);
    window->tmUnlockTimer();
    EXPECT_EQ(database->GetLastLockTime(), fetched) << "a running batch keeps its statements";
    // With the batch ended, the same timer call releases the lock and the time returns to 0.
    window->SetCanAbort(false);
    window->tmUnlockTimer();
    EXPECT_EQ(database->GetLastLockTime(), 0);
}

// The version check runs only when enabled and when the last check is at least CheckUpdatesDays
// old. The timer is re-armed for five minutes after each decision.
TEST_F(MainWindow, TheVersionCheckIsDueAfterItsDaysAndReconsideredEveryFiveMinutes) {
    int checks = 0;
    bool raise = false;
    std::optional<TVersionCheckStandIn> check;
    Create({}, {}, [&](TfrmSCMain& main) {
        check.emplace(main, main.Links().VersionCheck);
        check->OnStartVersionCheck = [&] {
            ++checks;
            if (raise)
                throw std::runtime_error("offline");
        };
    });
    TAppSettings& values = window->SettingsArea().Values();
    const TDateTime today = QDateTimeToDateTime(QDateTime::currentDateTime());
    // CheckUpdatesOption 1 enables checking. With 14 days required and the last check 13 days ago,
    // the check is not yet due.
    values.CheckUpdatesOption = 1;
    values.CheckUpdatesDays = 14;
    values.LastUpdateCheck = today - 13;
    window->tmVersionCheckTimer();
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(window->tmVersionCheck.isActive());
    // 300000 ms is the five-minute interval after which the decision is taken again.
    EXPECT_EQ(window->tmVersionCheck.interval(), 300000);
    // 15 days ago is past the 14-day limit, so the check runs. It throws, and the timer must still
    // be re-armed.
    values.LastUpdateCheck = today - 15;
    raise = true;
    window->tmVersionCheckTimer();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(window->tmVersionCheck.isActive()) << "re-armed although the check raised";
    // With the option set to 0 the check is never started, however old the last check is.
    values.CheckUpdatesOption = 0;
    window->tmVersionCheckTimer();
    EXPECT_EQ(checks, 1);
}

// Closing asks about each open transaction, one database at a time. A cancel stops the close at
// once: later databases are not asked and settings are not written.
TEST_F(MainWindow, ClosingAsksEachTransactionAndCancelKeepsEverything) {
    for (const char* name : {"a.db", "b.db"})
        testsupport::createDatabase(data.file(QLatin1String(name)),
                                    QStringLiteral("create table t(a);"));
    TOpenDatabases databases;
    TQNSQLiteDatabase* a = databases.Open(data.file(QStringLiteral("a.db")), "a");
    TQNSQLiteDatabase* b = databases.Open(data.file(QStringLiteral("b.db")), "b");
    // databases.Connect(main) lets the window find both databases when it closes.
    Create({}, {}, [&](TfrmSCMain& main) { databases.Connect(main); });
    for (TQNSQLiteDatabase* database : {a, b}) {
        database->BeginTransaction();
        database->Execute(QStringLiteral("insert into t values (1)"));
    }
    // One cancel answer is queued. Only "a" is asked, since the cancel ends the close before "b".
    prompter.AnswerTransaction(tcCancel);
    EXPECT_FALSE(Close());
    ASSERT_EQ(prompter.Calls().size(), 1) << "the second database is not asked";
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("a"));
    EXPECT_FALSE(QFileInfo::exists(settingsFile)) << "settings are not saved";

    // Answers are used in order: commit for "a" and rollback for "b". The files then hold one row
    // and no rows, and the settings file exists.
    prompter.AnswerTransaction(tcCommit);
    prompter.AnswerTransaction(tcRollback);
    EXPECT_TRUE(Close());
    EXPECT_EQ(testsupport::SQLiteFile(data.file(QStringLiteral("a.db")))
                  .scalar(QStringLiteral("select count(*) from t")),
              QStringLiteral("1"));
    EXPECT_EQ(testsupport::SQLiteFile(data.file(QStringLiteral("b.db")))
                  .scalar(QStringLiteral("select count(*) from t")),
              QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo::exists(settingsFile));
}

// Closing while a design is being edited asks a yes/no question. "No" keeps the window open, and
// "Yes" lets it close without applying the design.
TEST_F(MainWindow, ClosingDuringADesignAsksFirst) {
    std::optional<TDesignStandIn> design;
    Create({}, {}, [&](TfrmSCMain& main) {
        design.emplace(main, main.Links().Design);
        // The design page always reports editing, so each close attempt asks.
        design->OnEditingDesign = [] { return true; };
    });
    prompter.AnswerMessage(mrNo);
    EXPECT_FALSE(Close());
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Exit without applying changes?"));
    EXPECT_EQ(prompter.Calls()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    prompter.AnswerMessage(mrYes);
    EXPECT_TRUE(Close());
}

// Command-line tests: the window's database links are replaced so that opening only records the
// file and alias, and lookup finds one chosen open database.
class CommandLines : public MainWindow {
protected:
    void CreateWithSeams(const QStringList& arguments = {}) {
        Create(arguments, {}, [this](TfrmSCMain& main) {
            standIn = std::make_unique<TDatabasesStandIn>(main, main.Links().Databases);
            // Each open call adds "file|alias" to opened. A file ending in bad.db throws the same
            // message a failing open would. No database is returned, so nothing is really opened.
            standIn->OnOpenDatabase = [this](const QString& fileName, const QString& alias,
                                             const QString&, const QString&) {
                opened << fileName + QLatin1Char('|') + alias;
                if (fileName.endsWith(QStringLiteral("bad.db")))
                    throw Exception(QStringLiteral("File is not a database"));
                return nullptr;
            };
            // Only a file name equal to alreadyOpenFile is found as open; every other name gives
            // nullptr.
            standIn->OnFindDatabaseByFileName = [this](const QString& fileName) {
                return fileName == alreadyOpenFile ? alreadyOpen : nullptr;
            };
        });
    }
    // The replaced links are released while the window still exists, before the base teardown
    // destroys it.
    void TearDown() override {
        standIn.reset();
        MainWindow::TearDown();
    }
    std::unique_ptr<TDatabasesStandIn> standIn;
    QStringList opened;
    QString alreadyOpenFile;
    TQNSQLiteDatabase* alreadyOpen = nullptr;
};

// Exactly one argument naming an existing regular file is opened. Two arguments, a folder, a
// missing file and no arguments open nothing.
TEST_F(CommandLines, OnlyOneExistingFileIsActedOn) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    QDir().mkpath(data.file(QStringLiteral("folder.db")));
    // The file given at creation is processed during Create. It is opened under its canonical path
    // with an empty alias.
    CreateWithSeams({data.file(QStringLiteral("a.db"))});
    const QString canonical = QFileInfo(data.file(QStringLiteral("a.db"))).canonicalFilePath();
    EXPECT_EQ(opened, QStringList{canonical + QStringLiteral("|")});
    opened.clear();
    // Two arguments, even two copies of the same file, are not acted on.
    window->ProcessParams({data.file(QStringLiteral("a.db")), data.file(QStringLiteral("a.db"))});
    window->ProcessParams({data.file(QStringLiteral("folder.db"))});
    window->ProcessParams({data.file(QStringLiteral("missing.db"))});
    window->ProcessParams({});
    EXPECT_TRUE(opened.isEmpty());

    // Another spelling of the file: relative from another folder, through a link.
    QFile::link(data.file(QStringLiteral("a.db")), home.file(QStringLiteral("link.db")));
    // The current folder is changed so that the relative name "link.db" resolves through the link.
    // It is put back right after, so later tests are unaffected.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(home.path());
    // The link and the relative spelling resolve to the same canonical path as before, so the
    // recorded entry matches the first one exactly.
    window->ProcessParams({QStringLiteral("link.db")});
    QDir::setCurrent(previous);
    EXPECT_EQ(opened, QStringList{canonical + QStringLiteral("|")});
}

// A file that is already open, found by its canonical path, is selected in the tree rather than
// opened again.
TEST_F(CommandLines, AnOpenFileIsSelectedNotOpenedTwice) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    testsupport::createDatabase(data.file(QStringLiteral("b.db")),
                                QStringLiteral("create table t(a);"));
    TOpenDatabases databases;
    CreateWithSeams();
    AddToTree(databases.Open(data.file(QStringLiteral("a.db")), "a"));
    alreadyOpen = databases.Open(data.file(QStringLiteral("b.db")), "b");
    AddToTree(alreadyOpen);
    // The canonical path is what ProcessParams passes to the lookup, so the match needs that form
    // rather than the raw temporary path.
    alreadyOpenFile = QFileInfo(data.file(QStringLiteral("b.db"))).canonicalFilePath();
    window->tvDatabases()->SelectDatabase(QStringLiteral("a"));
    // "a" is current before the call. Afterwards the current node is "b" and the open callback was
    // never used.
    window->ProcessParams({data.file(QStringLiteral("b.db"))});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(window->tvDatabases()->GetNodeAlias(window->tvDatabases()->currentIndex()),
              QStringLiteral("b"));
}

// An error raised while opening a command-line file reaches the application exception handler.
// Start-up still completes.
TEST_F(CommandLines, AFileThatFailsToOpenIsShownAndTheProgramGoesOn) {
    workbenchtest::WriteFile(data.file(QStringLiteral("bad.db")), "not a database");
    QStringList shown;
    // The handler collects only messages of Exception. Any other exception type would pass through
    // uncaught by this lambda.
    SetApplicationExceptionHandler([&shown](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            shown << e.message();
        }
    });
    CreateWithSeams({data.file(QStringLiteral("bad.db"))});
    // The handler is reset before the assertions, so a failing expectation cannot leave it
    // installed for other tests.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(shown, QStringList{QStringLiteral("File is not a database")});
    EXPECT_TRUE(window->FInitialized);
}

// A command line naming a folder, a missing file or a path whose bytes are not UTF-8 (the
// file is there under those bytes, but their decoded name is another) gets a message naming
// it; nothing is opened.
TEST_F(CommandLines, AFolderAMissingFileAndAPathThatIsNotUtf8AreNamedInAMessage) {
    // These three paths fail the checks made before opening. Each produces its own message, and
    // the open callback is never reached.
    QDir().mkpath(data.file(QStringLiteral("folder.db")));
    const QByteArray rawName = QFile::encodeName(data.path()) + QByteArray("/caf\xe9.db");
    {
        // The file under its raw bytes, made through the C library: Qt would encode the name.
        FILE* file = std::fopen(rawName.constData(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // Decoding the raw bytes replaces the bad byte with U+FFFD. The assertion makes sure the case
    // holds under this machine's locale.
    const QString undecodable = QString::fromLocal8Bit(rawName);
    ASSERT_TRUE(undecodable.contains(QChar::ReplacementCharacter));
    QStringList shown;
    SetApplicationExceptionHandler([&shown](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            shown << e.message();
        }
    });
    CreateWithSeams();
    // Each call raises its message through the application exception handler, in order: the
    // folder, then the missing file, then the undecodable path.
    window->ProcessParams({data.file(QStringLiteral("folder.db"))});
    window->ProcessParams({data.file(QStringLiteral("missing.db"))});
    window->ProcessParams({undecodable});
    SetApplicationExceptionHandler(nullptr);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(shown,
              (QStringList{
                  data.file(QStringLiteral("folder.db")) +
                      QStringLiteral(" is a folder, not a database file."),
                  QStringLiteral("The file %1 does not exist.")
                      .arg(data.file(QStringLiteral("missing.db"))),
                  QStringLiteral("The path %1 holds bytes that are not UTF-8 text: it cannot "
                                 "be opened.")
                      .arg(undecodable),
              }));
}

// Command lines handed over by another process wait in the params queue. They are taken only while
// this window is active and no design is being edited.
TEST_F(CommandLines, HandedOverCommandLinesWaitForAnActiveWindowWithoutADesign) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    bool designing = true;
    CreateWithSeams();
    // Unlike the fixture's seams, the design link is installed after creation, so start-up never
    // sees it.
    TDesignStandIn design(*window, window->Links().Design);
    design.OnEditingDesign = [&designing] { return designing; };
    window->show();
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return window->isActiveWindow(); }));
    // The pushed command line stays queued through two drains because the design page reports
    // editing.
    params.Push({data.file(QStringLiteral("a.db"))});
    Drain();
    Drain();
    EXPECT_EQ(params.Count(), 1) << "a design is being edited";
    EXPECT_TRUE(opened.isEmpty());

    // Applied or cancelled: the design page says so, and the command line is processed.
    designing = false;
    // DesignStateChanged() prompts the window to look at the queue again. With no design being
    // edited the entry is processed and one open is recorded.
    window->DesignStateChanged();
    ASSERT_TRUE(testsupport::waitFor([&] { return params.IsEmpty(); }));
    EXPECT_EQ(opened.size(), 1);

    // Another window is active: the next one waits for this one.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return other.isActiveWindow(); }));
    // With another widget active, the new entry stays queued. Reactivating this window lets it
    // through, giving a second open.
    params.Push({data.file(QStringLiteral("a.db"))});
    Drain();
    EXPECT_EQ(params.Count(), 1);
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return params.IsEmpty(); }));
    EXPECT_EQ(opened.size(), 2);
}

// While a batch runs the local pump repaints and lets only Stop (and Esc) through.
TEST_F(MainWindow, TheBatchPumpLetsOnlyStopThroughAndNoTimerFire) {
    // A batch's message pump: while SetCanAbort(true) holds, ProcessMessages lets through only the
    // given Stop button. Other clicks, close events, timers and posted updates wait until the
    // batch ends.
    int updates = 0;
    std::optional<TActionStatesStandIn> states;
    Create({}, {}, [&](TfrmSCMain& main) {
        states.emplace(main, main.Links().ActionStates);
        states->OnInternalUpdateControls = [&] { ++updates; };
    });
    // The test page is owned by the tab widget once added, so it is destroyed with the window.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* other = new QPushButton(QStringLiteral("Other"), page);
    auto* stop = new QPushButton(QStringLiteral("Stop"), page);
    layout->addWidget(other);
    layout->addWidget(stop);
    window->pcMain()->addTab(page, QString());
    window->pcMain()->setCurrentWidget(page);
    window->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return stop->isVisible(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return window->isActiveWindow(); }));
    Drain();
    updates = 0;
    int otherClicks = 0, stopClicks = 0, ticks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stopClicks; });
    // A zero-interval timer would tick on every loop pass. ticks staying 0 shows that the pump
    // delivers no timer events.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });

    // The batch state is set before the timer starts and before any event is posted, so all of
    // them meet the pump.
    window->SetCanAbort(true);
    timer.start();
    window->AsyncUpdateControls();
    // PostClick queues the click as events instead of sending them, so they reach the pump in
    // order.
    const auto click = [](QPushButton* button) { workbenchtest::PostClick(button); };
    click(other);
    // A posted close event, which the pump must refuse while the batch runs.
    QCoreApplication::postEvent(window.get(), new QCloseEvent);
    click(stop);
    // The pump as the batch's progress handler runs it, until Stop was pressed.
    const QDeadlineTimer deadline(10000);
    // The loop ends as soon as Stop is clicked, or after ten seconds. Each pass handles what the
    // pump lets through.
    while (stopClicks == 0 && !deadline.hasExpired())
        window->ProcessMessages(stop);
    EXPECT_EQ(stopClicks, 1);
    EXPECT_EQ(otherClicks, 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(window->isVisible()) << "closing is refused";

    // The batch ends: what waited runs now. (Focus and activation events that arrive late on a
    // loaded machine may ask for more updates; that requests collapse is tested above.)
    window->SetCanAbort(false);
    // Once the batch ends, the timer ticks and the held update request runs. At least one update
    // is expected because late events may add more.
    ASSERT_TRUE(testsupport::waitFor([&] { return ticks > 0 && updates >= 1; }));
    timer.stop();
    EXPECT_TRUE(window->isVisible());
}

// Status panel layout: 0 holds status and progress texts, 1 the record position, 3 the transaction
// name with a "Transaction: " prefix.
TEST_F(MainWindow, TheStatusLine) {
    Create();
    window->SetStatus(QStringLiteral("Executing..."));
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Executing..."));
    window->DataModuleProgress(nullptr, QStringLiteral("Copying t"));
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Copying t"));
    window->SetTransactionStatus(QStringLiteral("a"));
    // An empty name clears panel 3 completely instead of showing the bare prefix.
    EXPECT_EQ(window->StatusPanel(3)->text(), QStringLiteral("Transaction: a"));
    window->SetTransactionStatus(QString());
    EXPECT_EQ(window->StatusPanel(3)->text(), QString());
    // With no dataset returned by the data page, the record panel stays empty.
    window->ShowRecordCount();
    EXPECT_EQ(window->StatusPanel(1)->text(), QString()) << "no dataset";
}

// The record panel shows "Record N of M" for the data page's dataset only while it is open and
// results are not shown as text.
TEST_F(MainWindow, TheRecordPanelFollowsTheDataset) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a); insert into t values "
                                               "(1), (2), (3);"));
    TOpenDatabases databases;
    TQNSQLiteDatabase* database = databases.Open(data.file(QStringLiteral("a.db")), "a");
    std::unique_ptr<TDataSet> query = database->CreateQuery();
    database->SetSQL(query.get(), QStringLiteral("select * from t"));
    std::optional<TDataPageStandIn> page;
    Create({}, {}, [&](TfrmSCMain& main) {
        page.emplace(main, main.Links().DataPage);
        page->OnRecordCountDataSet = [&] { return dynamic_cast<TQNDataSet*>(query.get()); };
    });
    window->ShowRecordCount();
    // The query is prepared but not opened yet, so nothing is shown.
    EXPECT_EQ(window->StatusPanel(1)->text(), QString()) << "not open";
    query->Open();
    // After moving to the last of three rows, the panel shows position 3 of 3.
    query->Last();
    window->ShowRecordCount();
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("Record 3 of 3"));
    // ResultsAsText set to true empties the panel even though the dataset is open.
    window->SettingsArea().Values().ResultsAsText = true;
    window->ShowRecordCount();
    EXPECT_EQ(window->StatusPanel(1)->text(), QString());
}

// Creating the window installs a screen cursor hook that maps crHourGlass to the application
// override cursor. Destroying the window removes the hook.
TEST_F(MainWindow, TheWaitCursorHook) {
    Create();
    ASSERT_TRUE(ScreenCursorHook.SetCursor);
    EXPECT_EQ(ScreenCursorHook.GetCursor(), crDefault);
    // Setting the hourglass pushes a Qt wait cursor as the override.
    ScreenCursorHook.SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(ScreenCursorHook.GetCursor(), crHourGlass);
    // Nested: the inner statement restores what it found.
    const TCursor saved = ScreenCursorHook.GetCursor();
    // The inner pair sets the hourglass again and then restores the saved value. The cursor stays
    // the hourglass and is not reset.
    ScreenCursorHook.SetCursor(crHourGlass);
    ScreenCursorHook.SetCursor(saved);
    EXPECT_EQ(ScreenCursorHook.GetCursor(), crHourGlass);
    // crDefault removes the override entirely, so overrideCursor() returns nullptr.
    ScreenCursorHook.SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // After DestroyForm the hook's SetCursor is empty again.
    DestroyForm(window);
    EXPECT_FALSE(ScreenCursorHook.SetCursor);
}

// The splash passed to Create shows start-up progress up to 90. Showing the window completes it at
// 100, hides the splash and arms the first version check.
TEST_F(MainWindow, TheSplashFollowsStartUpAndGoesWhenTheWindowIsShown) {
    TAboutBox splash;
    splash.ShowSplash(0);
    EXPECT_EQ(splash.lblStatus()->text(), QStringLiteral("Initializing..."));
    // The empty arguments, ini and hook come before the splash, which is the fourth argument of
    // Create.
    Create({}, {}, {}, &splash);
    EXPECT_EQ(splash.lblStatus()->text(), QStringLiteral("Starting application..."));
    EXPECT_EQ(splash.pbProgress()->value(), 90);
    // Showing the window sets FStarted synchronously; the splash then hides through the event
    // loop.
    window->show();
    EXPECT_TRUE(window->FStarted);
    EXPECT_EQ(splash.lblStatus()->text(), QStringLiteral("Ready!"));
    EXPECT_EQ(splash.pbProgress()->value(), 100);
    ASSERT_TRUE(testsupport::waitFor([&] { return !splash.isVisible(); }));
    EXPECT_TRUE(window->tmVersionCheck.isActive());
    // The first version check comes one second after showing, against five minutes after each
    // later decision.
    EXPECT_EQ(window->tmVersionCheck.interval(), 1000);
    // Hidden, the splash takes no more texts.
    window->SplashStatus(QStringLiteral("late"), 5);
    EXPECT_EQ(splash.lblStatus()->text(), QStringLiteral("Ready!"));
}

// Each status paints the text and the bar at once, the bar once; a status that comes within
// the paint interval of the last painted one waits, and the message loop paints it.
TEST(Splash, AStatusPaintsItsBarOnceAndAQuickOneWaits) {
    // The splash reads time from a manual clock, so the paint interval can be stepped exactly.
    TManualClock clock;
    TAboutBox splash;
    splash.SetClock(clock);
    splash.ShowSplash(0);
    // Counts paint events on each widget without consuming them: the filter always returns false.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } bar, label;
    splash.pbProgress()->installEventFilter(&bar);
    splash.lblStatus()->installEventFilter(&label);
    const struct {
        int percent;
        qint64 sinceLast; // milliseconds since the previous status
        int paints;       // at once
    } cases[] = {
        {30, 0, 1}, // the first status
        {31, SplashPaintIntervalMs, 1},
        {32, SplashPaintIntervalMs - 1, 0},
        {33, 1, 1}, // the interval counts from the last painted status
        {90, 0, 0},
    };
    for (const auto& c : cases) {
        // The clock advances before the status, so sinceLast is measured from the previous case,
        // and from the last painted status only where the trace says so.
        clock.AdvanceMilliseconds(c.sinceLast);
        bar.paints = 0;
        label.paints = 0;
        // Text and value are set at once in every case; only the painting is deferred.
        splash.SplashStatus(QStringLiteral("Step %1").arg(c.percent), c.percent);
        EXPECT_EQ(bar.paints, c.paints) << c.percent;
        EXPECT_EQ(label.paints, c.paints) << c.percent;
        EXPECT_EQ(splash.pbProgress()->value(), c.percent);
        EXPECT_EQ(splash.lblStatus()->text(), QStringLiteral("Step %1").arg(c.percent));
    }
    // The waiting status shows once the loop runs.
    ASSERT_TRUE(testsupport::waitFor([&] { return bar.paints > 0 && label.paints > 0; }));
}

TEST_F(MainWindow, TheStoredTreeWidthHoldsOnceTheWindowIsLaidOut) {
    store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("DBTree.Width"), 222);
    Create();
    window->show();
    auto* splitter = window->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return splitter->sizes().value(0) == 222; }));
    splitter->setSizes({180, 600});
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("Layout", QStringLiteral("DBTree.Width")), QStringLiteral("180"));
}

// ExceptionMessage takes the text of Exception and std::exception objects and gives "Unknown
// error" for anything else. The presenter hides the splash before showing its error.
TEST(ApplicationExceptions, TheSplashGoesBeforeTheMessageIsShown) {
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(Exception(QStringLiteral("no such table")))),
              QStringLiteral("no such table"));
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::runtime_error("disk full"))),
              QStringLiteral("disk full"));
    // A thrown int carries no text, so the fallback message is used.
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));

    TScriptedPrompter prompter;
    TAboutBox splash;
    splash.ShowSplash(0);
    prompter.AnswerMessage(mrOk);
    // The presenter is given the prompter and the visible splash. Show() hides the splash and then
    // asks once with an error message type.
    TExceptionPresenter handler(prompter, &splash);
    handler.Show(std::make_exception_ptr(Exception(QStringLiteral("Could not open file"))));
    EXPECT_FALSE(splash.isVisible());
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Could not open file"));
    EXPECT_EQ(prompter.Calls()[0].MessageType, mtError);
}

// A database connected through the hooks asks for its alias's metadata to be refreshed when it
// opens. Errors from that refresh go to the application exception handler, and database
// information is refreshed either way.
TEST_F(MainWindow, ConnectionHooksRefreshTheAliasAndShowItsErrors) {
    QStringList refreshed, shown;
    int infos = 0;
    bool raise = false;
    std::optional<TDatabasesStandIn> databases;
    std::optional<TSelectionStandIn> selection;
    Create({}, {}, [&](TfrmSCMain& main) {
        databases.emplace(main, main.Links().Databases);
        databases->OnRefreshMetadata = [&](const QString& alias) {
            refreshed << alias;
            if (raise)
                throw Exception(QStringLiteral("schema unreadable"));
        };
        selection.emplace(main, main.Links().Selection);
        selection->OnRefreshDatabaseInfo = [&] { ++infos; };
    });
    // Messages are collected through ExceptionMessage, so an error of any type is recorded here.
    SetApplicationExceptionHandler(
        [&shown](std::exception_ptr error) { shown << ExceptionMessage(error); });
    for (const bool failing : {false, true}) {
        raise = failing;
        // A new in-memory database is used in each pass, so each one opens once under the alias
        // "mem".
        TQNSQLiteDatabase database;
        database.SetFileName(QStringLiteral(":memory:"));
        database.SetAliasName(QStringLiteral("mem"));
        window->ConnectDatabaseHooks(database);
        // Only the second pass raises, giving two refreshes, one message and two information
        // refreshes.
        database.Open();
    }
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(refreshed, QStringList({QStringLiteral("mem"), QStringLiteral("mem")}));
    EXPECT_EQ(shown, QStringList{QStringLiteral("schema unreadable")});
    EXPECT_EQ(infos, 2) << "the information is refreshed in every case";
}

// A right click on a node that is not current makes it current, refreshes at once and opens the
// database menu. A left click on another node removes the data filter at once and refreshes only
// after the event loop runs.
TEST_F(MainWindow, TreeClicks) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    testsupport::createDatabase(data.file(QStringLiteral("b.db")),
                                QStringLiteral("create table t(a);"));
    int refreshes = 0, popups = 0, filterRemovals = 0;
    std::optional<TSelectionStandIn> selection;
    std::optional<TDatabaseMenuStandIn> menu;
    std::optional<TDataPageStandIn> page;
    Create({}, {}, [&](TfrmSCMain& main) {
        selection.emplace(main, main.Links().Selection);
        selection->OnRefreshAll = [&] { ++refreshes; };
        menu.emplace(main, main.Links().DatabaseMenu);
        menu->OnPopupDatabaseMenu = [&] { ++popups; };
        page.emplace(main, main.Links().DataPage);
        page->OnRemoveDataFilter = [&] { ++filterRemovals; };
    });
    TOpenDatabases databases;
    AddToTree(databases.Open(data.file(QStringLiteral("a.db")), "a"));
    AddToTree(databases.Open(data.file(QStringLiteral("b.db")), "b"));
    window->show();
    // Laid out and active before the clicks, so no late activation refreshes in between.
    ASSERT_TRUE(testsupport::waitFor([&] { return window->isActiveWindow(); }));
    TQNDBTree* tree = window->tvDatabases();
    tree->SelectDatabase(QStringLiteral("a"));
    Drain();
    // Selecting "a" and draining may itself refresh; the counter is zeroed so only the clicks
    // count.
    refreshes = 0;
    const QModelIndex b = tree->FindNodeByAliasName(QStringLiteral("b"));
    const QPoint at = tree->visualRect(b).center();
    // The press is sent straight to the viewport at the node's centre, so it is handled before the
    // next line runs.
    const auto press = [&](Qt::MouseButton button, QPoint point) {
        QMouseEvent event(QEvent::MouseButtonPress, point, tree->viewport()->mapToGlobal(point),
                          button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &event);
    };
    // Right on a node that is not selected: it becomes current and is refreshed at once.
    press(Qt::RightButton, at);
    // The node "b" became current, and the refresh ran within the press itself.
    EXPECT_EQ(tree->GetNodeAlias(tree->currentIndex()), QStringLiteral("b"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(popups, 1);
    // Left on another node: the Data page's filter goes and a refresh is requested.
    const QPoint onA = tree->visualRect(tree->FindNodeByAliasName(QStringLiteral("a"))).center();
    // The filter removal happens at once, but the refresh is posted, so it is counted only after
    // Drain.
    press(Qt::LeftButton, onA);
    EXPECT_EQ(filterRemovals, 1);
    Drain();
    EXPECT_EQ(refreshes, 2);
}

// The first showing is the splash, which ignores Esc. The second, through ShowAbout, is the about
// dialog, which hides its status and progress widgets and closes on Esc.
TEST(AboutBox, TheSecondShowingIsTheAboutDialog) {
    TAboutBox box;
    box.ShowSplash(5);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &escape);
    // The key event is sent directly, so the splash's response is checked without running the
    // loop.
    EXPECT_TRUE(box.isVisible()) << "the splash ignores Esc";
    box.hide();
    // RunCount 2 counts both showings, splash and about.
    box.ShowAbout();
    EXPECT_EQ(box.RunCount(), 2);
    EXPECT_FALSE(box.lblStatus()->isVisible());
    EXPECT_FALSE(box.pbProgress()->isVisible());
    QCoreApplication::sendEvent(&box, &escape);
    EXPECT_FALSE(box.isVisible());
}

// The splash is centred on the monitor with the given index. An index past the end or below zero
// falls back to the first monitor.
TEST(AboutBox, ASplashMonitorThatIsGoneMeansTheFirst) {
    const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize size(421, 241);
    // Index 5 does not exist, so the first monitor is used: (1920−421)/2 = 749 and (1080−241)/2 =
    // 419, with the halves dropped.
    EXPECT_EQ(CentredOnMonitor(size, 5, monitors), QRect(749, 419, 421, 241));
    // The second monitor: 1920 + (1280−421)/2 = 1920 + 429 and (1024−241)/2 = 391.
    EXPECT_EQ(CentredOnMonitor(size, 1, monitors), QRect(1920 + 429, 391, 421, 241));
    // A negative index also gives the first monitor's 749, 419.
    EXPECT_EQ(CentredOnMonitor(size, -1, monitors).topLeft(), QPoint(749, 419));
}

// The SQLite test helpers write a file and read it back: each row's fields are joined with "|",
// and null comes back as "NULL".
TEST(TestSupport, TemporarySQLiteFilesHoldWhatWasWritten) {
    testsupport::TempDir dir;
    const QString name = dir.file(QStringLiteral("fixture.db"));
    testsupport::createDatabase(name, QStringLiteral("create table t(a, b); "
                                                     "insert into t values (1, 'x'), (2, null);"));
    testsupport::SQLiteFile db(name);
    // The rows are sorted by a, so the comparison does not depend on the order the rows are stored
    // in.
    EXPECT_EQ(db.query(QStringLiteral("select a, b from t order by a")),
              (QStringList{QStringLiteral("1|x"), QStringLiteral("2|NULL")}));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

} // namespace
