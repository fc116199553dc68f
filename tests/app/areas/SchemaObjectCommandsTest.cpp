// The text import and the HTML report as commands of the window: what they start from, what
// they remember, what the window does afterwards, and when they can run.

#include "DataPageFixture.h"
#include "app/AreaStandIns.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/SchemaObjectCommands.h"
#include "exchange/widgets/FTextImport.h"
#include "platform/db/DataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

namespace {

using maintest::DataPage;

// Looks up the position of a key among the pairs of LastFileKeys by a linear scan of their first
// members, giving LastFileKeys.size() when no key matches; the tests use it to index
// LastDirectories and LastFiles by name.
constexpr std::size_t Index(std::string_view key) {
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i)
        if (key == LastFileKeys[i].first)
            return i;
    return LastFileKeys.size();
}

// Records the URLs the window asks the desktop to open.
class TOpened : public QObject {
    Q_OBJECT
public:
    // Makes this object the desktop's handler for file URLs, so opening a file calls Open by name
    // (hence Q_INVOKABLE) instead of starting another program; the destructor removes the handler
    // so later tests never reach a destroyed object.
    TOpened() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpened() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void Open(const QUrl& url) { Urls << url; }
    QList<QUrl> Urls;
};

// The commands' dialogs as a test answers them (the real ones otherwise).
class TSchemaObjectAnswers final : public TAnswers<ISchemaObjectDialogs> {
public:
    using TAnswers::TAnswers;
    // Each answer, when set, stands in for the dialog's exec and its return value becomes the
    // dialog's result; when unset, the base class runs the real dialog.
    std::function<int(TfrmTextImport& dialog)> OnExecTextImport;
    std::function<int(TfrmReportDialog& dialog)> OnExecReportDialog;
    int ExecTextImport(TfrmTextImport& dialog) override {
        return OnExecTextImport ? OnExecTextImport(dialog)
                                : ISchemaObjectDialogs::ExecTextImport(dialog);
    }
    int ExecReportDialog(TfrmReportDialog& dialog) override {
        return OnExecReportDialog ? OnExecReportDialog(dialog)
                                  : ISchemaObjectDialogs::ExecReportDialog(dialog);
    }
};

class SchemaObjectCommands : public DataPage {
protected:
    void SetUp() override {
        DataPage::SetUp();
        databases = std::make_unique<TDatabasesStandIn>(*window, window->Links().Databases);
        databases->OnCurrentDatabase = [this] { return database; };
        selection = std::make_unique<TSelectionStandIn>(*window, window->Links().Selection);
        selection->OnRefreshCurrentDatabase = [this](const QString& alias, const QString& item) {
            refreshed << QStringList{alias, item};
        };
    }
    std::unique_ptr<TDatabasesStandIn> databases;
    std::unique_ptr<TSelectionStandIn> selection;
    TSchemaObjectCommands& commands() { return window->SchemaObjects(); }
    TAppSettings& settings() { return window->SettingsArea().Values(); }
    // Runs the command as its menu entry does (whether it is enabled here is not the point).
    void Run(TActionId id) {
        QAction* action = window->Actions()[id];
        action->setEnabled(true);
        action->trigger();
    }
    // The data page is shown before it is activated, and the assertion stops the test if
    // activation did not take.
    void ActivateData() {
        window->Frame().ShowPage(pgData, true);
        window->Frame().ActivatePage(pgData);
        ASSERT_EQ(window->Frame().ActivePage(), pgData);
    }

    QList<QStringList> refreshed;
};

// The file name has two dots, so the expected table name "orders.2019" keeps the first dot and
// drops only the last extension.
TEST_F(SchemaObjectCommands, TheImportStartsFromTheLastTextFileAndSelectsTheNewTable) {
    const QString csv = dir.file(QStringLiteral("orders.2019.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,name\n1,apple\n2,pear\n");
    }
    // Directory and file are both stored so the dialog opens with this CSV already chosen.
    settings().LastDirectories[Index("LastTextFile")] = dir.path();
    settings().LastFiles[Index("LastTextFile")] = csv;
    QAction* import = window->Actions()[acImportTextFile];
    EXPECT_EQ(import->text(), QStringLiteral("&Import text file (CSV, TSV)"));
    bool busy = false;
    TSchemaObjectAnswers answers(*window, commands().Dialogs());
    // The dialog is shown so its buttons act; Start imports into a new table, Close ends it, and
    // its result is what the command sees.
    answers.OnExecTextImport = [&](TfrmTextImport& dialog) {
        busy = window->CanAbort();
        EXPECT_EQ(dialog.Database(), database);
        EXPECT_EQ(dialog.font(), window->font());
        dialog.show();
        EXPECT_EQ(dialog.TextFileName(), csv);
        EXPECT_TRUE(dialog.rbNewTable->isChecked());
        dialog.btnStart->click();
        dialog.btnClose->click();
        return dialog.result();
    };
    Run(acImportTextFile);
    // CanAbort is read inside the dialog, while the command is still running, and again after it
    // returns.
    EXPECT_TRUE(busy) << "deferred work waits while the dialog is open";
    EXPECT_FALSE(window->CanAbort());
    EXPECT_EQ(file->query(QStringLiteral("select * from \"orders.2019\"")),
              (QStringList{"1|apple", "2|pear"}));
    // A successful import refreshes alias "d" and selects the new table under its object-name
    // text.
    EXPECT_EQ(refreshed, (QList<QStringList>{{QStringLiteral("d"),
                                              TObjectName(QStringLiteral("orders.2019")).Text()}}));
    EXPECT_EQ(settings().LastFiles[Index("LastTextFile")], csv);

    // Closed without importing: the database is read again, the selection stays.
    refreshed.clear();
    // A rejected dialog still stores the file name it was left with, and the refresh carries empty
    // alias and item, so nothing new is selected.
    answers.OnExecTextImport = [](TfrmTextImport& dialog) {
        dialog.SetTextFileName(QStringLiteral("/elsewhere/none.csv"));
        return int(QDialog::Rejected);
    };
    Run(acImportTextFile);
    EXPECT_EQ(refreshed, (QList<QStringList>{{QString(), QString()}}));
    EXPECT_EQ(settings().LastFiles[Index("LastTextFile")], QStringLiteral("/elsewhere/none.csv"));
}

// The stored last file "rows" has no extension; the report is expected as rows.html in the stored
// directory.
TEST_F(SchemaObjectCommands, TheReportIsOfTheActivePagesDataAndRemembersItsFile) {
    Show(itTable, QStringLiteral("t"));
    ActivateData();
    settings().LastDirectories[Index("LastHTMLReportFile")] = dir.path();
    settings().LastFiles[Index("LastHTMLReportFile")] = QStringLiteral("rows");
    // Constructed before the command runs, so the report's request to open its file lands in Urls.
    TOpened opened;
    QAction* report = window->Actions()[acGenerateHTMLReport];
    EXPECT_EQ(report->text(), QStringLiteral("Generate HTML Report"));
    TSchemaObjectAnswers answers(*window, commands().Dialogs());
    answers.OnExecReportDialog = [](TfrmReportDialog& dialog) {
        dialog.btnOK->click();
        return dialog.result();
    };
    Run(acGenerateHTMLReport);
    const QString written = dir.file(QStringLiteral("rows.html"));
    EXPECT_EQ(opened.Urls, QList<QUrl>{QUrl::fromLocalFile(written)});
    QFile html(written);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray text = html.readAll();
    // The cells are checked as fragments of the HTML, with one right-aligned cell with a
    // background colour holding 1.
    EXPECT_TRUE(text.contains("<td align=\"right\" bgcolor=\"#F8F8F8\">1</td>"));
    EXPECT_TRUE(text.contains(">10</td>"));
    EXPECT_EQ(settings().LastFiles[Index("LastHTMLReportFile")], written);
    EXPECT_EQ(settings().LastDirectories[Index("LastHTMLReportFile")], dir.path());
    EXPECT_FALSE(shown()->ControlsDisabled());

    // A report that fails says why; the grid stays usable.
    settings().LastFiles[Index("LastHTMLReportFile")] = dir.file(QStringLiteral("no/r.html"));
    Run(acGenerateHTMLReport);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls()[0].Text.startsWith(QStringLiteral("Cannot create the file")))
        << prompter.Calls()[0].Text.toStdString();
    EXPECT_FALSE(shown()->ControlsDisabled());
    // The failed report opens nothing more, leaving the single URL from the first run.
    EXPECT_EQ(opened.Urls.size(), 1);
}

// The current data set is the active page's grid's: the commands on it follow the page.
TEST_F(SchemaObjectCommands, TheDataSetCommandsFollowTheActivePagesGrid) {
    Show(itTable, QStringLiteral("t"));
    ActivateData();
    // UpdateControls recomputes which actions are enabled; it is called again after each page
    // change before the actions are checked.
    window->UpdateControls();
    for (TActionId id : {acGenerateHTMLReport, acExportToTextFile, acExportToExcel, acExportToXML})
        EXPECT_TRUE(window->Actions()[id]->isEnabled()) << id;
    EXPECT_EQ(GlobalData().GetCurrentDataSet(), shown());

    // The SQL page with no result: nothing to report.
    window->Frame().ActivatePage(pgSQL);
    ASSERT_EQ(window->Frame().ActivePage(), pgSQL);
    window->UpdateControls();
    // On the SQL page the current data set is the SQL frame's grid's, which has no result, so all
    // four data set commands are disabled.
    EXPECT_EQ(GlobalData().GetCurrentDataSet(),
              window->BatchArea().GetSQLFrame()->dbgSQL->DataSet());
    for (TActionId id : {acGenerateHTMLReport, acExportToTextFile, acExportToExcel, acExportToXML})
        EXPECT_FALSE(window->Actions()[id]->isEnabled()) << id;

    // An empty table shows no record to report either.
    file->exec(QStringLiteral("create table empty(x)"));
    Show(itTable, QStringLiteral("empty"));
    window->Frame().ActivatePage(pgData);
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acGenerateHTMLReport]->isEnabled());
}

} // namespace

#include "SchemaObjectCommandsTest.moc"
