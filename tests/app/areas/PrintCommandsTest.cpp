// The print commands of the main window: the link of the focused control, printing every row
// of the Data page to PDF with the guarded pump, errors through the prompter, preview, page
// setup and the report designer's options kept in the settings.

#include "DataPageFixture.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/PrintCommands.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/PdfSupport.h"
#include "workbench/widgets/FReportLinkDesigner.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

namespace {

using namespace maintest;

// The print dialogs and steps as a test answers them (the real ones otherwise).
class TPrintAnswers final : public IPrintDialogs {
public:
    std::function<bool(QPrinter& printer)> OnExecPrintDialog;
    std::function<bool(QPrinter& printer)> OnExecPageSetupDialog;
    std::function<bool(TfrmReportLinkDesigner& dialog)> OnExecDesigner;
    std::function<void(QPrintPreviewDialog& dialog)> OnExecPreview;
    std::function<bool(const QString& status)> OnPrintProgress;

    // Each hook, when set, takes the place of the matching dialog or step; when empty, the call
    // goes on to the IPrintDialogs base version. The printer is passed by reference, so a hook can
    // set the output format and file before it returns true to accept.
    bool ExecPrintDialog(QPrinter& printer, QWidget* parent) override {
        return OnExecPrintDialog ? OnExecPrintDialog(printer)
                                 : IPrintDialogs::ExecPrintDialog(printer, parent);
    }
    bool ExecPageSetupDialog(QPrinter& printer, QWidget* parent) override {
        return OnExecPageSetupDialog ? OnExecPageSetupDialog(printer)
                                     : IPrintDialogs::ExecPageSetupDialog(printer, parent);
    }
    bool ExecDesigner(TfrmReportLinkDesigner& dialog) override {
        return OnExecDesigner ? OnExecDesigner(dialog) : IPrintDialogs::ExecDesigner(dialog);
    }
    // ExecPreview returns nothing, so a hook can only inspect the dialog it is given. Both
    // branches of the conditional are void calls, which the language allows.
    void ExecPreview(QPrintPreviewDialog& dialog) override {
        OnExecPreview ? OnExecPreview(dialog) : IPrintDialogs::ExecPreview(dialog);
    }
    // The tests read a false result as a request to stop the print.
    // CancellingStopsThePrintWithoutAMessage expects no file and no message after it.
    bool PrintProgress(const QString& status) override {
        return OnPrintProgress ? OnPrintProgress(status) : IPrintDialogs::PrintProgress(status);
    }
};

class Printing : public DataPage {
protected:
    // 5000 rows is more than the grid holds at once (PrintWrites asserts under 200 model rows), so
    // a full print has to read past the loaded rows. It also yields many progress steps: the check
    // steps > BigRows / 500 needs more than 10.
    static constexpr int BigRows = 5000;
    void SetUp() override {
        DataPage::SetUp();
        // The recursive CTE counts from 1 to 5000 and names each row with printf('row%05d'),
        // giving row00001 to row05000. Every name therefore contains "row0" exactly once, which
        // the PDF text count relies on.
        file->exec(QStringLiteral("create table big(id integer primary key, name text);"
                                  "with recursive s(i) as (select 1 union all select i + 1 from s"
                                  " where i < %1) insert into big select i, printf('row%05d', i)"
                                  " from s;")
                       .arg(BigRows));
        // Sends every print command of this window through printDialogs. The restart test has to
        // connect again after it creates a new window.
        printing().Dialogs().Connect(printDialogs);
    }
    TPrintCommands& printing() { return window->Printing(); }
    TPrintAnswers printDialogs;
    QAction* action(TActionId id) { return window->Actions()[id]; }
    // Shows the big table on the Data page and gives its grid the focus.
    QTableView* FocusBigTable() {
        // The window shows first: its first refresh is over before the table is shown.
        window->Frame().ActivatePage(pgData);
        // A fixed size with a shown, exposed and activated window is needed before the focus
        // checks below can succeed.
        window->resize(800, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        Drain();
        Show(itTable, QStringLiteral("big"));
        QTableView* view = page().dbgData->View();
        view->setFocus();
        // Focus moves through the window system, so the test polls for it instead of checking
        // once.
        EXPECT_TRUE(testsupport::waitFor([view] { return QApplication::focusWidget() == view; }));
        return view;
    }
    // The print dialog's answer: print to this PDF file.
    void PrintTo(const QString& pdf) {
        // pdf is captured by value because the lambda outlives this call and runs later, when the
        // print command opens its dialog.
        printDialogs.OnExecPrintDialog = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
    }
};

TEST_F(Printing, TheFocusedControlChoosesTheLink) {
    Show(itTable, QStringLiteral("t"));
    // The text edit is in no window, yet it still maps to rlRichEdit: the kind follows the
    // control, not where it sits.
    QTextEdit rich;
    const struct {
        QWidget* Control;
        // nullopt marks controls that must give no link, with CurrentLink left null.
        std::optional<TReportLinkKind> Kind;
    } cases[] = {
        {window->BatchArea().GetSQLFrame()->mmoSQL, rlSynEdit},
        {page().mmoTableResults, rlMemo},
        {&rich, rlRichEdit},
        {window->BatchArea().GetSQLFrame()->mmoSQLResults, rlRichEdit},
        {page().dbgData->View(), rlGrid},
        {page().dbgData->View()->viewport(), rlGrid},
        {window->tvDatabases(), std::nullopt},
        {nullptr, std::nullopt},
    };
    // n numbers the cases from 1 so a failure names the case that failed.
    int n = 0;
    for (const auto& c : cases) {
        TReportLink* link = printing().SetPrintSource(c.Control);
        ++n;
        // ASSERT stops the test at the first case whose presence of a link is wrong, before
        // *c.Kind could be read for a case without one.
        ASSERT_EQ(link != nullptr, c.Kind.has_value()) << n;
        EXPECT_EQ(printing().CurrentLink(), link) << n;
        if (link) {
            EXPECT_EQ(link->Kind(), *c.Kind) << n;
        }
    }
    // Link(rlGrid) is the same object whichever control chose it. Setting the grid's view as the
    // source binds it to the owning grid widget dbgData, not to the view.
    auto& grid = static_cast<TGridReportLink&>(printing().Link(rlGrid));
    printing().SetPrintSource(page().dbgData->View());
    EXPECT_EQ(grid.Grid(), page().dbgData);
}

TEST_F(Printing, PrintWritesEveryRowOfTheDataPageWhileTheWindowKeepsRunning) {
    FocusBigTable();
    TDataSet* dataSet = shown();
    // MoveBy(41) from the first record lands on record 42. The check after the print shows that
    // reading every row leaves the cursor where it was.
    dataSet->MoveBy(41);
    ASSERT_EQ(dataSet->RecNo(), 42);
    ASSERT_LT(page().dbgData->Model()->rowCount(), 200);
    const QString pdf = dir.file(QStringLiteral("big.pdf"));
    PrintTo(pdf);

    // While the print runs, queued work is delivered but the Data page's refresh waits for
    // its end (it would reopen the dataset being read).
    int steps = 0;
    bool queuedRan = false;
    bool queuedRanDuringPrint = false;
    // Baseline for the refresh counter: a refresh asked for during the print may only be counted
    // after it ends.
    const int refreshesBefore = page().RefreshCount();
    int refreshesDuringPrint = -1;
    // On the first step the hook posts a queued call and asks for an auto refresh. Every step then
    // records whether the queued call has run and how many refreshes happened, so the last values
    // describe the print's end.
    printDialogs.OnPrintProgress = [&](const QString&) {
        if (++steps == 1) {
            QMetaObject::invokeMethod(
                window.get(), [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
            page().DoAutoRefreshData();
        }
        queuedRanDuringPrint = queuedRan;
        refreshesDuringPrint = page().RefreshCount();
        return true;
    };
    // trigger returns only once the print has finished, so the checks below see its final state.
    action(acPrint)->trigger();

    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_EQ(dataSet->RecNo(), 42);
    EXPECT_GT(steps, BigRows / 500);
    EXPECT_TRUE(queuedRanDuringPrint);
    EXPECT_EQ(refreshesDuringPrint, refreshesBefore);
    // The refresh held back during the print runs afterwards, so the test waits for the counter to
    // move.
    EXPECT_TRUE(testsupport::waitFor([&] { return page().RefreshCount() > refreshesBefore; }));

    const QString text = testsupport::PdfText(pdf);
    for (const char* name : {"row00001", "row00042", "row02500", "row04999", "row05000"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
    EXPECT_EQ(text.count(QStringLiteral("row0")), BigRows);
    // The PDF's page count must match the count the grid link computed.
    EXPECT_EQ(testsupport::PdfPageCount(pdf), printing().Link(rlGrid).PageCount());
}

TEST_F(Printing, RecordNumbersPrintAsTheGridNumbersThem) {
    dm.FShowRecordNumbers = true;
    FocusBigTable();
    auto& link = static_cast<TGridReportLink&>(printing().Link(rlGrid));
    // Called with no control, the source is the focused widget, here the grid view from
    // FocusBigTable; the next line checks this.
    printing().SetPrintSource();
    ASSERT_EQ(printing().CurrentLink(), &link);
    ASSERT_TRUE(link.Prepare({}));
    ASSERT_EQ(link.Captions(), (QStringList{"RecNo", "id", "name"}));
    ASSERT_EQ(link.Rows().size(), std::size_t(BigRows));
    // Row index is recNo - 1. For 2500 the expected row is "2500", "2500", "row02500": the grid's
    // record number, then id, then the name padded to five digits by arg(recNo, 5, 10, '0').
    for (const int recNo : {1, 2, 2500, BigRows})
        EXPECT_EQ(link.Rows()[std::size_t(recNo - 1)],
                  (QStringList{QString::number(recNo), QString::number(recNo),
                               QStringLiteral("row%1").arg(recNo, 5, 10, QLatin1Char('0'))}))
            << recNo;
}

TEST_F(Printing, APrintErrorIsReportedAndNothingIsWritten) {
    FocusBigTable();
    // The folder does not exist, so the printer cannot open the file and the command must report
    // an error.
    const QString pdf = dir.file(QStringLiteral("no/such/folder/x.pdf"));
    PrintTo(pdf);
    // Queues an OK answer for the error box the failed print shows.
    prompter.AnswerMessage(mrOk);
    action(acPrint)->trigger();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].MessageType, mtError);
    EXPECT_TRUE(prompter.Calls()[0].Text.startsWith(QStringLiteral("Cannot print to ")))
        << prompter.Calls()[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // After the failure nothing is left that could be aborted.
    EXPECT_FALSE(window->CanAbort());
}

TEST_F(Printing, CancellingStopsThePrintWithoutAMessage) {
    FocusBigTable();
    const QString pdf = dir.file(QStringLiteral("stopped.pdf"));
    PrintTo(pdf);
    int steps = 0;
    // Returns true on steps 1 and 2 and false on step 3. steps staying at 3 shows that no step ran
    // after the stop.
    printDialogs.OnPrintProgress = [&steps](const QString&) { return ++steps < 3; };
    action(acPrint)->trigger();
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(window->CanAbort());
}

TEST_F(Printing, TheProgressWindowsCancelStopsThePrint) {
    FocusBigTable();
    const QString pdf = dir.file(QStringLiteral("cancelled.pdf"));
    PrintTo(pdf);
    int steps = 0;
    printDialogs.OnPrintProgress = [&](const QString&) {
        if (++steps == 2) {
            // The progress dialog is looked up at run time as a child of the window. The hook
            // still returns true, so the stop on step 2 can only come from the dialog's own
            // Cancel.
            auto* progress = window->findChild<QProgressDialog*>();
            EXPECT_NE(progress, nullptr);
            if (progress)
                progress->cancel();
        }
        return true;
    };
    action(acPrint)->trigger();
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(prompter.Calls().isEmpty());
}

TEST_F(Printing, ACancelledPrintDialogPrintsNothing) {
    FocusBigTable();
    int steps = 0;
    printDialogs.OnExecPrintDialog = [](QPrinter&) { return false; };
    // The hook only counts steps. Zero steps shows that a false answer from the print dialog ends
    // the command before any printing.
    printDialogs.OnPrintProgress = [&steps](const QString&) { return ++steps > 0; };
    action(acPrint)->trigger();
    EXPECT_EQ(steps, 0);
}

TEST_F(Printing, PreviewShowsThePagesInTheLinksOrientation) {
    FocusBigTable();
    // The orientation is set on the link's options. The preview's printer must take it from there.
    printing().Link(rlGrid).Options().Orientation = QPageLayout::Landscape;
    int previewPages = -1;
    QPageLayout::Orientation printerOrientation = QPageLayout::Portrait;
    // Runs in place of showing the dialog. updatePreview renders the pages so pageCount reflects
    // the whole print.
    printDialogs.OnExecPreview = [&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        previewPages = preview->pageCount();
        printerOrientation = dialog.printer()->pageLayout().orientation();
    };
    action(acPreview)->trigger();
    EXPECT_TRUE(prompter.Calls().isEmpty());
    // Over 10 pages for 5000 rows shows that the preview holds every row, not just the loaded
    // ones.
    EXPECT_GT(previewPages, 10);
    EXPECT_EQ(previewPages, printing().Link(rlGrid).PageCount());
    EXPECT_EQ(printerOrientation, QPageLayout::Landscape);
    // FSavedOrientation keeps the orientation the preview used.
    EXPECT_EQ(printing().FSavedOrientation, QPageLayout::Landscape);
}

TEST_F(Printing, DesignerAndPageSetupOptionsSurviveARestart) {
    FocusBigTable();
    // The designer hook edits the dialog's widgets and returns true, which counts as OK.
    printDialogs.OnExecDesigner = [](TfrmReportLinkDesigner& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Report Designer"));
        EXPECT_FALSE(dialog.chkGridLines->isHidden());
        dialog.edTitle->setText(QStringLiteral("All the rows"));
        dialog.chkGridLines->setChecked(false);
        return true;
    };
    action(acReportDesigner)->trigger();
    // The page setup hook changes the printer directly; the orientation reaches the grid link's
    // options (checked below).
    printDialogs.OnExecPageSetupDialog = [](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageSize(QPageSize(QPageSize::A5));
        return true;
    };
    action(acPageSetup)->trigger();
    // A copy, so the later comparisons after the restart check the stored values against it.
    const TReportLinkOptions chosen = printing().Link(rlGrid).Options();
    EXPECT_EQ(chosen.Title, QStringLiteral("All the rows"));
    EXPECT_FALSE(chosen.GridLines);
    EXPECT_EQ(chosen.Orientation, QPageLayout::Landscape);
    // The other links keep their own options.
    EXPECT_EQ(printing().Link(rlMemo).Options(), TReportLinkOptions());

    ASSERT_TRUE(window->FormCloseQuery());
    EXPECT_NE(Stored("Printing", QStringLiteral("Grid")), QStringLiteral("<none>"));
    // The page is hidden and the form destroyed before the new window is created by Create.
    page().Page()->hide();
    window->FormDestroy();
    DestroyForm(window);
    Create();
    // The new window has its own print commands, so the answers must be connected again.
    printing().Dialogs().Connect(printDialogs);
    EXPECT_EQ(printing().Link(rlGrid).Options(), chosen);
    // The A5 page size from page setup comes back with the new window's printer.
    EXPECT_EQ(printing().Printer().pageLayout().pageSize().id(), QPageSize::A5);
    // The designer opens on the stored options; Cancel changes nothing.
    printDialogs.OnExecDesigner = [](TfrmReportLinkDesigner& dialog) {
        EXPECT_EQ(dialog.edTitle->text(), QStringLiteral("All the rows"));
        EXPECT_EQ(dialog.cbOrientation->currentText(), QStringLiteral("Landscape"));
        EXPECT_FALSE(dialog.chkGridLines->isChecked());
        dialog.edTitle->setText(QStringLiteral("dropped"));
        return false;
    };
    // The new window needs its grid focused before the designer command has a link to act on.
    FocusBigTable();
    action(acReportDesigner)->trigger();
    EXPECT_EQ(printing().Link(rlGrid).Options(), chosen);
}

TEST_F(Printing, CommandsWithoutAPrintableControlDoNothing) {
    Show(itTable, QStringLiteral("t"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    // The database tree gives no link (see TheFocusedControlChoosesTheLink), so every print
    // command should find nothing to print.
    window->tvDatabases()->setFocus();
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return QApplication::focusWidget() == window->tvDatabases(); }));
    int dialogs = 0;
    // Every hook only counts. Any call would make dialogs non-zero whatever it returned.
    printDialogs.OnExecPrintDialog = [&dialogs](QPrinter&) { return ++dialogs > 0; };
    printDialogs.OnExecPageSetupDialog = [&dialogs](QPrinter&) { return ++dialogs > 0; };
    printDialogs.OnExecDesigner = [&dialogs](TfrmReportLinkDesigner&) { return ++dialogs > 0; };
    printDialogs.OnExecPreview = [&dialogs](QPrintPreviewDialog&) { ++dialogs; };
    for (TActionId id : {acPrint, acPreview, acPageSetup, acReportDesigner})
        action(id)->trigger();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(printing().CurrentLink(), nullptr);
    EXPECT_TRUE(prompter.Calls().isEmpty());
}

} // namespace
