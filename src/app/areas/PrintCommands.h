#pragma once

// Printing from the main window: print, preview, page setup and the report designer act on
// the report link of the focused control (an SQL editor, a memo, a rich-text editor or a
// result grid). The printer's choice and each link's options are kept in the settings'
// Printing section. A long print keeps the window painting through the guarded pump and can
// be cancelled; its errors are shown through the prompter.

#include "app/AreaInterfaces.h"
#include "workbench/widgets/UPrinting.h"

#include <QObject>
#include <QPageLayout>

#include <array>
#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;
class TfrmReportLinkDesigner;
class TPrintProgressWindow;
class IMainShell;

// The print commands' dialogs, run modally (true on OK), and the steps of a print. The
// defaults run the real dialogs and let every step go on; tests derive to answer.
class IPrintDialogs {
public:
    virtual bool ExecPrintDialog(QPrinter& printer, QWidget* parent);
    virtual bool ExecPageSetupDialog(QPrinter& printer, QWidget* parent);
    virtual bool ExecDesigner(TfrmReportLinkDesigner& dialog);
    virtual void ExecPreview(QPrintPreviewDialog& dialog);
    // After every step of a print: false stops it (before the progress window's Cancel).
    virtual bool PrintProgress(const QString& status) {
        Q_UNUSED(status)
        return true;
    }

protected:
    ~IPrintDialogs() = default;
};

class TPrintCommands : public QObject {
public:
    explicit TPrintCommands(IMainShell& shell);
    ~TPrintCommands() override;

    // Connects the print actions.
    void Bind();
    void Unbind();

    // Chooses the link for the control (the focused one by default, else the result grid a
    // menu was opened on) and binds it to the control; null when it is nothing printable.
    TReportLink* SetPrintSource();
    TReportLink* SetPrintSource(QWidget* control);
    TReportLink* CurrentLink() const { return FCurrentLink; }
    TReportLink& Link(TReportLinkKind kind);
    QPrinter& Printer();
    // The focused control's link with the printer laid out as it says (none: null).
    TReportLink* PrepareToPrint();

    void acPrintExecute();
    void acPreviewExecute();
    void acPageSetupExecute();
    void acReportDesignerExecute();

    // Reads what the link prints and draws it on the printer, pumping the guarded message loop
    // meanwhile; false when the user stopped it. Errors propagate.
    bool PrintLink(TReportLink& link, QPrinter& printer);

    // The page orientation of the link before the last preview or print.
    QPageLayout::Orientation FSavedOrientation = QPageLayout::Portrait;

    // The dialogs and the print's steps (tests connect their own).
    TLink<IPrintDialogs>& Dialogs() { return FDialogs; }

private:
    // The stored options are read once, when printing is first used.
    void LoadPrintingSettings();
    // The printer's choice and every link's options into the settings.
    void StorePrintingSettings();
    // Steps of a print: the dialogs' answer, the progress window, one turn of the guarded pump.
    TPrintProgress ProgressHandler(TPrintProgressWindow& window);
    void ShowError();

    IMainShell& FShell;
    TLink<IPrintDialogs> FDialogs;
    std::unique_ptr<QPrinter> FPrinter;
    TGridReportLink FGridLink;
    TRichEditReportLink FRichEditLink;
    TMemoReportLink FMemoLink;
    TdxSynEditReportLink FSynEditLink;
    TReportLink* FCurrentLink = nullptr;
    bool FLoaded = false;
    bool FBound = false;
};
