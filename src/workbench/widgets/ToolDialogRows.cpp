#include "workbench/widgets/ToolDialogRows.h"

#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QGridLayout* LayOutToolDialog(QDialog* dialog, QPushButton* ok, QPushButton* cancel, int width) {
    ok->setDefault(true);
    auto* rows = new QGridLayout;
    rows->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(buttons);
    dialog->resize(width, 0);
    return rows;
}

void AddToolDialogRow(QGridLayout* rows, QLabel* label, QWidget* field, QWidget* trailing) {
    const int row = rows->rowCount();
    if (label) {
        rows->addWidget(label, row, 0);
        label->setBuddy(field);
    }
    if (trailing) {
        rows->addWidget(field, row, 1);
        rows->addWidget(trailing, row, 2);
    } else {
        rows->addWidget(field, row, 1, 1, 2);
    }
}

void ApplyToolDialogMetrics(QDialog* dialog) {
    SetFormFont(dialog);
    ResizeButtons(dialog);
    const int horizontal = GetSpacingDialogBoxMarginHorz();
    const int vertical = GetSpacingDialogBoxMarginVert();
    if (QLayout* layout = dialog->layout()) {
        layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
        layout->setSpacing(GetSpacingUnrelatedControlsVert());
    }
    for (QGridLayout* grid : dialog->findChildren<QGridLayout*>()) {
        grid->setHorizontalSpacing(GetSpacingTextLabelHorz());
        grid->setVerticalSpacing(GetSpacingRelatedControlsVert());
    }
    for (QHBoxLayout* row : dialog->findChildren<QHBoxLayout*>())
        row->setSpacing(GetSpacingBetweenButtonsHorz());
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        edit->setMinimumHeight(GetTextBoxHeight());
    for (QComboBox* box : dialog->findChildren<QComboBox*>())
        box->setMinimumHeight(GetComboBoxHeight());
}
