/*
 * The options dialog keeps a list of ten captions beside a stack of ten pages, and the list's
 * current row is passed straight on as the stack's index. The captions and the pages must
 * therefore stay in the same order. PrepareToShow fills the pages before the dialog shows. done
 * sends OK through AcceptChanges, which can keep the dialog open, and reverts the look page on any
 * other result. Resizes queue one Layout pass that sets margins and button sizes from the UI
 * guide.
 */
#include "app/FOptions.h"

#include "workbench/Prompter.h"
#include "workbench/widgets/UXGuide.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Each caption's index is the index of its page in pcOptions, so this order must match the order
// the pages are added in the constructor.
const QStringList PageCaptions = {QStringLiteral(" Show/Hide Features"),
                                  QStringLiteral(" General"),
                                  QStringLiteral(" Look and Feel"),
                                  QStringLiteral(" Code Generation"),
                                  QStringLiteral(" Data"),
                                  QStringLiteral(" Type Mappings"),
                                  QStringLiteral(" Fonts"),
                                  QStringLiteral(" Updates"),
                                  QStringLiteral(" File Associations"),
                                  QStringLiteral(" Code Completion")};

} // namespace

TfrmOptions::TfrmOptions(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    lbPages = new QListWidget;
    lbPages->setObjectName(QStringLiteral("lbPages"));
    lbPages->addItems(PageCaptions);
    pcOptions = new QStackedWidget;
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    FFeatures = new TOptionsFeaturesPage;
    FGeneral = new TOptionsGeneralPage;
    FLookAndFeel = new TOptionsLookAndFeelPage;
    FCodeGeneration = new TOptionsCodeGenerationPage;
    FData = new TOptionsDataPage;
    FTypeMappings = new TOptionsTypeMappingsPage(prompter);
    FFonts = new TOptionsFontsPage;
    FUpdates = new TOptionsUpdatesPage;
    FAssociations = new TOptionsAssociationsPage(prompter);
    FCodeCompletion = new TOptionsCodeCompletionPage(prompter);
    // The stack's indexes come from this order, which must match PageCaptions: currentRowChanged
    // hands the list row to setCurrentIndex unchanged.
    for (QWidget* page : std::initializer_list<QWidget*>{
             FFeatures, FGeneral, FLookAndFeel, FCodeGeneration, FData, FTypeMappings, FFonts,
             FUpdates, FAssociations, FCodeCompletion})
        pcOptions->addWidget(page);
    connect(lbPages, &QListWidget::currentRowChanged, pcOptions, &QStackedWidget::setCurrentIndex);
    // Row 0 is set after the connect, so the stack's first page is selected through the signal.
    lbPages->setCurrentRow(0);

    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(lbPages);
    body->addWidget(pcOptions, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

TfrmOptions::~TfrmOptions() = default;

int TfrmOptions::LastPage() const {
    return lbPages->currentRow();
}

// Rows outside the list are ignored and the shown page stays as it is. With ten rows, -1 and 10
// both change nothing.
void TfrmOptions::SetLastPage(int value) {
    if (value >= 0 && value < lbPages->count())
        lbPages->setCurrentRow(value);
}

// --- showing ---

void TfrmOptions::PrepareToShow() {
    FData->FillEngines();
    FFeatures->Fill();
    FLookAndFeel->Fill();
    FAssociations->Fill();
    // The templates take the font the Fonts page holds at this call; a font chosen on that page
    // afterwards is not passed on here.
    FCodeCompletion->SetTemplatesFont(FFonts->FixedFont());
    FData->UpdateEnabled();
    FCodeCompletion->UpdateEnabled();
}

// --- closing ---

bool TfrmOptions::AcceptChanges() {
    // Type mappings are checked first, and an error accepts nothing at all: the features and the
    // look are accepted only once the mappings pass.
    if (const QString message = FTypeMappings->Accept(); !message.isEmpty()) {
        // The mapping page's stack index is also its row in the list, so setting the row shows
        // that page before the message appears.
        lbPages->setCurrentRow(pcOptions->indexOf(FTypeMappings));
        FPrompter.MessageDlg(message, mtError, mbOK);
        return false;
    }
    FFeatures->Accept();
    FLookAndFeel->Accept();
    return true;
}

void TfrmOptions::done(int result) {
    // A failed OK returns without calling QDialog::done, so the dialog stays open for the user to
    // correct the row.
    if (result == QDialog::Accepted && !AcceptChanges())
        return;
    // The data page's library choice is read on OK and on Cancel alike, after a successful accept.
    FData->ReadLibraryChoice();
    // Any result other than Accepted reverts the look page before the dialog closes.
    if (result != QDialog::Accepted)
        FLookAndFeel->Revert();
    QDialog::done(result);
}

// --- layout ---

void TfrmOptions::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Laid out again once the resize has been handled (one pass for a burst of resizes).
    if (FLayoutPending)
        return;
    // The flag is set before the call is queued. Further resizes before that call runs queue
    // nothing more, and Layout clears the flag again.
    FLayoutPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Layout(); }, Qt::QueuedConnection);
}

void TfrmOptions::Layout() {
    FLayoutPending = false;
    const int margin = GetSpacingDialogBoxMarginVert();
    if (QLayout* root = layout())
        root->setContentsMargins(margin, margin, margin, margin);
    btnOK->setMinimumSize(GetCommandButtonWidth(), GetCommandButtonHeight());
    btnCancel->setMinimumSize(GetCommandButtonWidth(), GetCommandButtonHeight());
    // The list is at least 120 pixels wide. For example, a widest caption of 150 with a margin of
    // 8 gives 150 + 16 = 166.
    lbPages->setMaximumWidth(qMax(120, lbPages->sizeHintForColumn(0) + 2 * margin));
}
