/*
 * Writes the rows of a dataset to a delimited text file from a modal dialog. The constructor wires
 * every file name, delimiter and encoding change to UpdateActions, which alone decides whether
 * Start is enabled. btnStartClick chooses a TSV exporter for a tab delimiter and a CSV exporter
 * for any other, then runs it on the calling thread. Each progress callback updates the log, pumps
 * messages with only Close allowed, and throws EExportStopped once reject or closeEvent has set
 * FStopRequested. FExporting and FStopRequested are shared by those paths, and
 * SetControlsForExport is what switches FExporting and the input controls together.
 */
#include "exchange/widgets/FTextExport.h"

#include "exchange/UExportToCSV.h"
#include "exchange/UExportToTSV.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UXGuide.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

// Raised between rows when Close or Esc asked the export to stop.
class EExportStopped : public Exception {
public:
    // The text comes from StoppedMessage, so the catch in btnStartClick can log e.message() as it
    // is.
    EExportStopped() : Exception(TfrmTextExport::StoppedMessage()) {}
};

// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// stored in one expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Static, so the exception and any caller comparing log text share one string.
QString TfrmTextExport::StoppedMessage() {
    return QStringLiteral("Export stopped; the file was not written.");
}

// Every widget is parented to the dialog or one of its groups, so Qt deletes them with the dialog.
// BuildLayout runs only once all widgets exist, and the signals are connected after that.
TfrmTextExport::TfrmTextExport(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmTextExport"));
    setWindowTitle(QStringLiteral("Export to text file (CSV, TSV)"));
    // The default pump; ProcessMessages is public and may be replaced, and ExportProgress skips
    // the pump when it is empty.
    ProcessMessages = [](QWidget* allowed) { ProcessGuardedMessages(allowed); };

    grpDestination = Named(new QGroupBox(QStringLiteral("Destination"), this), "grpDestination");
    lblFileName = Named(new QLabel(QStringLiteral("File name:"), grpDestination), "lblFileName");
    edFileName = Named(new QLineEdit(grpDestination), "edFileName");
    lblFileName->setBuddy(edFileName);
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), grpDestination), "btnBrowse");

    pnlMiddle = Named(new QWidget(this), "pnlMiddle");
    // The delimiter radio buttons and edit belong to TDelimiterGroup; the dialog only keeps
    // aliases to them.
    grpDelimiter = new TDelimiterGroup(pnlMiddle);
    rbTab = grpDelimiter->rbTab;
    rbSemicolon = grpDelimiter->rbSemicolon;
    rbComma = grpDelimiter->rbComma;
    rbOther = grpDelimiter->rbOther;
    edOther = grpDelimiter->edOther;

    grpEncoding = new TEncodingGroup(pnlMiddle);
    rbUTF16BE = grpEncoding->rbUTF16BE;
    rbUTF8 = grpEncoding->rbUTF8;
    rbASCII = grpEncoding->rbASCII;
    rbUTF16LE = grpEncoding->rbUTF16LE;
    rbANSI = grpEncoding->rbANSI;
    // ANSI starts checked, so an encoding is chosen from the start and Start can become enabled
    // without another click.
    rbANSI->setChecked(true);
    // Parented to the encoding group; BuildLayout appends it below the encoding choices.
    cbWritePreamble = Named(new QCheckBox(QStringLiteral("Write encoding preamble"), grpEncoding),
                            "cbWritePreamble");

    grpLog = Named(new QGroupBox(QStringLiteral(" Log "), this), "grpLog");
    mmoLog = Named(new QPlainTextEdit(grpLog), "mmoLog");
    mmoLog->setReadOnly(true);

    btnStart = Named(new QPushButton(QStringLiteral("Start"), this), "btnStart");
    btnClose = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    // Enter triggers Close rather than Start.
    btnClose->setDefault(true);
    BuildLayout();

    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // A log from an earlier run no longer matches the new file name, so it is cleared.
    connect(edFileName, &QLineEdit::textChanged, this, [this] {
        mmoLog->clear();
        UpdateActions();
    });
    // ChangeExtension listens to clicked, which setChecked never emits, so SetDelimiter does not
    // rename the file; toggled covers both kinds of change for UpdateActions.
    for (QRadioButton* rb : {rbTab, rbSemicolon, rbComma, rbOther}) {
        connect(rb, &QRadioButton::clicked, this, [this] { ChangeExtension(); });
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateActions(); });
    }
    // Delimiter() reads the first character of this edit, so typing here can enable or disable
    // Start.
    connect(edOther, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    for (QRadioButton* rb : {rbUTF16BE, rbUTF8, rbASCII, rbUTF16LE, rbANSI})
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateActions(); });
    // With no file name and no dataset yet, Start begins disabled.
    UpdateActions();
}

TfrmTextExport::~TfrmTextExport() = default;

void TfrmTextExport::BuildLayout() {
    SetFormFont(this);
    // The metrics are read once here; the size rules below do not follow later metric changes.
    const TDialogMetrics m = TDialogMetrics::Current();
    const int marginH = m.SpacingDialogBoxMarginHorz();
    const int marginV = m.SpacingDialogBoxMarginVert();
    // Applies the shared group box margins and spacing to a layout and returns it, so creating and
    // configuring chain in one line.
    const auto groupLayout = [&](QBoxLayout* layout) {
        layout->setContentsMargins(
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingBetweenControlsInGroupBoxVert(),
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingLastControlInGroupBoxVert());
        layout->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
        return layout;
    };

    auto* destination = groupLayout(new QHBoxLayout(grpDestination));
    // Replaces the spacing groupLayout set with label-to-edit spacing.
    destination->setSpacing(m.SpacingTextLabelHorz());
    destination->addWidget(lblFileName);
    destination->addWidget(edFileName, 1);
    destination->addWidget(btnBrowse);
    // The browse button is square and as tall as a text box.
    btnBrowse->setFixedSize(m.TextBoxHeight(), m.TextBoxHeight());

    grpDelimiter->ApplyMetrics(m);
    // The stretch keeps the rows packed at the top when the group grows taller.
    grpDelimiter->Rows()->addStretch();
    grpEncoding->ApplyMetrics(m);
    grpEncoding->Rows()->addWidget(cbWritePreamble);
    grpEncoding->Rows()->addStretch();

    auto* middle = new QHBoxLayout(pnlMiddle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(m.SpacingUnrelatedControlsHorz());
    // The delimiter group takes the remaining width; the encoding group's width is fixed in
    // resizeEvent.
    middle->addWidget(grpDelimiter, 1);
    middle->addWidget(grpEncoding);

    auto* log = groupLayout(new QVBoxLayout(grpLog));
    log->addWidget(mmoLog);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.SpacingBetweenButtonsHorz());
    buttons->addStretch();
    for (QPushButton* b : {btnStart, btnClose}) {
        b->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
        buttons->addWidget(b);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(marginH, marginV, marginH, marginV);
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    root->addWidget(grpDestination);
    root->addWidget(pnlMiddle);
    // Only the log grows vertically when the dialog is resized.
    root->addWidget(grpLog, 1);
    root->addLayout(buttons);
    // Initial size in button units: 6 buttons wide, 16 buttons tall.
    resize(m.CommandButtonWidth() * 6, m.CommandButtonHeight() * 16);
}

// --- properties ---

void TfrmTextExport::SetDataSet(TDataSet* value) {
    // The dialog only stores the pointer. Start depends on the dataset being present and active,
    // hence the recheck.
    FDataSet = value;
    UpdateActions();
}

QString TfrmTextExport::TextFileName() const {
    return edFileName->text();
}

// setText emits textChanged, so this also clears the log and reruns UpdateActions.
void TfrmTextExport::SetTextFileName(const QString& value) {
    edFileName->setText(value);
}

QChar TfrmTextExport::Delimiter() const {
    return grpDelimiter->Delimiter();
}

void TfrmTextExport::SetDelimiter(QChar value) {
    grpDelimiter->SetDelimiter(value);
}

std::optional<TTextEncoding> TfrmTextExport::Encoding() const {
    return grpEncoding->Encoding();
}

QString TfrmTextExport::DelimiterExtension() const {
    // Only tab gives ".tsv"; comma, semicolon and any Other character give ".csv".
    return Delimiter() == QLatin1Char('\t') ? QStringLiteral(".tsv") : QStringLiteral(".csv");
}

// Example with tab chosen: "C:/data/orders.csv" becomes "C:/data/orders.tsv". For
// "C:/my.dir/orders" the last dot lies before the last slash, so the whole name is the stem and
// the result is "C:/my.dir/orders.tsv".
void TfrmTextExport::ChangeExtension() {
    const QString name = TextFileName();
    if (name.isEmpty())
        return;
    // The extension is what follows the last dot of the file's own name.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? name.left(dot) : name;
    SetTextFileName(stem + DelimiterExtension());
}

// --- the rule of Start ---

void TfrmTextExport::UpdateActions() {
    // Start also needs an active dataset and no export running, and it needs an encoding choice
    // other than ieNone. The delimiter is the character 0 when "Other:" is chosen with an empty
    // edit.
    btnStart->setEnabled(!FExporting && !TextFileName().isEmpty() && FDataSet != nullptr &&
                         FDataSet->Active() && Delimiter().unicode() != 0 &&
                         grpEncoding->Choice() != ieNone);
}

// Runs on every show. When a dataset name is set, it replaces whatever file name was typed.
// Example: path "C:/out/", name "orders", comma gives "C:/out/orders.csv", because cleanPath drops
// the trailing separator.
void TfrmTextExport::showEvent(QShowEvent* event) {
    if (!FDataSetName.isEmpty()) {
        const QString name = FDataSetName + DelimiterExtension();
        SetTextFileName(FTextDataPath.isEmpty()
                            ? name
                            : QDir::cleanPath(FTextDataPath) + QLatin1Char('/') + name);
    }
    UpdateActions();
    QDialog::showEvent(event);
}

// Keeps the encoding group just under half the middle panel, e.g. 295 for a 600-pixel panel. max
// keeps the width from going negative on panels narrower than 10.
void TfrmTextExport::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    grpEncoding->setFixedWidth(std::max(0, pnlMiddle->width() / 2 - 5));
}

// --- commands ---

void TfrmTextExport::btnBrowseClick() {
    // An empty return means the prompt was cancelled, and nothing changes. A chosen file also sets
    // FTextDataPath, which the next showEvent uses to build the name.
    TFileDialogOptions options;
    options.FileName = TextFileName();
    options.Directory = FTextDataPath;
    options.Filter = QStringLiteral("CSV (comma, semicolon or custom delimited) (*.csv);;"
                                    "TSV (tab delimited) (*.tsv);;All files (*)");
    // Strips the dot: ".tsv" becomes "tsv".
    options.DefaultSuffix = DelimiterExtension().mid(1);
    options.OverwritePrompt = false; // Start asks before replacing a file
    const QString chosen = FPrompter.SaveFileName(options);
    if (chosen.isEmpty())
        return;
    SetTextFileName(chosen);
    FTextDataPath = QFileInfo(chosen).absolutePath();
}

// Disables the file and format inputs while exporting. The log and Close stay usable, and
// UpdateActions disables Start through FExporting.
void TfrmTextExport::SetControlsForExport(bool exporting) {
    FExporting = exporting;
    for (QWidget* w : std::initializer_list<QWidget*>{grpDestination, pnlMiddle})
        w->setEnabled(!exporting);
    UpdateActions();
}

// Called by the exporter between rows with the count so far. repaint paints at once because no
// event loop runs until the pump.
void TfrmTextExport::ExportProgress(int count) {
    mmoLog->setPlainText(QStringLiteral("%1 rows exported").arg(count));
    mmoLog->repaint();
    // Only btnClose is passed as the allowed widget, so the pump can deliver a Close or Esc that
    // sets FStopRequested.
    if (ProcessMessages)
        ProcessMessages(btnClose);
    // The throw unwinds out of exporter->Export into the EExportStopped handler in btnStartClick.
    if (FStopRequested)
        throw EExportStopped();
}

void TfrmTextExport::btnStartClick() {
    const std::optional<TTextEncoding> encoding = Encoding();
    // btnStartClick is public, so this guard repeats the Start rule for direct calls and refuses
    // to start a second export while one runs.
    if (FExporting || !btnStart->isEnabled() || !encoding)
        return;
    const QString fileName = TextFileName();
    // Any answer but Yes leaves the existing file alone and starts nothing.
    if (QFileInfo::exists(fileName) &&
        FPrompter.MessageDlg(QStringLiteral("Overwrite existing file?"), mtWarning, mbYes | mbNo) !=
            mrYes)
        return;
    mmoLog->clear();
    std::unique_ptr<TTextExporter> exporter;
    if (Delimiter() == QLatin1Char('\t'))
        exporter = std::make_unique<TTSVExporter>();
    else
        exporter = std::make_unique<TCSVExporter>();
    // Receives the exporter's error lines. They are written to mmoLog after the export, on success
    // or on a failure other than a stop.
    QStringList log;
    exporter->SetDataSet(FDataSet);
    exporter->OnProgress = [this](TDataSetExporter*, int count) { ExportProgress(count); };
    exporter->SetDelimiter(Delimiter());
    exporter->SetWriteEncodingPreamble(cbWritePreamble->isChecked());
    exporter->SetEncoding(*encoding);
    exporter->SetErrorLog(&log);

    // Cleared before each run, so a request from an earlier export cannot stop this one.
    FStopRequested = false;
    SetControlsForExport(true);
    try {
        exporter->Export(fileName);
    } catch (const EExportStopped& e) {
        SetControlsForExport(false);
        mmoLog->appendPlainText(e.message());
        return;
    } catch (...) {
        SetControlsForExport(false);
        for (const QString& line : std::as_const(log))
            mmoLog->appendPlainText(line);
        // The saved pointer is rethrown only to pick out the text: an Exception gives message(), a
        // std::exception gives what() read as UTF-8, and anything else adds no line. The original
        // error then goes to HandleApplicationException.
        const std::exception_ptr error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            mmoLog->appendPlainText(e.message());
        } catch (const std::exception& e) {
            mmoLog->appendPlainText(QString::fromUtf8(e.what()));
        } catch (...) {
        }
        HandleApplicationException(error);
        return;
    }
    SetControlsForExport(false);
    for (const QString& line : std::as_const(log))
        mmoLog->appendPlainText(line);
    // Characters lost to the encoding are reported above instead of a plain success.
    if (exporter->LostCharacters() == 0)
        mmoLog->appendPlainText(QStringLiteral("Export successful!"));
}

// Both Esc and the Close button land here. During an export it only sets the flag, and the dialog
// stays open until ExportProgress throws at the next row.
void TfrmTextExport::reject() {
    if (FExporting) {
        FStopRequested = true;
        return;
    }
    QDialog::reject();
}

// The window's own close button gets the same treatment; ignoring the event keeps the window open
// while the stop request is picked up.
void TfrmTextExport::closeEvent(QCloseEvent* event) {
    if (FExporting) {
        FStopRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
