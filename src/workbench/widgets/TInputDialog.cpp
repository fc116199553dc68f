#include "workbench/widgets/TInputDialog.h"

#include "workbench/widgets/UXGuide.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

TInputDialog::TInputDialog(QWidget* parent) : QDialog(parent) {
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnOK = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pnlTop);
    root->addStretch();
    root->addWidget(pnlBottom);
}

void TInputDialog::SetContents(QLabel* label, QWidget* valueControl, Qt::Orientation orientation) {
    auto* top = new QBoxLayout(
        orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, pnlTop);
    top->addWidget(label);
    top->addWidget(valueControl, 1);
    label->setBuddy(valueControl);
    FValueControl = valueControl;
}

int TInputDialog::BottomPanelHeight(const TDialogMetrics& m) const {
    return m.CommandButtonHeight() + m.SpacingUnrelatedControlsVert() +
           m.SpacingDialogBoxMarginVert();
}

void TInputDialog::setVisible(bool visible) {
    if (visible && !isVisible())
        ApplyMetrics();
    QDialog::setVisible(visible);
}

void TInputDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FValueControl)
        FValueControl->setFocus();
}

void TInputDialog::ApplyMetrics() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    const int marginH = m.SpacingDialogBoxMarginHorz();
    const int marginV = m.SpacingDialogBoxMarginVert();
    if (QLayout* top = pnlTop->layout()) {
        const bool vertical = static_cast<QBoxLayout*>(top)->direction() == QBoxLayout::TopToBottom;
        top->setContentsMargins(marginH, marginV, marginH, vertical ? 0 : marginV);
        top->setSpacing(vertical ? m.SpacingTextLabelVert() : m.SpacingTextLabelHorz());
    }
    if (const int height = TopPanelHeight(m); height > 0)
        pnlTop->setFixedHeight(height);
    btnOK->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    btnCancel->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    auto* bottom = static_cast<QBoxLayout*>(pnlBottom->layout());
    const int height = BottomPanelHeight(m);
    // The buttons sit at the bottom margin, whatever room the panel leaves above them.
    bottom->setContentsMargins(marginH, height - marginV - m.CommandButtonHeight(), marginH,
                               marginV);
    bottom->setSpacing(m.SpacingFromLeftEdgeOfGroupBoxHorz());
    pnlBottom->setFixedHeight(height);
}
