// The window's own commands as a user finds them: the View menu's switches, the demo database,
// the menus that follow their feature switches and the database file dialogs. Driven through
// the menus by their captions, offscreen and under a real X server.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/FAbout.h"
#include "app/FSCMain.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DataPageArea.h"
#include "designers/widgets/FCreateDB.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/SettingsStore.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

using namespace userdriver;

namespace {

using mainwindowtest::TOpenedUrls;

class WindowCommandsE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // Only visible titles count, so a menu whose title action is hidden drops out of the list,
    // even though the action stays in the menu bar.
    QStringList MenuBarCaptions() const {
        QStringList captions;
        for (QAction* title : window->menuBar()->actions())
            if (title->isVisible())
                captions << Plain(title->text());
        return captions;
    }
    // The filters the real open dialog offers when the command shows it.
    QStringList FiltersOfOpenDialog(const QString& menu, const QString& command) {
        // With this set the command shows the real file dialog rather than taking an answer from
        // the prompter; it is set back below, so later commands in the same test go back to
        // scripted answers.
        prompter.RealOpenDialog = true;
        QStringList filters;
        // The handler runs once a modal file dialog is active. It copies the dialog's name filters
        // and cancels the dialog with Escape, so the command returns without opening any file.
        WhenShown look([] { return ActiveModal<QFileDialog>() != nullptr; },
                       [&filters] {
                           QFileDialog* dialog = ActiveModal<QFileDialog>();
                           filters = dialog->nameFilters();
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       });
        EXPECT_TRUE(ChooseMenu(*window, menu, command));
        // The first wait makes sure the filters were read; the second makes sure the dialog is
        // gone before the next step looks for a modal widget.
        EXPECT_TRUE(testsupport::waitFor([&look] { return look.Done(); }));
        EXPECT_TRUE(testsupport::waitFor([] { return ActiveModal<QFileDialog>() == nullptr; }));
        prompter.RealOpenDialog = false;
        Activate();
        return filters;
    }
};

// Each switch of the View menu changes what the grids show, and back.
TEST_F(WindowCommandsE2E, EveryViewMenuSwitchTogglesItsGrids) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    // The second name holds a line break, so the auto-height switch has a cell whose height
    // depends on it.
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "insert into items values (1, 'tea'), (2, 'a long line\nof milk');"));
    Start();
    OpenAndBrowse(file, QStringLiteral("items"));
    TKestraneDBGrid& grid = *window->DataPage().dbgData;
    QToolBar& databaseBar = *window->Frame().Toolbar(tbDatabase);
    QPlainTextEdit& text = *window->DataPage().mmoTableResults;
    // Called after browsing so that the menu actions' enabled and checked states match the table
    // now shown, before the View menu is read.
    window->UpdateControls();

    // Pairs each caption with a probe of the widgets that the switch drives. "Results as text"
    // counts as shown only when the text pane is visible and the grid is hidden.
    struct TSwitch {
        const char* Caption;
        std::function<bool()> Shows;
    };
    const TSwitch switches[] = {
        {"Show filter rows", [&grid] { return grid.FilterRowVisible(); }},
        {"Show cell hints", [&grid] { return grid.ShowCellHints(); }},
        {"Cell auto height", [&grid] { return grid.CellAutoHeight(); }},
        {"Results as text", [&text, &grid] { return text.isVisible() && !grid.isVisible(); }},
        {"Show toolbar", [&databaseBar] { return databaseBar.isVisible(); }},
    };
    // For each switch, the check mark must first agree with the widgets. One choice flips both,
    // and a second choice flips them back, so each switch is left as it was found for the next
    // one.
    for (const TSwitch& entry : switches) {
        const QString caption = QString::fromLatin1(entry.Caption);
        SCOPED_TRACE(entry.Caption);
        // The menu is opened again on each pass, because choosing an item closes it.
        QMenu* view = OpenMenu(*window, QStringLiteral("View"));
        ASSERT_TRUE(view);
        QAction* item = FindByCaption(view->actions(), caption);
        ASSERT_TRUE(item) << "not in the View menu";
        ASSERT_TRUE(item->isCheckable());
        const bool before = item->isChecked();
        EXPECT_EQ(entry.Shows(), before);
        ASSERT_TRUE(Choose(view, caption));
        // Waited for rather than checked at once, because the widgets may change only after
        // pending events run.
        ASSERT_TRUE(testsupport::waitFor([&] { return entry.Shows() == !before; }));
        EXPECT_EQ(item->isChecked(), !before);
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("View"), caption));
        ASSERT_TRUE(testsupport::waitFor([&] { return entry.Shows() == before; }));
    }
}

// File > Open Demo Database opens the shipped demo: related tables, a view, an index and a
// trigger, in a copy the user may change.
TEST_F(WindowCommandsE2E, OpenDemoDatabaseOpensTheShippedDemo) {
    Start();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Demo Database")));
    // The demo shows up as the only row of the database tree.
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    EXPECT_EQ(alias, QStringLiteral("dbdemos"));
    // Expanded first so that FindNode can reach the objects below the database node.
    tree().expandAll();
    for (const char* object : {"customers", "products", "orders", "order_lines", "order_totals"})
        EXPECT_TRUE(tree().FindNode(alias, QString::fromLatin1(object)).isValid()) << object;
    ShowRows(QStringLiteral("order_totals"));
    // For example, order_totals must yield exactly four rows once it is shown in the grid.
    EXPECT_EQ(window->DataPage().dbgData->DataSet()->RecordCount(), 4);

    // The copy that opened is the user's own, writable; the shipped file stays as it was.
    auto* demo = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    ASSERT_TRUE(demo);
    const QFileInfo opened(demo->FileName());
    EXPECT_TRUE(opened.isWritable());
    // The opened file lies under the fixture's data folder, not where the demo is shipped from.
    EXPECT_TRUE(opened.absoluteFilePath().startsWith(QFileInfo(data.path()).absoluteFilePath()))
        << opened.absoluteFilePath().toStdString();
    // Grouping by type gives one row per kind of schema object, sorted, so the four names prove at
    // least one index, table, trigger and view.
    const QStringList kinds = demo->PragmaColumn(
        QStringLiteral("select type from sqlite_schema group by type order by type"), 0);
    EXPECT_EQ(kinds, (QStringList{"index", "table", "trigger", "view"}));
    // The foreign keys of order_lines must point to both orders and products.
    const QStringList references =
        demo->PragmaColumn(QStringLiteral("select \"table\" from pragma_foreign_key_list("
                                          "'order_lines') order by 1"),
                           0);
    EXPECT_EQ(references, (QStringList{"orders", "products"}));
}

// A menu whose feature is switched off leaves the menu bar: no empty title stays.
TEST_F(WindowCommandsE2E, ScriptingAndTransactionMenusFollowTheirFeatureSwitches) {
    Start();
    window->UpdateControls();
    // With the default settings both menus are on the menu bar, so their absence later comes from
    // the switches.
    EXPECT_TRUE(MenuBarCaptions().contains(QStringLiteral("Transaction")));
    EXPECT_TRUE(MenuBarCaptions().contains(QStringLiteral("Scripting")));
    // The switches are written between Stop and Start, so the second window reads them as it
    // starts.
    Stop();
    {
        // Kept in its own block so the store is gone before the window starts again. UpdateFile
        // must succeed, or the switches never reach the file.
        TIniSettingsStore switches(settingsFile);
        for (const char* feature : {"Transaction options", "Scripting"})
            switches.WriteBool(QStringLiteral("Features"),
                               QStringLiteral("Show/Hide features/") + QLatin1String(feature),
                               false);
        ASSERT_TRUE(switches.UpdateFile());
    }
    Start();
    window->UpdateControls();
    const QStringList captions = MenuBarCaptions();
    EXPECT_FALSE(captions.contains(QStringLiteral("Transaction")))
        << captions.join(u',').toStdString();
    EXPECT_FALSE(captions.contains(QStringLiteral("Scripting")))
        << captions.join(u',').toStdString();
    // Only the switched-off menus leave; the Database menu stays.
    EXPECT_TRUE(captions.contains(QStringLiteral("Database")));
}

// The open and attach dialogs offer the database files first, then any file.
TEST_F(WindowCommandsE2E, OpenAndAttachDialogsOfferTheDatabaseFilter) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table items(id);"));
    Start();
    const QStringList open =
        FiltersOfOpenDialog(QStringLiteral("File"), QStringLiteral("Open Database"));
    // Asserted rather than expected, so the indexed reads below stay in range.
    ASSERT_EQ(open.size(), 2) << open.join(u'|').toStdString();
    EXPECT_EQ(open.at(0), QStringLiteral("Database Files (*.db *.db3 *.sqlite)"));
    EXPECT_EQ(open.at(1), QStringLiteral("Any File (*)"));

    // The queued answer lets Open Database open the file without any dialog. With a database open
    // and the controls updated, Attach Database can then be chosen.
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    window->UpdateControls();
    const QStringList attach =
        FiltersOfOpenDialog(QStringLiteral("Database"), QStringLiteral("Attach Database"));
    // Attach must offer the same two filters, in the same order.
    EXPECT_EQ(attach, open);
}

// F1 and Help > Contents open the shipped help page at the section of the page the user is on;
// the page lists the menus' commands with their shortcuts and hints.
TEST_F(WindowCommandsE2E, HelpOpensAtTheSectionOfTheActivePage) {
    // Collects the URLs the window asks the desktop to open, so each help request can be counted
    // and read.
    TOpenedUrls desktop;
    Start();
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_TRUE(testsupport::waitFor([&desktop] { return desktop.Urls.size() == 1; }));
    // No message box appears, so the help page was found.
    EXPECT_EQ(ActiveModal<QMessageBox>(), nullptr);
    const QUrl sql = desktop.Urls.at(0);
    EXPECT_EQ(sql.fragment(), QStringLiteral("page-sql"));
    QFile page(sql.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << sql.toString().toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* section : {"id=\"page-sql\"", "id=\"page-data\"", "id=\"page-design\"",
                                "id=\"menu-file\"", "id=\"menu-view\""})
        EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
    // The expected row uses the platform's native text for the standard Open shortcut, so it
    // matches wherever the test runs.
    const QString openRow =
        QStringLiteral("<td>Open Database</td><td class=\"key\">%1</td>")
            .arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText));
    EXPECT_TRUE(html.contains(openRow)) << openRow.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<td>Show filter rows</td>")));

    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("Contents")));
    ASSERT_TRUE(testsupport::waitFor([&desktop] { return desktop.Urls.size() == 2; }));
    EXPECT_EQ(desktop.Urls.at(1).fragment(), QStringLiteral("page-data"));
    // Both requests open the same file; only the fragment follows the active tab.
    EXPECT_EQ(desktop.Urls.at(1).toLocalFile(), sql.toLocalFile());
}

// The New Database dialog's "..." opens the file dialog in the folder of the file typed in.
TEST_F(WindowCommandsE2E, NewDatabaseBrowseStartsInTheTypedFilesFolder) {
    const QString folder = files.file(QStringLiteral("nested"));
    // The folder must exist so the file dialog can start in it.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString typed = QDir(folder).filePath(QStringLiteral("fresh.db3"));
    Start();
    prompter.RealSaveDialog = true;
    QString shownFolder;
    QStringList shownFiles;
    WhenShown fileDialog([] { return ActiveModal<QFileDialog>() != nullptr; },
                         [&] {
                             QFileDialog* dialog = ActiveModal<QFileDialog>();
                             shownFolder = dialog->directory().absolutePath();
                             shownFiles = dialog->selectedFiles();
                             QTest::keyClick(dialog, Qt::Key_Escape);
                         });
    // Types the path into the New Database dialog and clicks "...". That opens the file dialog
    // handled above; Escape then closes the New Database dialog.
    WhenShown create(
        [] { return dynamic_cast<TfrmCreateDB*>(QApplication::activeModalWidget()) != nullptr; },
        [&] {
            auto* dialog = dynamic_cast<TfrmCreateDB*>(QApplication::activeModalWidget());
            dialog->edDatabaseFile->setFocus();
            QTest::keyClicks(dialog->edDatabaseFile, typed);
            QTest::mouseClick(dialog->btnBrowse, Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("New Database")));
    // Both handlers must have run: the browse happened inside the New Database dialog.
    ASSERT_TRUE(testsupport::waitFor([&] { return create.Done() && fileDialog.Done(); }));
    EXPECT_EQ(shownFolder, QFileInfo(folder).absoluteFilePath());
    // The dialog preselects exactly the typed file, not only its folder.
    EXPECT_EQ(shownFiles, QStringList{typed});
}

// Help > About shows the box with an OK button that closes it.
TEST_F(WindowCommandsE2E, AboutHasAnOKButton) {
    Start();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("About")));
    TAboutBox* about = ShownChild<TAboutBox>();
    ASSERT_NE(about, nullptr);
    QPushButton* ok = nullptr;
    // Hidden buttons are skipped. If several visible buttons are captioned OK, the last one found
    // is kept.
    for (QPushButton* button : about->findChildren<QPushButton*>())
        if (button->isVisible() && Plain(button->text()) == QLatin1String("OK"))
            ok = button;
    ASSERT_TRUE(ok);
    // The guard becomes null if the box is deleted on closing, so the wait accepts either deletion
    // or hiding.
    QPointer<TAboutBox> open = about;
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&open] { return !open || !open->isVisible(); }));
}

} // namespace
