#include "exchange/widgets/FReportDialog.h"

#include "exchange/widgets/UGenHTML.h"
#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>

#include <limits>

namespace {

template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The progress of a long report: it shows once the work has taken a while; its Cancel button
// (or Esc) stops the report. Between rows the window is painted through the guarded pump, at
// most every PumpInterval, so a report costs the same with or without it.
class TReportProgress {
public:
    static constexpr qint64 ShowDelay = 500;
    static constexpr qint64 PumpInterval = 50;

    explicit TReportProgress(QWidget* parent) : FWindow(parent) {
        FWindow.setWindowTitle(QStringLiteral("Generate HTML Report"));
        FWindow.setRange(0, 0);
        // Shown by Step, not by the dialog's own timer (the guarded pump holds timers).
        FWindow.setMinimumDuration(std::numeric_limits<int>::max());
        FWindow.setAutoClose(false);
        FWindow.setAutoReset(false);
        FCancel = new QPushButton(QStringLiteral("Cancel"));
        FWindow.setCancelButton(FCancel);
        FElapsed.start();
    }
    void Step(qint64 rows, bool& stop) {
        if (FElapsed.elapsed() - FLastPump < PumpInterval)
            return;
        FLastPump = FElapsed.elapsed();
        FWindow.setLabelText(QStringLiteral("%1 rows written").arg(rows));
        if (!FWindow.isVisible() && FElapsed.elapsed() > ShowDelay)
            FWindow.show();
        if (FWindow.isVisible())
            ProcessGuardedMessages(FCancel);
        stop = FWindow.wasCanceled();
    }

private:
    QProgressDialog FWindow;
    QPushButton* FCancel;
    QElapsedTimer FElapsed;
    qint64 FLastPump = 0;
};

} // namespace

QString NoBrowserMessage(const QString& fileName) {
    return QStringLiteral("No application to open HTML files was found. The report was saved as "
                          "%1.")
        .arg(QDir::toNativeSeparators(fileName));
}

TfrmReportDialog::TfrmReportDialog(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmReportDialog"));
    setWindowTitle(QStringLiteral("Generate HTML Report"));
    lblTitle = Named(new QLabel(QStringLiteral("Title:"), this), "lblTitle");
    mmoTitle = Named(new QPlainTextEdit(this), "mmoTitle");
    mmoTitle->setPlainText(QStringLiteral("Report Title"));
    mmoTitle->setTabChangesFocus(true);
    lblTitle->setBuddy(mmoTitle);
    lblFileName = Named(new QLabel(QStringLiteral("Save report as:"), this), "lblFileName");
    edFileName = Named(new QLineEdit(this), "edFileName");
    lblFileName->setBuddy(edFileName);
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), this), "btnBrowse");
    grpPageRange = Named(new QGroupBox(QStringLiteral(" Page Range "), this), "grpPageRange");
    rbAll = Named(new QRadioButton(QStringLiteral("All"), grpPageRange), "rbAll");
    rbPages = Named(new QRadioButton(QStringLiteral("Pages:"), grpPageRange), "rbPages");
    sePages = Named(new QSpinBox(grpPageRange), "sePages");
    sePages->setRange(1, std::numeric_limits<int>::max());
    rbAll->setChecked(true);
    grpOptions = Named(new QGroupBox(QStringLiteral(" Options "), this), "grpOptions");
    lblRowsPerPage =
        Named(new QLabel(QStringLiteral("Rows per page:"), grpOptions), "lblRowsPerPage");
    seRowsPerPage = Named(new QSpinBox(grpOptions), "seRowsPerPage");
    seRowsPerPage->setRange(0, std::numeric_limits<int>::max());
    seRowsPerPage->setValue(20);
    lblRowsPerPage->setBuddy(seRowsPerPage);
    btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral(" Cancel "), this), "btnCancel");
    BuildLayout();

    connect(edFileName, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(edFileName, &QLineEdit::editingFinished, this, [this] { edFileNameExit(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    UpdateOK();
}

TfrmReportDialog::~TfrmReportDialog() = default;

void TfrmReportDialog::BuildLayout() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    const auto groupLayout = [&](QBoxLayout* layout) {
        layout->setContentsMargins(
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingBetweenControlsInGroupBoxVert(),
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingLastControlInGroupBoxVert());
        layout->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
        return layout;
    };

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(m.SpacingTextLabelHorz());
    fields->setVerticalSpacing(m.SpacingRelatedControlsVert());
    fields->addWidget(lblTitle, 0, 0, Qt::AlignTop);
    fields->addWidget(mmoTitle, 0, 1, 1, 2);
    mmoTitle->setFixedHeight(m.TextBoxHeight() * 3);
    fields->addWidget(lblFileName, 1, 0);
    fields->addWidget(edFileName, 1, 1);
    fields->addWidget(btnBrowse, 1, 2);
    btnBrowse->setFixedSize(m.TextBoxHeight(), m.TextBoxHeight());

    auto* range = groupLayout(new QVBoxLayout(grpPageRange));
    range->addWidget(rbAll);
    auto* pages = new QHBoxLayout;
    pages->setSpacing(m.SpacingRelatedControlsHorz());
    pages->addWidget(rbPages);
    pages->addWidget(sePages, 1);
    range->addLayout(pages);

    auto* options = groupLayout(new QVBoxLayout(grpOptions));
    auto* rows = new QHBoxLayout;
    rows->setSpacing(m.SpacingTextLabelHorz());
    rows->addWidget(lblRowsPerPage);
    rows->addWidget(seRowsPerPage, 1);
    options->addLayout(rows);
    options->addStretch();

    auto* groups = new QHBoxLayout;
    groups->setSpacing(m.SpacingUnrelatedControlsHorz());
    groups->addWidget(grpPageRange, 1);
    groups->addWidget(grpOptions, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.SpacingBetweenButtonsHorz());
    buttons->addStretch();
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
        buttons->addWidget(b);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    root->addLayout(fields);
    root->addLayout(groups);
    root->addStretch();
    root->addLayout(buttons);
    resize(m.CommandButtonWidth() * 6, sizeHint().height());
}

QString TfrmReportDialog::FileName() const {
    return edFileName->text();
}

void TfrmReportDialog::SetFileName(const QString& value) {
    edFileName->setText(value);
}

QString TfrmReportDialog::Title() const {
    return mmoTitle->toPlainText();
}

int TfrmReportDialog::Pages() const {
    return rbAll->isChecked() ? 0 : sePages->value();
}

int TfrmReportDialog::RowsPerPage() const {
    return seRowsPerPage->value();
}

void TfrmReportDialog::UpdateOK() {
    btnOK->setEnabled(!FileName().isEmpty());
}

void TfrmReportDialog::showEvent(QShowEvent* event) {
    UpdateOK();
    QDialog::showEvent(event);
}

void TfrmReportDialog::edFileNameExit() {
    const QString completed = CompleteReportFileName(FileName(), FReportDirectory);
    if (completed != FileName())
        SetFileName(completed);
}

void TfrmReportDialog::btnBrowseClick() {
    TFileDialogOptions options;
    options.Directory = FReportDirectory;
    options.FileName = QFileInfo(FileName()).fileName();
    options.Filter = QStringLiteral("HTML files (*.html *.htm)");
    options.DefaultSuffix = QStringLiteral("html");
    options.OverwritePrompt = false; // OK asks before replacing a file
    const QString chosen = FPrompter.SaveFileName(options);
    if (chosen.isEmpty())
        return;
    SetFileName(chosen);
    FReportDirectory = QFileInfo(chosen).absolutePath();
}

void TfrmReportDialog::btnOKClick() {
    // Enter in the file edit comes here without leaving it.
    edFileNameExit();
    const QString fileName = FileName();
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName) &&
        FPrompter.MessageDlg(
            QStringLiteral("File %1 exists, overwrite?").arg(QDir::toNativeSeparators(fileName)),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    accept();
}

bool GenHTML(TDataSet* dataSet, QString& reportDirectory, QString& fileName, IPrompter& prompter,
             QWidget* parent, const TReportDialogRunner& run) {
    if (!dataSet)
        return false;
    TfrmReportDialog dialog(prompter, parent);
    if (parent)
        dialog.setFont(parent->font());
    dialog.SetReportDirectory(reportDirectory);
    dialog.SetFileName(fileName);
    const int result = run ? run(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    reportDirectory = dialog.ReportDirectory();
    fileName = dialog.FileName();
    if (reportDirectory.isEmpty())
        reportDirectory = QFileInfo(fileName).absolutePath();

    TGenHTML report;
    report.SetDataSet(dataSet);
    report.SetFileName(fileName);
    report.SetTitle(dialog.Title());
    report.SetRowsPerPage(dialog.RowsPerPage());
    report.SetPages(dialog.Pages());
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TRestoreCursor {
            ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restoreCursor;
        TReportProgress progress(parent);
        report.OnProgress = [&progress](qint64 rows, bool& stop) { progress.Step(rows, stop); };
        // Enabled again however the report ends, so the grid never stays frozen.
        const TDisabledControls disabled(dataSet);
        if (!dataSet->Active())
            dataSet->Open();
        try {
            report.Generate();
        } catch (const EReportStopped&) {
            dataSet->First();
            return false;
        }
        dataSet->First();
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(report.FileName())))
        prompter.MessageDlg(NoBrowserMessage(report.FileName()), mtInformation, mbOK);
    return true;
}
