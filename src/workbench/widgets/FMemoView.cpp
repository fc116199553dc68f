#include "workbench/widgets/FMemoView.h"

#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool TfrmMemoView::WordWrap = false;

namespace {
const QString AllFilesFilter = QStringLiteral("All files (*)");
}

TfrmMemoView::TfrmMemoView(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmMemoView"));
    mmoData = new QPlainTextEdit(this);
    mmoData->setObjectName(QStringLiteral("mmoData"));
    mmoData->setTabChangesFocus(false);
    pnlRight = new QWidget(this);
    auto* buttons = new QVBoxLayout(pnlRight);
    const auto button = [buttons](const char* caption) {
        return AddColumnButton(buttons, caption);
    };
    btnLoad = button("Load");
    btnSave = button("Save");
    btnClear = button("Clear");
    cbWordWrap = new QCheckBox(QStringLiteral("Word wrap"), pnlRight);
    buttons->addWidget(cbWordWrap);
    buttons->addStretch();
    btnOK = button("OK");
    btnOK->setDefault(true);
    btnCancel = button("Cancel");
    PlaceBesideButtons(this, mmoData, pnlRight);
    resize(640, 480);

    connect(btnLoad, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnLoadClick(); }); });
    connect(btnSave, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnSaveClick(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmMemoView::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMemoView::reject);
    connect(cbWordWrap, &QCheckBox::toggled, this, [this](bool on) { ApplyWordWrap(on); });
    ddFile = new TFileDropTarget(mmoData, [this](const QString& fileName) { LoadFile(fileName); });
    ApplyWordWrap(false);
}

void TfrmMemoView::EditText(TField* field, bool readOnly, IPrompter& prompter) {
    EditInWindow<TfrmMemoView>(field, readOnly, prompter);
}

void TfrmMemoView::Open(TField* field, bool readOnly) {
    FField = field;
    setWindowTitle(QStringLiteral("Text Editor: ") + field->FieldName());
    FReadOnly = CellEditorReadOnly(field, readOnly);
    SetFormFont(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FOriginal = FieldEditText(field);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    mmoData->setPlainText(FOriginal.Text);
    mmoData->document()->setModified(false);
    QApplication::restoreOverrideCursor();
    cbWordWrap->setChecked(WordWrap);
    ApplyWordWrap(WordWrap);
    btnLoad->setEnabled(!FReadOnly);
    btnClear->setEnabled(!FReadOnly);
    ddFile->SetEnabled(!FReadOnly);
    mmoData->setReadOnly(FReadOnly);
}

void TfrmMemoView::ApplyWordWrap(bool on) {
    mmoData->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    mmoData->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    mmoData->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TfrmMemoView::showEvent(QShowEvent* event) {
    const TDialogMetrics m = TDialogMetrics::Current();
    for (QPushButton* b : {btnLoad, btnSave, btnClear, btnOK, btnCancel})
        b->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    pnlRight->layout()->setContentsMargins(
        m.SpacingUnrelatedControlsHorz(), m.SpacingDialogBoxMarginVert(),
        m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    pnlRight->layout()->setSpacing(m.SpacingBetweenButtonsVert());
    QDialog::showEvent(event);
    mmoData->setFocus();
}

void TfrmMemoView::btnLoadClick() {
    TFileDialogOptions options;
    options.Filter = AllFilesFilter;
    const QString fileName = FPrompter.OpenFileName(options);
    if (!fileName.isEmpty())
        LoadFile(fileName);
}

void TfrmMemoView::LoadFile(const QString& fileName) {
    if (FReadOnly)
        return;
    if (QFileInfo(fileName).size() > MaxValueLength)
        ReadValueFile(fileName); // raises the size error
    QStringList lines;
    LoadStrings(lines, fileName);
    mmoData->setPlainText(lines.join(QLatin1Char('\n')));
    mmoData->document()->setModified(true);
}

void TfrmMemoView::btnSaveClick() {
    TFileDialogOptions options;
    options.Filter = AllFilesFilter;
    options.OverwritePrompt = true;
    const QString fileName = FPrompter.SaveFileName(options);
    if (fileName.isEmpty())
        return;
    // The lines with the value's line breaks; bytes that were not UTF-8 as they were.
    const QString text = WithLineBreaks(mmoData->toPlainText(), FOriginal.LineBreak);
    WriteValueFile(fileName, EditTextBytes(FOriginal, text));
}

void TfrmMemoView::btnClearClick() {
    mmoData->clear();
    mmoData->document()->setModified(true);
}

void TfrmMemoView::ApplyToField() {
    if (FReadOnly || !mmoData->document()->isModified())
        return;
    const QString edited = mmoData->toPlainText();
    if (WithLineBreaks(edited, FOriginal.LineBreak) == FOriginal.Text)
        return;
    EditFieldDataSet(FField);
    StoreFieldEditText(FField, FOriginal, edited);
}

void TfrmMemoView::accept() {
    try {
        ApplyToField();
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return;
    }
    QDialog::accept();
}

void TfrmMemoView::done(int result) {
    WordWrap = cbWordWrap->isChecked();
    QDialog::done(result);
}
