/*
 * Lays out a dialog as a grid of label and field rows above a right-aligned OK and Cancel row, and
 * sizes it from the dialog metrics. The constructor builds the layouts once; AddRow appends rows
 * in call order and records their labels; Apply is called on showing, after all rows are added,
 * because it sets the label column from the labels recorded so far, fixes control heights and
 * button sizes, and re-centres the dialog.
 */
#include "designers/widgets/FormRows.h"

#include "workbench/widgets/UAlignControls.h"
#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormRows::TFormRows(QDialog* dialog, QPushButton* ok, QPushButton* cancel)
    : FDialog(dialog), FRows(new QGridLayout), FButtons{ok, cancel} {
    // The dialog owns the root layout: the grid is item 0 and the button row item 1, which Apply
    // relies on.
    auto* root = new QVBoxLayout(dialog);
    root->addLayout(FRows, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    // The field column takes all extra width.
    FRows->setColumnStretch(1, 1);
}

void TFormRows::AddRow(QLabel* label, QWidget* field, bool stretch) {
    const int row = FRows->rowCount();
    FRows->addWidget(label, row, 0, Qt::AlignTop);
    FRows->addWidget(field, row, 1);
    // The label's mnemonic moves focus to the field.
    label->setBuddy(field);
    if (stretch)
        FRows->setRowStretch(row, 1);
    FLabels << label;
}

void TFormRows::AddRow(QLabel* label, QLayout* field) {
    const int row = FRows->rowCount();
    FRows->addWidget(label, row, 0, Qt::AlignVCenter);
    // A layout cannot be a buddy, so this row's label gets none and is centred vertically.
    FRows->addLayout(field, row, 1);
    FLabels << label;
}

void TFormRows::Apply(bool fixedSize) {
    SetFormFont(FDialog);
    const TDialogMetrics m = TDialogMetrics::Current();
    auto* root = static_cast<QVBoxLayout*>(FDialog->layout());
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    // Item 1 is the button row added in the constructor.
    static_cast<QBoxLayout*>(root->itemAt(1)->layout())->setSpacing(m.SpacingBetweenButtonsHorz());
    FRows->setHorizontalSpacing(m.SpacingTextLabelHorz());
    FRows->setVerticalSpacing(m.SpacingRelatedControlsVert());
    FRows->setColumnMinimumWidth(0, GetMaxLabelWidth(FDialog->fontMetrics(), FLabels));
    // Only labels registered through AddRow get the text-box height, so they line up with their
    // edits.
    for (QLabel* label : FDialog->findChildren<QLabel*>())
        if (FLabels.contains(label))
            label->setMinimumHeight(m.TextBoxHeight());
    // Only direct children of the dialog: an edit inside another widget, such as an editable
    // combo's own edit, keeps its height.
    for (QLineEdit* edit : FDialog->findChildren<QLineEdit*>())
        if (edit->parent() == FDialog)
            edit->setFixedHeight(m.TextBoxHeight());
    for (QComboBox* combo : FDialog->findChildren<QComboBox*>())
        if (combo->parent() == FDialog)
            combo->setFixedHeight(m.ComboBoxHeight());
    for (QPushButton* button : FButtons)
        button->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    // The size hint is taken after adjustSize, so it reflects the new metrics.
    FDialog->adjustSize();
    if (fixedSize)
        FDialog->setFixedSize(FDialog->sizeHint());
    // Centred on the main window (on the screen without one).
    QRect area;
    // A dialog that is itself the main form centres on its screen instead.
    if (QWidget* main = GetMainForm(); main != nullptr && main != FDialog)
        area = main->frameGeometry();
    else if (QScreen* screen = FDialog->screen())
        area = screen->availableGeometry();
    // With neither a main window nor a screen the area stays invalid and the position is left as
    // it is.
    if (area.isValid())
        FDialog->move(area.center() - FDialog->rect().center());
}
