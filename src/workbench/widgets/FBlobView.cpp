#include "workbench/widgets/FBlobView.h"

#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "platform/widgets/HexEditor.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QHBoxLayout>
#include <QMargins>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

const QString AllFilesFilter = QStringLiteral("All files (*)");

// A value stored as an integer or a real is 8 bytes in its native form.
bool NeedsEightBytes(TField* field) {
    auto* dataSet = dynamic_cast<TQNDataSet*>(field->DataSet());
    auto* rec = dataSet ? dynamic_cast<TQNSQLiteRecData*>(dataSet->ActiveRecData()) : nullptr;
    if (rec == nullptr)
        return false;
    const int storage = rec->GetStorageClass(field->Index());
    return storage == SQLITE_STORAGE_INTEGER || storage == SQLITE_STORAGE_FLOAT;
}

} // namespace

TfrmBlobView::TfrmBlobView(IPrompter& prompter, QWidget* parent) : TfrmValueView(prompter, parent) {
    setObjectName(QStringLiteral("frmBlobView"));
    pnlEditor = new QWidget(this);
    heEditor = new THexEditor(pnlEditor);
    heEditor->setObjectName(QStringLiteral("heEditor"));
    sbVertical = new QScrollBar(Qt::Vertical, pnlEditor);
    auto* editorLayout = new QHBoxLayout(pnlEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(heEditor, 1);
    editorLayout->addWidget(sbVertical);

    StartButtons();
    AddClearButton();
    EndButtons(TFreeRoom::AboveOK);

    PlaceBesideButtons(this, pnlEditor, pnlRight);

    heEditor->OnScroll = [this] { UpdateScrollBar(); };
    connect(sbVertical, &QScrollBar::valueChanged, this, [this](int value) {
        heEditor->SetTopRow(sbVertical->pageStep() > sbVertical->maximum() ? 0 : value);
    });
    AcceptDroppedFiles(heEditor);
}

void TfrmBlobView::EditBlob(TField* field, bool readOnly, IPrompter& prompter) {
    EditInWindow<TfrmBlobView>(field, readOnly, prompter);
}

QByteArray TfrmBlobView::FieldBytes() const {
    if (auto* dataSet = dynamic_cast<TQNDataSet*>(FField->DataSet())) {
        QByteArray raw;
        dataSet->GetNativeFieldData(FField, raw);
        return RawToAnsiString(raw);
    }
    if (FField->IsBlob())
        return FField->AsBytes();
    return FField->AsString().toLocal8Bit();
}

void TfrmBlobView::StoreBytes(const QByteArray& bytes) {
    if (auto* dataSet = dynamic_cast<TQNDataSet*>(FField->DataSet())) {
        dataSet->SetNativeFieldData(FField, AnsiStringToRaw(bytes), true);
        return;
    }
    if (FField->IsBlob())
        FField->SetAsBytes(bytes);
    else
        FField->SetAsString(QString::fromLocal8Bit(bytes));
}

void TfrmBlobView::ShowValue() {
    // The shared editor font, at the size of the window's font.
    QFont hexFont = FixedFont();
    if (font().pointSizeF() > 0)
        hexFont.setPointSizeF(font().pointSizeF());
    else if (font().pixelSize() > 0)
        hexFont.setPixelSize(font().pixelSize());
    heEditor->setFont(hexFont);
    setWindowTitle(QStringLiteral("Hex Editor: ") + FField->FieldName());
    RequireFullData(FField);
    FShown = FieldBytes();
    heEditor->SetData(FShown);
    if (!FShown.isEmpty())
        heEditor->SelectAll();
    heEditor->SetReadOnly(FReadOnly);
}

void TfrmBlobView::showEvent(QShowEvent* event) {
    const TDialogMetrics m = TDialogMetrics::Current();
    SizeButtons(m, QMargins(m.SpacingTextLabelVert(), m.SpacingDialogBoxMarginVert(),
                            m.SpacingTextLabelVert(), m.SpacingDialogBoxMarginVert()));
    const int width = heEditor->WidthForBytesPerRow(12) + sbVertical->sizeHint().width() +
                      pnlRight->sizeHint().width() + 2 * m.SpacingTextLabelVert();
    resize(std::max(this->width(), width), std::max(height(), 400));
    heEditor->SetTopRow(0);
    QDialog::showEvent(event);
    heEditor->setFocus();
}

void TfrmBlobView::UpdateScrollBar() {
    const qint64 rows = heEditor->RowCount();
    const int visible = heEditor->VisibleRows();
    const QSignalBlocker block(sbVertical);
    sbVertical->setVisible(visible < rows);
    sbVertical->setRange(0, int(std::min<qint64>(rows - 1, INT_MAX)));
    sbVertical->setPageStep(visible);
    sbVertical->setSingleStep(3);
    sbVertical->setValue(int(std::min<qint64>(heEditor->TopRow(), INT_MAX)));
}

void TfrmBlobView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    heEditor->SetTopRow(heEditor->TopRow() - 3 * qint64(notches));
    event->accept();
}

void TfrmBlobView::btnLoadClick() {
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Load BLOB field from file");
    options.Filter = AllFilesFilter;
    const QString fileName = FPrompter.OpenFileName(options);
    if (!fileName.isEmpty())
        LoadFile(fileName);
}

void TfrmBlobView::LoadFile(const QString& fileName) {
    if (FReadOnly)
        return;
    const QByteArray bytes = ReadValueFile(fileName);
    heEditor->SetData(bytes);
    heEditor->SetModified(true);
    if (!bytes.isEmpty())
        heEditor->SelectAll();
}

void TfrmBlobView::btnSaveClick() {
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Save BLOB field to file");
    options.Filter = AllFilesFilter;
    options.OverwritePrompt = true;
    const QString fileName = FPrompter.SaveFileName(options);
    if (!fileName.isEmpty())
        WriteValueFile(fileName, heEditor->Data());
}

void TfrmBlobView::btnClearClick() {
    heEditor->SelectAll();
    heEditor->DeleteSelection();
}

void TfrmBlobView::ApplyToField() {
    if (FReadOnly || !heEditor->Modified())
        return;
    const QByteArray bytes = heEditor->Data();
    // Compared with the bytes shown, not with a text form of the value.
    if (bytes == FShown)
        return;
    if (!bytes.isEmpty() && NeedsEightBytes(FField) && bytes.size() != 8)
        throw Exception(
            QStringLiteral("The value of field %1 is a number: it must be exactly 8 bytes, not %2")
                .arg(FField->DisplayName())
                .arg(bytes.size()));
    EditFieldDataSet(FField);
    if (bytes.isEmpty())
        FField->Clear();
    else
        StoreBytes(bytes);
}
