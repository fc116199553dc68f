// The Database and Extensions pages in the window: they follow the tree's selection, wait for a
// running batch, and the "Auto Extensions" command keeps the automatic list, which the
// Extensions page shows and the settings keep.

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SelectionArea.h"
#include "designers/widgets/FAutoExtensions.h"
#include "designers/widgets/FDBProps.h"
#include "designers/widgets/FExtensionInfo.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/widgets/QNDBTree.h"

#include <QFile>

namespace {

using maintest::MainWindowTest;
using userdriver::Plain;

// Path of an extension library given by the build; it is the library the tests register and load.
const QString InspectExtension = QStringLiteral(INSPECT_EXTENSION);

class DatabasePages : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Errors reaching the application's handler are kept as text instead of being raised, so a
        // test can count them and print them on failure.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
    }
    void TearDown() override {
        // A test that never created the window leaves it null.
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        // Deleting shrinks the list, so index 0 is taken each time until it is empty.
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        SetApplicationExceptionHandler(nullptr);
        // Extensions registered with the engine for every new connection are cleared, so the next
        // test starts without them.
        SQLite3Driver->sqlite3_reset_auto_extension();
        MainWindowTest::TearDown();
    }
    TQNSQLiteDatabase* Open(const QString& name) {
        const QString file = data.file(name);
        // Each call writes a new file with one table and opens it through the area, returning the
        // connection the tree will list.
        testsupport::createDatabase(file, QStringLiteral("create table t(a);"));
        return window->DatabasesArea().OpenDatabase(file);
    }
    // A click on the database's node in the tree, and the refresh it asks for.
    void Select(TQNSQLiteDatabase* database) {
        window->tvDatabases()->SelectDatabase(database->AliasName());
        window->SelectionArea().RefreshAll();
    }
    TfrmDBProps& properties() { return *window->DatabasePages().frmDBProps(); }
    TfrmExtensionInfo& extensions() { return *window->DatabasePages().frmExtensionInfo(); }
    // Walks the data set from its first record to Eof and collects one field's text, leaving the
    // set at Eof.
    QStringList Column(TDataSet* dataSet, const char* field) {
        QStringList values;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            values << dataSet->FieldByName(QLatin1String(field))->AsString();
        return values;
    }
    QStringList Errors;
};

TEST_F(DatabasePages, BothPagesAreTabsThatFollowTheSelectedDatabase) {
    CreateShown();
    EXPECT_TRUE(window->Frame().HasPage(pgDatabase));
    EXPECT_TRUE(window->Frame().HasPage(pgExtensions));
    EXPECT_EQ(window->pcMain()->tabText(0), QStringLiteral("Database"));
    EXPECT_EQ(window->pcMain()->tabText(1), QStringLiteral("Extensions"));

    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    TQNSQLiteDatabase* b = Open(QStringLiteral("b.db"));
    Select(a);
    EXPECT_EQ(properties().FDatabase, a);
    EXPECT_EQ(Column(properties().tblDatabases, "FileName"), QStringList{a->FileName()});
    Select(b);
    EXPECT_EQ(properties().FDatabase, b);
    EXPECT_EQ(Column(properties().tblDatabases, "FileName"), QStringList{b->FileName()});

    // Asked while a batch runs, the frame waits for its end.
    window->SetCanAbort(true);
    window->tvDatabases()->SelectDatabase(a->AliasName());
    window->DatabasePages().RefreshPropertiesFrame(a);
    // The frame still shows b, because the refresh for a was deferred.
    EXPECT_EQ(properties().FDatabase, b);
    window->SetCanAbort(false);
    // Ending the batch lets the held refresh run; waitFor polls until the frame shows a.
    EXPECT_TRUE(testsupport::waitFor([&] { return properties().FDatabase == a; }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DatabasePages, AutoExtensionsKeepsTheListShowsItAndStoresIt) {
    CreateShown();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    QAction* command = window->Actions()[acAutoExtensions];
    ASSERT_TRUE(HasHandler(command));
    EXPECT_EQ(Plain(command->text()), QStringLiteral("Auto Extensions"));

    // Cancelled: nothing changes.
    TAutoExtensionsAnswer autoExtensions(*window, window->DatabasePages().Dialog());
    autoExtensions.Answer = [](TfrmAutoExtensions& dialog) {
        dialog.FFileNames << QStringLiteral("/x/ignored.so");
        dialog.FEntryPoints << QStringLiteral("init");
        return int(QDialog::Rejected);
    };
    command->trigger();
    // A rejected dialog drops the edits made in it, so the automatic list stays empty.
    EXPECT_TRUE(window->AutoExtensions().isEmpty());

    QStringList offered;
    autoExtensions.Answer = [&](TfrmAutoExtensions& dialog) {
        offered = dialog.FFileNames;
        dialog.FFileNames << InspectExtension;
        dialog.FEntryPoints << QStringLiteral("sqlite3_extension_init");
        dialog.FLastExtensionDirectory = QStringLiteral("/x/folder");
        return int(QDialog::Accepted);
    };
    command->trigger();
    // The dialog opens with the current list, which is still empty after the cancel.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(window->AutoExtensions(), QStringList{InspectExtension});
    EXPECT_EQ(window->AutoEntryPoints(), QStringList{"sqlite3_extension_init"});
    EXPECT_EQ(window->Settings().LastExtensionDirectory, QStringLiteral("/x/folder"));
    // The Extensions page lists the one library as automatic, together with the functions it
    // registers.
    EXPECT_EQ(Column(extensions().tblExtensions, "Auto"), QStringList{"True"});
    EXPECT_EQ(Column(extensions().tblFunctions, "Name"),
              (QStringList{"inspect_args", "inspect_wide"}));

    // Closing the window writes the settings; the list is stored under AutoExtensions with one
    // Item_<n>_ key pair per entry.
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("AutoExtensions", QStringLiteral("Item_0_FileName")), InspectExtension);
    EXPECT_EQ(Stored("AutoExtensions", QStringLiteral("Item_0_EntryPoint")),
              QStringLiteral("sqlite3_extension_init"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DatabasePages, ADeletedAutomaticExtensionGivesOneErrorNotOnePerTreeClick) {
    // Copying and then removing gives a path in the data folder where a library was and no longer
    // is.
    const QString copy = data.file(QStringLiteral("libgone.so"));
    ASSERT_TRUE(QFile::copy(InspectExtension, copy));
    ASSERT_TRUE(QFile::remove(copy));
    // The store is written before the window exists, so start-up reads this one automatic entry.
    store.WriteInteger(QStringLiteral("AutoExtensions"), QStringLiteral("Count"), 1);
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_0_FileName"), copy);
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_0_EntryPoint"),
                      QStringLiteral("sqlite3_extension_init"));
    CreateShown();
    // Registering it with the engine at start-up says why, once.
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Could not load library: ") + copy));
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    TQNSQLiteDatabase* b = Open(QStringLiteral("b.db"));
    // Four clicks alternate b, a, b, a; none of them may report the missing library again.
    for (int click = 0; click < 4; ++click)
        Select(click % 2 ? a : b);
    EXPECT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
    // The failure is kept in the Extensions page's Error column instead of being raised again.
    const QStringList errors = Column(extensions().tblExtensions, "Error");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Could not load library: ") + copy));
}

} // namespace
