#include "workbench/widgets/FPickFields.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmFields::TfrmFields(QWidget* parent)
    : QDialog(parent), lbFields(new QListWidget(this)),
      btnSelectAll(new QPushButton(QStringLiteral("Select All"), this)),
      btnUnselectAll(new QPushButton(QStringLiteral("Unselect All"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Select Columns to display"));
    // Entries run down, then on to the next column: three columns at the dialog's width.
    lbFields->setFlow(QListView::TopToBottom);
    lbFields->setWrapping(true);
    lbFields->setResizeMode(QListView::Adjust);
    lbFields->setUniformItemSizes(true);

    const int buttonWidth = QFontMetrics(font()).horizontalAdvance(btnUnselectAll->text()) + 31;
    for (QPushButton* button : {btnSelectAll, btnUnselectAll, btnOK, btnCancel})
        button->setFixedWidth(buttonWidth);
    btnOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnUnselectAll);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbFields);
    layout->addLayout(buttons);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(buttonWidth * 5, 300);
    // The list's width over three columns sets the item width.
    lbFields->setGridSize(QSize(buttonWidth * 5 / 3 - 8, QFontMetrics(font()).height() + 6));
}

void TfrmFields::AddField(const QString& name, bool checked) {
    auto* item = new QListWidgetItem(name, lbFields);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TfrmFields::CheckedFields() const {
    QStringList names;
    for (int i = 0; i < lbFields->count(); ++i)
        if (lbFields->item(i)->checkState() == Qt::Checked)
            names << lbFields->item(i)->text();
    return names;
}

bool TfrmFields::AllChecked() const {
    return CheckedFields().size() == lbFields->count();
}

void TfrmFields::SetAllChecked(bool checked) {
    for (int i = 0; i < lbFields->count(); ++i)
        lbFields->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
