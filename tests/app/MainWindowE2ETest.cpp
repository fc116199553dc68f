// The program as a user meets it: the main window made the way the program makes it, over a
// temporary settings file, driven only through menus, shortcuts, tree and tab clicks, keys and
// the real dialogs (the Stop confirmation; the file dialog answers from a list). Runs offscreen and
// under a real X server.

#include <gtest/gtest.h>

#include "LocalHttpsServer.h"
#include "UserDriver.h"
#include "app/FAbout.h"
#include "app/FLog.h"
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
#include "designers/FAutoExtensions.h"
#include "designers/FDBProps.h"
#include "designers/FExtensionInfo.h"
#include "exchange/widgets/FReportDialog.h"
#include "exchange/widgets/FTextImport.h"
#include "platform/db/DataSet.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/FGenericTextInput.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>

#include <memory>

using namespace userdriver;

namespace {

// The real message boxes and prompts; the file dialogs answer from a list (the dialog itself is
// the platform's).
class TFileAnswersPrompter : public TQtPrompter {
public:
    QStringList OpenAnswers, SaveAnswers;
    QString OpenFileName(const TFileDialogOptions&) override {
        return OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
    }
    QString SaveFileName(const TFileDialogOptions&) override {
        return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
    }
};

// Takes the URLs the program asks the desktop to open, instead of opening them.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    TOpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void Open(const QUrl& url) { Urls << url; }
    QList<QUrl> Urls;
};

class MainWindowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        ini.Log = true; // the Log page shows
    }
    void TearDown() override {
        Stop();
        Quotes = QStringLiteral("[]");
        ColumnsCache().Clear();
        FixedFont() = savedFixedFont;
        DATA_BUFFER_SIZE = 512;
    }

    // Starts the program as its main does, over the same settings file each time.
    void Start() {
        store = std::make_unique<TIniSettingsStore>(settingsFile);
        program = std::make_unique<TProgramScope>(*store, prompter, nullptr, ini);
        const TMainDependencies dependencies{*store, prompter, SystemMonotonicClock(),
                                             params, {},       program->Ini()};
        window = CreateForm<TfrmSCMain>(dependencies);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    }
    // Closes the window as the user does, then ends the program.
    void Stop() {
        if (!window)
            return;
        window->close();
        DestroyForm(window);
        program.reset();
        store->UpdateFile();
        store.reset();
    }

    TQNDBTree& tree() { return *window->tvDatabases(); }
    QAction* action(TActionId id) { return window->Actions()[id]; }
    TfrmSQL& sqlTab() { return *window->BatchArea().GetSQLFrame(); }
    // Opens the file by the File menu and shows the table's rows on the Data page.
    void OpenAndBrowse(const QString& file, const QString& table) {
        prompter.OpenAnswers << file;
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
        ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
        const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
        tree().expandAll();
        const QModelIndex node = tree().FindNode(alias, table);
        ASSERT_TRUE(node.isValid());
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
        TKestraneDBGrid& grid = *window->DataPage().dbgData;
        ASSERT_TRUE(testsupport::waitFor([&] {
            TDataSet* rows = dataOf(grid);
            return rows && rows->Active() && view(grid).model()->rowCount() > 0;
        }));
    }
    QTableView& view(TKestraneDBGrid& grid) { return *grid.View(); }
    TDataSet* dataOf(TKestraneDBGrid& grid) { return grid.DataSet(); }

    // Types a query into the current SQL tab's editor and runs it with F5.
    void RunQuery(const QString& sql) {
        QsciScintilla* editor = sqlTab().mmoSQL;
        // A click activates the window on a desktop; the offscreen platform needs asking.
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([editor] {
            QWidget* focus = QApplication::focusWidget();
            return focus == editor || editor->isAncestorOf(focus);
        })) << QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, sql);
        ASSERT_EQ(editor->text(), sql);
        window->UpdateControls();
        ASSERT_TRUE(action(acExecuteSQL)->isEnabled());
        QTest::keyClick(editor, Qt::Key_F5);
    }

    testsupport::TempDir config, data, home, files;
    workbenchtest::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    workbenchtest::ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    workbenchtest::ScopedEnv homeEnv{"HOME", home.path()};
    const QString settingsFile = config.file(QStringLiteral("3.x.ini"));
    TExecutableIni ini;
    TFileAnswersPrompter prompter;
    TInstParams params;
    std::unique_ptr<TIniSettingsStore> store;
    std::unique_ptr<TProgramScope> program;
    std::unique_ptr<TfrmSCMain> window;
    const QFont savedFixedFont{FixedFont()};
};

TEST_F(MainWindowE2E, OpenBrowseQueryStopLogCloseAndRestart) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text);"
                             "with recursive c(x) as (select 1 union all select x + 1 from c "
                             "where x < 3000) insert into items select x, 'item ' || x from c;"));
    Start();

    // Nothing is open yet; the pages that are built show as tabs.
    EXPECT_EQ(tree().model()->rowCount(), 0);
    QTabBar* tabs = window->pcMain()->tabBar();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            captions << Plain(tabs->tabText(i));
    EXPECT_EQ(captions, (QStringList{"Database", "Extensions", "SQL", "Data", "Log"}));

    // File > Open Database, answered in the real file dialog.
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    EXPECT_TRUE(prompter.OpenAnswers.isEmpty());
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));

    // The table in the tree, clicked; its rows on the Data page; Ctrl+End reaches the last.
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    tree().expandAll();
    const QModelIndex items = tree().FindNode(alias, QStringLiteral("items"));
    ASSERT_TRUE(items.isValid());
    tree().scrollTo(items);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(items).center());
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
    TKestraneDBGrid& dataGrid = *window->DataPage().dbgData;
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(dataGrid);
        return rows && rows->Active() && view(dataGrid).model()->rowCount() > 0;
    }));
    QTest::mouseClick(view(dataGrid).viewport(), Qt::LeftButton, {},
                      view(dataGrid).visualRect(view(dataGrid).model()->index(0, 1)).center());
    QTest::keyClick(view(dataGrid).viewport(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitFor([&] { return dataOf(dataGrid)->RecNo() == 3000; }));

    // A query in the SQL tab, run with F5.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    RunQuery(QStringLiteral("select name from items where id > 2990;"));
    TKestraneDBGrid& sqlGrid = *sqlTab().dbgSQL;
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = dataOf(sqlGrid);
        return rows && rows->Active() && rows->RecordCount() == 10;
    }));

    // An endless query, stopped with the toolbar's Stop and the real confirmation's Yes.
    QToolBar& sqlBar = *window->Frame().Toolbar(tbSQL);
    bool stopClicked = false;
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
    RunQuery(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c;"));
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));
    EXPECT_TRUE(stopClicked);
    EXPECT_EQ(question, QStringLiteral("Stop query execution?"));

    // The statements on the Log page.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Log")));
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
    const QRect placement = window->geometry();
    Stop();

    // The same settings again: the window, the bars and the page as they were, no database.
    Start();
    EXPECT_EQ(window->geometry().size(), placement.size());
    EXPECT_EQ(tree().model()->rowCount(), 0);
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

    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "click");
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Help"), QStringLiteral("About")));
        TAboutBox* about = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            for (TAboutBox* box : window->findChildren<TAboutBox*>())
                if (box->isVisible())
                    about = box;
            return about != nullptr;
        }));
        EXPECT_FALSE(about->pbProgress()->isVisible()) << "the about box, not the splash";
        QPointer<TAboutBox> open = about;
        if (byKey)
            QTest::keyClick(about, Qt::Key_Escape);
        else
            QTest::mouseClick(about, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&open] { return !open || !open->isVisible(); }));
    }

    const QString xml = files.file(QStringLiteral("items.xml"));
    prompter.SaveAnswers << xml;
    window->UpdateControls();
    ASSERT_TRUE(
        ChooseMenu(*window, QStringLiteral("Import/Export"), QStringLiteral("Export to XML")));
    ASSERT_TRUE(testsupport::waitFor([&xml] { return QFileInfo(xml).size() > 0; }));
    QFile written(xml);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray rows = written.readAll();
    EXPECT_TRUE(rows.contains(">tea<") && rows.contains(">milk<")) << rows.constData();

    ASSERT_TRUE(testsupport::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    QString dialogTitle;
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
        text.write("id,name,price\r\n1,apple,0.5\r\n2,\"pear, green\",1.25\r\n3,plum,2\r\n");
    }
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                      tree().visualRect(tree().model()->index(0, 0)).center());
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
    EXPECT_EQ(guessedName, QStringLiteral("orders.2019"));
    EXPECT_TRUE(log.startsWith(QStringLiteral("3 rows imported, 0 rows skipped")))
        << log.toStdString();

    // The tree shows the new table and selects it; the Data page shows its rows.
    const QString item = TObjectName(QStringLiteral("orders.2019")).Text();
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
    rows->First();
    rows->Next();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("pear, green"));
    rows->First();

    // Import/Export > Generate HTML Report: the file typed into the real dialog, OK; the report
    // is opened with the desktop's application for it.
    TOpenedUrls urls;
    const QString report = files.file(QStringLiteral("orders report.html"));
    ASSERT_TRUE(testsupport::waitFor([this] { return action(acGenerateHTMLReport)->isEnabled(); }));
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
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.Done() && !urls.Urls.isEmpty(); }));
    EXPECT_EQ(urls.Urls, QList<QUrl>{QUrl::fromLocalFile(report)});
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray written = html.readAll();
    EXPECT_TRUE(written.contains("<th>name</th>"));
    EXPECT_TRUE(written.contains("pear, green"));
    EXPECT_TRUE(written.contains("Report Title"));
}

// The modal window of the class that shows now, or null (for dialogs without Qt's meta type).
template <typename T>
T* ModalOf() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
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
    int row = 0;
    for (page.tblDBProps->First(); !page.tblDBProps->Eof(); page.tblDBProps->Next(), ++row)
        if (page.tblDBProps->FieldByName(QStringLiteral("Name"))->AsString() ==
            QLatin1String("user_version"))
            break;
    QTableView& pragmas = *page.dbgDBProps->View();
    page.tblDBProps->First();
    QTest::mouseClick(pragmas.viewport(), Qt::LeftButton, {},
                      pragmas.visualRect(pragmas.model()->index(0, 0)).center());
    for (int down = 0; down < row; ++down)
        QTest::keyClick(&pragmas, Qt::Key_Down);
    ASSERT_EQ(page.tblDBProps->FieldByName(QStringLiteral("Name"))->AsString(),
              QStringLiteral("user_version"));
    QString caption;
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
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return extensions.dbgFunctions->View()->model()->rowCount() == 2; }));
    QAbstractItemModel& functions = *extensions.dbgFunctions->View()->model();
    QStringList names;
    for (int i = 0; i < functions.rowCount(); ++i)
        names << functions.index(i, 0).data().toString();
    EXPECT_EQ(names, (QStringList{"inspect_args", "inspect_wide"}));
    EXPECT_EQ(window->AutoExtensions(), QStringList{QStringLiteral(INSPECT_EXTENSION)});
}

// Help > Check for Update: first without an update server, then against a local https server
// that offers a newer version; its archive downloaded through the real update dialog lands in
// the download folder, while the open transaction and the settings stay as they were.
TEST_F(MainWindowE2E, CheckForUpdateAndDownloadTheOfferedArchive) {
    httpstest::TLocalHttpsServer server;
    ASSERT_TRUE(server.Listening());
    server.Trust();
    const QByteArray archive = QByteArray(150000, 'a') + "end";
    server.Set("/version.txt", {200, "999.0.0.1\n", httpstest::TBodyMode::Chunked});
    server.Set("/KestraneSetup.tar.gz", {200, archive});
    server.Set("/KestraneSetup.tar.gz.sha256",
               {200, QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() +
                         "  KestraneSetup.tar.gz\n"});
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table items(id integer primary key);"));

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
    RunQuery(QStringLiteral("begin; insert into items values (1);"));
    TQNSQLiteDatabase* database = window->Seams().OpenDatabases().value(0);
    ASSERT_TRUE(database);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !window->CanAbort() && database->GetInTransaction(); }));
    const QByteArray settingsBefore = [this] {
        QFile stored(settingsFile);
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }();

    TOpenedUrls urls;
    QStringList shown;
    QString fileLabel;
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
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(urls.Urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Nothing was run and the program goes on: the transaction is open, the settings unsaved.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(database->GetInTransaction());
    QFile stored(settingsFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), settingsBefore);
    EXPECT_EQ(server.Requests().size(), 3);
    RunQuery(QStringLiteral("rollback;"));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !window->CanAbort() && !database->GetInTransaction(); }));
}

} // namespace

#include "MainWindowE2ETest.moc"
