/*
 * Tests the window's databases area: opening files under aliases, closing them one by one or all
 * together, attaching and detaching, dropping files, changing a registration, renaming, the
 * recent-files menu, and the databases remembered in the settings. The Databases fixture creates
 * the window per test through Create and makes files in the temporary data folder with makeDb.
 * Prompter answers are queued before the call that asks for them. TearDown destroys the window
 * first, then removes any connection still in the global list. RememberedDatabases writes three
 * databases into the store before Create, then shows the window until it has painted, to reach the
 * work deferred past the first paint.
 */
#include "app/MainTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "app/areas/DatabasesArea.h"
#include "designers/UDMKestrane.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"
#include "workbench/FileLabel.h"

namespace {

using maintest::MainWindowTest;

class Databases : public MainWindowTest {
protected:
    TDatabasesArea& area() { return window->DatabasesArea(); }
    TMetaList& list() { return GlobalData().MetaList(); }
    // Creates the parent folders too, so names such as "a/db.sqlite" work; the default script
    // makes one table.
    QString makeDb(const QString& name,
                   const QString& script = QStringLiteral("create table t(a);")) {
        const QString file = data.file(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        testsupport::createDatabase(file, script);
        return file;
    }
    // Aliases in the order of the global list, which is the opening order.
    QStringList aliases() {
        QStringList names;
        for (int i = 0; i < list().GetMetadataCount(); ++i)
            names << list().GetDatabase(i)->AliasName();
        return names;
    }
    QStringList recent() { return window->SettingsArea().Values().RecentDatabases; }
    void TearDown() override {
        // The connections go with the window's hooks cleared, as at the end of the program.
        if (window)
            window->FormDestroy();
        // Deleting shrinks the list, so index 0 is taken each time until it is empty.
        while (list().GetMetadataCount() > 0)
            list().DeleteDatabase(list().GetDatabase(0)->AliasName());
        MainWindowTest::TearDown();
    }
};

TEST_F(Databases, ThreeFilesOfOneNameGetCountedAliases) {
    // Three different files share the base name "db": the first keeps it, and the next two get
    // "(1)" and "(2)". The last one opened becomes the current, connected database.
    Create();
    for (const char* folder : {"a", "b", "c"})
        area().OpenDatabase(makeDb(QLatin1String(folder) + QStringLiteral("/db.sqlite")));
    EXPECT_EQ(aliases(), (QStringList{"db", "db(1)", "db(2)"}));
    EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("db(2)"));
    EXPECT_EQ(GlobalData().CurrentItemType(), itDatabase);
    EXPECT_TRUE(list().GetDatabase(2)->Connected());
}

TEST_F(Databases, InternalAliasAvoidsTheConnectionsDatabaseNamesIgnoringCase) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    ASSERT_TRUE(db->Connected());
    db->Attach(makeDb(QStringLiteral("other.db")), QStringLiteral("Other"));
    // A file's base name becomes its alias unless it matches, ignoring case, a database name of
    // the current connection: main, temp or the attached Other. other.db, MAIN.db and temp.db each
    // get "(1)"; fresh.db matches nothing and keeps its name.
    struct Case {
        const char* file;
        const char* alias;
    } cases[] = {{"/q/other.db", "other(1)"},
                 {"/q/MAIN.db", "MAIN(1)"},
                 {"/q/temp.db", "temp(1)"},
                 {"/q/fresh.db", "fresh"}};
    for (const Case& c : cases)
        EXPECT_EQ(area().PickInternalAlias(QLatin1String(c.file)), QLatin1String(c.alias))
            << c.file;
}

TEST_F(Databases, OneFileByRelativePathOrLinkOpensOnce) {
    Create();
    const QString file = makeDb(QStringLiteral("one.db"));
    const QString link = data.file(QStringLiteral("link.db"));
    // A symbolic link to the same file, to check that paths are resolved before being compared.
    ASSERT_TRUE(QFile::link(file, link));
    TQNSQLiteDatabase* first = area().OpenDatabase(file);
    const QString saved = QDir::currentPath();
    // The relative path resolves against the current folder, which is restored at once so later
    // tests are not affected.
    QDir::setCurrent(data.path());
    TQNSQLiteDatabase* relative = area().OpenDatabase(QStringLiteral("./one.db"), "second");
    QDir::setCurrent(saved);
    TQNSQLiteDatabase* linked = area().OpenDatabase(link, QStringLiteral("third"));
    // Both later opens return the first connection and ignore the aliases they asked for, so the
    // list keeps only "one".
    EXPECT_EQ(relative, first);
    EXPECT_EQ(linked, first);
    EXPECT_EQ(aliases(), QStringList{"one"});
}

TEST_F(Databases, AnAliasInUseIsReportedAndTheOtherDatabaseReturned) {
    Create();
    TQNSQLiteDatabase* first = area().OpenDatabase(makeDb(QStringLiteral("a.db")), "x");
    // Queued to dismiss the error message the duplicate alias raises.
    prompter.AnswerMessage(mrOk);
    TQNSQLiteDatabase* second = area().OpenDatabase(makeDb(QStringLiteral("b.db")), "x");
    // b.db is not opened; the caller gets the database that already holds the alias.
    EXPECT_EQ(second, first);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().at(0).Text, QStringLiteral("Alias x is already in use."));
    EXPECT_EQ(aliases(), QStringList{"x"});
}

TEST_F(Databases, AliasLookupsAreCaseSensitive) {
    Create();
    area().OpenDatabase(makeDb(QStringLiteral("a.db")), "Main");
    area().OpenDatabase(makeDb(QStringLiteral("b.db")), "main");
    EXPECT_EQ(aliases(), (QStringList{"Main", "main"}));
    // Lookup matches the exact case only, so "Main" and "main" are two aliases and "MAIN" finds
    // neither.
    EXPECT_EQ(list().FindDatabaseByAliasName("main"), list().GetDatabase(1));
    EXPECT_EQ(list().FindDatabaseByAliasName("MAIN"), nullptr);
}

TEST_F(Databases, RecentListTakesClosedFilesButNotMemoryAndLosesReopenedOnes) {
    Create();
    const QString file = makeDb(QStringLiteral("r.db"));
    area().OpenDatabase(file);
    area().OpenDatabase(QStringLiteral(":memory:"), QStringLiteral("mem"));
    // Closing a memory database adds nothing to the recent list.
    EXPECT_TRUE(area().CloseDatabase(area().OpenDatabase(QStringLiteral(":memory:"))));
    EXPECT_TRUE(recent().isEmpty());
    list().FindDatabaseByAliasName("r");
    EXPECT_TRUE(area().CloseDatabase(
        dynamic_cast<TQNSQLiteDatabase*>(list().FindDatabaseByAliasName("r"))));
    EXPECT_EQ(recent(), QStringList{file});
    // Closing the file database fills the first recent-menu slot, shows it, and uses the path as
    // its caption.
    EXPECT_TRUE(area().acOpenRecentDB[0]->isVisible());
    EXPECT_EQ(area().acOpenRecentDB[0]->text(), file);
    // Reopening through the menu puts the database back in the list and takes its path out of the
    // recent list.
    area().acOpenRecentDB[0]->trigger();
    EXPECT_TRUE(recent().isEmpty());
    EXPECT_TRUE(aliases().contains(QStringLiteral("r")));
}

// Recent files show whole in the menu, an "&" in a path as itself.
TEST_F(Databases, RecentEntriesShowTheWholePath) {
    Create();
    // A path with "&" in two places and a 120-character folder, to check that nothing is cut or
    // read as a mnemonic.
    const QString file =
        makeDb(QStringLiteral("Q&A/") + QString(120, QLatin1Char('d')) + QStringLiteral("/r&d.db"));
    EXPECT_TRUE(area().CloseDatabase(area().OpenDatabase(file)));
    ASSERT_EQ(recent(), QStringList{file});
    QString caption = area().acOpenRecentDB[0]->text();
    // The caption doubles each "&" so the menu shows it as a character; undoing the doubling gives
    // back the exact path.
    EXPECT_EQ(caption.replace(QStringLiteral("&&"), QStringLiteral("&")), file);

    const QFontMetrics metrics(area().miRecentDatabases->font());
    // A path of 20001 characters, far wider than a menu can show.
    const QString huge = QStringLiteral("/") + QString(20000, QLatin1Char('x'));
    // A path that does not fit is cut and ends with an ellipsis (U+2026); the test allows a width
    // of at most 10000 pixels.
    const QString cut = RecentFileCaption(huge, metrics);
    EXPECT_LT(cut.size(), huge.size());
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(cut), 10000);
}

TEST_F(Databases, AnEmptyFileAsksForTheEncodingAndCancelStillOpens) {
    Create();
    struct Case {
        std::optional<QString> answer;
        const char* encoding;
    } cases[] = {{QStringLiteral("UTF-16le"), "UTF-16le"}, {std::nullopt, "UTF-8"}};
    int n = 0;
    for (const Case& c : cases) {
        const QString file = data.file(QStringLiteral("empty%1.db").arg(n++));
        // Opening for writing and closing at once leaves a zero-length file, which the engine
        // treats as a new database.
        QFile(file).open(QIODevice::WriteOnly);
        prompter.AnswerEncoding(c.answer);
        TQNSQLiteDatabase* db = area().OpenDatabase(file);
        ASSERT_TRUE(db->Connected());
        EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Select encoding for ") + file);
        db->Execute(QStringLiteral("create table t(a)"));
        EXPECT_EQ(testsupport::SQLiteFile(file).scalar("pragma encoding"),
                  QLatin1String(c.encoding));
    }
    // Only the answered choice is remembered; the cancel in the second case leaves it unchanged.
    EXPECT_EQ(window->SettingsArea().Values().LastEncoding, QStringLiteral("UTF-16le"));
}

TEST_F(Databases, DefaultKeyIsTriedOnlyForANonEmptyFile) {
    Create();
    area().FDefaultEncryptionKey = QStringLiteral("secret");
    const QString garbage = data.file(QStringLiteral("garbage.db"));
    {
        QFile f(garbage);
        f.open(QIODevice::WriteOnly);
        // 4096 bytes that form no database, so the open has to try keys.
        f.write(QByteArray(4096, 'x'));
    }
    // The default key does not fit either: the key is asked for; a wrong one ends the open,
    // and a file that holds no database is not left in the list.
    prompter.AnswerKey(QStringLiteral("wrong"));
    try {
        area().OpenDatabase(garbage);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), garbage + QStringLiteral(" is not a database, or the key does not "
                                                        "fit it."));
    }
    EXPECT_EQ(list().FindDatabaseByAliasName("garbage"), nullptr);
    // One prompt only: the default key is tried first without asking.
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Caption,
              garbage + QStringLiteral(" is not a database, or it is encrypted. Enter its "
                                       "encryption key:"));

    // A file encrypted with the default key opens with it, without a question.
    const QString sealed = data.file(QStringLiteral("sealed.db"));
    {
        // The scope closes this connection, so the file is complete before the area opens it.
        TQNSQLiteDatabase db;
        db.SetFileName(sealed);
        db.SetEncryptionKey(QStringLiteral("secret"));
        db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db.Execute(QStringLiteral("create table t(a)"));
    }
    TQNSQLiteDatabase* opened = area().OpenDatabase(sealed);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->Connected());
    EXPECT_EQ(opened->EncryptionKey(), QStringLiteral("secret"));
    // Still only the earlier prompt: the default key opened the sealed file without a question.
    EXPECT_EQ(prompter.Calls().size(), 1);
}

TEST_F(Databases, CloseAllStopsAtTheFirstCancelledTransactionPrompt) {
    Create();
    for (const char* name : {"a.db", "b.db", "c.db"})
        area().OpenDatabase(makeDb(QLatin1String(name)));
    // The current database is the last opened: c, then b.
    auto* b = dynamic_cast<TQNSQLiteDatabase*>(list().FindDatabaseByAliasName("b"));
    // An open transaction on b makes closing it ask what to do.
    b->Execute(QStringLiteral("begin; insert into t values (1);"));
    ASSERT_TRUE(b->GetInTransaction());
    // mrOk confirms closing all; tcCancel answers b's transaction prompt. c closes first, and the
    // cancel at b stops the run, so a is never reached.
    prompter.AnswerMessage(mrOk);
    prompter.AnswerTransaction(tcCancel);
    area().acCloseAllDatabases->trigger();
    EXPECT_EQ(aliases(), (QStringList{"a", "b"}));
    EXPECT_EQ(prompter.Calls().size(), 2) << "one confirmation, one transaction prompt";
    EXPECT_EQ(prompter.Unanswered(), 0);
    EXPECT_TRUE(b->GetInTransaction()) << "nothing rolled back";
}

TEST_F(Databases, DetachGoesByNameWithOneAttachedFileAndNoTempSchema) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    QMenu* menu = area().miAttachedDatabases;
    // Fills the menu with the connection's attached databases; main and temp are not listed.
    area().miAttachedDatabasesGetData(menu);
    EXPECT_TRUE(menu->actions().isEmpty()) << "main and temp only";
    db->Attach(makeDb(QStringLiteral("extra.db")), QStringLiteral("extra"));
    ASSERT_EQ(AttachedDatabaseNames(*db), QStringList{"extra"});
    area().miAttachedDatabasesGetData(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    // Each entry reads as the attached name followed by its path in parentheses.
    EXPECT_TRUE(menu->actions().at(0)->text().startsWith(QStringLiteral("extra (/")));
    menu->actions().at(0)->trigger();
    QStringList names;
    // DatabaseList gives (name, file) pairs; after the menu action, "extra" is gone.
    for (const auto& entry : DatabaseList(*db))
        names << entry.first;
    EXPECT_TRUE(names.contains(QStringLiteral("main")));
    EXPECT_FALSE(names.contains(QStringLiteral("extra")));
}

TEST_F(Databases, AttachAsksTheNameAndTakesItAsAName) {
    Create();
    TQNSQLiteDatabase* db = area().OpenDatabase(makeDb(QStringLiteral("host.db")));
    const QString other = makeDb(QStringLiteral("two.db"));
    // Queued in asking order: the file to attach, then the name to attach it under.
    prompter.AnswerOpenFile(other);
    prompter.AnswerText(QStringLiteral("[odd] name"));
    // Attaching is enabled once the update after the open has run.
    Drain();
    area().acAttachDatabase->trigger();
    // The second call is the name question; the name it proposes is the file's base name.
    EXPECT_EQ(prompter.Calls().at(1).Value, QStringLiteral("two"));
    // The brackets and the space are kept as part of the name, not read as SQL.
    EXPECT_EQ(AttachedDatabaseNames(*db), QStringList{"[odd] name"});
}

TEST_F(Databases, ADropOpensTheDatabasesAndSkipsOtherFilesAndFolders) {
    Create();
    const QString database = makeDb(QStringLiteral("dropped.db"));
    // The drop mixes a text file, a folder with a .db name, one real database and a name that does
    // not exist.
    const QString text = data.file(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("just some text, long enough to be read as a page header by the engine");
    }
    const QString folder = data.file(QStringLiteral("folder.db"));
    QDir().mkpath(folder);
    const QString missing = data.file(QStringLiteral("missing.db"));
    window->show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(folder),
                  QUrl::fromLocalFile(database), QUrl::fromLocalFile(missing)});
    // As a file manager's drop arrives: the drag enters the tree's viewport, then drops.
    QWidget* viewport = window->tvDatabases()->viewport();
    // The drop is only delivered after an accepted drag-enter, so the enter event goes to the
    // viewport first.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Only the real database is opened, under its base name.
    EXPECT_EQ(aliases(), QStringList{"dropped"});
    EXPECT_FALSE(QFileInfo::exists(missing)) << "a missing name is not created";
}

TEST_F(Databases, AChangedRegistrationChecksAliasAndTransactionBeforeDroppingTheOld) {
    Create();
    area().OpenDatabase(makeDb(QStringLiteral("taken.db")), QStringLiteral("taken"));
    TQNSQLiteDatabase* mem = area().OpenDatabase(QStringLiteral(":memory:"), QStringLiteral("mem"));
    mem->Execute(QStringLiteral("create table kept(a); insert into kept values (1);"));
    const QString target = makeDb(QStringLiteral("target.db"));
    // 1. The alias belongs to another database: an error, nothing changes.
    prompter.AnswerMessage(mrOk);
    // EditRegistration changes the current database, here mem, the last one opened.
    area().EditRegistration(target, QStringLiteral("taken"));
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Alias taken is already in use."));
    // 2. A transaction whose prompt is cancelled: nothing changes.
    mem->Execute(QStringLiteral("begin; insert into kept values (2);"));
    prompter.AnswerTransaction(tcCancel);
    // The new alias is free, but mem's open transaction asks first, and the cancel stops the
    // change.
    area().EditRegistration(target, QStringLiteral("new"));
    EXPECT_EQ(aliases(), (QStringList{"taken", "mem"}));
    // A count of 2 shows the uncommitted insert is still there, so nothing was rolled back.
    EXPECT_EQ(mem->GetStringValue(QStringLiteral("select count(*) from kept")), "2");
    // 3. Committed: the old entry goes, the new file opens under the new alias.
    prompter.AnswerTransaction(tcCommit);
    area().EditRegistration(target, QStringLiteral("new"));
    // After the commit, mem's entry is dropped and target opens in its place under "new".
    EXPECT_EQ(aliases(), (QStringList{"taken", "new"}));
}

TEST_F(Databases, RenamingToAnAliasInUseChangesNothing) {
    Create();
    area().OpenDatabase(makeDb(QStringLiteral("a.db")));
    area().OpenDatabase(makeDb(QStringLiteral("b.db")));
    // A cached SQL entry under "a", to check that it follows the rename.
    window->DBCache().AddSQL(QStringLiteral("a"), QStringLiteral("select 1"));
    prompter.AnswerMessage(mrOk);
    area().RenameAlias(QStringLiteral("a"), QStringLiteral("b"));
    // "b" is taken, so the rename reports an error and leaves both aliases as they are.
    EXPECT_EQ(prompter.Calls().last().MessageType, mtError);
    EXPECT_EQ(aliases(), (QStringList{"a", "b"}));
    area().RenameAlias(QStringLiteral("a"), QStringLiteral("c"));
    EXPECT_EQ(aliases(), (QStringList{"c", "b"}));
    EXPECT_TRUE(window->tvDatabases()->FindNodeByAliasName(QStringLiteral("c")).isValid());
    // After a valid rename, the tree node and the cached SQL are found under the new alias.
    EXPECT_NE(window->DBCache().GetItem(QStringLiteral("c")), nullptr);
}

TEST_F(Databases, ACreatedDatabaseGetsTheSameHooksAsAnOpenedOne) {
    Create();
    window->SettingsArea().Values().Unicode = true;
    bool progressed = false;
    // Stands in for the SQL tabs so the progress hook given to new databases can be observed.
    TSQLTabsStandIn tabs(*window, window->Links().SQLTabs);
    tabs.OnDatabaseProgress = [&progressed](QObject*, bool&) { progressed = true; };
    TCreateDatabaseChoice choice;
    choice.FileName = data.file(QStringLiteral("new.db3"));
    // An unparsable page size; the file still gets a page size of 1024, read below.
    choice.PageSize = QStringLiteral("not a number");
    area().CreateDatabase(choice);
    auto* db = dynamic_cast<TQNSQLiteDatabase*>(list().FindDatabaseByAliasName("new"));
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Unicode());
    EXPECT_TRUE(bool(db->OnProgress));
    EXPECT_TRUE(bool(db->AfterExecute));
    bool go = true;
    db->OnProgress(db, go);
    EXPECT_TRUE(progressed);
    db->Execute(QStringLiteral("create table t(a)"));
    // The page size is written with the first table, so it is read after the create.
    EXPECT_EQ(testsupport::SQLiteFile(choice.FileName).scalar("pragma page_size"), "1024");
    // Creating the same file a second time throws.
    EXPECT_THROW(area().CreateDatabase(choice), Exception);
}

TEST_F(Databases, RememberedDatabasesReopenWithTheirAttachedFilesAndAreStoredAgain) {
    const QString file = makeDb(QStringLiteral("kept.db"));
    const QString extra = makeDb(QStringLiteral("extra.db"));
    // Layout the window reads: Persistent/DBCount, then per database DB_<n>_ keys, and DB_<n>_<m>_
    // keys for its attached files.
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCount"), 1);
    store.WriteString(QStringLiteral("DB"), QStringLiteral("DB_0_FileName"), file);
    store.WriteString(QStringLiteral("DB"), QStringLiteral("DB_0_AliasName"), QStringLiteral("k"));
    store.WriteInteger(QStringLiteral("DB"), QStringLiteral("DB_0_DBCount"), 1);
    store.WriteString(QStringLiteral("DB"), QStringLiteral("DB_0_0_DatabaseName"),
                      QStringLiteral("x"));
    store.WriteString(QStringLiteral("DB"), QStringLiteral("DB_0_0_FileName"), extra);
    Create();
    EXPECT_EQ(aliases(), QStringList{"k"});
    auto* db = dynamic_cast<TQNSQLiteDatabase*>(list().FindDatabaseByAliasName("k"));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(AttachedDatabaseNames(*db), QStringList{"x"});
    // The close query writes the remembered databases back under the same keys.
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_0_AliasName")), QStringLiteral("k"));
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_0_FileName")), file);
}

// The remembered databases are listed as the window is made; their objects, their stored
// expansion and the remembered selection come right after the window's first paint.
class RememberedDatabases : public Databases {
protected:
    // Three files each with tables a and b. one and three are stored expanded, and the selection
    // is three's object b.
    void Remember() {
        const struct {
            const char* file;
            const char* alias;
            bool expanded;
        } stored[] = {
            {"one.db", "one", true}, {"two.db", "two", false}, {"three.db", "three", true}};
        store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCount"), 3);
        for (int n = 0; n < 3; ++n) {
            const auto key = [n](const char* field) {
                return QStringLiteral("DB_%1_%2").arg(n).arg(QLatin1String(field));
            };
            store.WriteString(QStringLiteral("DB"), key("FileName"),
                              makeDb(QLatin1String(stored[n].file),
                                     QStringLiteral("create table a(x); create table b(x);")));
            store.WriteString(QStringLiteral("DB"), key("AliasName"),
                              QLatin1String(stored[n].alias));
            store.WriteBool(QStringLiteral("DB"), key("Expanded"), stored[n].expanded);
        }
        store.WriteString(QStringLiteral("Persistent"), QStringLiteral("CurrentAlias"),
                          QStringLiteral("three"));
        store.WriteString(QStringLiteral("Persistent"), QStringLiteral("CurrentObject"),
                          QStringLiteral("b"));
    }
    // Shows the window and runs what its first paint queued.
    void ShowAndPaint() {
        // Records whether the window has received a paint event.
        struct PaintSpy : QObject {
            bool painted = false;
            bool eventFilter(QObject*, QEvent* event) override {
                // Returning false lets the paint reach the window as usual.
                painted = painted || event->type() == QEvent::Paint;
                return false;
            }
        } spy;
        window->installEventFilter(&spy);
        window->show();
        ASSERT_TRUE(testsupport::waitFor([&spy] { return spy.painted; }));
        // Removed before the spy goes out of scope with this function.
        window->removeEventFilter(&spy);
        // Runs what the first paint queued.
        Drain();
    }
    // Each root: alias, object count, expanded.
    QStringList Roots() {
        // One line per root, for example "one 2 +" for alias one with two objects, expanded.
        QStringList roots;
        TQNDBTree* tree = window->tvDatabases();
        for (int i = 0; i < tree->model()->rowCount(); ++i) {
            const QModelIndex root = tree->model()->index(i, 0);
            roots << QStringLiteral("%1 %2 %3")
                         .arg(tree->GetItemName(root))
                         .arg(tree->model()->rowCount(root))
                         .arg(tree->isExpanded(root) ? "+" : "-");
        }
        return roots;
    }
};

TEST_F(RememberedDatabases, ListTheirObjectsRightAfterTheFirstPaint) {
    Remember();
    Create();
    // Before the paint, the databases are connected but list no objects and are all collapsed.
    EXPECT_EQ(Roots(), (QStringList{"one 0 -", "two 0 -", "three 0 -"}));
    EXPECT_TRUE(list().GetDatabase(1)->Connected());

    ShowAndPaint();
    // After the paint, objects, stored expansion and the remembered selection are applied.
    EXPECT_EQ(Roots(), (QStringList{"one 2 +", "two 2 -", "three 2 +"}));
    EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("three"));
    EXPECT_EQ(GlobalData().CurrentItemName(), QStringLiteral("b"));
}

// The designers' tables cost the start: they are made once the window has painted, and the
// first refresh of the pages does not touch them before.
TEST_F(RememberedDatabases, TheDesignTablesAreMadeRightAfterTheFirstPaint) {
    // A local data module; TReset unregisters it on every exit, including a failed ASSERT.
    TdmKestrane dm;
    SetDMKestrane(&dm);
    struct TReset {
        ~TReset() { SetDMKestrane(nullptr); }
    } reset;
    Remember();
    Create();
    EXPECT_FALSE(dm.tblFields->Active());
    EXPECT_FALSE(dm.tblTableTriggers->Active());
    ShowAndPaint();
    EXPECT_TRUE(dm.tblFields->Active());
    EXPECT_TRUE(dm.tblTableTriggers->Active());
    // Then they take the design of the current table (three.b, one column) once the schema
    // has been read.
    EXPECT_TRUE(testsupport::waitFor([&] { return dm.tblFields->RecordCount() == 1; }));
    ASSERT_TRUE(Close());
}

// A database named on the command line is selected after the remembered object, as before.
TEST_F(RememberedDatabases, ADatabaseNamedOnTheCommandLineStaysSelected) {
    Remember();
    // The command line names two.db, which the settings also remember.
    Create({data.file(QStringLiteral("two.db"))});
    ShowAndPaint();
    EXPECT_EQ(Roots(), (QStringList{"one 2 +", "two 2 -", "three 2 +"}));
    EXPECT_EQ(GlobalData().CurrentItemType(), itDatabase);
    // The command-line database wins over the remembered object three/b.
    EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("two"));
}

// A remembered database whose schema the engine cannot read stays closed without a message,
// as when its open failed at once; the others list their objects.
TEST_F(RememberedDatabases, ADamagedOneStaysClosedWithoutAMessage) {
    Remember();
    // Rewrites two.db's schema entry for table a into SQL that does not parse, so reading its
    // schema fails.
    testsupport::createDatabase(data.file(QStringLiteral("two.db")),
                                QStringLiteral("pragma writable_schema = on; "
                                               "update sqlite_master set sql = 'create table a(' "
                                               "where name = 'a';"));
    Create();
    ShowAndPaint();
    EXPECT_EQ(Roots(), (QStringList{"one 2 +", "two 0 -", "three 2 +"}));
    // two stays closed, marked with an access error, and no message is shown.
    EXPECT_FALSE(list().GetDatabase(1)->Connected());
    EXPECT_EQ(list().GetDatabase(1)->GetStatus(), dsAccessError);
    EXPECT_TRUE(prompter.Calls().isEmpty());
    ASSERT_TRUE(Close());
    // The damaged database is stored collapsed, as its tree node was left.
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_1_Expanded")), QStringLiteral("0"));
}

TEST_F(RememberedDatabases, ClosedBeforeTheFirstPaintStoreWhatTheyLoaded) {
    Remember();
    Create();
    // Closed before any paint: the values loaded from the store are written back unchanged.
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_0_Expanded")), QStringLiteral("1"));
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_1_Expanded")), QStringLiteral("0"));
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_2_Expanded")), QStringLiteral("1"));
    EXPECT_EQ(Stored("Persistent", QStringLiteral("CurrentAlias")), QStringLiteral("three"));
    EXPECT_EQ(Stored("Persistent", QStringLiteral("CurrentObject")), QStringLiteral("b"));
}

TEST_F(Databases, TheCurrentSelectionComesFromTheTree) {
    Create();
    // With no database open, nothing is selected.
    EXPECT_EQ(GlobalData().CurrentItemType(), itNone);
    EXPECT_EQ(GlobalData().CurrentDatabase(), nullptr);
    area().OpenDatabase(makeDb(QStringLiteral("s.db"),
                               QStringLiteral("create table t(a); create view v as select a from t;"
                                              "create virtual table f using fts5(x);")));
    TQNDBTree* tree = window->tvDatabases();
    struct Case {
        const char* object;
        TItemType type;
    } cases[] = {{"t", itTable}, {"v", itView}, {"f", itVirtualTable}};
    for (const Case& c : cases) {
        ASSERT_TRUE(tree->SelectObject(QStringLiteral("s"), QLatin1String(c.object))) << c.object;
        EXPECT_EQ(GlobalData().CurrentItemType(), c.type) << c.object;
        EXPECT_EQ(GlobalData().CurrentItemName(), QLatin1String(c.object));
        EXPECT_EQ(GlobalData().CurrentAlias(), QStringLiteral("s"));
    }
    // The current file name is the selected database's file.
    EXPECT_EQ(area().GetCurrentFileName(), data.file(QStringLiteral("s.db")));
}

} // namespace
