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
#include <QMargins>
#include <QPlainTextEdit>
#include <QPushButton>

bool TfrmMemoView::WordWrap = false;

namespace {
const QString AllFilesFilter = QStringLiteral("All files (*)");
}

TfrmMemoView::TfrmMemoView(IPrompter& prompter, QWidget* parent) : TfrmValueView(prompter, parent) {
    setObjectName(QStringLiteral("frmMemoView"));
    mmoData = new QPlainTextEdit(this);
    mmoData->setObjectName(QStringLiteral("mmoData"));
    mmoData->setTabChangesFocus(false);
    StartButtons();
    AddClearButton();
    cbWordWrap = new QCheckBox(QStringLiteral("Word wrap"), pnlRight);
    pnlRight->layout()->addWidget(cbWordWrap);
    EndButtons(TFreeRoom::AboveOK);
    PlaceBesideButtons(this, mmoData, pnlRight);
    resize(640, 480);

    connect(cbWordWrap, &QCheckBox::toggled, this, [this](bool on) { ApplyWordWrap(on); });
    AcceptDroppedFiles(mmoData);
    ApplyWordWrap(false);
}

void TfrmMemoView::EditText(TField* field, bool readOnly, IPrompter& prompter) {
    EditInWindow<TfrmMemoView>(field, readOnly, prompter);
}

void TfrmMemoView::ShowValue() {
    setWindowTitle(QStringLiteral("Text Editor: ") + FField->FieldName());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FOriginal = FieldEditText(FField);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    mmoData->setPlainText(FOriginal.Text);
    mmoData->document()->setModified(false);
    QApplication::restoreOverrideCursor();
    cbWordWrap->setChecked(WordWrap);
    ApplyWordWrap(WordWrap);
    mmoData->setReadOnly(FReadOnly);
}

void TfrmMemoView::ApplyWordWrap(bool on) {
    mmoData->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    mmoData->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    mmoData->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TfrmMemoView::showEvent(QShowEvent* event) {
    const TDialogMetrics m = TDialogMetrics::Current();
    SizeButtons(m, QMargins(m.SpacingUnrelatedControlsHorz(), m.SpacingDialogBoxMarginVert(),
                            m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert()));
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

void TfrmMemoView::done(int result) {
    WordWrap = cbWordWrap->isChecked();
    QDialog::done(result);
}
