#include "workbench/widgets/FMemoMessage.h"

#include "workbench/widgets/UXGuide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMemoMessage::TfrmMemoMessage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMemoMessage"));
    setWindowTitle(QStringLiteral("Message"));
    lblTitle = new QLabel(QStringLiteral("Title:"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    mmoMessage = new QPlainTextEdit(this);
    mmoMessage->setObjectName(QStringLiteral("mmoMessage"));
    mmoMessage->setReadOnly(true);
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnClose = new QPushButton(QStringLiteral("Close"), pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addWidget(lblTitle);
    root->addWidget(mmoMessage, 1);
    root->addWidget(pnlBottom);
    resize(480, 320);
}

void TfrmMemoMessage::setVisible(bool visible) {
    if (!visible || isVisible()) {
        QDialog::setVisible(visible);
        return;
    }
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), 0);
    root->setSpacing(m.SpacingTextLabelVert());
    btnClose->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    pnlBottom->layout()->setContentsMargins(0, m.SpacingUnrelatedControlsVert(), 0,
                                            m.SpacingDialogBoxMarginVert());
    pnlBottom->setFixedHeight(m.CommandButtonHeight() + m.SpacingUnrelatedControlsVert() +
                              m.SpacingDialogBoxMarginVert());
    QDialog::setVisible(true);
}

void ShowMemoMessage(const QString& caption, const QString& title, const QString& message) {
    TfrmMemoMessage form(GetMainForm());
    form.setWindowTitle(caption);
    form.lblTitle->setText(title);
    form.mmoMessage->setPlainText(message);
    form.exec();
}
