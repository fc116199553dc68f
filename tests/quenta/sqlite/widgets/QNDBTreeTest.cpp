// The schema tree offscreen: refreshes against a changing schema model, counts from the worker
// pool of a real database file, finding, selecting and dragging.
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include "quenta/core/fakedriver/FakeDatabase.h"
#include "support/TestSupport.h"

#include "quenta/sql/QNQuoteTools.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

using testsupport::SQLiteFile;
using testsupport::TempDir;
using testsupport::waitFor;

namespace {

// A scripted connection whose background tasks run on a real pool over a real file: the
// tables of the script and of the file are kept alike by the test.
class PoolDatabase : public TFakeDatabase, public TAsyncTaskRunner {
public:
    // Keeps only the file name; the pool is built when the first task arrives.
    explicit PoolDatabase(const QString& fileName) : FFileName(fileName) {}
    void RunAsyncTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) override {
        // A task handed in while disconnected is dropped, not queued.
        if (!Connected())
            return;
        if (!FPool)
            FPool = CreateQueryThreadPool(FFileName, QString());
        FPool->AddTask(std::move(Task), HighPriority);
    }
    void DoDisconnect() override {
        // The pool is reset before the scripted connection disconnects, so its workers are gone by
        // the time the base class runs.
        FPool.reset();
        TFakeDatabase::DoDisconnect();
    }
    // Queues a marker behind the tasks of every worker and counts it in Delivered when it
    // comes back; a worker delivers its tasks in order, so once every marker is back, every
    // task queued before has been delivered. Returns the number of markers.
    int QueueMarkers(int& Delivered) {
        // With no pool yet, because no task has run, there are no workers: 0 is returned and
        // Delivered never moves.
        const int workers = FPool ? FPool->GetThreadCount() : 0;
        // Each marker goes straight to one worker at normal priority and holds Delivered by
        // reference, so the counter must outlive every worker's queue.
        for (int i = 0; i < workers; ++i)
            FPool->Threads(i)->AddTask(
                std::make_unique<TThreadTask>([&Delivered](TThreadTask*) { ++Delivered; }), false);
        return workers;
    }

private:
    QString FFileName;
    std::unique_ptr<TThreadPool> FPool;
};

// Drop events are handed to the view directly: without a drag in progress the application
// would not deliver them.
class TestTree : public TQNDBTree {
public:
    using QTreeView::viewportEvent;
};

// Indexes handed to the tree in SetUp. They are only compared, so each kind and status just needs
// its own number, from DbOn = 0 to Shadow = 7.
enum Images { DbOn, DbOff, DbGone, DbError, Table, View, Virtual, Shadow };

class DBTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test when the internal library cannot be loaded, before the
        // tree is configured.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        tree.ImageIndexDbConnected = DbOn;
        tree.ImageIndexDbDisconnected = DbOff;
        tree.ImageIndexDbUnavailable = DbGone;
        tree.ImageIndexDbError = DbError;
        tree.ImageIndexTable = Table;
        tree.ImageIndexView = View;
        tree.ImageIndexVirtualTable = Virtual;
        tree.ImageIndexShadowTable = Shadow;
        // Shown at a fixed size so rows have visual rectangles; the drag test drops at the centre
        // of a root's rectangle.
        tree.resize(300, 400);
        tree.show();
    }
    void TearDown() override {
        // The tree drops its model first, then each schema model lets go of its connection.
        // Members are destroyed in reverse order afterwards: tree, then dbs, then dir.
        tree.setModel(nullptr);
        for (auto& db : dbs)
            db.metadata->SetDatabase(nullptr);
    }

    // One database in the test: the scripted connection, its schema model and the real file that
    // the pool reads. The helpers below change the file and the script together.
    struct Db {
        std::unique_ptr<PoolDatabase> database;
        std::unique_ptr<TQNMetadata> metadata;
        std::unique_ptr<SQLiteFile> file;
    };

    Db& addDatabase(const QString& alias) {
        Db db;
        // The alias also names the file, so "main db" becomes "main db.db" in the temporary
        // directory.
        const QString path = dir.file(alias + ".db");
        db.file = std::make_unique<SQLiteFile>(path);
        db.database = std::make_unique<PoolDatabase>(path);
        db.database->SetAliasName(alias);
        // Opened and handed to the tree before the entry is stored; the returned reference points
        // into dbs.
        db.database->Open();
        db.metadata = std::make_unique<TQNMetadata>();
        db.metadata->SetDatabase(db.database.get());
        tree.AddDatabase(db.database.get(), db.metadata.get());
        dbs.push_back(std::move(db));
        return dbs.back();
    }
    // Creates the table in the file with rows rows of the value 1, then adds it to the script with
    // one INTEGER column. Counts from the pool then find real rows while the schema model reads
    // the script; for example, createTable(db, "t", 4) gives a count of 4.
    static void createTable(Db& db, const QString& name, int rows) {
        db.file->exec(QStringLiteral("CREATE TABLE ") + QuoteRawIdentifier(name) +
                      QStringLiteral("(a)"));
        for (int i = 0; i < rows; ++i)
            db.file->exec(QStringLiteral("INSERT INTO ") + QuoteRawIdentifier(name) +
                          QStringLiteral(" VALUES (1)"));
        db.database->AddTable(name, {TFakeDatabase::Field("a", "INTEGER")});
    }
    static void createView(Db& db, const QString& name) {
        // Adds the view to the script only. A test that counts a view also creates it in the file,
        // as the count test does.
        db.database->AddView(name, {TFakeDatabase::Field("a", "INTEGER")});
    }
    static void dropObject(Db& db, const QString& name) {
        // IF EXISTS keeps the file from failing on a view or on a name it never had; the script
        // loses the object either way.
        db.file->exec(QStringLiteral("DROP TABLE IF EXISTS ") + QuoteRawIdentifier(name));
        db.database->RemoveObject(name);
    }
    void refresh(Db& db) {
        // The schema model is refreshed before the tree, because the tree rebuilds from the model
        // as it is at that moment.
        db.metadata->Refresh();
        tree.RefreshDatabase(db.database->AliasName());
    }
    // The texts of a root's children in tree order, with any count appended, such as "t (2)".
    QStringList childTexts(const QString& alias) {
        QStringList texts;
        const QModelIndex root = tree.FindNodeByAliasName(alias);
        for (int i = 0; i < tree.model()->rowCount(root); ++i)
            texts << tree.GetNodeText(tree.model()->index(i, 0, root));
        return texts;
    }

    TempDir dir;
    std::deque<Db> dbs; // references stay valid as databases are added
    TestTree tree;
};

} // namespace

TEST_F(DBTreeTest, RootsShowTheirTablesThenViewsWithImagesByKindAndStatus) {
    Db& db = addDatabase("main db");
    createTable(db, "b", 0);
    createTable(db, "a", 0);
    createView(db, "v");
    refresh(db);

    const QModelIndex root = tree.FindNodeByAliasName("main db");
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(tree.GetNodeText(root), "main db");
    EXPECT_EQ(tree.GetNodeType(root), ntDatabase);
    EXPECT_EQ(tree.GetImageIndex(root), DbOn);
    EXPECT_TRUE(tree.GetExpanded("main db"));
    // b comes before a because children follow the model's order, which here is creation order,
    // not the alphabet.
    EXPECT_EQ(childTexts("main db"), QStringList({"b", "a", "v"})) << "model order";
    // "V" finds the view v: object names are matched whatever their letter case.
    const QModelIndex view = tree.FindNode("main db", "V");
    EXPECT_EQ(tree.GetNodeType(view), ntView);
    EXPECT_EQ(tree.GetImageIndex(view), View);
    EXPECT_EQ(tree.GetNodeType(tree.FindNode("main db", "a")), ntTable);
    EXPECT_EQ(tree.GetImageIndex(tree.FindNode("main db", "a")), Table);
    // An object node's info holds its item and no schema model; GetNodeMetadata still reaches the
    // model through the node's root.
    EXPECT_EQ(tree.GetNodeMetaInfo(view).Item, db.metadata->Views(0));
    EXPECT_EQ(tree.GetNodeMetaInfo(view).Metadata, nullptr);
    EXPECT_EQ(tree.GetNodeMetadata(view), db.metadata.get());
    EXPECT_EQ(tree.GetNodeAlias(view), "main db");
    EXPECT_EQ(tree.GetItemName(view), "v");
    // A root's data object is its database's schema model.
    EXPECT_EQ(tree.GetNodeMetaInfo(root).Metadata, db.metadata.get());
    EXPECT_EQ(tree.GetNodeMetaInfo(root).Item, nullptr);
    // An invalid index gives an empty info, ntUnknown and an empty name.
    EXPECT_TRUE(tree.GetNodeMetaInfo(QModelIndex()).IsEmpty());
    EXPECT_EQ(tree.GetNodeMetadata(root), db.metadata.get());
    EXPECT_EQ(tree.GetNodeType(QModelIndex()), ntUnknown);
    EXPECT_EQ(tree.GetItemName(QModelIndex()), QString());
}

TEST_F(DBTreeTest, RefreshAfterCreateDropRenameKeepsTheOtherNodesSelectionAndExpansion) {
    Db& db = addDatabase("db");
    for (const char* name : {"a", "b", "c"})
        createTable(db, name, 0);
    createView(db, "v");
    refresh(db);

    QPersistentModelIndex b = tree.FindNode("db", "b");
    QPersistentModelIndex v = tree.FindNode("db", "v");
    ASSERT_TRUE(tree.SelectObject("db", "b"));
    // Adds v to the selection while b stays the current node.
    tree.selectionModel()->select(v, QItemSelectionModel::Select);
    int changes = 0;
    // Must still be 0 after the refresh, which shows b kept the focus throughout.
    tree.OnChange = [&](TQNDBTree*) { ++changes; };

    // Rename a to z (model order puts z at the end of the tables), drop c, create d.
    dropObject(db, "a");
    createTable(db, "z", 0);
    dropObject(db, "c");
    createTable(db, "d", 0);
    refresh(db);

    EXPECT_EQ(childTexts("db"), QStringList({"b", "z", "d", "v"}));
    // b's persistent index survives the refresh, so its node was kept rather than made again.
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(tree.GetItemName(b), "b");
    EXPECT_EQ(tree.GetCurrentItemName(), "b");
    EXPECT_EQ(tree.GetCurrentNodeType(), ntTable);
    EXPECT_EQ(tree.GetCurrentMetadata(), db.metadata.get());
    EXPECT_EQ(tree.GetSelectedNodes(), QModelIndexList({b, v}));
    EXPECT_TRUE(tree.GetExpanded("db"));
    EXPECT_EQ(changes, 0) << "the focused node was kept";
    EXPECT_FALSE(tree.FindNode("db", "a").isValid());
    EXPECT_FALSE(tree.FindNode("db", "c").isValid());

    // Collapsed stays collapsed? The refresh always expands the root.
    tree.SetExpanded("db", false);
    EXPECT_FALSE(tree.GetExpanded("db"));
    refresh(db);
    EXPECT_TRUE(tree.GetExpanded("db"));
}

TEST_F(DBTreeTest, RenamedTableReplacesItsNodeAtItsModelPosition) {
    Db& db = addDatabase("db");
    createTable(db, "a", 0);
    createTable(db, "m", 0);
    refresh(db);
    // The model keeps its infos and inserts new ones where the source lists them: rename m to
    // b while the source lists it first.
    dropObject(db, "a");
    dropObject(db, "m");
    createTable(db, "b", 0);
    createTable(db, "a", 0);
    // Taken while the tree still shows a and m; after the refresh shows b and a, the same index
    // must still lead to a.
    QPersistentModelIndex a = tree.FindNode("db", "a");
    refresh(db);
    EXPECT_EQ(childTexts("db"), QStringList({"b", "a"}));
    EXPECT_TRUE(a.isValid()) << "the node of a was moved, not remade";
    EXPECT_EQ(tree.GetItemName(a), "a");
}

// Names alike but for their letter case: a name finds the first such node in tree order, and
// the next one once the first has gone.
TEST_F(DBTreeTest, NamesAlikeButForLetterCaseFindTheFirstInTreeOrder) {
    Db& db = addDatabase("db");
    for (const char* name : {"Ab", "x", "y"})
        db.database->AddTable(name, {TFakeDatabase::Field("a", "INTEGER")});
    refresh(db);
    // A source lists such names only once: the second is added to the model alone.
    db.metadata->AddTable("aB", 2);
    // Only the tree is refreshed, from the model as it now stands.
    tree.RefreshDatabase("db");
    ASSERT_EQ(childTexts("db"), QStringList({"Ab", "x", "aB", "y"}));
    struct Step {
        const char* dropped; // that info alone leaves the model before the tree's refresh
        const char* asked;
        QStringList found; // the name of the node found, none when empty
    };
    // Traced: "AB" finds Ab, the first in tree order. Once x has gone, "x" finds nothing. Once Ab
    // has gone, "AB" finds aB. Once aB has gone, "ab" finds nothing while "Y" still finds y.
    const Step steps[] = {
        {nullptr, "AB", {"Ab"}}, {nullptr, "X", {"x"}}, {"x", "ab", {"Ab"}}, {nullptr, "x", {}},
        {"Ab", "AB", {"aB"}},    {nullptr, "y", {"y"}}, {"aB", "ab", {}},    {nullptr, "Y", {"y"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.dropped ? step.dropped : "-") + " " + step.asked);
        if (step.dropped) {
            // QString == const char* compares case-sensitively, so exactly the named info is
            // deleted, and only the first one.
            for (int i = 0; i < db.metadata->TableCount(); ++i)
                if (db.metadata->Tables(i)->TableName() == step.dropped) {
                    db.metadata->DeleteTable(i);
                    break;
                }
            tree.RefreshDatabase("db");
        }
        const QModelIndex node = tree.FindNode("db", step.asked);
        EXPECT_EQ(node.isValid() ? QStringList{tree.GetItemName(node)} : QStringList(), step.found);
    }
}

TEST_F(DBTreeTest, ATableNamedLikeACountKeepsItsNode) {
    Db& db = addDatabase("db");
    // Names that look like a name plus a count: table "t" with 1 row shows "t (1)", the same text
    // as table "t (1)" before its count of 3 arrives.
    createTable(db, "t (1)", 3);
    createTable(db, "t (old)", 2);
    createTable(db, "t", 1);
    tree.SetShowRecordCounts(true);
    refresh(db);
    ASSERT_TRUE(waitFor([&] {
        return childTexts("db") == QStringList({"t (1) (3)", "t (old) (2)", "t (1)"});
    })) << childTexts("db").join(", ").toStdString();

    QPersistentModelIndex one = tree.FindNode("db", "t (1)");
    QPersistentModelIndex old = tree.FindNode("db", "t (old)");
    ASSERT_TRUE(tree.SelectObject("db", "t (old)"));
    int removed = 0;
    int inserted = 0;
    QObject::connect(tree.model(), &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    // Requests made so far. Each refresh asks once per table, so 3 tables times 2 refreshes gives
    // 6 more.
    const qint64 requests = tree.RecordCountUpdates();
    refresh(db);
    refresh(db);
    // No rows are removed or inserted: nodes are matched by their object, not by their displayed
    // text.
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(inserted, 0);
    EXPECT_TRUE(one.isValid());
    EXPECT_TRUE(old.isValid());
    EXPECT_EQ(tree.GetCurrentItemName(), "t (old)");
    EXPECT_EQ(tree.RecordCountUpdates(), requests + 6) << "each refresh asks for every count";
    // Right after the refresh, the text keeps the last known count until a new one arrives.
    EXPECT_EQ(tree.GetNodeText(one), "t (1) (3)") << "the known count stays meanwhile";
}

TEST_F(DBTreeTest, CountsArriveWithoutBlockingTheUserInterfaceThread) {
    Db& db = addDatabase("db");
    createTable(db, "t", 4);
    createView(db, "v");
    // The view is also created in the file, so its count can run. It reads t, so both counts end
    // at 5: the 4 rows plus the one the writer commits.
    db.file->exec("CREATE VIEW v AS SELECT * FROM t");
    tree.SetShowRecordCounts(true);
    // Another connection holds the file: every count has to wait for it.
    SQLiteFile writer(db.file->fileName());
    // The writer's exclusive transaction keeps every count on the pool waiting until COMMIT.
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (5)");

    refresh(db);
    EXPECT_EQ(childTexts("db"), QStringList({"t", "v"})) << "no count yet";
    // The event loop keeps running while the counts wait.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 10 ms timer that must tick 20 times, within a 2000 ms limit, while the counts wait. Ticks
    // only come from the event loop, so they show it keeps running.
    timer.start(10);
    waitFor([&] { return ticks >= 20; }, 2000);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(childTexts("db"), QStringList({"t", "v"}));
    writer.exec("COMMIT");
    EXPECT_TRUE(waitFor([&] {
        return childTexts("db") == QStringList({"t (5)", "v (5)"});
    })) << childTexts("db").join(", ").toStdString();
}

TEST_F(DBTreeTest, SwitchingCountsOffRebuildsTheChildrenWithoutCounts) {
    Db& db = addDatabase("db");
    createTable(db, "t", 2);
    tree.SetShowRecordCounts(true);
    refresh(db);
    ASSERT_TRUE(waitFor([&] { return childTexts("db") == QStringList({"t (2)"}); }));
    QPersistentModelIndex t = tree.FindNode("db", "t");
    // With counts switched off, the next refresh rebuilds the children: the old persistent index
    // dies and no count is requested.
    tree.SetShowRecordCounts(false);
    const qint64 requests = tree.RecordCountUpdates();
    refresh(db);
    EXPECT_FALSE(t.isValid()) << "rebuilt";
    EXPECT_EQ(childTexts("db"), QStringList({"t"}));
    EXPECT_EQ(tree.RecordCountUpdates(), requests);
}

TEST_F(DBTreeTest, ClosedDatabaseRaisesAndShowsItsStatus) {
    Db& db = addDatabase("closed");
    createTable(db, "t", 0);
    refresh(db);
    db.database->Close();
    // Collapsed before the failing refresh, so the check below shows the refresh expands the root
    // even though it throws.
    tree.SetExpanded("closed", false);
    try {
        tree.RefreshDatabase("closed");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Could not connect to database closed");
    }
    EXPECT_TRUE(tree.GetExpanded("closed"));
    EXPECT_EQ(tree.GetImageIndex(tree.FindNodeByAliasName("closed")), DbOff);
    // Once the file is reported missing, the status image changes from disconnected to
    // unavailable.
    db.database->FileExists = false;
    EXPECT_THROW(tree.RefreshDatabase("closed"), Exception);
    EXPECT_EQ(tree.GetImageIndex(tree.FindNodeByAliasName("closed")), DbGone);
    // An unknown alias is not an error: nothing is thrown and nothing changes.
    EXPECT_NO_THROW(tree.RefreshDatabase("no such alias"));
}

TEST_F(DBTreeTest, FindAndSelectAcrossDatabases) {
    Db& one = addDatabase("one");
    Db& two = addDatabase("two");
    createTable(one, "Shared", 0);
    createTable(two, "shared", 0);
    createTable(two, "only", 0);
    refresh(one);
    refresh(two);
    // Adding databases focuses each new root, so the second one added is current.
    EXPECT_EQ(tree.GetCurrentNodeType(), ntDatabase) << "the last database added is focused";
    EXPECT_EQ(tree.GetCurrentItemName(), "two");
    // Aliases are matched exactly, while object names are not: "SHARED" finds Shared just below.
    EXPECT_FALSE(tree.FindNodeByAliasName("ONE").isValid()) << "aliases compare exactly";
    EXPECT_TRUE(tree.SelectObject("one", "SHARED"));
    EXPECT_EQ(tree.GetCurrentItemName(), "Shared");
    EXPECT_EQ(tree.GetNodeAlias(tree.GetCurrentNode()), "one");
    // "only" exists only in two, so the call fails and the current node stays where it was.
    EXPECT_FALSE(tree.SelectObject("one", "only"));
    EXPECT_EQ(tree.GetCurrentItemName(), "Shared");
    tree.SelectDatabase("two");
    EXPECT_EQ(tree.GetCurrentItemName(), "two");
    // An empty object name finds the root itself.
    EXPECT_EQ(tree.FindNode("two", QString()), tree.FindNodeByAliasName("two"));

    tree.DeleteDatabase("one");
    EXPECT_FALSE(tree.FindNodeByAliasName("one").isValid());
    EXPECT_EQ(tree.model()->rowCount({}), 1);
}

// Whatever makes a node current moves the count, also a select call that names the current
// node; only the select calls are remembered as the last selected node.
TEST_F(DBTreeTest, CurrentMovesAndTheLastSelectedNode) {
    Db& one = addDatabase("one");
    createTable(one, "t", 0);
    refresh(one);
    // Nothing has been selected through the select calls yet.
    EXPECT_FALSE(tree.LastSelected().isValid());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
        const char* lastSelected; // alias/object, "" for none
    };
    // Each step is measured on its own: whether CurrentMoves changed, and which node LastSelected
    // gives afterwards.
    const Step steps[] = {
        {"select the current database", [&] { tree.SelectDatabase("one"); }, true, "one/"},
        {"select an object", [&] { EXPECT_TRUE(tree.SelectObject("one", "t")); }, true, "one/t"},
        {"select a missing object", [&] { EXPECT_FALSE(tree.SelectObject("one", "x")); }, false,
         "one/t"},
        {"select a missing database", [&] { tree.SelectDatabase("none"); }, false, "one/t"},
        {"current set otherwise", [&] { tree.setCurrentIndex(tree.FindNodeByAliasName("one")); },
         true, "one/t"},
        {"a database added", [&] { addDatabase("two"); }, true, "one/t"},
        {"the selected node's database gone", [&] { tree.DeleteDatabase("one"); }, false, ""},
    };
    for (const Step& step : steps) {
        const quint64 before = tree.CurrentMoves();
        step.act();
        EXPECT_EQ(tree.CurrentMoves() != before, step.moves) << step.what;
        const QModelIndex last = tree.LastSelected();
        // Written as "alias/object", or "alias/" for a root and "" when there is none, for example
        // "one/t".
        const QString where =
            last.isValid() ? tree.GetNodeAlias(last) + '/' +
                                 (last.parent().isValid() ? tree.GetItemName(last) : QString())
                           : QString();
        EXPECT_EQ(where, QLatin1String(step.lastSelected)) << step.what;
    }
}

TEST_F(DBTreeTest, CountOfANodeDeletedMeanwhileIsIgnored) {
    Db& db = addDatabase("db");
    createTable(db, "t", 1);
    tree.SetShowRecordCounts(true);
    SQLiteFile writer(db.file->fileName());
    // Holds the file, so the count for t waits behind the lock.
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (5)");
    refresh(db);
    // The database's root goes away while its count is still pending. The connection stays open,
    // so the pool keeps running.
    tree.DeleteDatabase("db");
    writer.exec("COMMIT");
    // Until the count has come back (behind the writer's lock) to a tree without its node.
    int delivered = 0;
    // The markers queue behind the pending count on every worker. Once all of them are back, the
    // count has been delivered.
    const int workers = db.database->QueueMarkers(delivered);
    ASSERT_GT(workers, 0);
    ASSERT_TRUE(waitFor([&] { return delivered == workers; }, 30000));
    // The late count found no node and added none: the tree stays empty.
    EXPECT_EQ(tree.model()->rowCount({}), 0);
}

TEST_F(DBTreeTest, DraggingObjectsToAnotherDatabaseFiresTheDropEventAndRefocuses) {
    Db& one = addDatabase("one");
    Db& two = addDatabase("two");
    createTable(one, "a", 0);
    createTable(one, "b", 0);
    createTable(two, "x", 0);
    refresh(one);
    refresh(two);

    const QModelIndex a = tree.FindNode("one", "a");
    const QModelIndex b = tree.FindNode("one", "b");
    // Mime data for a and b together; its text has one "alias<TAB>object" line per node, joined by
    // newlines.
    std::unique_ptr<QMimeData> data(tree.model()->mimeData({a, b}));
    ASSERT_TRUE(data->hasFormat(TDBTreeMimeData::MimeType()));
    EXPECT_EQ(data->text(), "one\ta\none\tb");
    // Roots cannot be dragged.
    EXPECT_FALSE(tree.model()->flags(tree.FindNodeByAliasName("one")) & Qt::ItemIsDragEnabled);

    QObject* source = nullptr;
    QString targetName;
    QList<QPair<QString, QString>> dropped;
    // Records what the drop event receives. Selecting two inside the handler checks the refocus
    // that follows it.
    tree.OnDragDrop = [&](TQNDBTree*, QObject* src, const QModelIndex& target, const QMimeData* d) {
        source = src;
        targetName = tree.GetItemName(target);
        const auto* ours = dynamic_cast<const TDBTreeMimeData*>(d);
        dropped = ours ? ours->Objects : QList<QPair<QString, QString>>();
        tree.SelectDatabase("two"); // what a handler may do while copying
    };
    const QPoint at = tree.visualRect(tree.FindNodeByAliasName("two")).center();
    // Dropped at the centre of root two, and handed to the viewport directly.
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    tree.viewportEvent(&drop);

    EXPECT_EQ(source, &tree);
    EXPECT_EQ(targetName, "two");
    EXPECT_EQ(dropped, (QList<QPair<QString, QString>>{{"one", "a"}, {"one", "b"}}));
    // The node that was dragged becomes current again, even though the handler selected two.
    EXPECT_EQ(tree.GetCurrentItemName(), "a") << "the dragged node is focused again";

    // A drop from elsewhere only fires the event.
    QMimeData foreign;
    // Data of the tree's mime type that is not a TDBTreeMimeData object: the source arrives as
    // null and the cast yields no objects.
    foreign.setData(TDBTreeMimeData::MimeType(), "x");
    tree.SelectDatabase("one");
    QDropEvent other(at, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    tree.viewportEvent(&other);
    EXPECT_EQ(source, nullptr);
    EXPECT_TRUE(dropped.isEmpty());
    // With no dragged node to refocus, the handler's selection stays.
    EXPECT_EQ(tree.GetCurrentItemName(), "two") << "what the handler focused";
}

// --- the tree over the SQLite connection and schema model --------------------------------

namespace {

class SQLiteTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        tree.ImageIndexDbConnected = DbOn;
        tree.ImageIndexTable = Table;
        tree.ImageIndexView = View;
        tree.ImageIndexVirtualTable = Virtual;
        tree.ImageIndexShadowTable = Shadow;
        path = dir.file("real.db");
        // The file starts with table a (2 rows), table "t (1)" (1 row) and view v over a.
        testsupport::createDatabase(path,
                                    "CREATE TABLE a(x); INSERT INTO a VALUES (1), (2);"
                                    "CREATE TABLE \"t (1)\"(x); INSERT INTO \"t (1)\" VALUES (1);"
                                    "CREATE VIEW v AS SELECT * FROM a;");
        db.SetAliasName("real");
        db.SetFileName(path);
        db.Open();
        metadata.SetDatabase(&db);
        tree.AddDatabase(&db, &metadata);
        tree.show();
    }
    void TearDown() override { metadata.SetDatabase(nullptr); }

    void refresh() {
        try {
            // A schema-model failure is recorded as a test failure, but the tree refresh still
            // runs.
            metadata.Refresh();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        tree.RefreshDatabase("real");
    }
    QStringList texts() {
        QStringList list;
        const QModelIndex root = tree.FindNodeByAliasName("real");
        for (int i = 0; i < tree.model()->rowCount(root); ++i)
            list << tree.GetNodeText(tree.model()->index(i, 0, root));
        return list;
    }

    TempDir dir;
    QString path;
    // Destroyed after the tree and the schema model, and before the temporary directory.
    TQNSQLiteDatabase db;
    TQNSQLiteMetadata metadata;
    TQNDBTree tree;
};

} // namespace

TEST_F(SQLiteTreeTest, CountsComeFromTheConnectionsPoolAndNamesKeepTheirNodes) {
    tree.SetShowRecordCounts(true);
    refresh();
    // A name that needs quoting is shown bracketed and comes first in model order. v counts a's 2
    // rows.
    const QStringList expected = {"[t (1)] (1)", "a (2)", "v (2)"}; // model order
    ASSERT_TRUE(waitFor([&] { return texts() == expected; })) << texts().join(", ").toStdString();

    // Found by its displayed, quoted form.
    QPersistentModelIndex t1 = tree.FindNode("real", "[t (1)]");
    ASSERT_TRUE(t1.isValid());
    db.Execute("INSERT INTO \"t (1)\" VALUES (2)");
    refresh();
    EXPECT_TRUE(t1.isValid()) << "the node was kept";
    EXPECT_TRUE(waitFor([&] { return tree.GetNodeText(t1) == "[t (1)] (2)"; }))
        << tree.GetNodeText(t1).toStdString();
}

// Tables named like a qualified or a quoted name are counted as themselves.
TEST_F(SQLiteTreeTest, CountsOfTablesNamedLikeQualifiedOrQuotedNames) {
    db.Execute("CREATE TABLE \"a.b\"(x); INSERT INTO \"a.b\" VALUES (1), (2), (3);"
               "CREATE TABLE \"[a]\"(x); INSERT INTO \"[a]\" VALUES (1), (2), (3), (4);"
               "CREATE TABLE \"main.a\"(x)");
    tree.SetShowRecordCounts(true);
    refresh();
    // "[a]" is quoted with double quotes because it already contains brackets. "main.a" is counted
    // as a table of its own, with 0 rows, not as table a of main, which has 2.
    const QStringList expected = {"\"[a]\" (4)", "[a.b] (3)", "[main.a] (0)",
                                  "[t (1)] (1)", "a (2)",     "v (2)"};
    EXPECT_TRUE(waitFor([&] { return texts() == expected; })) << texts().join(", ").toStdString();
}

// A count that finishes finds its node among thousands by name, whatever its letter case.
TEST_F(SQLiteTreeTest, FindNodeAmongManyTables) {
    QString script = "BEGIN;";
    for (int i = 0; i < 2000; ++i)
        script += QStringLiteral("CREATE TABLE t%1(x);").arg(i);
    // 2000 tables created inside one transaction, so the schema grows in a single step.
    db.Execute(script + "COMMIT;");
    refresh();
    // Lookups in mixed case and at both ends of the list, each of which must return a node whose
    // name matches in any case.
    for (const QString name : {"t0", "T1999", "t1000", "[t (1)]", "A"}) {
        const QModelIndex node = tree.FindNode("real", name);
        ASSERT_TRUE(node.isValid()) << name.toStdString();
        EXPECT_EQ(tree.GetItemName(node).compare(name, Qt::CaseInsensitive), 0);
    }
    db.Execute("DROP TABLE t1000");
    refresh();
    EXPECT_FALSE(tree.FindNode("real", "t1000").isValid());
    // Its neighbour t1001 is still found after t1000 has gone.
    EXPECT_TRUE(tree.FindNode("real", "t1001").isValid());
}

TEST_F(SQLiteTreeTest, RefreshFollowsCreateDropAndRename) {
    refresh();
    ASSERT_EQ(texts(), QStringList({"[t (1)]", "a", "v"}));
    db.Execute("CREATE TABLE b(x)");
    db.Execute("ALTER TABLE \"t (1)\" RENAME TO c");
    db.Execute("DROP TABLE a");
    db.Execute("DROP VIEW v");
    db.Execute("CREATE VIEW v AS SELECT * FROM b");
    refresh();
    EXPECT_EQ(texts(), QStringList({"b", "c", "v"}));
    // b is the schema model's first table, and its node carries that table as its item.
    EXPECT_EQ(tree.GetNodeMetaInfo(tree.FindNode("real", "b")).Item, metadata.Tables(0));
    EXPECT_EQ(tree.GetNodeType(tree.FindNode("real", "v")), ntView);
}

TEST_F(SQLiteTreeTest, ShadowTablesOnlyWhenAskedForWithTheirImages) {
    // FTS4 adds the five shadow tables checked below; the tree hides them unless asked to show
    // them.
    db.Execute("CREATE VIRTUAL TABLE docs USING fts4(body)");
    refresh();
    const QModelIndex docs = tree.FindNode("real", "docs");
    ASSERT_TRUE(docs.isValid());
    EXPECT_EQ(tree.GetNodeType(docs), ntVirtualTable);
    EXPECT_EQ(tree.GetImageIndex(docs), Virtual);
    EXPECT_FALSE(tree.FindNode("real", "docs_content").isValid());

    tree.SetShowShadowTables(true);
    refresh();
    for (const char* shadow :
         {"docs_content", "docs_segdir", "docs_segments", "docs_stat", "docs_docsize"}) {
        const QModelIndex node = tree.FindNode("real", shadow);
        ASSERT_TRUE(node.isValid()) << shadow;
        EXPECT_EQ(tree.GetNodeType(node), ntShadowTable) << shadow;
        EXPECT_EQ(tree.GetImageIndex(node), Shadow) << shadow;
    }
    tree.SetShowShadowTables(false);
    refresh();
    EXPECT_FALSE(tree.FindNode("real", "docs_segdir").isValid());
    EXPECT_TRUE(tree.FindNode("real", "docs").isValid());
}

TEST_F(SQLiteTreeTest, ClosingTheConnectionDropsPendingCounts) {
    refresh();
    SQLiteFile writer(path);
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO a VALUES (3)");
    // Rebuilt from the model as it is, with counts that now wait for the writer.
    tree.SetShowRecordCounts(true);
    tree.RefreshDatabase("real");
    // One request each for the two tables and the view, all of them stuck behind the writer.
    EXPECT_EQ(tree.RecordCountUpdates(), 3);
    QElapsedTimer timer;
    timer.start();
    // Close must return within 5 s, even though the counts are still waiting on the lock.
    db.Close();
    EXPECT_LT(timer.elapsed(), 5000);
    writer.exec("COMMIT");
    // The pool and its connections are gone: any completion posted before is delivered
    // now, and no other can come.
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // No count text appears: the dropped counts never reach the tree.
    EXPECT_EQ(texts(), QStringList({"[t (1)]", "a", "v"}));
}

// One change among hundreds of objects touches one node: every other node (with the current
// and selected ones) stays, and the tree shows what a tree of a model read whole shows.
TEST_F(SQLiteTreeTest, OneChangeAmongManyObjectsTouchesOnlyItsNodes) {
    QString script = "BEGIN;";
    for (int i = 0; i < 300; ++i)
        script += QStringLiteral("CREATE TABLE t%1(x);").arg(i, 3, 10, QLatin1Char('0'));
    db.Execute(script + "COMMIT;");
    refresh();
    QList<QPersistentModelIndex> kept;
    for (const char* name : {"[t (1)]", "a", "t000", "t149", "t299", "v"})
        kept << QPersistentModelIndex(tree.FindNode("real", name));
    ASSERT_TRUE(tree.SelectObject("real", "t149"));
    tree.selectionModel()->select(tree.FindNode("real", "v"), QItemSelectionModel::Select);
    const auto selectedNames = [this] {
        QStringList names;
        for (const QModelIndex& node : tree.GetSelectedNodes())
            names << tree.GetItemName(node);
        return names;
    };
    ASSERT_EQ(selectedNames(), QStringList({"t149", "v"}));

    // One create and one drop. Each must be a partial refresh that gives exactly one row insert or
    // removal and no moves.
    for (const char* sql : {"CREATE TABLE t149b(y)", "DROP TABLE t200"}) {
        SCOPED_TRACE(sql);
        db.Execute(sql);
        int changes = 0;
        int moves = 0;
        QAbstractItemModel* model = tree.model();
        const QList<QMetaObject::Connection> connections{
            QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++changes; }),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++changes; }),
            QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++moves; })};
        refresh();
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        EXPECT_TRUE(metadata.LastRefreshWasPartial());
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(moves, 0);
        for (const QPersistentModelIndex& node : kept)
            EXPECT_TRUE(node.isValid());
        EXPECT_EQ(tree.GetCurrentItemName(), "t149");
        EXPECT_EQ(selectedNames(), QStringList({"t149", "v"}));
        EXPECT_TRUE(tree.GetExpanded("real"));

        // A fresh model read whole: the tree must show its tables and then its views, in the same
        // order.
        TQNSQLiteMetadata whole;
        whole.SetDatabase(&db);
        whole.Refresh();
        QStringList names;
        for (int i = 0; i < whole.TableCount(); ++i)
            names << whole.Tables(i)->TableName();
        for (int i = 0; i < whole.ViewCount(); ++i)
            names << whole.Views(i)->ViewName();
        EXPECT_EQ(texts(), names);
    }
    EXPECT_TRUE(tree.FindNode("real", "t149b").isValid());
    EXPECT_FALSE(tree.FindNode("real", "t200").isValid());
}

// Object nodes never hold children (the view need not look for any in thousands of rows);
// tables and views can be dragged, other nodes not.
TEST_F(SQLiteTreeTest, ObjectNodesAreLeavesAndTablesAndViewsDrag) {
    db.Execute("CREATE VIRTUAL TABLE docs USING fts4(body)");
    refresh();
    struct Case {
        const char* object; // empty: the root
        bool leaf;
        bool drags;
    };
    // The root is not a leaf and cannot be dragged. Table a and view v are draggable leaves. The
    // virtual table docs is a leaf that cannot be dragged.
    for (const Case& c : {Case{"", false, false}, Case{"a", true, true}, Case{"v", true, true},
                          Case{"docs", true, false}}) {
        SCOPED_TRACE(c.object);
        const QModelIndex node = tree.FindNode("real", c.object);
        ASSERT_TRUE(node.isValid());
        const Qt::ItemFlags flags = tree.model()->flags(node);
        EXPECT_EQ(flags.testFlag(Qt::ItemNeverHasChildren), c.leaf);
        EXPECT_EQ(flags.testFlag(Qt::ItemIsDragEnabled), c.drags);
        EXPECT_TRUE(flags.testFlag(Qt::ItemIsSelectable));
    }
    // The root still reports children, even though its children are leaves.
    EXPECT_TRUE(tree.model()->hasChildren(tree.FindNodeByAliasName("real")));
}

// --- the diff of a root's children ---

namespace {

// The smallest concrete item; only its address is used, as an object's identity.
struct DiffItem : TMetadataBaseItem {
    void RefreshSchema() override {}
};

// A child or wanted object written as its object's letter, then ">name" when its name is not
// the letter itself ("b>x": object b named x, as after a rename).
struct DiffCase {
    const char* what;
    std::vector<const char*> current;
    std::vector<const char*> wanted;
    // Matched against the kinds of the returned edits, in order.
    std::vector<TDBTreeEdit::TKind> kinds; // the edits, in order
};

class DiffTreeChildrenTest : public ::testing::TestWithParam<DiffCase> {
protected:
    struct Node {
        TMetadataBaseItem* item;
        QString name;
        // Current nodes are numbered from 0, and each node inserted gets the next free number.
        int id; // which node it is: a kept node keeps its id
    };

    // Parses "b>x" as object b named x, and "b" as object b named b. Items are shared by letter
    // through items, so "b" in both lists is the same object. names is a deque, so pointers
    // already handed out stay valid as it grows.
    TDBTreeEntry entry(const char* text, std::deque<QString>& names) {
        const QString written = QString::fromLatin1(text);
        const QString object = written.section(QLatin1Char('>'), 0, 0);
        names.push_back(written.contains(QLatin1Char('>')) ? written.section(QLatin1Char('>'), 1)
                                                           : object);
        auto& item = items[object];
        if (!item)
            item = std::make_unique<DiffItem>();
        return {item.get(), &names.back()};
    }

    std::map<QString, std::unique_ptr<DiffItem>> items;
};

} // namespace

// Applied to the children, the edits leave the wanted objects in order; every child whose
// object and name are still wanted is kept (its node, with its selection and count), and the
// edits are as few as the case says.
TEST_P(DiffTreeChildrenTest, EditsTurnTheChildrenIntoTheWantedObjectsKeepingTheirNodes) {
    const DiffCase& c = GetParam();
    std::deque<QString> names;
    std::vector<TDBTreeEntry> current, wanted;
    for (const char* text : c.current)
        current.push_back(entry(text, names));
    for (const char* text : c.wanted)
        wanted.push_back(entry(text, names));
    std::vector<Node> nodes;
    for (const TDBTreeEntry& e : current)
        nodes.push_back({e.Item, *e.Name, int(nodes.size())});
    const int firstNewId = int(nodes.size());
    int nextId = firstNewId;

    // Applied in order to a plain list of nodes, as a model would apply them to its rows.
    const std::vector<TDBTreeEdit> edits = DiffTreeChildren(current, wanted);
    std::vector<TDBTreeEdit::TKind> kinds;
    for (const TDBTreeEdit& edit : edits) {
        kinds.push_back(edit.Kind);
        switch (edit.Kind) {
        // Removes Count rows starting at Row.
        case TDBTreeEdit::Remove:
            ASSERT_GT(edit.Count, 0);
            ASSERT_LE(edit.Row + edit.Count, int(nodes.size()));
            nodes.erase(nodes.begin() + edit.Row, nodes.begin() + edit.Row + edit.Count);
            break;
        // Inserts wanted[From] to wanted[From + Count - 1] at Row, each with a new id.
        case TDBTreeEdit::Insert:
            ASSERT_GT(edit.Count, 0);
            ASSERT_LE(edit.Row, int(nodes.size()));
            ASSERT_LE(edit.From + edit.Count, int(wanted.size()));
            for (int i = 0; i < edit.Count; ++i) {
                const TDBTreeEntry& w = wanted[size_t(edit.From + i)];
                nodes.insert(nodes.begin() + edit.Row + i, Node{w.Item, *w.Name, nextId++});
            }
            break;
        case TDBTreeEdit::Move: {
            // Takes the node at From out and puts it back at Row, which lies above it.
            ASSERT_LT(edit.Row, edit.From); // children only ever move up
            ASSERT_LT(edit.From, int(nodes.size()));
            const Node moved = nodes[size_t(edit.From)];
            nodes.erase(nodes.begin() + edit.From);
            nodes.insert(nodes.begin() + edit.Row, moved);
            break;
        }
        }
    }
    EXPECT_EQ(kinds, c.kinds);

    ASSERT_EQ(nodes.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].item, wanted[i].Item);
        EXPECT_EQ(nodes[i].name, *wanted[i].Name);
        const bool wasShown = std::any_of(current.begin(), current.end(), [&](const auto& e) {
            return e.Item == wanted[i].Item && *e.Name == *wanted[i].Name;
        });
        // A node keeps an old id exactly when the same object was shown under the same name. For
        // example, "b>x" must be a new node, while an unchanged "c" must not be.
        EXPECT_EQ(nodes[i].id < firstNewId, wasShown) << "a node made again, or an old one reused";
    }
}

using Kinds = std::vector<TDBTreeEdit::TKind>;

// For example, "Reversed" needs two upward moves: c to row 0 gives c a b, then b to row 1 gives c
// b a. The name of each case becomes the test name, so it must be letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffTreeChildrenTest,
    ::testing::Values(
        DiffCase{"EmptyRootFillsInOneInsert", {}, {"a", "b", "c"}, Kinds{TDBTreeEdit::Insert}},
        DiffCase{"NothingChangedNoEdit", {"a", "b", "c"}, {"a", "b", "c"}, Kinds{}},
        DiffCase{"CreatedInTheMiddle",
                 {"a", "b", "d", "e"},
                 {"a", "b", "c", "d", "e"},
                 Kinds{TDBTreeEdit::Insert}},
        DiffCase{"CreatedAtBothEnds",
                 {"b", "c"},
                 {"a", "b", "c", "d"},
                 Kinds{TDBTreeEdit::Insert, TDBTreeEdit::Insert}},
        DiffCase{"DroppedFromTheMiddle",
                 {"a", "b", "c", "d"},
                 {"a", "c", "d"},
                 Kinds{TDBTreeEdit::Remove}},
        DiffCase{"ARunOfDropsGoesAtOnce",
                 {"a", "b", "c", "d", "e"},
                 {"a", "e"},
                 Kinds{TDBTreeEdit::Remove}},
        DiffCase{"EverythingDropped", {"a", "b"}, {}, Kinds{TDBTreeEdit::Remove}},
        DiffCase{"RenamedReplacesItsNodeInPlace",
                 {"a", "b", "c"},
                 {"a", "b>x", "c"},
                 Kinds{TDBTreeEdit::Remove, TDBTreeEdit::Insert}},
        DiffCase{"RenamedInLetterCaseOnly",
                 {"a", "b", "c"},
                 {"a", "b>B", "c"},
                 Kinds{TDBTreeEdit::Remove, TDBTreeEdit::Insert}},
        DiffCase{"AnotherObjectOfTheSameName",
                 {"a", "b", "c"},
                 {"a", "B>b", "c"},
                 Kinds{TDBTreeEdit::Remove, TDBTreeEdit::Insert}},
        DiffCase{"MovedUpInOneStep",
                 {"a", "b", "c", "d"},
                 {"a", "c", "b", "d"},
                 Kinds{TDBTreeEdit::Move}},
        DiffCase{"Reversed",
                 {"a", "b", "c"},
                 {"c", "b", "a"},
                 Kinds{TDBTreeEdit::Move, TDBTreeEdit::Move}},
        DiffCase{
            "TwoNodesOfOneObjectKeepOne", {"a", "a", "b"}, {"a", "b"}, Kinds{TDBTreeEdit::Remove}},
        DiffCase{"DropCreateAndRenameTogether",
                 {"a", "b", "c", "d", "e"},
                 {"a", "x", "c>y", "d", "f"},
                 Kinds{TDBTreeEdit::Remove, TDBTreeEdit::Remove, TDBTreeEdit::Insert,
                       TDBTreeEdit::Insert}}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.what); });
