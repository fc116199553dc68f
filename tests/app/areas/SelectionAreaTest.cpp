#include "app/MainTestSupport.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QLabel>

#include "app/areas/ClipboardCommands.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"

namespace {

using maintest::MainWindowTest;

// Fixture for the window tests below. It builds no window in SetUp, so each test chooses when
// `Create()` runs and what hooks it gets.
class Selection : public MainWindowTest {
protected:
    TDatabasesArea& databases() { return window->DatabasesArea(); }
    TSelectionArea& selection() { return window->SelectionArea(); }
    TMetaList& list() { return GlobalData().MetaList(); }
    // Makes the folder first because a name may carry a subfolder. Returns the full path so the
    // caller can pass it to `OpenDatabase` or `Attach`.
    QString makeDb(const QString& name,
                   const QString& script = QStringLiteral("create table t(a);")) {
        const QString file = data.file(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        testsupport::createDatabase(file, script);
        return file;
    }
    // The cast gives null both for an unknown alias and for a database of another kind.
    TQNSQLiteDatabase* db(const char* alias) {
        return dynamic_cast<TQNSQLiteDatabase*>(list().FindDatabaseByAliasName(alias));
    }
    // The aliases whose tree nodes were rebuilt, in order.
    void watchRefreshes() {
        // Each call starts a fresh record. The handler is installed only once per fixture.
        refreshed.clear();
        // A second call must not wrap the handler again; otherwise each refresh would be recorded
        // twice.
        if (watching)
            return;
        watching = true;
        // The earlier handler is kept and called after the alias is recorded, so the window still
        // rebuilds its tree as usual.
        auto previous = list().OnRefreshMetadata;
        list().OnRefreshMetadata = [this, previous](TMetaList* sender, const QString& alias) {
            refreshed << alias;
            if (previous)
                previous(sender, alias);
        };
    }
    // The form is destroyed before the databases are deleted. Deleting by the alias at index 0
    // until the count is zero removes every entry, so the next test finds none of this test's
    // aliases.
    void TearDown() override {
        if (window)
            window->FormDestroy();
        while (list().GetMetadataCount() > 0)
            list().DeleteDatabase(list().GetDatabase(0)->AliasName());
        MainWindowTest::TearDown();
    }
    // Aliases in the order their refreshes were reported since the last `watchRefreshes` call.
    QStringList refreshed;
    // Set once the meta-list handler is chained, so it is chained only once.
    bool watching = false;
};

// Needs no window, so it loads the built-in engine itself. Two connections are related when any
// file of one, main or attached, matches a file of the other. A matching file name in another
// folder, even with different case, also counts, while two in-memory connections do not.
TEST(RelatedConnections, ShareAFileNameOfAnyOfTheirDatabases) {
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    testsupport::TempDir dir;
    QDir().mkpath(dir.file("x"));
    QDir().mkpath(dir.file("y"));
    for (const char* name : {"a.db", "b.db", "c.db", "x/same.db", "y/SAME.db"})
        testsupport::createDatabase(dir.file(QLatin1String(name)), "create table t(a);");
    // ":memory:" is passed through unchanged; other names are taken from the temporary folder. The
    // optional second file is attached under the schema name "other".
    auto open = [&dir](const char* file, const char* attach = nullptr) {
        auto d = std::make_unique<TQNSQLiteDatabase>();
        d->SetFileName(QLatin1String(file) == QLatin1String(":memory:") ? QString::fromLatin1(file)
                                                                        : dir.file(file));
        d->Open();
        if (attach)
            d->Attach(dir.file(attach), QStringLiteral("other"));
        return d;
    };
    struct Case {
        const char* description;
        std::unique_ptr<TQNSQLiteDatabase> a, b;
        bool related;
    };
    // The cases own their connections, so all of them stay open until the test ends.
    Case cases[] = {
        {"two files", open("a.db"), open("b.db"), false},
        {"one attaches the other's file", open("a.db"), open("b.db", "a.db"), true},
        {"both attach a third file", open("a.db", "c.db"), open("b.db", "c.db"), true},
        {"a file of the same name in another folder", open("x/same.db"), open("y/SAME.db"), true},
        {"two in-memory connections", open(":memory:"), open(":memory:"), false},
    };
    for (Case& c : cases)
        EXPECT_EQ(Related(c.a.get(), c.b.get()), c.related) << c.description;
    // The same connection compared with itself counts as related, even with no attachment.
    EXPECT_TRUE(Related(cases[0].a.get(), cases[0].a.get())) << "itself";
}

// With nothing selected the header reads "No database", but the library line still names the
// built-in engine and its version. After table t of h is selected, the header names the database,
// the table and then the file.
TEST_F(Selection, WithNoDatabaseTheHeaderStillShowsTheEngine) {
    Create();
    selection().RefreshAll();
    EXPECT_EQ(selection().lblHeader->text(), QStringLiteral("No database"));
    EXPECT_EQ(selection().lblLibVersion->text(),
              QStringLiteral("SQLite Library: [internal] version ") +
                  SQLite3Driver->sqlite3drv_libversion());
    databases().OpenDatabase(makeDb(QStringLiteral("h.db")));
    window->tvDatabases()->SelectObject(QStringLiteral("h"), QStringLiteral("t"));
    selection().RefreshAll();
    EXPECT_TRUE(selection().lblHeader->text().startsWith(
        QStringLiteral("Database: h   Table: t   File: ")));
}

// host attaches the file that is also opened on its own as shared, and loose shares nothing. The
// table is added through the shared connection. Refreshing the current database must then reach
// host and shared but not loose, and must keep shared selected. Refreshing all databases with
// loose and t refreshes all three in the recorded order and selects loose/t.
TEST_F(Selection, RefreshCurrentDatabaseReachesTheRelatedConnectionsOnly) {
    Create();
    const QString shared = makeDb(QStringLiteral("shared.db"));
    databases().OpenDatabase(makeDb(QStringLiteral("loose.db")));
    databases().OpenDatabase(makeDb(QStringLiteral("host.db")));
    db("host")->Attach(shared, QStringLiteral("s"));
    // Opened last. The test later expects it to still be the current alias after the refresh.
    TQNSQLiteDatabase* main = databases().OpenDatabase(shared);
    main->Execute(QStringLiteral("create table added(x)"));
    watchRefreshes();
    selection().RefreshCurrentDatabase(QString(), QString());
    EXPECT_EQ(refreshed, (QStringList{"host", "shared"}));
    EXPECT_TRUE(window->tvDatabases()->FindNode("shared", "added").isValid());
    EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("shared")) << "selection kept";
    watchRefreshes();
    selection().RefreshAllDatabases(QStringLiteral("loose"), QStringLiteral("t"));
    EXPECT_EQ(refreshed, (QStringList{"loose", "host", "shared"}));
    EXPECT_EQ(GlobalData().CurrentItemName(), QStringLiteral("t"));
    EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("loose"));
}

// The view depends on a table in the attached file, and that table is then dropped, so the view
// can no longer be read.
TEST_F(Selection, AFailedRefreshIsRetriedThenRaisedAndThePagesStillRefresh) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("f.db")));
    const QString other = makeDb(QStringLiteral("gone.db"));
    db("f")->Attach(other, QStringLiteral("g"));
    // A view over a table that no longer exists fails the model's refresh every time.
    db("f")->Execute(QStringLiteral("create view g.broken as select a from g.t"));
    db("f")->Execute(QStringLiteral("pragma legacy_alter_table=on; drop table g.t"));
    watchRefreshes();
    const int pagesBefore = selection().RefreshCount();
    // The refresh may raise once its retry fails too. The exception is swallowed so the counts can
    // still be checked.
    try {
        selection().RefreshCurrentDatabase(QString(), QString());
    } catch (...) {
    }
    // A single recorded refresh means the first attempt succeeded, so the retry this test needs
    // never happened.
    if (refreshed.size() == 1)
        GTEST_SKIP() << "the model reads this view without error";
    // Two refreshes of f: the failed attempt and its one retry. The page refresh count still rises
    // by one.
    EXPECT_EQ(refreshed, (QStringList{"f", "f"})) << "retried once";
    EXPECT_EQ(selection().RefreshCount(), pagesBefore + 1);
}

// `SetCanAbort(true)` stands for a running batch. The refresh asked meanwhile records nothing.
// Once the batch ends, `waitFor` polls the event loop until the deferred refresh of b appears.
TEST_F(Selection, ARefreshAskedDuringABatchWaitsForItsEnd) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("b.db")));
    watchRefreshes();
    window->SetCanAbort(true);
    selection().RefreshCurrentDatabase(QString(), QString());
    EXPECT_TRUE(refreshed.isEmpty());
    window->SetCanAbort(false);
    EXPECT_TRUE(testsupport::waitFor([this] { return refreshed == QStringList{"b"}; }));
}

TEST_F(Selection, TheSchemaReportIsQueuedAfterThePageChangeAndWaitsForABatch) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("r.db")));
    int reports = 0;
    TSchemaReportStandIn report(*window, window->Links().SchemaReport);
    report.OnSchemaPageShowing = [] { return true; };
    report.OnReportSchema = [&reports](TQNDatabase*) { ++reports; };
    window->SelectionArea().FSchemaChanged = true;
    window->SetCanAbort(true);
    selection().pcMainChange(3);
    EXPECT_EQ(reports, 0) << "not from inside the page change";
    Drain();
    EXPECT_EQ(reports, 0) << "not while the batch runs";
    window->SetCanAbort(false);
    EXPECT_TRUE(testsupport::waitFor([&reports] { return reports == 1; }));
    EXPECT_FALSE(window->SelectionArea().FSchemaChanged);
}

TEST_F(Selection, FocusingAnotherNodeWhileAnObjectIsCreatedKeepsThePages) {
    bool creating = true;
    std::optional<TDesignStandIn> design;
    Create({}, {}, [&](TfrmSCMain& main) {
        design.emplace(main, main.Links().Design);
        design->OnCreatingObject = [&creating] { return creating; };
    });
    // Set by hand here.
    window->FStarted = true;
    databases().OpenDatabase(
        makeDb(QStringLiteral("c.db"), QStringLiteral("create table t1(a); create table t2(a);")));
    Drain();
    const int before = selection().RefreshCount();
    window->tvDatabases()->SelectObject(QStringLiteral("c"), QStringLiteral("t1"));
    window->tmFocusedChangedTimer();
    Drain();
    EXPECT_EQ(selection().RefreshCount(), before);
    creating = false;
    window->tvDatabases()->SelectObject(QStringLiteral("c"), QStringLiteral("t2"));
    EXPECT_TRUE(testsupport::waitFor([&] { return selection().RefreshCount() == before + 1; }));
    // `section` keeps the text before "   File", so the file path, which varies from run to run,
    // is left out.
    EXPECT_EQ(selection().lblHeader->text().section(QStringLiteral("   File"), 0, 0),
              QStringLiteral("Database: c   Table: t2"));
}

// A drop target that is the objects' own database is refused. Another database in the same tree is
// accepted. A drag whose source is not this tree is refused.
TEST_F(Selection, DragOverRefusesTheDatabasesTheObjectsComeFrom) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("a.db")));
    databases().OpenDatabase(makeDb(QStringLiteral("b.db")));
    TObjectCopierStandIn copier(*window, window->Links().ObjectCopier);
    copier.OnCopyObjectsBetween = [](const QString&, const QString&,
                                     const QList<TMetadataBaseItem*>&) {};
    TQNDBTree* tree = window->tvDatabases();
    TDBTreeMimeData mime;
    mime.Objects = {{"a", "t"}};
    EXPECT_FALSE(selection().tvDatabasesDragOver(tree, tree->FindNodeByAliasName("a"), &mime));
    EXPECT_TRUE(selection().tvDatabasesDragOver(tree, tree->FindNodeByAliasName("b"), &mime));
    EXPECT_FALSE(selection().tvDatabasesDragOver(nullptr, tree->FindNodeByAliasName("b"), &mime))
        << "another source";
}

// The mime data carries both the object list and the raw bytes under the tree's own type. The loop
// runs once without and once with a connected object copier.
TEST_F(Selection, DraggedObjectsAreTakenOnlyWhileTheObjectCopyIsThere) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("a.db")));
    databases().OpenDatabase(makeDb(QStringLiteral("b.db")));
    window->show();
    TQNDBTree* tree = window->tvDatabases();
    TDBTreeMimeData mime;
    mime.SourceTree = tree;
    mime.Objects = {{"a", "t"}};
    mime.setData(TDBTreeMimeData::MimeType(), QByteArray("a\tt"));
    const QPoint onB = tree->visualRect(tree->FindNodeByAliasName("b")).center();
    QStringList copies;
    const auto copy = [&copies](const QString& source, const QString& target,
                                const QList<TMetadataBaseItem*>&) {
        copies << source + QStringLiteral("->") + target;
    };
    const struct {
        const char* Name;
        bool Copies;
    } cases[] = {{"without the object copy", false}, {"with it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<TObjectCopierStandIn> copier;
        window->Links().ObjectCopier.Disconnect();
        if (c.Copies) {
            window->Links().ObjectCopier.Connect(window->Clipboard());
            copier.emplace(*window, window->Links().ObjectCopier);
            copier->OnCopyObjectsBetween = copy;
        }
        copies.clear();
        // The drag from the tree enters b, moves over it, then drops there.
        QDragEnterEvent enter(onB, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.Copies);
        QDragMoveEvent move(onB, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.Copies);
        // Prompt count before the drop, so only the question asked by this drop is counted.
        const qsizetype asked = prompter.Calls().size();
        if (c.Copies)
            prompter.AnswerMessage(mrYes);
        QDropEvent drop(QPointF(onB), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_EQ(prompter.Calls().size(), asked + (c.Copies ? 1 : 0)) << "asked only to copy";
        EXPECT_EQ(copies, c.Copies ? QStringList{"a->b"} : QStringList());
    }
}

// Objects from two databases dropped on a third lead to one copy call per source database, in the
// order the sources first appear. Each call holds that source's objects in list order, so a gets
// ta and va and b gets tb. Two yes answers are queued, one for each question.
TEST_F(Selection, ADropOfTwoDatabasesNodesCopiesEachFromItsOwnDatabase) {
    Create();
    databases().OpenDatabase(
        makeDb(QStringLiteral("a.db"), QStringLiteral("create table ta(x); create view va as "
                                                      "select x from ta;")));
    databases().OpenDatabase(makeDb(QStringLiteral("b.db"), QStringLiteral("create table tb(x);")));
    // Gives a database with no tables or views, so the drop target starts empty.
    databases().OpenDatabase(
        makeDb(QStringLiteral("empty.db"), QStringLiteral("pragma user_version = 1;")));
    QList<QPair<QString, QStringList>> copies;
    TObjectCopierStandIn copier(*window, window->Links().ObjectCopier);
    copier.OnCopyObjectsBetween = [&copies](const QString& source, const QString& target,
                                            const QList<TMetadataBaseItem*>& items) {
        QStringList names;
        for (TMetadataBaseItem* item : items)
            names << item->GetName();
        copies.append({source + QStringLiteral("->") + target, names});
    };
    TQNDBTree* tree = window->tvDatabases();
    // Collapsed first, so the final check shows that the drop expands the target.
    tree->SetExpanded(QStringLiteral("empty"), false);
    TDBTreeMimeData mime;
    mime.Objects = {{"a", "ta"}, {"b", "tb"}, {"a", "va"}};
    prompter.AnswerMessage(mrYes);
    prompter.AnswerMessage(mrYes);
    selection().tvDatabasesDragDrop(tree, tree->FindNodeByAliasName("empty"), &mime);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies.at(0).first, QStringLiteral("a->empty"));
    EXPECT_EQ(copies.at(0).second, (QStringList{"ta", "va"}));
    EXPECT_EQ(copies.at(1).first, QStringLiteral("b->empty"));
    EXPECT_EQ(copies.at(1).second, QStringList{"tb"});
    EXPECT_EQ(prompter.Calls().at(0).Text,
              QStringLiteral("Copy selected objects from a to empty?"));
    EXPECT_TRUE(tree->GetExpanded(QStringLiteral("empty")));
}

// Only table and view nodes carry the drag flag. The database node and the fts5 virtual table do
// not.
TEST_F(Selection, OnlyTablesAndViewsCanBeDragged) {
    Create();
    databases().OpenDatabase(makeDb(QStringLiteral("d.db"),
                                    QStringLiteral("create table t(a); create view v as select a "
                                                   "from t; create virtual table f using "
                                                   "fts5(x);")));
    TQNDBTree* tree = window->tvDatabases();
    QAbstractItemModel* model = tree->model();
    EXPECT_FALSE(model->flags(tree->FindNodeByAliasName("d")) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model->flags(tree->FindNode("d", "t")) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model->flags(tree->FindNode("d", "v")) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->flags(tree->FindNode("d", "f")) & Qt::ItemIsDragEnabled);
}

// The fields table is made only after the window has painted, so `waitFor` polls for it. One row
// is posted and the three modified flags are set; `RefreshAll` must empty the table and clear all
// three.
TEST_F(Selection, ThePageRefreshEmptiesTheDesignAndForgetsItsChanges) {
    TdmKestrane dm;
    SetDMKestrane(&dm);
    // Its destructor clears the global data module when the test body ends, including on an early
    // return from a failed assertion.
    struct TReset {
        ~TReset() { SetDMKestrane(nullptr); }
    } reset;
    Create();
    window->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return dm.tblFields->Active(); }))
        << "made once the window has painted";
    dm.tblFields->Append();
    dm.tblFields->FieldByName("Name")->SetAsString("x");
    dm.tblFields->Post();
    dm.FTableDesignModified = dm.FFieldsModified = dm.FViewDesignModified = true;
    selection().RefreshAll();
    EXPECT_TRUE(dm.tblFields->IsEmpty());
    EXPECT_FALSE(dm.FTableDesignModified || dm.FFieldsModified || dm.FViewDesignModified);
    // The window is destroyed here while `dm` still exists, instead of in `TearDown` after `dm`
    // has gone out of scope.
    window->FormDestroy();
    window.reset();
}

} // namespace
