/*
 * Runs the print, preview, page-setup and report-designer commands against the report link that
 * matches the focused control. Bind connects the four actions. Each command first picks a link
 * through SetPrintSource, then uses one high-resolution printer that is created on first use. The
 * stored printer setup and each link's stored options are read once from the settings' Printing
 * slots. Print and preview read the link's content under a busy scope, with a progress window that
 * appears after half a second. Page setup and the designer write every slot back only when
 * accepted. Errors are caught and shown through the prompter.
 */
#include "app/areas/PrintCommands.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "designers/widgets/UClipTools.h"
#include "workbench/Prompter.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/widgets/FReportLinkDesigner.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTextEdit>

#include <limits>

namespace {

// The progress window shows only for prints that take longer than this.
constexpr qint64 ProgressDelayMilliseconds = 500;

// The settings' Printing keys: the printer first, then one per link kind in kind order.
constexpr std::size_t PrinterKeyIndex = 0;
// Slot 0 holds the printer, so a link kind's slot is its enum value plus one: a kind whose value
// is 0 uses slot 1, and one whose value is 3 uses slot 4. The static_assert checks that
// rlSynEdit's slot lies inside PrintingKeys.
constexpr std::size_t LinkKeyIndex(TReportLinkKind kind) {
    return std::size_t(kind) + 1;
}
static_assert(LinkKeyIndex(rlSynEdit) < PrintingKeys.size());

} // namespace

TPrintCommands::TPrintCommands(IMainShell& shell) : FShell(shell) {}

TPrintCommands::~TPrintCommands() = default;

// The guard makes a second Bind a no-op, so each action is never connected twice and one click
// never runs its command twice.
void TPrintCommands::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    ConnectCommand(actions[acPrint], this, [this] { acPrintExecute(); });
    ConnectCommand(actions[acPreview], this, [this] { acPreviewExecute(); });
    ConnectCommand(actions[acPageSetup], this, [this] { acPageSetupExecute(); });
    ConnectCommand(actions[acReportDesigner], this, [this] { acReportDesignerExecute(); });
}

// Removes every connection from these four actions to this object, not only the ones Bind made.
void TPrintCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acPrint, acPreview, acPageSetup, acReportDesigner})
        disconnect(actions[id], nullptr, this, nullptr);
}

// --- settings ---

QPrinter& TPrintCommands::Printer() {
    // The printer is built once and the stored setup is applied to it. Later calls return the same
    // object, so choices made through the print or page dialogs last for the session.
    if (!FPrinter) {
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        LoadPrintingSettings();
        const TAppSettings& settings = FShell.Settings();
        if (settings.PrintingStored[PrinterKeyIndex])
            PrinterFromSettingsText(settings.Printing[PrinterKeyIndex], *FPrinter);
    }
    return *FPrinter;
}

// Settings are loaded first so a link that is handed out already carries its stored options.
// rlSynEdit, like any value the switch does not list, gets the SynEdit link.
TReportLink& TPrintCommands::Link(TReportLinkKind kind) {
    LoadPrintingSettings();
    switch (kind) {
    case rlGrid:
        return FGridLink;
    case rlRichEdit:
        return FRichEditLink;
    case rlMemo:
        return FMemoLink;
    case rlSynEdit:
        break;
    }
    return FSynEditLink;
}

// FLoaded is set before reading, so the slots are read only once. Settings changed later by other
// code are not read again.
void TPrintCommands::LoadPrintingSettings() {
    if (FLoaded)
        return;
    FLoaded = true;
    const TAppSettings& settings = FShell.Settings();
    const std::array<TReportLink*, 4> links = {&FGridLink, &FRichEditLink, &FMemoLink,
                                               &FSynEditLink};
    for (TReportLink* link : links) {
        const std::size_t key = LinkKeyIndex(link->Kind());
        // Each link starts from its own defaults; a damaged value falls back to them.
        if (settings.PrintingStored[key])
            ReportLinkFromSettingsText(settings.Printing[key], link->Kind(), link->Options());
    }
}

// Loading first keeps stored options that were never read from being overwritten by defaults.
// Every slot, the printer's included, is rewritten and marked stored. Printer() creates the
// printer if no command has used it yet.
void TPrintCommands::StorePrintingSettings() {
    LoadPrintingSettings();
    TAppSettings& settings = FShell.Settings();
    settings.Printing[PrinterKeyIndex] = PrinterToSettingsText(Printer());
    settings.PrintingStored[PrinterKeyIndex] = true;
    for (TReportLinkKind kind : {rlGrid, rlRichEdit, rlMemo, rlSynEdit}) {
        settings.Printing[LinkKeyIndex(kind)] =
            ReportLinkToSettingsText(kind, Link(kind).Options());
        settings.PrintingStored[LinkKeyIndex(kind)] = true;
    }
}

// --- the source ---

TReportLink* TPrintCommands::SetPrintSource() {
    return SetPrintSource(QApplication::focusWidget());
}

// FCurrentLink is reset first, so a failed lookup clears the previous link. The walk goes up from
// the control and the first matching type wins. It stops at the first top-level window, so a
// control never takes the link of something outside its own window.
TReportLink* TPrintCommands::SetPrintSource(QWidget* control) {
    FCurrentLink = nullptr;
    LoadPrintingSettings();
    // The focus may rest on a part of the control (a grid's view or filter row).
    for (QWidget* widget = control; widget && !FCurrentLink; widget = widget->parentWidget()) {
        if (auto* editor = qobject_cast<QsciScintilla*>(widget)) {
            FSynEditLink.SetComponent(editor);
            FCurrentLink = &FSynEditLink;
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            FMemoLink.SetComponent(memo);
            FCurrentLink = &FMemoLink;
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            FRichEditLink.SetComponent(rich);
            FCurrentLink = &FRichEditLink;
        } else if (auto* grid = dynamic_cast<TKestraneDBGrid*>(widget)) {
            FGridLink.SetGrid(grid);
            FCurrentLink = &FGridLink;
        } else if (widget->isWindow()) {
            break;
        }
    }
    return FCurrentLink;
}

// --- printing ---

// The progress window of a print: it shows once the work has taken a while, and its Cancel
// button (or Esc) stops the work.
class TPrintProgressWindow : public QProgressDialog {
public:
    // A range of 0 to 0 gives a busy indicator with no percentage. The huge minimum duration keeps
    // the dialog's built-in timer from ever showing it.
    explicit TPrintProgressWindow(QWidget* parent) : QProgressDialog(parent) {
        setWindowTitle(QStringLiteral("Printing"));
        setRange(0, 0);
        // Shown by Step, not by the dialog's own timer (the guarded pump holds timers).
        setMinimumDuration(std::numeric_limits<int>::max());
        setAutoClose(false);
        setAutoReset(false);
        FElapsed.start();
    }
    // Shows the status; false once cancelled.
    bool Step(const QString& status) {
        // The window shows on the first step after 500 ms. A step at 300 ms leaves it hidden; the
        // next step at 600 ms shows it.
        setLabelText(status);
        if (!isVisible() && FElapsed.elapsed() > ProgressDelayMilliseconds)
            show();
        return !wasCanceled();
    }

private:
    QElapsedTimer FElapsed;
};

bool IPrintDialogs::ExecPrintDialog(QPrinter& printer, QWidget* parent) {
    return QPrintDialog(&printer, parent).exec() == QDialog::Accepted;
}

bool IPrintDialogs::ExecPageSetupDialog(QPrinter& printer, QWidget* parent) {
    return QPageSetupDialog(&printer, parent).exec() == QDialog::Accepted;
}

bool IPrintDialogs::ExecDesigner(TfrmReportLinkDesigner& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void IPrintDialogs::ExecPreview(QPrintPreviewDialog& dialog) {
    dialog.exec();
}

// Each step passes three gates in order: the dialogs' hook, the window's Cancel, then one turn of
// the pump. Cancel is checked again after the pump, because a click during the pump can cancel.
// The lambda holds the window by reference, so it must not outlive the window.
TPrintProgress TPrintCommands::ProgressHandler(TPrintProgressWindow& window) {
    return [this, &window](const QString& status) {
        if (!FDialogs->PrintProgress(status))
            return false;
        if (!window.Step(status))
            return false;
        FShell.ProcessMessages(&window);
        return !window.wasCanceled();
    };
}

// Because of &&, Render is skipped when Prepare returns false. The busy scope and the progress
// window end when this returns.
bool TPrintCommands::PrintLink(TReportLink& link, QPrinter& printer) {
    const TBusyScope busy(FShell);
    TPrintProgressWindow window(&FShell.Window());
    const TPrintProgress progress = ProgressHandler(window);
    return link.Prepare(progress) && link.Render(printer, progress);
}

// It reads std::current_exception, so it must be called from inside a catch block.
void TPrintCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

// The orientation is saved before the printer takes the link's layout.
TReportLink* TPrintCommands::PrepareToPrint() {
    TReportLink* link = SetPrintSource();
    if (link) {
        FSavedOrientation = link->Options().Orientation;
        link->ApplyPageLayout(Printer());
    }
    return link;
}

// If the user cancels the print dialog, nothing is printed. PrintLink's false result, a stopped
// print, needs no message; exceptions are shown.
void TPrintCommands::acPrintExecute() {
    TReportLink* link = PrepareToPrint();
    if (!link)
        return;
    QPrinter& printer = Printer();
    // What the print dialog changes holds for this print; the link keeps its own layout.
    const bool accepted = FDialogs->ExecPrintDialog(printer, &FShell.Window());
    if (!accepted)
        return;
    try {
        PrintLink(*link, printer);
    } catch (...) {
        ShowError();
    }
}

// Prepare runs with its own busy scope and progress window, which close before the preview opens.
// Each repaint renders with an empty progress, so it neither pumps nor shows progress. The lambda
// keeps the link pointer, and links are members of this object, so the pointer outlives the
// dialog. A rendering error is shown on each repaint where it occurs.
void TPrintCommands::acPreviewExecute() {
    TReportLink* link = PrepareToPrint();
    if (!link)
        return;
    QPrinter& printer = Printer();
    try {
        // Read once with the pump; the preview's repaints draw what was read.
        const TBusyScope busy(FShell);
        TPrintProgressWindow window(&FShell.Window());
        if (!link->Prepare(ProgressHandler(window)))
            return;
    } catch (...) {
        ShowError();
        return;
    }
    QPrintPreviewDialog dialog(&printer, &FShell.Window());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, link](QPrinter* target) {
        try {
            link->Render(*target, {});
        } catch (...) {
            ShowError();
        }
    });
    FDialogs->ExecPreview(dialog);
}

void TPrintCommands::acPageSetupExecute() {
    TReportLink* link = SetPrintSource();
    if (!link)
        return;
    QPrinter& printer = Printer();
    // The printer takes the link's layout first, so the dialog opens showing the link's page. On
    // OK the link takes the result back and every slot is stored.
    link->ApplyPageLayout(printer);
    const bool accepted = FDialogs->ExecPageSetupDialog(printer, &FShell.Window());
    if (!accepted)
        return;
    link->TakePageLayout(printer);
    StorePrintingSettings();
}

// The designer edits its own copy of the options. They are assigned back to the link and stored
// only on OK.
void TPrintCommands::acReportDesignerExecute() {
    TReportLink* link = SetPrintSource();
    if (!link)
        return;
    TfrmReportLinkDesigner dialog(&FShell.Window());
    dialog.setFont(FShell.Window().font());
    dialog.SetOptions(link->Kind(), link->Options());
    const bool accepted = FDialogs->ExecDesigner(dialog);
    if (!accepted)
        return;
    link->Options() = dialog.Options();
    StorePrintingSettings();
}
