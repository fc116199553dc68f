#include "workbench/widgets/FFieldMapping.h"

#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridModel.h"
#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString RecordNumberField = QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}");
const QString SourceFieldName = QStringLiteral("SourceField");
const QString DestFieldName = QStringLiteral("DestinationField");

// The SourceField cell: a drop-down list; picking an entry closes it and hands the choice on.
class TSourceFieldDelegate : public QStyledItemDelegate {
public:
    TSourceFieldDelegate(TfrmFieldMapping* form, QObject* parent)
        : QStyledItemDelegate(parent), FForm(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* combo = new QComboBox(parent);
        combo->addItems(FForm->SourceFieldItems());
        const int row = index.row();
        connect(combo, &QComboBox::activated, combo, [this, combo, row](int) {
            const QString picked = combo->currentText();
            // Leave the editor first: the rebuild refreshes the grid under it.
            QMetaObject::invokeMethod(
                FForm, [form = FForm, row, picked] { form->SetSourceField(row, picked); },
                Qt::QueuedConnection);
            Q_EMIT const_cast<TSourceFieldDelegate*>(this)->closeEditor(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
    }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    TfrmFieldMapping* FForm;
};

} // namespace

TfrmFieldMapping::TfrmFieldMapping(QWidget* parent)
    : QDialog(parent), FMapping(new TQNMemDataSet(this)), FMappingSource(new TDataSource(this)) {
    setWindowTitle(QStringLiteral("Field Mapping"));
    SetFormFont(this);
    lblDescription =
        new QLabel(QStringLiteral("Please select the field mapping for the Paste operation:"));
    lblDescription->setWordWrap(true);
    grdMapping = new TKestraneDBGrid(this);
    btnAuto = new QPushButton(QStringLiteral("Auto"));
    btnClearAll = new QPushButton(QStringLiteral("Clear All"));
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnOK->setDefault(true);
    connect(btnAuto, &QPushButton::clicked, this, [this] { AutoClick(); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] { ClearAllClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        RebuildResult();
        if (!FSourceFields.isEmpty())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    for (const QString& name : {SourceFieldName, DestFieldName}) {
        std::unique_ptr<TField> field = DefaultFieldClass(ftWideString)();
        field->SetFieldName(name);
        field->SetSize(256);
        FMapping->Fields().Add(std::move(field));
    }
    FMapping->CreateDataSet();
    FMappingSource->SetDataSet(FMapping);
    LayoutControls();
}

TfrmFieldMapping::~TfrmFieldMapping() {
    grdMapping->SetDataSource(nullptr);
}

void TfrmFieldMapping::LayoutControls() {
    const int margin = GetSpacingDialogBoxMarginHorz();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, GetSpacingDialogBoxMarginVert(), margin,
                               GetSpacingDialogBoxMarginVert());
    layout->setSpacing(GetSpacingRelatedControlsVert());
    layout->addWidget(lblDescription);
    layout->addWidget(grdMapping, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(GetSpacingBetweenButtonsHorz());
    for (QPushButton* button : {btnAuto, btnClearAll, btnOK, btnCancel})
        button->setFixedSize(GetCommandButtonWidth(), GetCommandButtonHeight());
    buttons->addWidget(btnAuto);
    buttons->addWidget(btnClearAll);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addSpacing(GetSpacingUnrelatedControlsVert() - GetSpacingRelatedControlsVert());
    layout->addLayout(buttons);
    resize(4 * GetCommandButtonWidth() + 2 * margin + 6 * GetSpacingBetweenButtonsHorz(),
           20 * GetCommandButtonHeight());
}

void TfrmFieldMapping::SetDescription(const QString& text) {
    lblDescription->setText(text);
}

int TfrmFieldMapping::exec() {
    QN_ASSERT_MSG(FSourceDataSet != nullptr && FDestDataSet != nullptr,
                  "The field mapping needs a source and a destination dataset");
    FillMapping();
    AutoClick();
    return QDialog::exec();
}

void TfrmFieldMapping::FillMapping() {
    QStringList names;
    for (const auto& field : FSourceDataSet->Fields())
        names << field->FieldName();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    FSourceItems = QStringList{QString()} + names;

    grdMapping->SetDataSource(nullptr);
    FMapping->Close();
    FMapping->Open();
    TField* destination = FMapping->FieldByName(DestFieldName);
    destination->SetReadOnly(false);
    for (const auto& field : FDestDataSet->Fields()) {
        if (!field->Visible() || field->FieldName() == RecordNumberField)
            continue;
        FMapping->Append();
        FMapping->FieldByName(DestFieldName)->SetAsString(field->FieldName());
        FMapping->Post();
    }
    // The user picks sources only.
    destination->SetReadOnly(true);
    FMapping->First();
    grdMapping->SetDataSource(FMappingSource);
    grdMapping->EnableEditing(true);
    for (int c = 0; c < grdMapping->Model()->columnCount(); ++c)
        if (TField* field = grdMapping->Model()->ColumnField(c);
            field && field->FieldName() == SourceFieldName)
            grdMapping->View()->setItemDelegateForColumn(c, new TSourceFieldDelegate(this, this));
}

void TfrmFieldMapping::ForEachRow(const std::function<void(TField*, TField*)>& change) {
    TField* source = FMapping->FieldByName(SourceFieldName);
    TField* dest = FMapping->FieldByName(DestFieldName);
    const QString current = FMapping->IsEmpty() ? QString() : dest->AsString();
    FMapping->DisableControls();
    for (FMapping->First(); !FMapping->Eof(); FMapping->Next()) {
        FMapping->Edit();
        change(source, dest);
        FMapping->Post();
    }
    FMapping->Locate(DestFieldName, Variant(current), {});
    FMapping->EnableControls();
    RebuildResult();
}

void TfrmFieldMapping::AutoClick() {
    ForEachRow([this](TField* source, TField* dest) {
        // The platform's field lookup ignores letter case.
        if (FSourceDataSet->FindField(dest->AsString()) != nullptr)
            source->SetAsString(dest->AsString());
        else
            source->SetAsString(QString());
    });
}

void TfrmFieldMapping::ClearAllClick() {
    ForEachRow([](TField* source, TField*) { source->SetAsString(QString()); });
}

void TfrmFieldMapping::SetSourceField(int row, const QString& name) {
    if (row < 0 || row >= FMapping->RecordCount())
        return;
    FMapping->SetRecNo(row + 1);
    FMapping->Edit();
    TField* source = FMapping->FieldByName(SourceFieldName);
    source->SetAsString(name);
    FMapping->Post();
    RebuildResult();
}

void TfrmFieldMapping::RebuildResult() {
    if (FMapping->State() == dsEdit || FMapping->State() == dsInsert)
        FMapping->Post();
    FSourceFields.clear();
    FDestFields.clear();
    if (FMapping->Active()) {
        TField* source = FMapping->FieldByName(SourceFieldName);
        TField* dest = FMapping->FieldByName(DestFieldName);
        const QString current = FMapping->IsEmpty() ? QString() : dest->AsString();
        FMapping->DisableControls();
        for (FMapping->First(); !FMapping->Eof(); FMapping->Next())
            if (!source->AsString().isEmpty()) {
                FSourceFields << source->AsString();
                FDestFields << dest->AsString();
            }
        FMapping->Locate(DestFieldName, Variant(current), {});
        FMapping->EnableControls();
    }
    btnOK->setEnabled(!FSourceFields.isEmpty());
}
