/*
 * Builds an ordered subset of field names. FAvailableFieldNames and FSelectedFieldNames hold the
 * state, and the two list boxes are redrawn from them. Add and Remove change FSelectedFieldNames,
 * call Rebuild, then restore a sensible current row in each list. Move swaps neighbouring items in
 * both the list and its box without a rebuild. UpdateControls derives the enabled state of every
 * button from the two current rows, and each showing applies the metrics and rebuilds.
 */
#include "designers/widgets/FSelectFields.h"

#include "designers/UDesignChecks.h"
#include "workbench/widgets/UXGuide.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Every widget gets the dialog as parent at once; the layouts below only arrange them.
TfrmSelectFields::TfrmSelectFields(QWidget* parent)
    : QDialog(parent), lblAvailableFields(new QLabel(QStringLiteral("Available fields:"), this)),
      lbAvailableFields(new QListWidget(this)),
      btnAdd(new QPushButton(QStringLiteral("Add"), this)),
      btnRemove(new QPushButton(QStringLiteral("Remove"), this)),
      btnMoveUp(new QPushButton(QStringLiteral("Move Up"), this)),
      btnMoveDown(new QPushButton(QStringLiteral("Move Down"), this)),
      lblSelectedFields(new QLabel(QStringLiteral("Selected fields:"), this)),
      lbSelectedFields(new QListWidget(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("frmSelectFields"));
    lbAvailableFields->setObjectName(QStringLiteral("lbAvailableFields"));
    lbSelectedFields->setObjectName(QStringLiteral("lbSelectedFields"));
    lblAvailableFields->setBuddy(lbAvailableFields);
    lblSelectedFields->setBuddy(lbSelectedFields);
    btnOK->setDefault(true);

    // Any change of current row re-evaluates the buttons; a double-click on an available name adds
    // it like the Add button.
    connect(lbAvailableFields, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(lbSelectedFields, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(lbAvailableFields, &QListWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { btnMoveUpClick(); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { btnMoveDownClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The two lists share the width (the grid's stretch keeps it so on resizing), the buttons
    // between them.
    auto* buttons = new QVBoxLayout;
    // The stretches above and below centre the four buttons vertically between the lists.
    buttons->addStretch();
    for (QPushButton* button : {btnAdd, btnRemove, btnMoveUp, btnMoveDown})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(lblAvailableFields, 0, 0);
    lists->addWidget(lblSelectedFields, 0, 2);
    lists->addWidget(lbAvailableFields, 1, 0);
    lists->addLayout(buttons, 1, 1);
    lists->addWidget(lbSelectedFields, 1, 2);
    // Column 1 has no stretch, so the button column keeps its width while the lists grow.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    lists->setRowStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(lists, 1);
    root->addLayout(bottom);
    resize(480, 320);
}

// Only on the change from hidden to visible. Fields set before showing take effect then; later
// changes to the string lists are not shown until a button calls Rebuild.
void TfrmSelectFields::setVisible(bool visible) {
    if (visible && !isVisible()) {
        ApplyMetrics();
        Rebuild();
    }
    QDialog::setVisible(visible);
}

// The casts depend on the constructor's nesting: root item 0 is the grid, item 1 the OK/Cancel
// row, and grid cell (1,1) the button column. Reordering the layout breaks them.
void TfrmSelectFields::ApplyMetrics() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    auto* lists = static_cast<QGridLayout*>(root->itemAt(0)->layout());
    lists->setHorizontalSpacing(m.SpacingRelatedControlsHorz());
    lists->setVerticalSpacing(m.SpacingTextLabelVert());
    static_cast<QBoxLayout*>(lists->itemAtPosition(1, 1)->layout())
        ->setSpacing(m.SpacingBetweenButtonsVert());
    static_cast<QBoxLayout*>(root->itemAt(1)->layout())->setSpacing(m.SpacingBetweenButtonsHorz());
    for (QPushButton* button : {btnAdd, btnRemove, btnMoveUp, btnMoveDown, btnOK, btnCancel})
        button->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
}

// The signal blockers keep currentRowChanged from calling UpdateControls on half-filled lists; the
// call at the end covers both lists at once.
void TfrmSelectFields::Rebuild() {
    const QSignalBlocker blockAvailable(lbAvailableFields);
    const QSignalBlocker blockSelected(lbSelectedFields);
    lbAvailableFields->clear();
    // A name is hidden from the available list when IndexOfSQLiteName finds it among the selected
    // ones; the available list keeps the caller's order.
    for (const QString& name : FAvailableFieldNames)
        if (IndexOfSQLiteName(FSelectedFieldNames, name) < 0)
            lbAvailableFields->addItem(name);
    lbSelectedFields->clear();
    lbSelectedFields->addItems(FSelectedFieldNames);
    if (lbAvailableFields->count() > 0)
        lbAvailableFields->setCurrentRow(0);
    if (lbSelectedFields->count() > 0)
        lbSelectedFields->setCurrentRow(0);
    UpdateControls();
}

void TfrmSelectFields::btnAddClick() {
    // Example: available A, B, C with C (row 2) added; after the rebuild two names remain, so
    // min(2, 1) selects B. The new name is last in the selected list.
    const int row = lbAvailableFields->currentRow();
    if (row < 0)
        return;
    FSelectedFieldNames << lbAvailableFields->item(row)->text();
    Rebuild();
    // The same place in the available list (one up when it was the last), the added name
    // selected.
    if (const int count = lbAvailableFields->count(); count > 0)
        lbAvailableFields->setCurrentRow(std::min(row, count - 1));
    lbSelectedFields->setCurrentRow(lbSelectedFields->count() - 1);
    UpdateControls();
}

void TfrmSelectFields::btnRemoveClick() {
    // takeAt removes by position, so the row in the box must match the index in
    // FSelectedFieldNames; Rebuild keeps them equal.
    const int row = lbSelectedFields->currentRow();
    if (row < 0)
        return;
    const QString name = FSelectedFieldNames.takeAt(row);
    Rebuild();
    // The removed name selected where it is available again; the same place in the selected
    // list (one up when it was the last).
    for (int i = 0; i < lbAvailableFields->count(); ++i)
        if (lbAvailableFields->item(i)->text() == name)
            lbAvailableFields->setCurrentRow(i);
    if (const int count = lbSelectedFields->count(); count > 0)
        lbSelectedFields->setCurrentRow(std::min(row, count - 1));
    UpdateControls();
}

void TfrmSelectFields::btnMoveUpClick() {
    Move(-1);
}

void TfrmSelectFields::btnMoveDownClick() {
    Move(1);
}

// Example: selected A, B, C with row 1 and step -1 gives target 0; the list becomes B, A, C and A
// stays current. The first row cannot move up and the last cannot move down.
void TfrmSelectFields::Move(int step) {
    const int row = lbSelectedFields->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= lbSelectedFields->count())
        return;
    FSelectedFieldNames.swapItemsAt(row, target);
    // The take and insert would otherwise fire row changes in the middle of the move;
    // UpdateControls runs once afterwards.
    const QSignalBlocker block(lbSelectedFields);
    lbSelectedFields->insertItem(target, lbSelectedFields->takeItem(row));
    lbSelectedFields->setCurrentRow(target);
    UpdateControls();
}

void TfrmSelectFields::UpdateControls() {
    const int selected = lbSelectedFields->currentRow();
    btnAdd->setEnabled(lbAvailableFields->currentRow() >= 0);
    btnRemove->setEnabled(selected >= 0);
    btnMoveUp->setEnabled(selected > 0);
    // Example: with 3 selected names, Move Down is enabled only for rows 0 and 1.
    btnMoveDown->setEnabled(selected >= 0 && selected < lbSelectedFields->count() - 1);
}
