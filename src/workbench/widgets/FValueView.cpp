#include "workbench/widgets/FValueView.h"

#include "platform/db/DBCommon.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/UXGuide.h"

#include <QMargins>
#include <QPushButton>
#include <QVBoxLayout>

TfrmValueView::TfrmValueView(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {}

void TfrmValueView::Open(TField* field, bool readOnly) {
    FField = field;
    FReadOnly = CellEditorReadOnly(field, readOnly);
    SetFormFont(this);
    ShowValue();
    btnLoad->setEnabled(!FReadOnly);
    btnClear->setEnabled(!FReadOnly);
    ddFile->SetEnabled(!FReadOnly);
}

void TfrmValueView::StartButtons() {
    pnlRight = new QWidget(this);
    FButtons = new QVBoxLayout(pnlRight);
    btnLoad = AddButton("Load");
    btnSave = AddButton("Save");
    connect(btnLoad, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnLoadClick(); }); });
    connect(btnSave, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnSaveClick(); }); });
}

QPushButton* TfrmValueView::AddButton(const char* caption) {
    QPushButton* button = AddColumnButton(FButtons, caption);
    FColumn << button;
    return button;
}

void TfrmValueView::AddClearButton() {
    btnClear = AddButton("Clear");
    connect(btnClear, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnClearClick(); }); });
}

void TfrmValueView::EndButtons(TFreeRoom room) {
    if (room == TFreeRoom::AboveOK)
        FButtons->addStretch();
    btnOK = AddButton("OK");
    btnOK->setDefault(true);
    btnCancel = AddButton("Cancel");
    if (room == TFreeRoom::BelowCancel)
        FButtons->addStretch();
    connect(btnOK, &QPushButton::clicked, this, &TfrmValueView::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmValueView::reject);
}

void TfrmValueView::AcceptDroppedFiles(QWidget* target) {
    ddFile = new TFileDropTarget(target, [this](const QString& fileName) { LoadFile(fileName); });
}

void TfrmValueView::SizeButtons(const TDialogMetrics& metrics, const QMargins& margins) {
    for (QPushButton* button : FColumn)
        button->setFixedSize(metrics.CommandButtonWidth(), metrics.CommandButtonHeight());
    FButtons->setContentsMargins(margins);
    FButtons->setSpacing(metrics.SpacingBetweenButtonsVert());
}

void TfrmValueView::accept() {
    try {
        ApplyToField();
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return;
    }
    QDialog::accept();
}
