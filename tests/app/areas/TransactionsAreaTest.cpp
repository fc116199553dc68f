// The transactions and maintenance area in the window: the transaction prompt before a database
// goes away, the transaction and savepoint commands, vacuum, integrity check and reindex with
// their messages and Stop, the keys, loading and unloading extensions (what a reconnect would
// lose refuses the unload), and automatic extensions that reach new connections at once.

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SelectionArea.h"
#include "app/areas/SettingsArea.h"
#include "app/areas/TransactionsArea.h"
#include "designers/widgets/FAutoExtensions.h"
#include "designers/widgets/FDBProps.h"
#include "platform/db/DBCommon.h"
#include "quenta/sqlite/widgets/QNDBTree.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace {

using maintest::MainWindowTest;
using userdriver::FindByCaption;
using userdriver::Plain;
using userdriver::WhenShown;
using Kind = TScriptedPrompter::TKind;

// Paths of extension libraries, from the TEST_EXTENSION and INSPECT_EXTENSION macros. Copies of
// the first are loaded with entry point sqlite3_testext_init; the second is registered as an
// automatic extension.
const QString TestExtension = QStringLiteral(TEST_EXTENSION);
const QString InspectExtension = QStringLiteral(INSPECT_EXTENSION);

// Each test gets a fresh window whose raised errors are gathered into Errors instead of escaping.
// Teardown removes every database and the automatic extensions, so none of them carries into the
// next test.
class Transactions : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Rethrowing recovers the exception's type: Exception messages and std::exception texts
        // land in Errors, and any other type propagates out of the handler.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                Errors << e.message();
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
        // The window is created only after the handler is set.
        Create();
    }
    void TearDown() override {
        // The window can be null here when the test already destroyed it or its creation failed.
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        // Index 0 is deleted repeatedly because each delete shrinks the list.
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        SetApplicationExceptionHandler(nullptr);
        // sqlite3_reset_auto_extension clears SQLite's process-wide list, so an extension
        // registered by one test cannot reach the connections of later ones.
        SQLite3Driver->sqlite3_reset_auto_extension();
        MainWindowTest::TearDown();
    }
    // The file is created from the script and then opened through the window. Selecting it and
    // refreshing makes the area's commands act on this database.
    TQNSQLiteDatabase* Open(const QString& name, const QString& script) {
        const QString file = data.file(name);
        testsupport::createDatabase(file, script);
        TQNSQLiteDatabase* database = window->DatabasesArea().OpenDatabase(file);
        window->tvDatabases()->SelectDatabase(database->AliasName());
        window->SelectionArea().RefreshAll();
        return database;
    }
    TTransactionsArea& area() { return window->Transactions(); }
    QAction* action(TActionId id) { return window->Actions()[id]; }
    QString Last(Kind kind) const {
        for (qsizetype i = prompter.Calls().size() - 1; i >= 0; --i)
            if (prompter.Calls().at(i).Kind == kind)
                return prompter.Calls().at(i).Text;
        return QStringLiteral("<none>");
    }
    QStringList Errors;
};

TEST_F(Transactions, AnOpenTransactionIsCommittedRolledBackOrKeptAsTheUserChooses) {
    TQNSQLiteDatabase* database = Open("t.db3", "create table t(a);");
    struct TCase {
        const char* Name;
        bool Open;
        TTransactionChoice Choice;
        bool GoesOn;
        const char* Rows; // after the prompt, seen by another connection once settled
    };
    // With nothing open the check goes on without asking. Commit keeps row 1 and rollback drops
    // it. Cancel stops the caller and leaves the transaction open.
    for (const TCase& c :
         {TCase{"none open", false, tcNone, true, ""}, TCase{"commit", true, tcCommit, true, "1"},
          TCase{"rollback", true, tcRollback, true, ""},
          TCase{"cancel or closed", true, tcCancel, false, ""}}) {
        SCOPED_TRACE(c.Name);
        // The delete runs outside any transaction, so each case starts from an empty table.
        database->Execute("delete from t");
        // The call count is taken first so that only this case's prompt is counted.
        const int asked = int(prompter.Calls().size());
        if (c.Open) {
            database->BeginTransaction();
            database->Execute("insert into t values (1)");
            prompter.AnswerTransaction(c.Choice);
        }
        EXPECT_EQ(window->CheckActiveTransaction(database), c.GoesOn);
        EXPECT_EQ(int(prompter.Calls().size()) - asked, c.Open ? 1 : 0);
        // Only the cancelled case should still be inside a transaction.
        EXPECT_EQ(database->GetInTransaction(), c.Open && !c.GoesOn);
        // Rolling back that transaction here discards its insert and frees the connection for the
        // next case.
        if (database->GetInTransaction())
            database->Rollback();
        // An empty Rows stands for no rows at all, since joining an empty list gives an empty
        // string.
        EXPECT_EQ(database->PragmaColumn("select a from t", 0).join(','), QLatin1String(c.Rows));
    }
}

TEST_F(Transactions, SavepointsAreQuotedNamesAndTheirListsFollowTheConnection) {
    TQNSQLiteDatabase* database = Open("s.db3", "create table t(a);");
    // Commit and Rollback with nothing open do nothing.
    area().acCommitExecute();
    area().acRollbackExecute();
    EXPECT_TRUE(Errors.isEmpty());

    area().acBeginTransactionExecute();
    ASSERT_TRUE(database->GetInTransaction());
    database->Execute("insert into t values (1)");
    // A space and a closing bracket break a bare or bracket-quoted identifier, so both names check
    // the quoting.
    for (const char* name : {"my point", "odd]name"}) {
        prompter.AnswerText(QString::fromLatin1(name));
        area().acSavepointExecute();
        // One insert after each savepoint, on top of the first row, means rolling back to the
        // first savepoint undoes two rows.
        database->Execute("insert into t values (2)");
    }
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Savepoint"));
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Savepoint name"));
    EXPECT_EQ(database->GetSavepointCount(), 2);

    // The lists are filled as they open, in the connection's order.
    QMenu* rollbackTo = action(acRollbackTo)->menu();
    QMenu* release = action(acRelease)->menu();
    ASSERT_TRUE(rollbackTo && release);
    // The menus are filled on aboutToShow, so the signal is emitted by hand while they stay
    // hidden.
    Q_EMIT rollbackTo->aboutToShow();
    Q_EMIT release->aboutToShow();
    QStringList names;
    for (QAction* entry : rollbackTo->actions())
        names << entry->text();
    EXPECT_EQ(names, (QStringList{"my point", "odd]name"}));
    EXPECT_EQ(release->actions().size(), 2);

    // Rolling back to the first undoes both later inserts and keeps it open; releasing it
    // leaves the transaction; committing keeps the first row.
    rollbackTo->actions().at(0)->trigger();
    EXPECT_EQ(database->PragmaColumn("select count(*) from t", 0), QStringList{"1"});
    // The release list is rebuilt after the rollback, so its first entry is the first savepoint
    // again.
    Q_EMIT release->aboutToShow();
    release->actions().at(0)->trigger();
    // Releasing the first savepoint also removes the later one, as SQLite releases every savepoint
    // opened after it.
    EXPECT_EQ(database->GetSavepointCount(), 0);
    EXPECT_TRUE(database->GetInTransaction());
    area().acCommitExecute();
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // A separate connection reads the file, so the row must have been committed to disk.
    EXPECT_EQ(testsupport::SQLiteFile(database->FileName()).scalar("select count(*) from t"), "1");
}

TEST_F(Transactions, MaintenanceCommandsSayWhatTheyFound) {
    // The bracket in the table name checks that reindex quotes the names it reads from the schema.
    Open("m.db3", "create table \"odd]name\"(a); create index i on \"odd]name\"(a);"
                  "insert into \"odd]name\" values (1), (2);");
    area().acVacuumExecute();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Vacuum completed OK"));
    area().acIntegrityCheckExecute();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Integrity check result: ok"));
    // Names read from the file reach the statement as raw names.
    area().acReindexAllTablesExecute();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Reindex complete."));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // After the commands finish no busy cursor remains and there is nothing left to abort.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window->CanAbort());

    // An index whose entries disagree with its table: the memo window lists the problems.
    TQNSQLiteDatabase* broken = Open("broken.db3", "create table t(a); create index ti on t(a);"
                                                   "insert into t values (1), (2), (3);");
    {
        // The raw connection rewrites the index definition to descending order, so the stored
        // entries no longer match it; the block closes that connection before the reopen.
        testsupport::SQLiteFile raw(broken->FileName());
        raw.exec(
            "pragma writable_schema = on;"
            "update sqlite_master set sql = 'create index ti on t(a desc)' where name = 'ti';");
    }
    // Reopening makes the window's connection read the altered schema.
    broken->Close();
    broken->Open();
    area().acIntegrityCheckExecute();
    ASSERT_EQ(prompter.Calls().last().Kind, Kind::Memo);
    // For a memo the Text is only the heading, and Value holds the report.
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Integrity check result: "));
    EXPECT_NE(prompter.Calls().last().Value, QStringLiteral("ok"));
}

TEST_F(Transactions, StopEndsALongCheckAndTheWindowComesBack) {
    // Three hundred thousand rows with random blobs and an index make the check long enough to be
    // stopped while it runs.
    Open("big.db3", "create table t(a, b); with recursive n(i) as (select 1 union all "
                    "select i + 1 from n where i < 300000) insert into t select i, "
                    "randomblob(40) from n; create index tb on t(b);");
    bool refusedClose = false;
    // The callback waits until the maintenance window is visible. It then tries to close the main
    // window, which must refuse during the check, and clicks Stop.
    WhenShown clickStop(
        [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("frmMaintenance") && top->isVisible())
                    return true;
            return false;
        },
        [this, &refusedClose] {
            refusedClose = !window->close();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("frmMaintenance"))
                    QTest::mouseClick(top->findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        });
    window->UpdateControls();
    ASSERT_TRUE(action(acIntegrityCheck)->isEnabled());
    action(acIntegrityCheck)->trigger();
    EXPECT_TRUE(clickStop.Done());
    EXPECT_TRUE(refusedClose);
    // The stop surfaces as exactly one error, which mentions the interrupt.
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.at(0).contains(QStringLiteral("interrupt"))) << Errors.at(0).toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window->CanAbort());
}

TEST_F(Transactions, KeysArePromptedWithTheirCaptions) {
    TQNSQLiteDatabase* database = Open("k.db3", "create table t(a);");
    // A nullopt answer is a cancelled prompt, so no key is set.
    prompter.AnswerKey(std::nullopt);
    area().acSetEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Set Encryption Key:"));
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("confirm"));
    EXPECT_TRUE(database->EncryptionKey().isEmpty());

    prompter.AnswerKey(QStringLiteral("first"));
    area().acSetDefaultEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Set Default Encryption Key:"));
    EXPECT_TRUE(prompter.Calls().last().Text.isEmpty());
    // The default key is held both by the area and in the settings.
    EXPECT_EQ(window->DatabasesArea().FDefaultEncryptionKey, QStringLiteral("first"));
    EXPECT_EQ(window->Settings().DefaultKey, QStringLiteral("first"));
    prompter.AnswerKey(std::nullopt);
    // Once a default exists the caption changes to Modify, and cancelling keeps the old key.
    area().acSetDefaultEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Modify Default Encryption Key:"));
    EXPECT_EQ(window->DatabasesArea().FDefaultEncryptionKey, QStringLiteral("first"));

    // The rest needs a driver build that supports encryption.
    if (!SQLite3Driver->sqlite3drv_supports_encryption())
        return;
    // Keyed, the prompt asks for a new key; closed, for the key that opens it (once).
    prompter.AnswerKey(QStringLiteral("k1"));
    area().acSetEncryptionKeyExecute();
    ASSERT_TRUE(database->Connected());
    EXPECT_EQ(database->EncryptionKey(), QStringLiteral("k1"));
    prompter.AnswerKey(std::nullopt);
    area().acSetEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Enter new Encryption Key:"));
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("confirm"));
    // Setting a key on a closed database asks for the key that opens it and reconnects with it.
    database->Close();
    prompter.AnswerKey(QStringLiteral("k1"));
    area().acSetEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption,
              QStringLiteral("Enter Encryption Key to access the database:"));
    EXPECT_TRUE(prompter.Calls().last().Text.isEmpty());
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(database->PragmaColumn("select count(*) from t", 0), QStringList{"0"});
}

// The default key is kept sealed with the settings and comes back at the next start: the
// prompt offers to modify it and a keyed file opens with it.
TEST_F(Transactions, TheDefaultKeyComesBackAfterARestart) {
    // The default key is kept across the restart only when keys are remembered.
    window->Settings().RememberEncryptionKeys = true;
    prompter.AnswerKey(QStringLiteral("s3cret"));
    area().acSetDefaultEncryptionKeyExecute();
    // The close must succeed; destroying and recreating the form stands for the next start.
    ASSERT_TRUE(Close());
    DestroyForm(window);
    Create();

    EXPECT_EQ(window->DatabasesArea().FDefaultEncryptionKey, QStringLiteral("s3cret"));
    window->UpdateControls();
    EXPECT_EQ(Plain(action(acSetDefaultEncryptionKey)->text()),
              QStringLiteral("Change Default Encryption Key"));
    prompter.AnswerKey(std::nullopt);
    area().acSetDefaultEncryptionKeyExecute();
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Modify Default Encryption Key:"));
    EXPECT_EQ(window->DatabasesArea().FDefaultEncryptionKey, QStringLiteral("s3cret"));

    if (SQLite3Driver->sqlite3drv_supports_encryption()) {
        const QString file = data.file(QStringLiteral("keyed.db3"));
        {
            // This connection builds a keyed file apart from the window and is destroyed at the
            // end of its block.
            TQNSQLiteDatabase maker;
            maker.SetFileName(file);
            maker.SetEncryptionKey(QStringLiteral("s3cret"));
            maker.CreateDatabase(0, 1024, QStringLiteral("UTF-8"));
            maker.ExecuteStatement(QStringLiteral("create table k(a); insert into k values (7)"));
            maker.Close();
        }
        // No key answer is primed for this open, and the file connects with the remembered
        // default.
        TQNSQLiteDatabase* keyed = window->DatabasesArea().OpenDatabase(file);
        ASSERT_TRUE(keyed && keyed->Connected());
        EXPECT_EQ(keyed->PragmaColumn("select a from k", 0), QStringList{"7"});
    }
}

// The tree's popup has a list of its own of the loaded extensions; a click there unloads one.
TEST_F(Transactions, TheTreePopupListsTheLoadedExtensionsAndUnloadsTheChosenOne) {
    QStringList copies;
    // Two copies of one library under different names load as two extensions with the same entry
    // point.
    for (const char* name : {"libfirst.so", "libsecond.so"}) {
        copies << data.file(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(TestExtension, copies.last()));
    }
    TQNSQLiteDatabase* database = Open("popup.db3", "create table t(a);");
    for (const QString& copy : copies)
        database->LoadExtension(copy, QStringLiteral("sqlite3_testext_init"));
    // The window is shown so the real mouse clicks reach the tree and the popup.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTreeView& tree = *window->tvDatabases();
    const QModelIndex node = tree.currentIndex();
    ASSERT_TRUE(node.isValid());
    QMenu* popup = window->Frame().DatabasePopup();
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualRect(node).center());
    ASSERT_TRUE(testsupport::waitFor([popup] { return popup->isVisible(); }));
    QAction* unload = FindByCaption(popup->actions(), QStringLiteral("Unload"));
    ASSERT_TRUE(unload && unload->isEnabled() && unload->menu());
    QMenu* list = unload->menu();
    // Clicking Unload opens its submenu of loaded extensions.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(unload).center());
    ASSERT_TRUE(testsupport::waitFor([list] { return list->isVisible(); }));
    ASSERT_EQ(list->actions().size(), 2);
    for (QAction* entry : list->actions())
        EXPECT_TRUE(entry->text().endsWith(QStringLiteral(" (sqlite3_testext_init)")));
    // The first entry is libfirst; waitFor allows the unload to finish before the check.
    QTest::mouseClick(list, Qt::LeftButton, {},
                      list->actionGeometry(list->actions().at(0)).center());
    ASSERT_TRUE(testsupport::waitFor([database] { return database->GetExtensionCount() == 1; }));
    EXPECT_EQ(database->GetExtensions(0).FileName, copies.at(1));
    // The function is still there through the second copy.
    EXPECT_EQ(database->PragmaColumn("select testext_answer()", 0), QStringList{"42"});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Unloading rebuilds the connection: what a reconnect would lose refuses it; otherwise the
// attached databases and the other extensions come back in their order.
TEST_F(Transactions, UnloadKeepsWhatTheConnectionHadOrRefuses) {
    QStringList copies;
    for (const char* name : {"libone.so", "libtwo.so", "libthree.so"}) {
        copies << data.file(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(TestExtension, copies.last()));
    }
    struct TCase {
        const char* Name;
        const char* Attach; // attached databases: files (":memory:" for one in memory)
        bool TempTable;
        int Unload;
        bool Refused;
    };
    // File attachments survive the reconnect. An in-memory attachment or a temp table would be
    // lost by it, so those cases are refused. The last case has no attachments and simply unloads
    // the middle library.
    for (const TCase& c :
         {TCase{"temp unused keeps the first attachment", "a1,a2", false, 1, false},
          TCase{"in-memory attachment refused", ":memory:", false, 1, true},
          TCase{"temporary objects refused", "a1", true, 1, true},
          TCase{"the second of three", "", false, 1, false}}) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        // Each case gets its own database file, named after the case.
        const QString name = QString::fromLatin1(c.Name).replace(' ', '_') + ".db3";
        TQNSQLiteDatabase* database = Open(name, "create table t(a); insert into t values (1);");
        QStringList attached;
        int n = 0;
        for (const QString& file : QString::fromLatin1(c.Attach).split(',', Qt::SkipEmptyParts)) {
            const QString alias = QStringLiteral("x%1").arg(++n);
            // Attached file names carry the database name as a prefix, so cases never share one.
            const QString path = file == ":memory:" ? file : data.file(name + file);
            // Only real files are created first; an in-memory database needs no file.
            if (path != QLatin1String(":memory:"))
                testsupport::createDatabase(path, QStringLiteral("pragma user_version = 1;"));
            database->Attach(path, alias);
            // Each attachment holds its own number in table r, which is read back after the
            // unload.
            database->Execute(QStringLiteral("create table %1.r(a); insert into %1.r values (%2)")
                                  .arg(alias)
                                  .arg(n));
            attached << alias;
        }
        if (c.TempTable)
            database->Execute("create temp table scratch(a); insert into scratch values (9)");
        for (const QString& copy : copies)
            database->LoadExtension(copy, QStringLiteral("sqlite3_testext_init"));
        Q_EMIT area().miLoadedExtensions->aboutToShow();
        ASSERT_EQ(area().miLoadedExtensions->actions().size(), 3);
        EXPECT_TRUE(area().miLoadedExtensions->actions().at(0)->text().endsWith(
            QStringLiteral(" (sqlite3_testext_init)")));
        // Entry 1 is libtwo, the second of the three.
        area().miLoadedExtensions->actions().at(c.Unload)->trigger();

        QStringList files;
        for (int i = 0; i < database->GetExtensionCount(); ++i)
            files << database->GetExtensions(i).FileName;
        if (c.Refused) {
            EXPECT_EQ(Errors.size(), 1);
            // A refusal leaves all three extensions loaded, in their loading order.
            EXPECT_EQ(files, copies);
        } else {
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
            // Otherwise libone and libthree remain, still in their order.
            EXPECT_EQ(files, (QStringList{copies.at(0), copies.at(2)}));
        }
        // Nothing was lost either way: the rows, the attachments under their names.
        EXPECT_EQ(database->PragmaColumn("select testext_answer()", 0), QStringList{"42"});
        EXPECT_EQ(database->PragmaColumn("select a from t", 0), QStringList{"1"});
        for (int i = 0; i < attached.size(); ++i) {
            EXPECT_EQ(
                database->PragmaColumn(QStringLiteral("select a from %1.r").arg(attached.at(i)), 0),
                QStringList{QString::number(i + 1)});
        }
        if (c.TempTable) {
            EXPECT_EQ(database->PragmaColumn("select a from temp.scratch", 0), QStringList{"9"});
        }
        // Closing the database keeps the next case's Open from meeting this connection.
        window->DatabasesArea().CloseDatabase(database);
    }
}

TEST_F(Transactions, AutoExtensionsReachNewConnectionsAtOnce) {
    TQNSQLiteDatabase* before = Open("before.db3", "create table t(a);");
    const auto functions = [](TQNSQLiteDatabase* database) {
        return database->PragmaColumn(
            "select count(*) from pragma_function_list where name = 'inspect_args'", 0);
    };
    ASSERT_EQ(functions(before), QStringList{"0"});
    TAutoExtensionsAnswer autoExtensions(*window, window->DatabasePages().Dialog());
    // Answer stands in for the user: it fills the dialog's lists and accepts.
    autoExtensions.Answer = [](TfrmAutoExtensions& dialog) {
        dialog.FFileNames = {InspectExtension};
        dialog.FEntryPoints = {QStringLiteral("sqlite3_extension_init")};
        return int(QDialog::Accepted);
    };
    action(acAutoExtensions)->trigger();
    // Only a connection opened after the registration is expected to have the function.
    TQNSQLiteDatabase* after = Open("after.db3", "create table t(a);");
    EXPECT_EQ(functions(after), QStringList{"1"});

    // An empty list: the next connection has none, the one that has it still calls it.
    autoExtensions.Answer = [](TfrmAutoExtensions& dialog) {
        dialog.FFileNames.clear();
        dialog.FEntryPoints.clear();
        return int(QDialog::Accepted);
    };
    action(acAutoExtensions)->trigger();
    TQNSQLiteDatabase* last = Open("last.db3", "create table t(a);");
    EXPECT_EQ(functions(last), QStringList{"0"});
    // One result row shows the earlier connection can still call the function.
    EXPECT_EQ(after->PragmaColumn("select typeof(inspect_args(1))", 0).size(), 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(Transactions, PropertiesButtonsRaiseTheCommands) {
    Open("p.db3", "create table t(a);");
    window->UpdateControls();
    TfrmDBProps& page = *window->DatabasePages().frmDBProps();
    // Each button is enabled by hand because a disabled Qt button ignores click().
    page.btnVacuum->setEnabled(true);
    page.btnVacuum->click();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Vacuum completed OK"));
    page.btnCheck->setEnabled(true);
    page.btnCheck->click();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Integrity check result: ok"));
    page.btnReindex->setEnabled(true);
    page.btnReindex->click();
    EXPECT_EQ(Last(Kind::Message), QStringLiteral("Reindex complete."));
}

} // namespace
