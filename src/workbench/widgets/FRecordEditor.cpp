#include "workbench/widgets/FRecordEditor.h"

#include "imagetools/UImageTools.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNDataSet.h"
#include "workbench/Prompter.h"
#include "workbench/USettings.h"
#include "workbench/widgets/FBlobView.h"
#include "workbench/widgets/FImageView.h"
#include "workbench/widgets/FMemoView.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/UXGuide.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

// --- scrolling arithmetic ---

namespace TRecordEditorScroll {

int ClampBoxTop(int boxTop, int clientHeight, int boxHeight) {
    return std::min(std::max(boxTop, clientHeight - boxHeight), 0);
}

int PageSize(int clientHeight, int maximum, int boxHeight) {
    if (boxHeight <= 0)
        return std::max(0, maximum - 2);
    return int(std::min<qint64>(qint64(clientHeight) * (maximum + 1) / boxHeight, maximum - 2));
}

int Position(int boxTop, int maximum, int page, int boxHeight, int clientHeight) {
    // A box no taller than the view does not scroll (and would divide by zero when equal).
    if (boxHeight <= clientHeight)
        return 0;
    return -int(std::lround(double(maximum - page + 1) * boxTop / (boxHeight - clientHeight)));
}

int BoxTop(int position, int maximum, int page, int boxHeight, int clientHeight) {
    const int range = maximum - page + 1;
    if (boxHeight <= clientHeight || range <= 0)
        return 0;
    return -int(
        std::lround(double(std::min(position, range)) * (boxHeight - clientHeight) / range));
}

int WheelPosition(int position, int notches, int largeStep, int maximum, int page) {
    const int moved = position - notches * largeStep;
    return std::clamp(moved, 0, std::max(0, maximum - page + 1));
}

int SmallStep(int configured, int windowClientHeight) {
    return configured > 0 ? configured : std::max(1, windowClientHeight / 10);
}

int LargeStep(int configured, int windowClientHeight) {
    return configured > 0 ? configured : std::max(1, windowClientHeight);
}

int EnterBoxTop(int boxTop, int clientHeight, int editorTop, int editorHeight, int labelHeight,
                int unrelatedSpacing, bool firstControl) {
    const int labelTop = editorTop - labelHeight;
    if (boxTop + labelTop < 0)
        return firstControl ? 0 : labelHeight + unrelatedSpacing + 2 - editorTop;
    if (boxTop + editorTop + editorHeight > clientHeight)
        return clientHeight - (editorTop + editorHeight);
    return boxTop;
}

} // namespace TRecordEditorScroll

bool HasASCIIData(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b <= 127)))
            return false;
    }
    return true;
}

bool HasASCIIData(TField* field) {
    return !field->IsNull() && HasASCIIData(field->AsBytes());
}

// --- the window ---

int TfrmRecordEditor::SmallChange = -1;
int TfrmRecordEditor::LargeChange = -1;

void TfrmRecordEditor::LoadSettings(const TExecutableIni& ini) {
    SmallChange = ini.SmallChange;
    LargeChange = ini.LargeChange;
}

TfrmRecordEditor::TfrmRecordEditor(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmRecordEditor"));
    setWindowTitle(QStringLiteral("Record Editor"));
    DataSource = new TDataSource(this);
    pnlTop = new QWidget(this);
    pnlClient = new QWidget(pnlTop);
    gbRecord = new QGroupBox(QStringLiteral("Record Editor"), pnlClient);
    sbRecord = new QScrollBar(Qt::Vertical, pnlTop);
    auto* top = new QHBoxLayout(pnlTop);
    top->setSpacing(0);
    top->addWidget(pnlClient, 1);
    top->addWidget(sbRecord);
    pnlClient->installEventFilter(this);

    pnlBottom = new QWidget(this);
    dnNavigator = new TDBNavigator(pnlBottom);
    btnOK = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setSpacing(0);
    bottom->addWidget(dnNavigator, 0, Qt::AlignTop);
    bottom->addStretch();
    bottom->addWidget(btnOK, 0, Qt::AlignTop);
    bottom->addWidget(btnCancel, 0, Qt::AlignTop);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pnlTop, 1);
    root->addWidget(pnlBottom);
    resize(480, 560);

    connect(btnOK, &QPushButton::clicked, this, &TfrmRecordEditor::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRecordEditor::reject);
    connect(sbRecord, &QScrollBar::valueChanged, this, &TfrmRecordEditor::Scrolled);
    DataSource->OnDataChange = [this](TDataSource*, TField*) { DataSourceDataChange(); };
    dnNavigator->SetDataSource(DataSource);
    dnNavigator->OnConfirmDelete = [this] {
        return FPrompter.MessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                                    mbYes | mbNo) == mrYes;
    };
    OpenCellEditor = [this](TField* field, int editor) {
        switch (editor) {
        case TDBBlobButtons::bbBlobEditor:
            TfrmBlobView::EditBlob(field, false, FPrompter);
            break;
        case TDBBlobButtons::bbImageEditor:
            TfrmImageView::EditImage(field, false, FPrompter);
            break;
        case TDBBlobButtons::bbTextEditor:
            TfrmMemoView::EditText(field, false, FPrompter);
            break;
        default:
            break;
        }
    };
}

TfrmRecordEditor::~TfrmRecordEditor() {
    // The editors' links leave the data source before it goes.
    for (TEditorEntry& entry : FEditors)
        delete entry.editor;
    FEditors.clear();
    dnNavigator->SetDataSource(nullptr);
    DataSource->SetDataSet(nullptr);
}

void TfrmRecordEditor::ApplyMetrics() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    pnlTop->layout()->setContentsMargins(m.SpacingDialogBoxMarginHorz(),
                                         m.SpacingDialogBoxMarginVert(),
                                         m.SpacingDialogBoxMarginHorz(), 0);
    pnlBottom->setFixedHeight(m.CommandButtonHeight() + m.SpacingDialogBoxMarginVert() +
                              m.SpacingUnrelatedControlsVert());
    btnOK->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    btnCancel->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    auto* bottom = static_cast<QHBoxLayout*>(pnlBottom->layout());
    bottom->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingUnrelatedControlsVert(),
                               m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    bottom->insertSpacing(bottom->indexOf(btnCancel), m.SpacingBetweenButtonsHorz());
}

void TfrmRecordEditor::BuildEditors() {
    QN_ASSERT(FDataSet != nullptr);
    ApplyMetrics();
    DataSource->SetDataSet(FDataSet);
    setWindowTitle(FDataSet->CanModify() ? QStringLiteral("Record Editor")
                                         : QStringLiteral("Record Viewer"));
    const TDialogMetrics m = TDialogMetrics::Current();
    FLabelHeight = QFontMetrics(font()).boundingRect(QStringLiteral("Wg")).height() + 2;
    int y = m.SpacingFirstControlInGroupBoxVert();
    int order = 0;
    for (const auto& owned : FDataSet->Fields()) {
        TField* field = owned.get();
        if (!field->Visible())
            continue;
        QWidget* editor = nullptr;
        int height = m.TextBoxHeight();
        switch (field->DataType()) {
        case ftString:
        case ftMemo:
        case ftWideString:
        case ftWideMemo: {
            const bool multiLine = field->Size() == 0 || field->Size() > 128;
            auto* text = new TDBTextEdit(multiLine, gbRecord);
            text->SetDataField(field->FieldName());
            text->SetDataSource(DataSource);
            editor = text;
            height = multiLine ? 4 * m.TextBoxHeight() : text->height();
            break;
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftLargeint:
        case ftGuid: {
            auto* text = new TDBTextEdit(false, gbRecord);
            text->SetDataField(field->FieldName());
            text->SetDataSource(DataSource);
            editor = text;
            height = text->height();
            break;
        }
        case ftBoolean: {
            auto* box = new TDBCheckBox(gbRecord);
            box->SetDataField(field->FieldName());
            box->SetDataSource(DataSource);
            editor = box;
            height = m.CheckBoxHeight();
            break;
        }
        case ftCurrency: {
            auto* text = new TDBCurrencyEdit(gbRecord);
            text->SetDataField(field->FieldName());
            text->SetDataSource(DataSource);
            editor = text;
            height = text->height();
            break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            const auto kind = field->DataType() == ftDate   ? TDBDateEdit::dkDate
                              : field->DataType() == ftTime ? TDBDateEdit::dkTime
                                                            : TDBDateEdit::dkDateTime;
            auto* date = new TDBDateEdit(kind, gbRecord);
            date->SetDataField(field->FieldName());
            date->SetDataSource(DataSource);
            editor = date;
            height = std::max(m.TextBoxHeight(), date->sizeHint().height());
            break;
        }
        case ftBlob:
        case ftGraphic: {
            auto* buttons = new TDBBlobButtons(gbRecord);
            buttons->SetDataField(field->FieldName());
            buttons->SetDataSource(DataSource);
            buttons->OnButtonClick = [this, field](TDBBlobButtons::TButton button) {
                RunHandler([&] { BlobEditClick(field, button); });
            };
            editor = buttons;
            height = m.CommandButtonHeight();
            break;
        }
        default:
            throw Exception(QStringLiteral("Unsupported field type"));
        }
        auto* label = new QLabel(field->DisplayName(), gbRecord);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(0, y, 10, FLabelHeight);
        editor->setGeometry(0, y + FLabelHeight, 10, height);
        editor->setProperty("tavrelFirstControl", order == 0);
        editor->installEventFilter(this);
        for (QWidget* child : editor->findChildren<QWidget*>())
            child->installEventFilter(this);
        FEditors.push_back({field, label, editor});
        y += FLabelHeight + height + m.SpacingUnrelatedControlsVert();
        ++order;
    }
    if (!FEditors.empty())
        y -= m.SpacingUnrelatedControlsVert();
    gbRecord->resize(gbRecord->width(), y + m.SpacingLastControlInGroupBoxVert());
    DataSourceDataChange();
    UpdateSteps();
    RealignGroupBox();
}

void TfrmRecordEditor::Execute() {
    BuildEditors();
    exec();
}

QWidget* TfrmRecordEditor::EditorOf(const TField* field) const {
    for (const TEditorEntry& entry : FEditors)
        if (entry.field == field)
            return entry.editor;
    return nullptr;
}

QLabel* TfrmRecordEditor::LabelOf(const TField* field) const {
    for (const TEditorEntry& entry : FEditors)
        if (entry.field == field)
            return entry.label;
    return nullptr;
}

void TfrmRecordEditor::DataSourceDataChange() {
    TDataSet* dataSet = DataSource->DataSet();
    if (dataSet == nullptr) {
        gbRecord->setTitle(windowTitle());
        return;
    }
    if (auto* core = dynamic_cast<TQNDataSet*>(dataSet); core && core->State() == dsBrowse) {
        bool loaded = false;
        for (const auto& field : core->Fields())
            if (!core->HasFullData(field.get()))
                loaded = core->RequestFullData(field.get()) || loaded;
        // The editors heard of the record before the whole values were there.
        if (loaded)
            for (TEditorEntry& entry : FEditors)
                if (auto* link = dynamic_cast<TDBControlLink*>(entry.editor))
                    link->DataLink().Reset();
    }
    if (dataSet->Active())
        gbRecord->setTitle(QStringLiteral("Record %1").arg(dataSet->RecNo()));
}

int TfrmRecordEditor::AutoEditorFor(TField* field) {
    if (!field->IsNull() && IsSupportedImage(field))
        return TDBBlobButtons::bbImageEditor;
    if (HasASCIIData(field))
        return TDBBlobButtons::bbTextEditor;
    return TDBBlobButtons::bbBlobEditor;
}

void TfrmRecordEditor::BlobEditClick(TField* field, int button) {
    const int editor = button == TDBBlobButtons::bbAuto ? AutoEditorFor(field) : button;
    if (OpenCellEditor)
        OpenCellEditor(field, editor);
}

// --- scrolling ---

int TfrmRecordEditor::ClientHeight() const {
    return pnlClient->height();
}

int TfrmRecordEditor::ClientWidth() const {
    return pnlClient->width() + (sbRecord->isVisible() ? sbRecord->width() : 0);
}

void TfrmRecordEditor::UpdateSteps() {
    const QSignalBlocker block(sbRecord);
    sbRecord->setPageStep(0);
    sbRecord->setMaximum(10 * ClientHeight());
    sbRecord->setSingleStep(TRecordEditorScroll::SmallStep(SmallChange, height()));
    // The large step is the wheel's; the bar's own page step is its page size.
    sbRecord->setProperty("tavrelLargeStep", TRecordEditorScroll::LargeStep(LargeChange, height()));
}

void TfrmRecordEditor::RealignGroupBox() {
    using namespace TRecordEditorScroll;
    const int clientHeight = ClientHeight();
    const int boxHeight = gbRecord->height();
    const int top = ClampBoxTop(gbRecord->y(), clientHeight, boxHeight);
    const QSignalBlocker block(sbRecord);
    sbRecord->setVisible(boxHeight > clientHeight);
    const int maximum = sbRecord->maximum();
    const int page = PageSize(clientHeight, maximum, boxHeight);
    sbRecord->setPageStep(std::max(0, page));
    sbRecord->setMaximum(maximum); // setPageStep keeps the range; the Part's range ends at max
    sbRecord->setValue(Position(top, maximum, page, boxHeight, clientHeight));
    const int scrollBarWidth = sbRecord->sizeHint().width();
    gbRecord->setGeometry(0, top, std::max(0, ClientWidth() - scrollBarWidth - 2), boxHeight);
    ResizeControls();
}

void TfrmRecordEditor::ResizeControls() {
    const int margin = TDialogMetrics::Current().SpacingFromLeftEdgeOfGroupBoxHorz();
    const int width = std::max(0, gbRecord->width() - 2 * margin);
    for (TEditorEntry& entry : FEditors) {
        entry.label->setGeometry(margin, entry.label->y(), width, entry.label->height());
        entry.editor->setGeometry(margin, entry.editor->y(), width, entry.editor->height());
    }
}

void TfrmRecordEditor::Scrolled(int position) {
    const int top = TRecordEditorScroll::BoxTop(position, sbRecord->maximum(), sbRecord->pageStep(),
                                                gbRecord->height(), ClientHeight());
    gbRecord->move(0, top);
}

void TfrmRecordEditor::EditorEnter(QWidget* editor) {
    const TDialogMetrics m = TDialogMetrics::Current();
    const int top = TRecordEditorScroll::EnterBoxTop(
        gbRecord->y(), ClientHeight(), editor->y(), editor->height(), FLabelHeight,
        m.SpacingUnrelatedControlsVert(), editor->property("tavrelFirstControl").toBool());
    if (top == gbRecord->y())
        return;
    gbRecord->move(0, top);
    RealignGroupBox();
}

bool TfrmRecordEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlClient && event->type() == QEvent::Resize) {
        UpdateSteps();
        RealignGroupBox();
    } else if (event->type() == QEvent::FocusIn) {
        for (TEditorEntry& entry : FEditors)
            if (entry.editor == watched ||
                entry.editor->isAncestorOf(static_cast<QWidget*>(watched)))
                EditorEnter(entry.editor);
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmRecordEditor::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0 && sbRecord->isVisible())
        sbRecord->setValue(TRecordEditorScroll::WheelPosition(
            sbRecord->value(), notches, sbRecord->property("tavrelLargeStep").toInt(),
            sbRecord->maximum(), sbRecord->pageStep()));
    event->accept();
}

void TfrmRecordEditor::accept() {
    try {
        if (FDataSet && IsEditState(FDataSet->State()))
            FDataSet->Post();
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return;
    }
    QDialog::accept();
}

void TfrmRecordEditor::reject() {
    if (FDataSet && IsEditState(FDataSet->State()))
        FDataSet->Cancel();
    QDialog::reject();
}
