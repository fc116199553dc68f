// The program as a user meets it: the main window made the way the program makes it, over a
// temporary settings file, driven only through menus, shortcuts, tree and tab clicks, keys and
// the real dialogs (the Stop confirmation; the file dialog answers from a list). Runs offscreen and
// under a real X server.

#include <QCryptographicHash>
#include <QFontDialog>
#include <QListWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "AreaStandIns.h"
#include "LocalHttpsServer.h"
#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/FAbout.h"
#include "app/FLog.h"
#include "app/FOptions.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/FWebUpdate.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/ScriptingArea.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignFill.h"
#include "designers/widgets/FAutoExtensions.h"
#include "designers/widgets/FBackupDatabase.h"
#include "designers/widgets/FCreateDB.h"
#include "designers/widgets/FDBProps.h"
#include "designers/widgets/FExtensionInfo.h"
#include "designers/widgets/FRepair.h"
#include "exchange/widgets/AdoConEd.h"
#include "exchange/widgets/FReportDialog.h"
#include "exchange/widgets/FTextImport.h"
#include "exchange/widgets/FTransferWizard.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "querybuilder/QBPlainTextSQLBuilder.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "schematools/widgets/FDDLDiff.h"
#include "schematools/widgets/FGenerateRandomData.h"
#include "support/ODBCSupport.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/FGenericTextInput.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOption>
#include <QTableView>
#include <QToolTip>
#include <QUrl>

#include <memory>

using namespace userdriver;

namespace {

using mainwindowtest::TOpenedUrls;

// Tests in this fixture drive the window through menus, keys, clicks and dialogs. Start and Stop
// bring a window up and down over the same settings file, `files` gives paths in a temporary
// folder, and `prompter` answers file dialogs from its OpenAnswers and SaveAnswers queues.
class MainWindowE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // The base setup runs first. ini.Log is set before any test body calls Start, so every window
    // made in these tests has logging on and shows its Log page.
    void SetUp() override {
        TMainWindowFixture::SetUp();
        ini.Log = true; // the Log page shows
    }

    QAction* action(TActionId id) { return window->Actions()[id]; }
    // The frame BatchArea reports as current. The tests rely on it being the active SQL tab: after
    // F6 it is the newly made second tab.
    TfrmSQL& sqlTab() { return *window->BatchArea().GetSQLFrame(); }
    QTableView& view(TKestraneDBGrid& grid) { return *grid.View(); }
    TDataSet* dataOf(TKestraneDBGrid& grid) { return grid.DataSet(); }
};

// A walk through one session. It opens a 3000-row database, pages to the last row, runs and stops
// queries, reads the log, hides the SQL bar and closes the database. A restart then checks the
// window size, the bars and the active page.
TEST_F(MainWindowE2E, OpenBrowseQueryStopLogCloseAndRestart) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    // A recursive CTE fills items with 3000 rows, enough that reaching the last one takes a real
    // jump to the end.
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "with recursive c(x) as (select 1 union all select x + 1 from c "
                             "where x < 3000) insert into items select x, 'item ' || x from c;"));
    Start();

    // Nothing is open yet; the pages that are built show as tabs.
    EXPECT_EQ(tree().model()->rowCount(), 0);
    // Only visible tabs are collected. The Log tab appears in the expected list because the
    // fixture turned logging on.
    QTabBar* tabs = window->pcMain()->tabBar();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            captions << Plain(tabs->tabText(i));
    EXPECT_EQ(captions, (QStringList{"Database", "Extensions", "Schema", "SQL Builder", "SQL",
                                     "Data", "Design", "DDL", "Scripting", "Log"}));

    // File > Open Database, answered in the real file dialog.
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    // One answer was queued and the queue is now empty, so the Open command did ask the file
    // dialog and took that answer.
    EXPECT_TRUE(prompter.OpenAnswers.isEmpty());
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));

    // The table in the tree, clicked; its rows on the Data page; Ctrl+End reaches the last.
    ASSERT_NO_FATAL_FAILURE(ShowRows(QStringLiteral("items")));
    TKestraneDBGrid& dataGrid = *window->DataPage().dbgData;
    // A click on row 0, column 1 puts focus and the current cell in the grid, so Ctrl+End goes to
    // the grid rather than the window.
    QTest::mouseClick(view(dataGrid).viewport(), Qt::LeftButton, {},
                      view(dataGrid).visualRect(view(dataGrid).model()->index(0, 1)).center());
    QTest::keyClick(view(dataGrid).viewport(), Qt::Key_End, Qt::ControlModifier);
    // RecNo reaching 3000 means the dataset's cursor stands on the last of the 3000 rows.
    ASSERT_TRUE(testsupport::waitFor([&] { return dataOf(dataGrid)->RecNo() == 3000; }));

    // A query in the SQL tab, run with F5.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    RunQuery(QStringLiteral("select name from items where id > 2990;"));
    TKestraneDBGrid& sqlGrid = *sqlTab().dbgSQL;
    // Ids 2991 through 3000 match `id > 2990`, so exactly 10 rows must arrive.
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(sqlGrid);
        return rows && rows->Active() && rows->RecordCount() == 10;
    }));

    // An endless query, stopped with the toolbar's Stop and the real confirmation's Yes.
    QToolBar& sqlBar = *window->Frame().Toolbar(tbSQL);
    bool stopClicked = false;
    // The first watcher fires once a query can be aborted and clicks the SQL bar's Stop button.
    // The second answers the confirmation that follows with Yes and keeps its text. Both are
    // registered before the endless query starts, so neither can miss its moment.
    WhenShown clickStop([this] { return window->CanAbort(); },
                        [&] { stopClicked = ClickToolButton(sqlBar, action(acStopQuery)); });
    QString question;
    WhenShown answerYes([] { return ActiveModal<QMessageBox>() != nullptr; },
                        [&question] {
                            auto* box = ActiveModal<QMessageBox>();
                            question = box->text();
                            QAbstractButton* yes = box->button(QMessageBox::Yes);
                            ASSERT_TRUE(yes);
                            QTest::mouseClick(yes, Qt::LeftButton);
                        });
    // This recursive CTE has no stop condition and never finishes on its own. Only the Stop path
    // can end it, which is what the wait on CanAbort below relies on.
    RunQuery(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c;"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));
    EXPECT_TRUE(stopClicked);
    EXPECT_EQ(question, QStringLiteral("Stop query execution?"));

    // The statements on the Log page.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Log")));
    // The log table is scanned from its first row for an entry whose SQL holds the earlier query's
    // where clause. The poll returns false until the table is open and non-empty.
    ASSERT_TRUE(testsupport::waitFor([this] {
        TDataSet* log = window->frmLog()->tblLog;
        if (!log->Active() || log->RecordCount() == 0)
            return false;
        for (log->First(); !log->Eof(); log->Next())
            if (log->FieldByName(QStringLiteral("SQL"))
                    ->AsString()
                    .contains(QLatin1String("where id > 2990")))
                return true;
        return false;
    }));

    // Back on the SQL page; the SQL bar switched off; the database closed by the menu.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    // Toolbars is a submenu of View. It is opened by choosing it, and the wait makes sure its
    // popup is visible before its SQL entry is chosen.
    QMenu* view = OpenMenu(*window, QStringLiteral("View"));
    ASSERT_TRUE(view);
    QAction* bars = FindByCaption(view->actions(), QStringLiteral("Toolbars"));
    ASSERT_TRUE(bars && bars->menu());
    ASSERT_TRUE(Choose(view, QStringLiteral("Toolbars")));
    ASSERT_TRUE(testsupport::waitFor([bars] { return bars->menu()->isVisible(); }));
    ASSERT_TRUE(Choose(bars->menu(), QStringLiteral("SQL")));
    ASSERT_TRUE(testsupport::waitFor([&sqlBar] { return !sqlBar.isVisible(); }));
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Close Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 0; }));
    // Only the size is compared after the restart, since the position a window manager gives may
    // differ.
    const QRect placement = window->geometry();
    Stop();

    // The same settings again: the window, the bars and the page as they were, no database.
    Start();
    EXPECT_EQ(window->geometry().size(), placement.size());
    EXPECT_EQ(tree().model()->rowCount(), 0);
    // The SQL page was active when the window stopped, so the new window opens on it.
    EXPECT_EQ(window->Frame().ActivePage(), pgSQL);
    window->UpdateControls();
    EXPECT_FALSE(window->Frame().Toolbar(tbSQL)->isVisible());
    EXPECT_TRUE(window->Frame().Toolbar(tbDatabase)->isVisible());
}

// Help > About shows the program's box, which Esc and a click close; Import/Export writes the
// Data page's rows to XML and opens the text export's own dialog.
TEST_F(MainWindowE2E, AboutAndExportsThroughTheMenus) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "insert into items values (1, 'tea'), (2, 'milk');"));
    Start();
    OpenAndBrowse(file, QStringLiteral("items"));

    // The same check with both ways of closing; SCOPED_TRACE tells which one failed.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "click");
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("About")));
        TAboutBox* about = ShownChild<TAboutBox>();
        ASSERT_NE(about, nullptr);
        // The progress bar hidden tells the about box apart from the same class used as a start-up
        // splash.
        EXPECT_FALSE(about->pbProgress()->isVisible()) << "the about box, not the splash";
        // A QPointer becomes null if the box deletes itself on close. The wait below accepts
        // either deletion or merely hidden.
        QPointer<TAboutBox> open = about;
        if (byKey)
            QTest::keyClick(about, Qt::Key_Escape);
        else
            QTest::mouseClick(about, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&open] { return !open || !open->isVisible(); }));
    }

    const QString xml = files.file(QStringLiteral("items.xml"));
    // The path answers the save dialog that Export to XML opens. UpdateControls runs before the
    // menu so the export entry is enabled for the browsed table.
    prompter.SaveAnswers << xml;
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Import/Export"), QStringLiteral("Export to XML")));
    ASSERT_TRUE(testsupport::waitFor([&xml] { return QFileInfo(xml).size() > 0; }));
    QFile written(xml);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray rows = written.readAll();
    // Both row values must appear as element text; the file's content is printed on failure.
    EXPECT_TRUE(rows.contains(">tea<") && rows.contains(">milk<")) << rows.constData();

    // Waits until no popup menu is left from the previous choice before opening the next menu.
    ASSERT_TRUE(testsupport::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    QString dialogTitle;
    // Catches whatever modal dialog the text export opens, keeps its title and leaves it with
    // Escape. The checks below show it was shown and is gone.
    WhenShown closeExport([] { return ActiveModal<QDialog>() != nullptr; },
                          [&dialogTitle] {
                              QDialog* dialog = ActiveModal<QDialog>();
                              dialogTitle = dialog->windowTitle();
                              QTest::keyClick(dialog, Qt::Key_Escape);
                          });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Import/Export"),
                           QStringLiteral("Export to text file (CSV, TSV)")));
    ASSERT_TRUE(testsupport::waitFor([&closeExport] { return closeExport.Done(); }));
    EXPECT_FALSE(dialogTitle.isEmpty());
    EXPECT_EQ(ActiveModal<QDialog>(), nullptr);
}

// A CSV file with a header imported into a new table through the import dialog, its rows
// browsed on the Data page, and their HTML report generated and opened: all through the menus
// and the real dialogs.
TEST_F(MainWindowE2E, ImportACsvFileBrowseItAndReportIt) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table other(x);"));
    const QString csv = files.file(QStringLiteral("orders.2019.csv"));
    {
        QFile text(csv);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // A header line, CRLF line ends and one quoted value holding a comma. The second data row
        // must keep "pear, green" whole rather than split into two fields.
        text.write("id,name,price\r\n1,apple,0.5\r\n2,\"pear, green\",1.25\r\n3,plum,2\r\n");
    }
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                      tree().visualRect(tree().model()->index(0, 0)).center());
    // Import needs a selected database. The wait covers the time between the click and the command
    // becoming enabled.
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acImportTextFile)->isEnabled(); }));

    // Import/Export > Import text file: "..." picks the file, the dialog guesses the rest.
    prompter.OpenAnswers << csv;
    QString log;
    bool guessedNewTable = false, guessedHeader = false;
    QString guessedName;
    WhenShown import([] { return ActiveModal<TfrmTextImport>() != nullptr; },
                     [&] {
                         auto* dialog = ActiveModal<TfrmTextImport>();
                         QTest::mouseClick(dialog->btnBrowse, Qt::LeftButton);
                         guessedNewTable = dialog->rbNewTable->isChecked();
                         guessedHeader = dialog->cbFieldNames->isChecked();
                         guessedName = dialog->edNewTable->text();
                         QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
                         log = dialog->mmoLog->toPlainText();
                         QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
                     });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Import/Export"),
                           QStringLiteral("Import text file (CSV, TSV)")));
    ASSERT_TRUE(testsupport::waitFor(
        [&import] { return import.Done() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(guessedNewTable);
    EXPECT_TRUE(guessedHeader);
    // The guessed table name is the file name with only its last suffix removed: the inner dot
    // stays in the name.
    EXPECT_EQ(guessedName, QStringLiteral("orders.2019"));
    // Three data rows follow the header, so 3 imported and 0 skipped; the full log is printed on
    // failure.
    EXPECT_TRUE(log.startsWith(QStringLiteral("3 rows imported, 0 rows skipped")))
        << log.toStdString();

    // The tree shows the new table and selects it; the Data page shows its rows.
    const QString item = TObjectName(QStringLiteral("orders.2019")).Text();
    // The new table must be both present and current in the tree; that selection is what the Data
    // page then shows.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const QModelIndex node = tree().FindNode(alias, item);
        return node.isValid() && tree().currentIndex() == node;
    }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
    TKestraneDBGrid& dataGrid = *window->DataPage().dbgData;
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(dataGrid);
        return rows && rows->Active() && view(dataGrid).model()->rowCount() == 3;
    }));
    TDataSet* rows = dataOf(dataGrid);
    // The second record is the quoted one. Its name field must still hold the comma inside.
    rows->First();
    rows->Next();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("pear, green"));
    // The cursor goes back to the first record before the report is generated.
    rows->First();

    // Import/Export > Generate HTML Report: the file typed into the real dialog, OK; the report
    // is opened with the desktop's application for it.
    TOpenedUrls urls;
    const QString report = files.file(QStringLiteral("orders report.html"));
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acGenerateHTMLReport)->isEnabled(); }));
    // Clicks into the file name box, selects any text already there with Ctrl+A so typing replaces
    // it, types the report path (which holds a space) and presses OK.
    WhenShown answer([] { return ActiveModal<TfrmReportDialog>() != nullptr; },
                     [&] {
                         auto* dialog = ActiveModal<TfrmReportDialog>();
                         QTest::mouseClick(dialog->edFileName, Qt::LeftButton);
                         QTest::keyClick(dialog->edFileName, Qt::Key_A, Qt::ControlModifier);
                         QTest::keyClicks(dialog->edFileName, report);
                         QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                     });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Import/Export"),
                           QStringLiteral("Generate HTML Report")));
    // The report counts as opened once its local file URL has reached the desktop opener, and it
    // must be the only URL sent.
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.Done() && !urls.Urls.isEmpty(); }));
    EXPECT_EQ(urls.Urls, QList<QUrl>{QUrl::fromLocalFile(report)});
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray written = html.readAll();
    EXPECT_TRUE(written.contains("<th>name</th>"));
    EXPECT_TRUE(written.contains("pear, green"));
    EXPECT_TRUE(written.contains("Report Title"));
}

TEST_F(MainWindowE2E, APragmaChangedOnTheDatabasePageAndAnExtensionOnTheExtensionsPage) {
    const QString file = files.file(QStringLiteral("props.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table items(id integer primary key);"));
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));

    // The database's node clicked, then the Database page.
    const QModelIndex node = tree().model()->index(0, 0);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Database")));
    TfrmDBProps& page = *window->DatabasePages().frmDBProps();
    ASSERT_TRUE(testsupport::waitFor([&] { return page.tblDBProps->RecordCount() > 30; }));
    EXPECT_EQ(page.tblDatabases->FieldByName(QStringLiteral("FileName"))->AsString(), file);

    // Down the pragma list to user_version, Enter, the real prompt answered with keys.
    ASSERT_NO_FATAL_FAILURE(GoToPragma(page, QStringLiteral("user_version")));
    QTableView& pragmas = *page.dbgDBProps->View();
    QString caption;
    // Answers the value prompt: it keeps the title, replaces the current value with 42 and
    // confirms with Return.
    WhenShown answer([] { return ModalOf<TfrmGenericTextInput>() != nullptr; },
                     [&caption] {
                         auto* input = ModalOf<TfrmGenericTextInput>();
                         caption = input->windowTitle();
                         input->edValue->selectAll();
                         QTest::keyClicks(input->edValue, QStringLiteral("42"));
                         QTest::keyClick(input->edValue, Qt::Key_Return);
                     });
    QTest::keyClick(&pragmas, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitFor([&] { return page.btnApply->isEnabled(); }));
    EXPECT_EQ(caption, QStringLiteral("Modify user_version"));
    QTest::mouseClick(page.btnApply, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return !page.FModified; }));

    // The SQL tab sees it.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    // A fresh query in an SQL tab, reading the value through another path than the Database page.
    RunQuery(QStringLiteral("pragma user_version;"));
    TKestraneDBGrid& sqlGrid = *sqlTab().dbgSQL;
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(sqlGrid);
        return rows && rows->Active() && rows->RecordCount() == 1;
    }));
    EXPECT_EQ(dataOf(sqlGrid)->FieldByName(QStringLiteral("user_version"))->AsString(),
              QStringLiteral("42"));

    // Tools > Auto Extensions: Add picks the test extension (its entry point is found), OK.
    prompter.OpenAnswers << QStringLiteral(INSPECT_EXTENSION);
    QStringList rows;
    // After Add, every row's entry point is read before OK. Exactly one row with that entry point
    // shows Add found it by itself.
    WhenShown addAndConfirm([] { return ModalOf<TfrmAutoExtensions>() != nullptr; },
                            [&rows] {
                                auto* dialog = ModalOf<TfrmAutoExtensions>();
                                QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
                                for (int i = 0; i < dialog->RowCount(); ++i)
                                    rows << dialog->EntryPointAt(i);
                                QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                            });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Auto Extensions")));
    ASSERT_TRUE(testsupport::waitFor([&] { return addAndConfirm.Done(); }));
    EXPECT_EQ(rows, QStringList{"sqlite3_extension_init"});

    // Its functions on the Extensions page.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Extensions")));
    TfrmExtensionInfo& extensions = *window->DatabasePages().frmExtensionInfo();
    // Two functions listed means the extension loaded into the connection the page reads; their
    // names are checked in order next.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return extensions.dbgFunctions->View()->model()->rowCount() == 2; }));
    QAbstractItemModel& functions = *extensions.dbgFunctions->View()->model();
    QStringList names;
    for (int i = 0; i < functions.rowCount(); ++i)
        names << functions.index(i, 0).data().toString();
    EXPECT_EQ(names, (QStringList{"inspect_args", "inspect_wide"}));
    // The window's auto-extension list holds just the added file after OK.
    EXPECT_EQ(window->AutoExtensions(), QStringList{QStringLiteral(INSPECT_EXTENSION)});
}

// Random rows for a table with a foreign key, the statement template from the tree's popup,
// the Schema page, and two databases compared: all through the menus and the real dialogs.
TEST_F(MainWindowE2E, RandomRowsTemplatesSchemaAndCompare) {
    const QString first = files.file(QStringLiteral("first.db3"));
    const QString second = files.file(QStringLiteral("second.db3"));
    testsupport::createDatabase(
        first, QStringLiteral("create table p(id integer primary key, name text);"
                              "insert into p values (1, 'a'), (2, 'b'), (3, 'c');"
                              "create table c(pid integer not null references p(id), "
                              "note varchar(10));"
                              "insert into c values (1, 'one');"
                              "create index ix_note on c(note);"
                              "create view cv as select * from c;"));
    testsupport::createDatabase(
        second, QStringLiteral("create table p(id integer primary key, name text);"
                               "create table c(pid integer not null references p(id));"));
    Start();
    OpenAndBrowse(first, QStringLiteral("c"));
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    // ASSERT inside a lambda returns from the lambda only. A missing node fails the test but the
    // test body goes on.
    auto click = [this, &alias](const QString& name) {
        const QModelIndex node = tree().FindNode(alias, name);
        ASSERT_TRUE(node.isValid());
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
    };
    // The commands follow the table the Data page shows for the tree's item: not for a view,
    // although the table's dataset keeps its last table.
    click(QStringLiteral("cv"));
    // Polls with UpdateControls on each try. Selecting the view must turn both table commands off,
    // although the table dataset still holds the last table.
    ASSERT_TRUE(testsupport::waitFor([this] {
        window->UpdateControls();
        return !action(acGenerateRandomData)->isEnabled();
    }));
    EXPECT_FALSE(action(acGenerateSelectSQL)->isEnabled());
    click(QStringLiteral("c"));
    ASSERT_TRUE(testsupport::waitFor([this] {
        window->UpdateControls();
        return action(acGenerateRandomData)->isEnabled() &&
               action(acGenerateSelectSQL)->isEnabled();
    }));

    // Tools > Generate Random Data: 1,000 rows typed in, Start, the end message, Close.
    QString message;
    // Registered before the generator's watcher: the end message is a separate modal that appears
    // after Start and is answered with Return.
    WhenShown answerEnd([] { return ActiveModal<QMessageBox>() != nullptr; },
                        [&message] {
                            auto* box = ActiveModal<QMessageBox>();
                            message = box->text();
                            QTest::keyClick(box, Qt::Key_Return);
                        });
    // Replaces the row count with 1000, starts the run, then closes the dialog.
    WhenShown generate([] { return ModalOf<TfrmGenerateRandomData>() != nullptr; },
                       [] {
                           auto* dialog = ModalOf<TfrmGenerateRandomData>();
                           dialog->edRecordCount->selectAll();
                           QTest::keyClicks(dialog->edRecordCount, QStringLiteral("1000"));
                           QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
                           QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
                       });
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Generate Random Data")));
    ASSERT_TRUE(testsupport::waitFor([&] { return generate.Done() && answerEnd.Done(); }));
    EXPECT_EQ(message, QStringLiteral("Inserted 1000 of 1000 rows"));
    {
        // The table had 1 row, so 1000 more give 1001. No row may point at a missing parent: the
        // generator must draw pid from the ids in p.
        testsupport::SQLiteFile check(first);
        EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from c")), QStringLiteral("1001"));
        EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from c where pid not in "
                                              "(select id from p)")),
                  QStringLiteral("0"));
    }
    ASSERT_EQ(ActiveModal<QDialog>(), nullptr);

    // The SELECT template from the tree's popup reaches the clipboard.
    QApplication::clipboard()->clear();
    const QModelIndex node = tree().FindNode(alias, QStringLiteral("c"));
    ASSERT_TRUE(node.isValid());
    QMenu* popup = window->Frame().DatabasePopup();
    QTest::mouseClick(tree().viewport(), Qt::RightButton, {}, tree().visualRect(node).center());
    ASSERT_TRUE(testsupport::waitFor([popup] { return popup->isVisible(); }));
    ASSERT_TRUE(Choose(popup, QStringLiteral("SELECT")));
    // The template starts with SELECT on its own line. The check after shows columns
    // bracket-quoted, indented two spaces and CRLF-terminated, with note as the last one before
    // FROM.
    ASSERT_TRUE(testsupport::waitFor(
        [] { return QApplication::clipboard()->text().startsWith(QStringLiteral("SELECT\r\n")); }));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("  [note]\r\nFROM")));

    // The Schema page reports the database.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Schema")));
    auto* report = window->findChild<QPlainTextEdit*>(QStringLiteral("mmoReport"));
    ASSERT_TRUE(report);
    ASSERT_TRUE(testsupport::waitFor(
        [report] { return report->toPlainText().contains(QStringLiteral("Table [c]")); }));
    // The index is listed under its table with eight spaces of indent.
    EXPECT_TRUE(report->toPlainText().contains(QStringLiteral("        [ix_note]")));

    // The second database opened, then Tools > Compare Schema: both chosen with the keys.
    prompter.OpenAnswers << second;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 2; }));
    QStringList changed;
    QString modified, deleted;
    // Picks the two databases with arrow keys in each box (one Down on the left, two on the
    // right), collects every non-Unchanged row's left text and the counters, then leaves with
    // Escape.
    WhenShown compare(
        [] { return ModalOf<TfrmDDLDiff>() != nullptr; },
        [&] {
            auto* dialog = ModalOf<TfrmDDLDiff>();
            dialog->cbLeft->setFocus();
            QTest::keyClick(dialog->cbLeft, Qt::Key_Down);
            dialog->cbRight->setFocus();
            QTest::keyClick(dialog->cbRight, Qt::Key_Down);
            QTest::keyClick(dialog->cbRight, Qt::Key_Down);
            TDDLDiffModel& model = dialog->Model();
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.Records()[std::size_t(row)].Kind != TDiffKind::Unchanged)
                    changed << model.index(row, TDDLDiffModel::colLeftText).data().toString();
            modified = dialog->stModified->text();
            deleted = dialog->stDeleted->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Compare Schema")));
    ASSERT_TRUE(testsupport::waitFor([&] { return compare.Done(); }));
    ASSERT_TRUE(testsupport::waitFor([] { return ActiveModal<QDialog>() == nullptr; }));
    // Exactly one modified object, and at least one deleted. The second database lacks the note
    // column, the index and the view.
    EXPECT_EQ(modified, QStringLiteral(" Modified: 1"));
    EXPECT_NE(deleted, QStringLiteral(" Deleted: 0"));
    // The column and the index, both seen.
    EXPECT_TRUE(changed.filter(QStringLiteral("note varchar(10)")).size() == 1)
        << changed.join('|').toStdString();
    EXPECT_TRUE(changed.filter(QStringLiteral("ix_note")).size() == 1)
        << changed.join('|').toStdString();
}

// A three-table join typed into an SQL tab goes into the builder by the SQL menu; one table is
// deleted from the diagram; Build and Execute SQL (F6) puts the two-table query into a new SQL
// tab and runs it.
TEST_F(MainWindowE2E, AJoinLoadedIntoTheBuilderTrimmedBuiltAndRun) {
    const QString file = files.file(QStringLiteral("orders.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table customers(id integer primary key, name text);"
                             "insert into customers values (1, 'Ann'), (2, 'Bob');"
                             "create table orders(id integer primary key, cid integer);"
                             "insert into orders values (10, 1), (11, 2), (12, 1);"
                             "create table items(id integer primary key, oid integer, title);"
                             "insert into items values (100, 10, 'pen'), (101, 11, 'ink');"));
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    const QModelIndex database = tree().model()->index(0, 0);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(database).center());

    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    const QString join = QStringLiteral(
        "select customers.name, orders.id, items.title from customers inner join orders on "
        "orders.cid = customers.id inner join items on items.oid = orders.id");
    // The text is typed key by key and must arrive unchanged before it is loaded into the builder.
    QsciScintilla* editor = sqlTab().mmoSQL;
    ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
    QTest::keyClicks(editor, join);
    ASSERT_EQ(editor->text(), join);
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("SQL"), QStringLiteral("Load into SQL Builder")));

    // The builder's page, with a box per table.
    TQueryBuilder& builder = *window->QueryBuilder().Builder();
    ASSERT_TRUE(testsupport::waitFor([&] {
        TQBDiagramView* diagram = builder.Diagram(0);
        // Boxes are numbered from 0. Box 2 existing means all three tables are on the diagram, and
        // the page must have switched to the builder.
        return window->Frame().ActivePage() == pgSQLBuilder && diagram && diagram->Box(2);
    }));
    TQBDiagramView& diagram = *builder.Diagram(0);
    TQBBoxItem* items = diagram.Box(2);
    diagram.ensureVisible(items);
    // A point in the box's title strip: the box's horizontal centre, 4 scene units above its first
    // row. Clicking there selects the box instead of a column row.
    const QPointF title(items->boundingRect().center().x(), items->RowRect(0).top() - 4);
    // Scene coordinates go through the box to the scene and then to the view's viewport, where the
    // click is sent.
    const QPoint at = diagram.mapFromScene(items->mapToScene(title));
    QTest::mouseClick(diagram.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(testsupport::waitFor([&] {
        TQBBoxItem* box = diagram.Box(2);
        return box && box->isSelected();
    }));
    QTest::keyClick(&diagram, Qt::Key_Delete);
    TQBPlainTextSQLBuilder& plainText = *window->QueryBuilder().acSQLBuilderPlainText;
    // The builder's plain-text SQL is polled until it no longer mentions items. That shows box 2
    // was items and the delete reached the generated statement.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !plainText.SQL().contains(QLatin1String("items"), Qt::CaseInsensitive);
    })) << plainText.SQL().toStdString();
    const QString built = plainText.SQL();

    // F6: a new SQL tab (the first one holds the join), the statement, its rows.
    window->UpdateControls();
    ASSERT_TRUE(action(acBuildAndExecuteSQL)->isEnabled());
    // A click activates the window on a desktop; the offscreen platform needs asking.
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    // F6 goes to the diagram, which has focus. The window must be active for the shortcut to
    // resolve.
    QTest::keyClick(&diagram, Qt::Key_F6);
    ASSERT_TRUE(testsupport::waitFor([this] { return window->Frame().ActivePage() == pgSQL; }));
    EXPECT_EQ(window->BatchArea().SQLTabCount(), 2);
    EXPECT_EQ(window->BatchArea().SQLFrame(0)->mmoSQL->text(), join);
    EXPECT_EQ(sqlTab().mmoSQL->text(), built);
    TKestraneDBGrid& grid = *sqlTab().dbgSQL;
    // Orders 10 and 12 belong to customer 1 and 11 to customer 2, so the join without items gives
    // three rows. Sorted, they read Ann 10, Ann 12, Bob 11.
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(grid);
        return rows && rows->Active() && rows->RecordCount() == 3;
    }));
    QStringList seen;
    TDataSet* rows = dataOf(grid);
    for (rows->First(); !rows->Eof(); rows->Next())
        seen << rows->FieldByName(QStringLiteral("name"))->AsString() + QLatin1Char(' ') +
                    rows->FieldByName(QStringLiteral("id"))->AsString();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Ann 10", "Ann 12", "Bob 11"}));
}

// Clicks a wizard's button or choice as a user does once it shows: controls shown by the last
// click take their places first, and a choice is clicked on its circle (a stretched one does
// not answer beyond its text).
void ClickControl(QAbstractButton* button) {
    // Flushes pending layout requests so controls just shown by the previous click have their
    // final geometry before being checked and clicked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // ASSERT in a void helper returns only from the helper. A hidden or disabled control fails the
    // test, but the caller's next step still runs.
    ASSERT_TRUE(button->isEnabled() && button->isVisible()) << Plain(button->text()).toStdString();
    // Radio buttons and check boxes are clicked 8 pixels from the left at mid-height, on their
    // mark, because a widget stretched wider than its text does not answer a click beyond it.
    if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button))
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks the tree's database node whose alias starts with the name; the alias.
QString SelectDatabaseNode(TQNDBTree& tree, const QString& name) {
    for (int row = 0; row < tree.model()->rowCount(); ++row) {
        const QModelIndex node = tree.model()->index(row, 0);
        const QString alias = tree.GetNodeAlias(node);
        if (alias.startsWith(name, Qt::CaseInsensitive)) {
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(node).center());
            return alias;
        }
    }
    return QString();
}

// Drives the transfer wizard three times. It exports to a script file, exports into another open
// database, and, when the ODBC driver is present, imports from an ODBC source into a third
// database. The last run also checks that the connection string is not stored as plain text.
TEST_F(MainWindowE2E, TransferWizardExportsToAScriptAndADatabaseAndImportsFromODBC) {
    const QString shop = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(
        shop, QStringLiteral("create table item(id integer primary key, name text);"
                             "create index item_name on item(name);"
                             "insert into item values(1, 'apple'), (2, 'pear');"
                             "create view names as select name from item;"));
    const QString copy = files.file(QStringLiteral("copy.db3"));
    testsupport::createDatabase(copy, QStringLiteral("pragma user_version = 1;"));
    const QString fresh = files.file(QStringLiteral("fresh.db3"));
    testsupport::createDatabase(fresh, QStringLiteral("pragma user_version = 1;"));
    const QString source = files.file(QStringLiteral("odbc source.db"));
    // The source holds an integer beyond 32 bits, a two-byte blob and an all-null row. a_b and axb
    // differ only where the underscore sits; the checks expect each table's own rows.
    testsupport::createDatabase(
        source, QStringLiteral("create table a_b(id integer primary key, big int, data blob);"
                               "create table axb(z real);"
                               "insert into a_b values(1, 3000000000, x'00ff'), (2, null, null);"
                               "insert into axb values(2.5);"));
    // Decided before Start so the ODBC part can be skipped after the two SQLite exports have run.
    const bool odbc = !testsupport::SQLiteODBCDriver().isEmpty();
    Start();
    for (const QString& file : {shop, copy, fresh})
        prompter.OpenAnswers << file;
    // Three Open choices take the three queued paths in order.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 3; }));
    const QString shopAlias = SelectDatabaseNode(tree(), QStringLiteral("shop"));
    ASSERT_FALSE(shopAlias.isEmpty());
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acDataTransferWizard)->isEnabled(); }));

    // Runs the wizard through the menu; step drives it while it shows.
    const auto runWizard = [this](const std::function<void(TfrmTransferWizard&)>& step) {
        bool shown = false;
        WhenShown drive([] { return ActiveModal<TfrmTransferWizard>() != nullptr; },
                        [&] {
                            shown = true;
                            step(*ActiveModal<TfrmTransferWizard>());
                            // A step that failed leaves the wizard open: it is closed so the
                            // test ends.
                            if (auto* left = ActiveModal<TfrmTransferWizard>())
                                left->done(QDialog::Rejected);
                        });
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Import/Export"),
                               QStringLiteral("Data Transfer Wizard")));
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return drive.Done() && QApplication::activeModalWidget() == nullptr; }));
        EXPECT_TRUE(shown);
    };
    // Next through the pages to the run, then Finish once it completed.
    const auto runToFinish = [&](TfrmTransferWizard& w, QString& log) {
        while (w.pcPages->currentIndex() != transferpage::Run)
            ClickControl(w.btnNext);
        ClickControl(w.btnNext);
        log = w.mmoLog->toPlainText();
        ASSERT_EQ(w.btnCancel->text(), QStringLiteral("Finish")) << log.toStdString();
        ClickControl(w.btnCancel);
    };

    // Export to an SQL script: "..." picks the file.
    const QString script = files.file(QStringLiteral("shop.sql"));
    // Answers the save dialog opened by the script file's "..." button; the edit box must then
    // show that path.
    prompter.SaveAnswers << script;
    QString log;
    runWizard([&](TfrmTransferWizard& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Data Transfer Wizard"));
        ClickControl(w.rbExport);
        ClickControl(w.rbScript);
        ClickControl(w.btnScriptFile);
        ASSERT_EQ(w.edScriptFile->text(), script);
        ClickControl(w.btnNext);
        // The encoding choice is on the page after the first Next.
        ClickControl(w.rbUTF8);
        runToFinish(w, log);
    });
    EXPECT_TRUE(log.contains(QStringLiteral("Transfer complete"))) << log.toStdString();
    QFile written(script);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The script holds the row data and the index definition, not just the table.
    EXPECT_TRUE(text.contains("'pear'"));
    EXPECT_TRUE(text.contains("item_name"));

    // Export into the other open database.
    runWizard([&](TfrmTransferWizard& w) {
        ClickControl(w.rbExport);
        ClickControl(w.rbSQLite);
        // The alias of the tree's second database, found in the wizard's list. When it is missing,
        // index 0 is used and the checks below fail.
        const int other = w.cbAliases->findText(tree().GetNodeAlias(tree().model()->index(1, 0)));
        w.cbAliases->setCurrentIndex(other >= 0 ? other : 0);
        runToFinish(w, log);
    });
    {
        // The rows and the view arrived in copy.db3.
        testsupport::SQLiteFile check(copy);
        EXPECT_EQ(check.query(QStringLiteral("select name from item order by id")),
                  QStringList({"apple", "pear"}));
        EXPECT_EQ(check.query(QStringLiteral("select name from sqlite_master where type = "
                                             "'view'")),
                  QStringList({"names"}));
    }
    // The tree was read again: the copied table shows under the other database.
    const QString copyAlias = tree().GetNodeAlias(tree().model()->index(1, 0));
    tree().expandAll();
    // Either of the other two databases' nodes may hold the copied table; the test accepts both.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return tree().FindNode(copyAlias, QStringLiteral("item")).isValid() ||
               tree()
                   .FindNode(tree().GetNodeAlias(tree().model()->index(2, 0)),
                             QStringLiteral("item"))
                   .isValid();
    }));

    // Everything after this needs the ODBC driver; without it the test ends as skipped.
    if (!odbc)
        GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    // Import from an ODBC data source into the fresh database: the connection string typed into
    // the connection editor.
    const QString freshAlias = SelectDatabaseNode(tree(), QStringLiteral("fresh"));
    ASSERT_FALSE(freshAlias.isEmpty());
    ASSERT_TRUE(testsupport::waitFor([&] { return action(acDataTransferWizard)->isEnabled(); }));
    const QString connection = testsupport::SQLiteODBCConnectionString(source);
    runWizard([&](TfrmTransferWizard& w) {
        ClickControl(w.rbImport);
        ClickControl(w.rbADO);
        // The connection editor is a modal opened from inside the wizard's step. Its watcher is
        // registered before the button that opens it is clicked.
        WhenShown edit([] { return ActiveModal<TfrmConnEdit>() != nullptr; },
                       [&] {
                           auto* dialog = ActiveModal<TfrmConnEdit>();
                           QTest::mouseClick(dialog->rbConnectionString, Qt::LeftButton);
                           dialog->edConnectionString->selectAll();
                           QTest::keyClicks(dialog->edConnectionString, connection);
                           QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                       });
        ClickControl(w.btnConnection);
        ASSERT_TRUE(testsupport::waitFor([&] { return edit.Done(); }));
        ASSERT_EQ(w.edConnection->text(), connection);
        ClickControl(w.btnNext);
        // The triggers option is hidden for an import from a connection.
        EXPECT_FALSE(w.cbTriggers->isVisible());
        runToFinish(w, log);
    });
    EXPECT_TRUE(log.startsWith(QStringLiteral("Starting data transfer..."))) << log.toStdString();
    {
        testsupport::SQLiteFile check(fresh);
        // The large integer, the blob's bytes and type, and the NULLs all survive the ODBC import.
        EXPECT_EQ(check.query(QStringLiteral("select id, big, hex(data), typeof(data) from a_b "
                                             "order by id")),
                  QStringList({"1|3000000000|00FF|blob", "2|NULL||null"}));
        EXPECT_EQ(check.query(QStringLiteral("select z from axb")), QStringList({"2.5"}));
    }
    tree().expandAll();
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return tree().FindNode(freshAlias, QStringLiteral("a_b")).isValid(); }));
    // The connection string is kept for the next time, sealed in the settings file.
    Stop();
    QFile ini(settingsFile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(source.toUtf8()));
}

// A database with a partial index and a WITHOUT ROWID table, copied by the wizard into a new
// database made with File > New Database, which is then closed and opened again.
TEST_F(MainWindowE2E, TransferWizardCopiesAPartialIndexAndAWithoutRowidTableToANewFile) {
    const QString stock = files.file(QStringLiteral("stock.db3"));
    testsupport::createDatabase(
        stock, QStringLiteral("create table item(id integer primary key, cat text, qty int);"
                              "create index item_cat on item(cat) where cat is not null;"
                              "create table kv(k text primary key, v) without rowid;"
                              "insert into item values(1, 'a', 2), (2, null, 3);"
                              "insert into kv values('one', 1.5), ('two', x'0102');"));
    const QString made = files.file(QStringLiteral("made.db3"));
    Start();
    prompter.OpenAnswers << stock;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    // Types the file path, clicks the alias box (which may fill in an alias), types "made" only if
    // it stayed empty, then OK.
    WhenShown create([] { return ModalOf<TfrmCreateDB>() != nullptr; },
                     [&made] {
                         auto* dialog = ModalOf<TfrmCreateDB>();
                         QTest::keyClicks(dialog->edDatabaseFile, made);
                         QTest::mouseClick(dialog->edDatabaseAlias, Qt::LeftButton);
                         if (dialog->edDatabaseAlias->text().isEmpty())
                             QTest::keyClicks(dialog->edDatabaseAlias, QStringLiteral("made"));
                         QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                     });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("New Database")));
    // Checked right after the menu call, without polling, so the dialog has run and closed by the
    // time ChooseMenu returns.
    ASSERT_TRUE(create.Done());
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 2; }));
    ASSERT_FALSE(SelectDatabaseNode(tree(), QStringLiteral("stock")).isEmpty());
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acDataTransferWizard)->isEnabled(); }));

    QString log, finish;
    int bar = -1;
    WhenShown drive([] { return ActiveModal<TfrmTransferWizard>() != nullptr; },
                    [&] {
                        auto& w = *ActiveModal<TfrmTransferWizard>();
                        ClickControl(w.rbExport);
                        ClickControl(w.rbSQLite);
                        // The target is the first alias starting with "made", case-sensitive.
                        // std::max falls back to index 0 when none is found.
                        const int other = w.cbAliases->findText(
                            QStringLiteral("made"), Qt::MatchStartsWith | Qt::MatchCaseSensitive);
                        w.cbAliases->setCurrentIndex(std::max(other, 0));
                        while (w.pcPages->currentIndex() != transferpage::Run)
                            ClickControl(w.btnNext);
                        ClickControl(w.btnNext);
                        log = w.mmoLog->toPlainText();
                        finish = w.btnCancel->text();
                        bar = w.pbProgress->value();
                        // Finish is clicked only when the run succeeded. Otherwise the wizard is
                        // rejected so the test can go on to report the log.
                        if (w.btnCancel->text() == QLatin1String("Finish"))
                            ClickControl(w.btnCancel);
                        if (auto* left = ActiveModal<TfrmTransferWizard>())
                            left->done(QDialog::Rejected);
                    });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Import/Export"),
                           QStringLiteral("Data Transfer Wizard")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return drive.Done() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(log.contains(QStringLiteral("Transfer complete"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("cannot be copied"))) << log.toStdString();
    EXPECT_EQ(finish, QStringLiteral("Finish"));
    // A finished run leaves the progress bar at 100.
    EXPECT_EQ(bar, 100);

    // The new file closed and opened again shows the copied tables.
    const QString madeAlias = SelectDatabaseNode(tree(), QStringLiteral("made"));
    ASSERT_FALSE(madeAlias.isEmpty());
    window->UpdateControls();
    // Closing and reopening makes the tree read the new file afresh instead of reusing what the
    // transfer added.
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Close Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    prompter.OpenAnswers << made;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 2; }));
    const QString reopened = SelectDatabaseNode(tree(), QStringLiteral("made"));
    ASSERT_FALSE(reopened.isEmpty());
    tree().expandAll();
    EXPECT_TRUE(testsupport::waitFor([&] {
        return tree().FindNode(reopened, QStringLiteral("item")).isValid() &&
               tree().FindNode(reopened, QStringLiteral("kv")).isValid();
    }));
    // Stops the window before the file is read directly.
    Stop();
    testsupport::SQLiteFile copy(made);
    EXPECT_EQ(copy.query(QStringLiteral("select name, partial from pragma_index_list('item')")),
              QStringList({"item_cat|1"}));
    EXPECT_EQ(copy.query(QStringLiteral("select wr from pragma_table_list where name = 'kv'")),
              QStringList({"1"}));
    EXPECT_EQ(copy.query(QStringLiteral("select id, cat, qty from item order by id")),
              QStringList({"1|a|2", "2|NULL|3"}));
    // Per-row types survive: a REAL and a BLOB in the same column.
    EXPECT_EQ(copy.query(QStringLiteral("select k, typeof(v) from kv")),
              QStringList({"one|real", "two|blob"}));
}

// The Scripting page as a user meets it: a Lua and a Pascal script read a table and show it on
// the Data sub-page, an endless loop ends with Esc; then Tools > Options changes the editor
// font and drops a type mapping, both applied on OK and both still there after a restart.
TEST_F(MainWindowE2E, ScriptsRunAndStopAndOptionsLastAcrossARestart) {
    const QString file = files.file(QStringLiteral("scripts.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "insert into items values (1, 'tea'), (2, 'milk'), (3, 'rice');"));
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    const QModelIndex node = tree().model()->index(0, 0);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
    const QString alias = tree().GetNodeAlias(node);

    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Scripting")));
    TScriptingArea& page = window->Scripting();
    QsciScintilla* editor = page.mmoScript;
    // TypeInto puts each script into the editor; each new script replaces the previous text, as
    // the last check after the restart shows.
    const auto typeScript = [&](const QString& text) { TypeInto(editor, text); };
    // The language box from the keyboard: Up for the first language, Down for the second.
    const auto chooseLanguage = [&](const QString& language) {
        // A click activates the window on a desktop; the offscreen platform needs asking.
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
        page.cbLanguage->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testsupport::waitFor([&] { return page.cbLanguage->hasFocus(); }));
        QTest::keyClick(page.cbLanguage,
                        language == QLatin1String("Lua") ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return page.cbLanguage->currentText() == language; }));
    };
    // Panel 0 of the status bar, where the run reports its outcome.
    const auto status = [this] { return window->StatusPanel(0)->text(); };

    // Lua, run from the Scripting menu.
    chooseLanguage(QStringLiteral("Lua"));
    typeScript(QStringLiteral("q = sqlitequery.new() q:database(getcurrentdatabase()) "
                              "q:sql('select name from items order by id') q:open() "
                              "print('<b>' .. q:getfield(0):value() .. '</b>') displaydata(q)"));
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Scripting"), QStringLiteral("Execute Lua script")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return status().startsWith(QLatin1String("Script executed in ")); }));
    // The output pane shows the printed tags literally, so print output is plain text, not
    // rendered markup.
    EXPECT_EQ(page.mmoScriptingOutput->toPlainText(), QStringLiteral("<b>tea</b>"));
    ASSERT_TRUE(ClickTab(*page.pcScripting, QStringLiteral("Data")));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return page.dbgScriptingData->View()->model()->rowCount() == 3; }));
    EXPECT_EQ(page.dbgScriptingData->View()->model()->rowCount(), 3);

    // Pascal, run with the page's Execute button.
    chooseLanguage(QStringLiteral("Pascal"));
    // The alias is put into the Pascal script with arg(). Rows with id > 1 are milk and rice;
    // Writeln prints the first row's second field followed by a line break.
    typeScript(QStringLiteral(
                   "var Q: TSQLiteQuery; begin Q := TSQLiteQuery.Create(nil); "
                   "Q.Database := GetDatabase('%1'); Q.SQL := 'select id, name from "
                   "items where id > 1'; Q.Open; DisplayData(Q); Writeln(Q.Fields[1].AsString); "
                   "Q.Free; end.")
                   .arg(alias));
    window->UpdateControls();
    QTest::mouseClick(page.btnExecuteScript, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return page.mmoScriptingOutput->toPlainText() == QLatin1String("milk\n"); }));
    EXPECT_EQ(page.dbgScriptingData->View()->model()->rowCount(), 2);

    // An endless loop, run from the Scripting bar and stopped with Esc.
    chooseLanguage(QStringLiteral("Lua"));
    typeScript(QStringLiteral("while true do end"));
    window->UpdateControls();
    bool escaped = false;
    // Once a script can be aborted, Esc goes to the focused widget, or to the window if none has
    // focus.
    WhenShown pressEsc([this] { return window->CanAbort(); },
                       [&] {
                           QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                                       : window.get(),
                                           Qt::Key_Escape);
                           escaped = true;
                       });
    // Started from the Scripting bar's button. The script never ends, so only Esc can finish it;
    // "Script stopped" then shows in the status.
    ASSERT_TRUE(ClickToolButton(*window->Frame().Toolbar(tbScripting), action(acExecuteScript)));
    ASSERT_TRUE(testsupport::waitFor([&] { return escaped && !window->CanAbort(); }));
    EXPECT_EQ(status(), QStringLiteral("Script stopped"));

    // Tools > Options: a bigger editor font in the real font dialog, one type mapping deleted
    // with the real confirmation, OK.
    const QFont before = FixedFont();
    const int mappings = DefaultTypeMappings().Count();
    QFont chosen;
    QString deleteQuestion;
    // Adds 5 points to the size the window started with and confirms with Return. The font
    // actually chosen is kept, since the dialog may adjust it.
    WhenShown pickFont([] { return ModalOf<QFontDialog>() != nullptr; },
                       [&] {
                           auto* dialog = ModalOf<QFontDialog>();
                           QFont font = dialog->currentFont();
                           font.setPointSize(before.pointSize() + 5);
                           dialog->setCurrentFont(font);
                           chosen = dialog->currentFont();
                           QTest::keyClick(dialog, Qt::Key_Return);
                       });
    WhenShown answerYes([] { return ModalOf<QMessageBox>() != nullptr; },
                        [&] {
                            auto* box = ModalOf<QMessageBox>();
                            deleteQuestion = box->text();
                            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                        });
    // showPage clicks a page's entry in the Options list by its exact caption, leading space
    // included. The Fonts button opens the font dialog, Delete on the first mapping opens the
    // confirmation, and OK applies both.
    WhenShown options([] { return ModalOf<TfrmOptions>() != nullptr; },
                      [&] {
                          auto* dialog = ModalOf<TfrmOptions>();
                          const auto showPage = [dialog](const QString& caption) {
                              const QList<QListWidgetItem*> items =
                                  dialog->lbPages->findItems(caption, Qt::MatchExactly);
                              ASSERT_EQ(items.size(), 1);
                              QListWidget* list = dialog->lbPages;
                              QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                                list->visualItemRect(items.first()).center());
                          };
                          showPage(QStringLiteral(" Fonts"));
                          QTest::mouseClick(dialog->Fonts().btnFixedFont, Qt::LeftButton);
                          showPage(QStringLiteral(" Type Mappings"));
                          QTableWidget* grid = dialog->TypeMappings().grdTypeMappings;
                          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                            grid->visualItemRect(grid->item(0, 0)).center());
                          QTest::mouseClick(dialog->TypeMappings().btnDeleteMapping,
                                            Qt::LeftButton);
                          QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                      });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Options")));
    ASSERT_TRUE(testsupport::waitFor([&] { return options.Done() && !ModalOf<TfrmOptions>(); }));
    EXPECT_TRUE(pickFont.Done());
    EXPECT_EQ(deleteQuestion, QStringLiteral("Delete record?"));
    ASSERT_NE(chosen.pointSize(), before.pointSize());
    // The new size reaches the global fixed font, the Scripting editor and the SQL editor's lexer.
    EXPECT_EQ(FixedFont().pointSize(), chosen.pointSize());
    EXPECT_EQ(editor->font().pointSize(), chosen.pointSize());
    EXPECT_EQ(sqlTab().mmoSQL->lexer()->defaultFont().pointSize(), chosen.pointSize());
    // One mapping fewer both in the defaults and in the mappings of the database already open.
    EXPECT_EQ(DefaultTypeMappings().Count(), mappings - 1);
    auto* database =
        dynamic_cast<TQNSQLiteDatabase*>(GlobalData().MetaList().FindDatabaseByAliasName(alias));
    ASSERT_TRUE(database);
    EXPECT_EQ(database->TypeMappings().Count(), mappings - 1);
    Stop();

    // Both kept by the settings.
    Start();
    EXPECT_EQ(FixedFont().pointSize(), chosen.pointSize());
    EXPECT_EQ(DefaultTypeMappings().Count(), mappings - 1);
    // Stored as the SQL tabs are: line by line.
    EXPECT_EQ(window->Scripting().mmoScript->text().trimmed(), QStringLiteral("while true do end"));
}

// A database made from the File menu, a transaction with a savepoint rolled back to and the
// rest committed; the file backed up through the dialog, a copy damaged and repaired.
TEST_F(MainWindowE2E, CreateTransactBackUpAndRepairThroughTheMenus) {
    const QString file = files.file(QStringLiteral("made.db3"));
    Start();

    // File > New Database: the real dialog, filled with keys, OK.
    WhenShown create([] { return ModalOf<TfrmCreateDB>() != nullptr; },
                     [&file] {
                         auto* dialog = ModalOf<TfrmCreateDB>();
                         // OK stays disabled until a file name is typed.
                         EXPECT_FALSE(dialog->btnOK->isEnabled());
                         QTest::keyClicks(dialog->edDatabaseFile, file);
                         // Leaving the file box proposes the alias from the file's name.
                         QTest::mouseClick(dialog->edDatabaseAlias, Qt::LeftButton);
                         if (dialog->edDatabaseAlias->text().isEmpty())
                             QTest::keyClicks(dialog->edDatabaseAlias, QStringLiteral("made"));
                         EXPECT_EQ(dialog->edDatabaseAlias->text(), QStringLiteral("made"));
                         QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                     });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("New Database")));
    ASSERT_TRUE(create.Done());
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    ASSERT_TRUE(QFileInfo::exists(file));
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                      tree().visualRect(tree().model()->index(0, 0)).center());
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    RunQuery(QStringLiteral("create table t(a);"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));

    // Transaction > Begin, an insert, a savepoint named with a blank, another insert, Rollback
    // to the savepoint, Commit.
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Transaction"), QStringLiteral("Begin Transaction")));
    RunQuery(QStringLiteral("insert into t values (1);"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));
    // The savepoint is named with a blank in it; it must still be listed and chosen by that name.
    WhenShown name([] { return ModalOf<TfrmGenericTextInput>() != nullptr; },
                   [] {
                       auto* input = ModalOf<TfrmGenericTextInput>();
                       QTest::keyClicks(input->edValue, QStringLiteral("sp one"));
                       QTest::keyClick(input->edValue, Qt::Key_Return);
                   });
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Transaction"), QStringLiteral("Savepoint")));
    ASSERT_TRUE(name.Done());
    RunQuery(QStringLiteral("insert into t values (2);"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));
    window->UpdateControls();
    QMenu* transaction = OpenMenu(*window, QStringLiteral("Transaction"));
    ASSERT_TRUE(transaction);
    QAction* rollbackTo = FindByCaption(transaction->actions(), QStringLiteral("Rollback to..."));
    ASSERT_TRUE(rollbackTo && rollbackTo->menu());
    ASSERT_TRUE(Choose(transaction, QStringLiteral("Rollback to...")));
    QMenu* savepoints = rollbackTo->menu();
    ASSERT_TRUE(testsupport::waitFor([savepoints] { return savepoints->isVisible(); }));
    // The message after << is a lambda called on the spot. It lists the savepoint entries, marking
    // disabled ones with "(off)".
    ASSERT_TRUE(Choose(savepoints, QStringLiteral("sp one"))) << [savepoints] {
        QStringList entries;
        for (QAction* entry : savepoints->actions())
            entries << entry->text() + (entry->isEnabled() ? "" : " (off)");
        return entries.join(", ").toStdString();
    }();
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Transaction"), QStringLiteral("Commit")));
    // Rolling back to the savepoint dropped the second insert, so after Commit only 1 is in the
    // file.
    EXPECT_EQ(testsupport::SQLiteFile(file).query(QStringLiteral("select a from t")),
              QStringList{"1"});
    // Adds 2000 rows of 100 random bytes, so the table spans many pages and a damaged page in the
    // middle costs only part of it.
    RunQuery(QStringLiteral("insert into t select randomblob(100) from (with recursive "
                            "n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                            "select i from n);"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));

    // Database > Backup: a name typed, Start, then Close.
    const QString copy = files.file(QStringLiteral("copy.db3"));
    QString progress;
    // Types the backup path, starts, keeps the progress label's final text and closes.
    WhenShown backup([] { return ModalOf<TfrmBackupDatabase>() != nullptr; },
                     [&copy, &progress] {
                         auto* dialog = ModalOf<TfrmBackupDatabase>();
                         EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Backup database"));
                         QTest::keyClicks(dialog->edFileName, copy);
                         QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
                         progress = dialog->lblProgress->text();
                         QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
                     });
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Backup")));
    ASSERT_TRUE(backup.Done());
    // The dialog's last word says the copy finished.
    EXPECT_TRUE(progress.startsWith(QStringLiteral("Backup complete: ")) &&
                progress.endsWith(QStringLiteral(" pages copied.")))
        << progress.toStdString();
    {
        testsupport::SQLiteFile backedUp(copy);
        EXPECT_EQ(backedUp.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        // The backup passes integrity_check and holds 1 + 2000 = 2001 rows.
        EXPECT_EQ(backedUp.scalar(QStringLiteral("select count(*) from t")),
                  QStringLiteral("2001"));
    }

    // A copy of the backup with a page in the middle overwritten, opened and repaired.
    const QString damaged = files.file(QStringLiteral("damaged.db3"));
    ASSERT_TRUE(QFile::copy(copy, damaged));
    // The damage is done by the fixture's OverwriteMiddlePage helper on the copy, never on the
    // backup itself.
    ASSERT_NO_FATAL_FAILURE(mainwindowtest::OverwriteMiddlePage(damaged, 1024));
    prompter.OpenAnswers << damaged;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 2; }));
    // Of the two open databases, the one whose alias is "damaged" is clicked; the wait below
    // confirms it became current.
    for (int row = 0; row < 2; ++row) {
        const QModelIndex node = tree().model()->index(row, 0);
        if (tree().GetNodeAlias(node) == QLatin1String("damaged"))
            QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                              tree().visualRect(node).center());
    }
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return tree().GetNodeAlias(tree().currentIndex()) == QLatin1String("damaged"); }));
    QString log;
    WhenShown repair([] { return ModalOf<TfrmRepair>() != nullptr; },
                     [&log] {
                         auto* dialog = ModalOf<TfrmRepair>();
                         // Repair offers a new database by default.
                         EXPECT_TRUE(dialog->rbNewDatabase->isChecked());
                         QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
                         log = dialog->mmoLog->toPlainText();
                         QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
                     });
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Repair")));
    ASSERT_TRUE(repair.Done());
    EXPECT_TRUE(log.contains(QStringLiteral("Total time: "))) << log.toStdString();
    // Repair into a new database names the result after the damaged file with "_repaired" added
    // before the suffix.
    const QString repaired = files.file(QStringLiteral("damaged_repaired.db3"));
    testsupport::SQLiteFile result(repaired);
    EXPECT_EQ(result.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // Some rows are lost with the damaged page (fewer than 2001) but most are recovered (more than
    // 1000).
    const int rows = result.scalar(QStringLiteral("select count(*) from t")).toInt();
    EXPECT_GT(rows, 1000);
    EXPECT_LT(rows, 2001);
}

// A copy of a shop's file whose invoice page lost two rows without any read error, repaired in
// place through the real dialog: the log counts the two rows against the table's index, the run
// is no success, and the damaged original stays beside under a free backup name.
TEST_F(MainWindowE2E, RepairInPlaceCountsSilentlyLostRowsAndKeepsTheOriginal) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table invoices(id integer primary key, customer integer, "
                             "total real);"
                             "create index invoices_customer on invoices(customer);"
                             "with recursive n(i) as (select 1 union all select i + 1 from n "
                             "where i < 412) insert into invoices select i, i % 59, i * 1.25 "
                             "from n;"));
    {
        int page = 0;
        int cells = 0;
        int pageSize = 0;
        {
            testsupport::SQLiteFile db(file);
            // dbstat lists the table's leaf pages in path order. At least two are required so the
            // damaged first leaf is not the whole table.
            const QStringList leaves = db.query(
                QStringLiteral("select pageno, ncell from dbstat where name = 'invoices' and "
                               "pagetype = 'leaf' order by path"));
            ASSERT_GE(leaves.size(), 2);
            // Each row reads "pageno|ncell"; section() splits it on the bar.
            page = leaves.at(0).section(QLatin1Char('|'), 0, 0).toInt();
            cells = leaves.at(0).section(QLatin1Char('|'), 1, 1).toInt();
            pageSize = db.scalar(QStringLiteral("pragma page_size")).toInt();
        }
        // The leaf's cell count two lower: its last two rows vanish from every read.
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page p starts at (p - 1) × page size. For page 3 with
        // 4096-byte pages the write goes to byte 8192 + 3.
        ASSERT_TRUE(bytes.seek(qint64(page - 1) * pageSize + 3));
        // The new count is written as two bytes, high byte first. For 90 cells, 88 becomes the
        // bytes 0 and 88.
        bytes.write(QByteArray(1, char((cells - 2) >> 8)) + char((cells - 2) & 0xff));
    }
    // An existing .bak holds other bytes. The repair must not overwrite it and picks .bak_1
    // instead.
    QFile older(file + QStringLiteral(".bak"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older backup");
    older.close();
    // The damaged bytes are read before the repair, to compare against the copy it keeps.
    QByteArray damaged;
    {
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        damaged = bytes.readAll();
    }

    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                      tree().visualRect(tree().model()->index(0, 0)).center());
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().currentIndex().isValid(); }));

    QString log;
    WhenShown repair([] { return ModalOf<TfrmRepair>() != nullptr; },
                     [&log] {
                         auto* dialog = ModalOf<TfrmRepair>();
                         // On the button's mark: the widget is wider than its clickable part.
                         QTest::mouseClick(dialog->rbSameDatabase, Qt::LeftButton, {},
                                           QPoint(8, dialog->rbSameDatabase->height() / 2));
                         EXPECT_TRUE(dialog->rbSameDatabase->isChecked());
                         QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
                         log = dialog->mmoLog->toPlainText();
                         QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
                     });
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Repair")));
    ASSERT_TRUE(repair.Done());

    const QStringList lines = log.split(QLatin1Char('\n'));
    // 412 rows exist, 2 are unreachable, so 410 copied and 2 skipped. The per-table line below
    // repeats the 2 of 412.
    EXPECT_TRUE(lines.contains(QStringLiteral("Records copied: 410, skipped: 2")))
        << log.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  table invoices: 2 of 412 records")));
    EXPECT_TRUE(lines.contains(QStringLiteral("The original database has been kept as ") + file +
                               QStringLiteral(".bak_1")))
        << log.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Repair finished with data loss.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Repair successful!")));
    QFile kept(file + QStringLiteral(".bak_1"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The kept copy equals the damaged file byte for byte, and the older .bak is left as written.
    EXPECT_EQ(kept.readAll(), damaged);
    QFile untouched(file + QStringLiteral(".bak"));
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("an older backup"));
    testsupport::SQLiteFile repaired(file);
    EXPECT_EQ(repaired.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // After the in-place repair the file is sound and holds the 410 readable rows.
    EXPECT_EQ(repaired.scalar(QStringLiteral("select count(*) from invoices")),
              QStringLiteral("410"));
}

// Help > Check for Update: first without an update server, then against a local https server
// that offers a newer version; its archive downloaded through the real update dialog lands in
// the download folder, while the open transaction and the settings stay as they were.
TEST_F(MainWindowE2E, CheckForUpdateAndDownloadTheOfferedArchive) {
    httpstest::TLocalHttpsServer server;
    ASSERT_TRUE(server.Listening());
    server.Trust();
    // 150000 bytes of 'a' plus "end", 150003 bytes in all. The final bytes show the whole body
    // arrived.
    const QByteArray archive = QByteArray(150000, 'a') + "end";
    // The version file is served chunked, so the client must read a chunked body.
    server.Set("/version.txt", {200, "999.0.0.1\n", httpstest::TBodyMode::Chunked});
    server.Set("/KestraneSetup.tar.gz", {200, archive});
    // The checksum file holds the archive's SHA-256 in hex, two spaces and the file name.
    server.Set("/KestraneSetup.tar.gz.sha256",
               {200, QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() +
                         "  KestraneSetup.tar.gz\n"});
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table items(id integer primary key);"));

    // Returns a watcher that answers the next message box with Return and keeps its text. The
    // QString is captured by reference and must outlive the watcher.
    auto answerMessage = [](QString& text) {
        return std::make_unique<WhenShown>([] { return ActiveModal<QMessageBox>() != nullptr; },
                                           [&text] {
                                               auto* box = ActiveModal<QMessageBox>();
                                               text = box->text();
                                               QTest::keyClick(box, Qt::Key_Return);
                                           });
    };
    Start();
    QString message;
    auto noServer = answerMessage(message);
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("Check for Update")));
    ASSERT_TRUE(testsupport::waitFor([&] { return noServer->Done(); }));
    EXPECT_EQ(message, QStringLiteral("No update server is configured."));
    Stop();

    {
        // Written between Stop and Start, and flushed with UpdateFile, so the next window reads
        // the local server's base address.
        TIniSettingsStore settings(settingsFile);
        settings.WriteString(QStringLiteral("Persistent"), QStringLiteral("UpdateServer"),
                             server.Base());
        settings.UpdateFile();
    }
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    // Leaves a transaction open in the session, so the update check is shown to run without
    // touching it.
    RunQuery(QStringLiteral("begin; insert into items values (1);"));
    // value(0) gives null on an empty list; the ASSERT stops there rather than dereferencing.
    TQNSQLiteDatabase* database = window->Links().Databases->OpenDatabases().value(0);
    ASSERT_TRUE(database);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !window->CanAbort() && database->GetInTransaction(); }));
    // A byte copy of the settings file before the check, compared after it to show nothing was
    // written.
    const QByteArray settingsBefore = [this] {
        QFile stored(settingsFile);
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }();

    TOpenedUrls urls;
    QStringList shown;
    QString fileLabel;
    // Reads the four labels, clicks Download, waits until FDownloading clears, keeps the file
    // label and leaves with Escape.
    WhenShown download(
        [] { return ModalOf<TfrmWebUpdate>() != nullptr; },
        [&] {
            auto* dialog = ModalOf<TfrmWebUpdate>();
            shown << dialog->windowTitle() << dialog->lblProductName->text()
                  << dialog->lblInstalledVersion->text() << dialog->lblWebsiteVersion->text();
            QTest::mouseClick(dialog->btnDownload, Qt::LeftButton);
            EXPECT_TRUE(testsupport::waitFor([dialog] { return !dialog->FDownloading; }));
            fileLabel = dialog->lblFile->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("Check for Update")));
    // Up to 30000 ms, as the download goes through real HTTPS requests.
    ASSERT_TRUE(testsupport::waitFor([&] { return download.Done(); }, 30000));
    ASSERT_TRUE(testsupport::waitFor([] { return ActiveModal<QDialog>() == nullptr; }));
    EXPECT_EQ(shown,
              (QStringList{"Check for update", "Kestrane Tavrel", TAVREL_VERSION, "999.0.0.1"}));

    const QString folder = QDir(home.path()).filePath(QStringLiteral("Downloads"));
    const QString kept = QDir(folder).filePath(QStringLiteral("KestraneSetup.tar.gz"));
    EXPECT_EQ(fileLabel, QStringLiteral("Downloaded to ") + kept);
    QFile setup(kept);
    ASSERT_TRUE(setup.open(QIODevice::ReadOnly));
    EXPECT_EQ(setup.readAll(), archive);
    // Only the archive is in the folder, hidden files included, so no partial or temporary file is
    // left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(urls.Urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Nothing was run and the program goes on: the transaction is open, the settings unsaved.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(database->GetInTransaction());
    QFile stored(settingsFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), settingsBefore);
    // Three requests: the version file, the archive and its checksum.
    EXPECT_EQ(server.Requests().size(), 3);
    RunQuery(QStringLiteral("rollback;"));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !window->CanAbort() && !database->GetInTransaction(); }));
}

// A table's design changed and applied from the Design menu: the table takes the new column
// name, its rows, index and trigger stay.
TEST_F(MainWindowE2E, ATableDesignAppliedFromTheDesignMenuKeepsItsRows) {
    const QString file = files.file(QStringLiteral("design.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "with recursive c(x) as (select 1 union all select x + 1 from c "
                             "where x < 200) insert into items select x, 'item ' || x from c;"
                             "create index items_name on items(name);"
                             "create table log(x);"
                             "create trigger items_ins after insert on items begin "
                             "insert into log values (new.id); end;"));
    Start();
    OpenAndBrowse(file, QStringLiteral("items"));
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    ASSERT_TRUE(database);
    TdmKestrane* dm = dmKestrane();
    // The design's field table must be open before a field can be located and edited in it.
    ASSERT_TRUE(testsupport::waitFor([dm] { return dm && dm->tblFields->Active(); }));
    // The Design page reads the selected table's design and holds its name box; where the
    // window has no such page the test reads the design the same way.
    TDesignPageState page;
    page.TableName = QStringLiteral("items");
    std::optional<TDesignStandIn> design;
    if (!window->Links().Design.Connected()) {
        design.emplace(*window, window->Links().Design);
        design->OnDesignPageState = [&page] { return page; };
        design->OnEditingDesign = [dm] { return dm->FTableDesignModified; };
        FillTableDesign(*dm, *GlobalData().CurrentTableInfo(), *database);
    }
    // Renames the field in the design, updates references to it with RenameReferences, and sets
    // both modified flags, so Apply sees a changed design.
    ASSERT_TRUE(dm->tblFields->Locate(QStringLiteral("Name"), Variant(QStringLiteral("name")), {}));
    dm->tblFields->Edit();
    dm->tblFields->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("title"));
    dm->tblFields->Post();
    dm->RenameReferences(QStringLiteral("name"), QStringLiteral("title"));
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
    window->UpdateControls();

    // No message may show: an error would be one.
    QString message;
    // Any message box is rejected and its text kept, so a failure shows in the wait's message
    // instead of blocking the run.
    WhenShown noMessage([] { return ActiveModal<QMessageBox>() != nullptr; },
                        [&message] {
                            auto* box = ActiveModal<QMessageBox>();
                            message = box->text();
                            box->reject();
                        });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")));
    // The apply is done when nothing can be aborted and the design is no longer marked modified.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !window->CanAbort() && !dm->FTableDesignModified;
    })) << message.toStdString();
    EXPECT_EQ(message, QString());
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Ready!"));
    EXPECT_EQ(
        database->PragmaColumn(QStringLiteral("select name from pragma_table_info('items')"), 0),
        (QStringList{"id", "title"}));
    // Every row kept its value under the new name: 200 rows match 'item ' || id. max() compares
    // text, so "item 99" sorts above "item 200".
    EXPECT_EQ(database->PragmaColumn(
                  QStringLiteral("select count(*) || ' ' || max(title) from items where title = "
                                 "'item ' || id"),
                  0),
              QStringList{QStringLiteral("200 item 99")});
    // The index now covers the renamed column.
    EXPECT_EQ(database->PragmaColumn(
                  QStringLiteral("select name from pragma_index_info('items_name')"), 0),
              QStringList{QStringLiteral("title")});
    // The trigger survived: it logs the new row's id, 201.
    database->Execute(QStringLiteral("insert into items(title) values ('new')"));
    EXPECT_EQ(database->PragmaColumn(QStringLiteral("select x from log"), 0),
              QStringList{QStringLiteral("201")});
}

} // namespace

// Rows copied from one database's grid with Ctrl+A, Ctrl+C and pasted with Ctrl+V into another
// database's table through the real mapping dialog; a table copied in the tree and pasted into
// the other database, then renamed and deleted there through the Database menu.
TEST_F(MainWindowE2E, RowsAndATableCopiedBetweenDatabasesThenRenamedAndDeleted) {
    const QString first = files.file(QStringLiteral("first.db3"));
    const QString second = files.file(QStringLiteral("second.db3"));
    testsupport::createDatabase(
        first, QStringLiteral("create table src(id integer primary key, name text);"
                              "with recursive c(x) as (select 1 union all select x + 1 from c "
                              "where x < 1000) insert into src select x, 'row ' || x from c;"));
    testsupport::createDatabase(
        second, QStringLiteral("create table dst(id integer primary key, name text "
                               "not null default 'none', extra text default 'e');"));
    Start();
    for (const QString& file : {first, second}) {
        prompter.OpenAnswers << file;
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    }
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 2; }));
    const QString firstAlias = tree().GetNodeAlias(tree().model()->index(0, 0));
    const QString secondAlias = tree().GetNodeAlias(tree().model()->index(1, 0));
    tree().expandAll();
    // Makes the window active, finds the node (the database node when `name` is empty), scrolls it
    // into view, clicks it and waits until it is current.
    const auto click = [this](const QString& alias, const QString& name) {
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
        const QModelIndex node =
            name.isEmpty() ? tree().FindNodeByAliasName(alias) : tree().FindNode(alias, name);
        ASSERT_TRUE(node.isValid()) << name.toStdString();
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == node; }));
    };
    // Shows the table on the Data page and waits until the grid has a name column and, except for
    // the empty dst, some rows. It then clicks row 0 and gives the grid view focus, so key presses
    // reach it.
    const auto browse = [&](const QString& alias, const QString& table) {
        click(alias, table);
        ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
        TKestraneDBGrid& grid = *window->DataPage().dbgData;
        ASSERT_TRUE(testsupport::waitFor([&] {
            TDataSet* rows = dataOf(grid);
            return rows && rows->Active() && rows->FindField(QStringLiteral("name")) != nullptr &&
                   (table == QLatin1String("dst") || view(grid).model()->rowCount() > 0);
        }));
        // A click activates the window on a desktop; the offscreen platform needs asking.
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
        QTest::mouseClick(view(grid).viewport(), Qt::LeftButton, {},
                          view(grid).visualRect(view(grid).model()->index(0, 1)).center());
        view(grid).setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return view(grid).hasFocus(); }));
    };

    // All rows of src copied from its grid.
    browse(firstAlias, QStringLiteral("src"));
    TKestraneDBGrid& grid = *window->DataPage().dbgData;
    QTest::keyClick(&view(grid), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view(grid), Qt::Key_C, Qt::ControlModifier);
    // The copy is done when the clipboard carries text/csv. The failure message names the class of
    // the focused widget.
    ASSERT_TRUE(testsupport::waitFor([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("text/csv"));
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "no focus");
    // 1001 line breaks for the 1000 copied rows.
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 1001);

    // Pasted into dst: the mapping dialog pairs the columns by name; OK.
    browse(secondAlias, QStringLiteral("dst"));
    QString description;
    WhenShown mapping([] { return ModalOf<TfrmFieldMapping>() != nullptr; },
                      [&description] {
                          auto* dialog = ModalOf<TfrmFieldMapping>();
                          description = dialog->lblDescription->text();
                          QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
                      });
    TQNSQLiteDatabase* target = dynamic_cast<TQNSQLiteDatabase*>(
        GlobalData().MetaList().FindDatabaseByAliasName(secondAlias));
    ASSERT_NE(target, nullptr);
    {
        // An error box would otherwise wait unseen.
        QString error;
        // Rejects any message box and keeps its text, so a paste error shows up in the failure
        // message instead of waiting unseen.
        WhenShown noError([] { return ModalOf<QMessageBox>() != nullptr; },
                          [&error] {
                              auto* box = ModalOf<QMessageBox>();
                              error = box->text();
                              box->reject();
                          });
        QTest::keyClick(&view(grid), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::waitFor([&] {
            return target->GetStringValue(QStringLiteral("select count(*) from dst")) ==
                   QLatin1String("1000");
        })) << error.toStdString()
            << " / " << description.toStdString();
    }
    // The grid shows them.
    ASSERT_TRUE(testsupport::waitFor([&] { return view(grid).model()->rowCount() > 0; }));
    EXPECT_EQ(description,
              QStringLiteral("Please select the field mapping for the Paste operation:"));
    // max() compares text, so "row 999" is the largest name. Every row takes extra's default 'e',
    // since the source has no such column.
    EXPECT_EQ(target->GetStringValue(QStringLiteral(
                  "select count(*) || ' ' || max(name) || ' ' || min(extra) from dst")),
              QStringLiteral("1000 row 999 e"));

    // The table src copied in the tree and pasted on the other database, confirmed with Yes.
    click(firstAlias, QStringLiteral("src"));
    tree().setFocus();
    window->UpdateControls();
    // Ctrl+C on the tree puts the selected table on the clipboard in the objects format, not as
    // text.
    QTest::keyClick(&tree(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitFor([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("application/x-kestrane-objects"));
    }));
    click(secondAlias, QString());
    QString question;
    WhenShown yes([] { return ModalOf<QMessageBox>() != nullptr; },
                  [&question] {
                      auto* box = ModalOf<QMessageBox>();
                      question = box->text();
                      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                  });
    window->UpdateControls();
    QTest::keyClick(&tree(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return tree().FindNode(secondAlias, QStringLiteral("src")).isValid(); }));
    // Both aliases in the question pass through QuoteObjectIfNeeded, so aliases that need quoting
    // show quoted.
    EXPECT_EQ(question,
              QStringLiteral("Copy selected objects from %1 to %2?")
                  .arg(QuoteObjectIfNeeded(firstAlias), QuoteObjectIfNeeded(secondAlias)));
    EXPECT_EQ(target->GetStringValue(QStringLiteral("select count(*) from src")),
              QStringLiteral("1000"));

    // Renamed there by the Database menu, through the real input box.
    tree().expandAll();
    click(secondAlias, QStringLiteral("src"));
    QString caption;
    WhenShown rename([] { return ModalOf<TfrmGenericTextInput>() != nullptr; },
                     [&caption] {
                         auto* input = ModalOf<TfrmGenericTextInput>();
                         caption = input->windowTitle();
                         input->edValue->selectAll();
                         QTest::keyClicks(input->edValue, QStringLiteral("copied"));
                         QTest::keyClick(input->edValue, Qt::Key_Return);
                     });
    window->UpdateControls();
    // The menu entry's caption carries the selected table's name.
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Rename Table src")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return tree().FindNode(secondAlias, QStringLiteral("copied")).isValid(); }));
    EXPECT_EQ(caption, QStringLiteral("Rename table src"));

    // And deleted, confirmed with Yes: the first database keeps its own src.
    tree().expandAll();
    click(secondAlias, QStringLiteral("copied"));
    QString deleteQuestion;
    WhenShown confirm([] { return ModalOf<QMessageBox>() != nullptr; },
                      [&deleteQuestion] {
                          auto* box = ModalOf<QMessageBox>();
                          deleteQuestion = box->text();
                          QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                      });
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Delete")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !tree().FindNode(secondAlias, QStringLiteral("copied")).isValid(); }));
    EXPECT_EQ(deleteQuestion, QStringLiteral("Delete table copied?"));
    // The delete removed only the copy; the first database's src is still there.
    EXPECT_TRUE(tree().FindNode(firstAlias, QStringLiteral("src")).isValid());
}

// Tools > Options: "Show images" cleared on the Data page of the real dialog and a bigger
// application font picked in the real font dialog. After OK the picture cell shows as text
// and the menus and bars use the new font; both hold after a restart.
TEST_F(MainWindowE2E, PicturesAndTheApplicationFontChangedInOptions) {
    // Saves the application and tooltip fonts and restores them when the test ends, since the font
    // change applies process-wide.
    struct TRestoreFonts {
        const QFont App = QApplication::font();
        const QFont Hint = QToolTip::font();
        ~TRestoreFonts() {
            QApplication::setFont(App);
            QToolTip::setFont(Hint);
        }
    } restoreFonts;
    // A 20 × 12 PNG stored as a blob through a hex literal, so the cell can be checked for an
    // image of that exact size.
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QString file = files.file(QStringLiteral("pictures.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table pics(id integer primary key, p blob);"
                                               "insert into pics values (1, x'%1');")
                                    .arg(QString::fromLatin1(png.toHex())));
    Start();
    OpenAndBrowse(file, QStringLiteral("pics"));
    TKestraneDBGrid& grid = *window->DataPage().dbgData;
    // The column is found by name in the grid model's column list, not by a fixed index.
    const QModelIndex cell =
        grid.Model()->index(0, int(grid.Model()->ColumnNames().indexOf(QStringLiteral("p"))));
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(grid.Model()->data(cell, Qt::DecorationRole).value<QImage>().size(), QSize(20, 12));

    const QFont before = window->font();
    QFont chosen;
    WhenShown pickFont([] { return ModalOf<QFontDialog>() != nullptr; },
                       [&] {
                           auto* dialog = ModalOf<QFontDialog>();
                           QFont font = dialog->currentFont();
                           // std::max(1, ...) guards a font sized in pixels, whose pointSize() is
                           // -1. The chosen size then stays positive and differs from the old one.
                           font.setPointSize(std::max(1, before.pointSize()) + 4);
                           dialog->setCurrentFont(font);
                           chosen = dialog->currentFont();
                           QTest::keyClick(dialog, Qt::Key_Return);
                       });
    WhenShown options(
        [] { return ModalOf<TfrmOptions>() != nullptr; },
        [&] {
            auto* dialog = ModalOf<TfrmOptions>();
            const auto showPage = [dialog](const QString& caption) {
                const QList<QListWidgetItem*> items =
                    dialog->lbPages->findItems(caption, Qt::MatchExactly);
                ASSERT_EQ(items.size(), 1);
                QListWidget* list = dialog->lbPages;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(items.first()).center());
            };
            showPage(QStringLiteral(" Data"));
            QCheckBox* showImages = dialog->Data().cbShowImages;
            ASSERT_TRUE(testsupport::waitFor([showImages] { return showImages->isVisible(); }));
            ASSERT_TRUE(showImages->isChecked());
            // The click goes to the clickable rectangle the style reports for the check box, so it
            // hits the box whatever the widget's width.
            QStyleOptionButton option;
            option.initFrom(showImages);
            option.text = showImages->text();
            const QRect clickable = showImages->style()->subElementRect(
                QStyle::SE_CheckBoxClickRect, &option, showImages);
            QTest::mouseClick(showImages, Qt::LeftButton, {}, clickable.center());
            ASSERT_FALSE(showImages->isChecked());
            showPage(QStringLiteral(" Fonts"));
            QTest::mouseClick(dialog->Fonts().btnDefaultFont, Qt::LeftButton);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Options")));
    ASSERT_TRUE(testsupport::waitFor([&] { return options.Done() && !ModalOf<TfrmOptions>(); }));
    ASSERT_TRUE(pickFont.Done());
    ASSERT_NE(chosen.pointSize(), before.pointSize());

    // The picture cell as text, in every grid's way of showing it.
    EXPECT_FALSE(grid.Model()->data(cell, Qt::DecorationRole).isValid());
    EXPECT_EQ(grid.Model()->data(cell, Qt::DisplayRole).toString(), QStringLiteral("(BLOB)"));
    // The new font in the window, a menu of the menu bar as it opens, and the bars.
    EXPECT_EQ(window->font().pointSize(), chosen.pointSize());
    QAction* toolsTitle = FindByCaption(window->menuBar()->actions(), QStringLiteral("Tools"));
    ASSERT_TRUE(toolsTitle && toolsTitle->menu());
    // The Tools menu's font is polled, since it may update after OK returns.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return toolsTitle->menu()->font().pointSize() == chosen.pointSize();
    })) << toolsTitle->menu()->font().pointSize();
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    QMenu* tools = OpenMenu(*window, QStringLiteral("Tools"));
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->font().pointSize(), chosen.pointSize());
    tools->close();
    EXPECT_EQ(window->Frame().Toolbar(tbDatabase)->font().pointSize(), chosen.pointSize());
    Stop();

    Start();
    // A new start reads the switch back both into the settings and into the Data grid, and the
    // chosen size into the window and the application font.
    EXPECT_FALSE(window->Settings().ShowImages);
    EXPECT_FALSE(window->DataPage().dbgData->ShowImages());
    EXPECT_EQ(window->font().pointSize(), chosen.pointSize());
    EXPECT_EQ(QApplication::font().pointSize(), chosen.pointSize());
}

// The SQL page's editors are made when the page first shows. Two restarts in which the page
// never shows keep its tabs, their texts and the active tab; the first showing brings them back
// and F5 runs the first tab's text.
TEST_F(MainWindowE2E, SQLTabsOutliveRestartsWithoutTheSQLPageAndRunOnItsFirstShowing) {
    const QString file = files.file(QStringLiteral("answers.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table answers(value integer);"
                                                     "insert into answers values (42), (7);"));
    const QString first = QStringLiteral("select value from answers where value > 10;");
    const QString second = QStringLiteral("select count(*) from answers;");
    Start();
    // At start, SQL tab editors are not built; the click on the SQL tab builds them.
    EXPECT_FALSE(window->BatchArea().SQLTabsBuilt());
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    EXPECT_TRUE(window->BatchArea().SQLTabsBuilt());
    RunQuery(first);
    ASSERT_TRUE(testsupport::waitFor([this] {
        TDataSet* rows = sqlTab().dbgSQL->DataSet();
        return rows && rows->Active() && rows->RecordCount() == 1;
    }));
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("SQL"), QStringLiteral("New SQL Tab")));
    QTabWidget& sqlTabs = *window->BatchArea().pcSQL();
    ASSERT_EQ(sqlTabs.count(), 2);
    // The second tab is the active one after New SQL Tab, so the text goes into it.
    QTest::keyClicks(sqlTab().mmoSQL, second);
    // SQL 1 is made active, and the Database page shown, before Stop, so both are what the
    // restarts must keep.
    ASSERT_TRUE(ClickTab(sqlTabs, QStringLiteral("SQL 1")));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Database")));
    Stop();

    // Each pass starts a window on the Database page without building the tabs. The first pass
    // stops it; the second leaves the window running for the checks below.
    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        Start();
        EXPECT_EQ(window->Frame().ActivePage(), pgDatabase);
        EXPECT_FALSE(window->BatchArea().SQLTabsBuilt());
        // The commands' states read the waiting tabs without making their editors.
        window->UpdateControls();
        EXPECT_EQ(window->BatchArea().SQLTabCount(), 2);
        EXPECT_FALSE(window->BatchArea().SQLTabsBuilt());
        if (restart == 1)
            Stop();
    }

    // The database opened in the first session is listed in the tree again after the restarts.
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    EXPECT_TRUE(window->BatchArea().SQLTabsBuilt());
    QTabWidget& restored = *window->BatchArea().pcSQL();
    ASSERT_EQ(restored.count(), 2);
    EXPECT_EQ(restored.currentIndex(), 0);
    EXPECT_TRUE(restored.currentWidget()->isVisible());
    // The stored text ends in a line break.
    EXPECT_EQ(window->BatchArea().SQLFrame(1)->SQLText().trimmed(), second);
    QsciScintilla* editor = sqlTab().mmoSQL;
    EXPECT_EQ(editor->text().trimmed(), first);
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([editor] { return editor->hasFocus(); }));
    // The window brings the commands up to date by itself once the page shows.
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acExecuteSQL)->isEnabled(); }));
    QTest::keyClick(editor, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitFor([this] {
        TDataSet* rows = sqlTab().dbgSQL->DataSet();
        return rows && rows->Active() && rows->RecordCount() == 1;
    }));
    // The first tab's query keeps only values above 10, so its one row holds 42.
    EXPECT_EQ(sqlTab().dbgSQL->DataSet()->FieldByName(QStringLiteral("value"))->AsInteger(), 42);
}
