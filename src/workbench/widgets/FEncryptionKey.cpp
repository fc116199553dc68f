#include "workbench/widgets/FEncryptionKey.h"

#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEncryptionKey::TfrmEncryptionKey(QWidget* parent)
    : QDialog(parent), lblEncryptionKey(new QLabel(QStringLiteral("Enter Encryption Key:"))),
      edEncryptionKey(new QLineEdit),
      lblConfirm(new QLabel(QStringLiteral("Confirm Encryption Key:"))), edConfirm(new QLineEdit),
      cbShowChars(new QCheckBox(QStringLiteral("Show characters"))),
      btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))) {
    setObjectName(QStringLiteral("frmEncryptionKey"));
    lblEncryptionKey->setObjectName(QStringLiteral("lblEncryptionKey"));
    edEncryptionKey->setObjectName(QStringLiteral("edEncryptionKey"));
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    edConfirm->setObjectName(QStringLiteral("edConfirm"));
    cbShowChars->setObjectName(QStringLiteral("cbShowChars"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblEncryptionKey->setBuddy(edEncryptionKey);
    lblConfirm->setBuddy(edConfirm);
    for (QLineEdit* edit : {edEncryptionKey, edConfirm})
        edit->setEchoMode(QLineEdit::Password);
    btnOK->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(lblEncryptionKey, 0, 0);
    grid->addWidget(edEncryptionKey, 0, 1);
    grid->addWidget(lblConfirm, 1, 0);
    grid->addWidget(edConfirm, 1, 1);
    grid->addWidget(cbShowChars, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(420, 0);
    SetConfirm(false);

    connect(cbShowChars, &QCheckBox::toggled, this, [this](bool show) {
        for (QLineEdit* edit : {edEncryptionKey, edConfirm})
            edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEncryptionKey::SetConfirm(bool confirm) {
    FConfirm = confirm;
    lblConfirm->setVisible(confirm);
    edConfirm->setVisible(confirm);
}

void TfrmEncryptionKey::btnOKClick() {
    if (FConfirm && edEncryptionKey->text() != edConfirm->text()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The keys do not match."));
        edEncryptionKey->setFocus();
        return;
    }
    accept();
}

void TfrmEncryptionKey::setVisible(bool visible) {
    if (visible && !isVisible()) {
        SetConfirm(FConfirm);
        ApplyMetrics();
    }
    QDialog::setVisible(visible);
    if (visible)
        edEncryptionKey->setFocus();
}

void TfrmEncryptionKey::ApplyMetrics() {
    SetFormFont(this);
    ResizeButtons(this);
    const int horizontal = GetSpacingDialogBoxMarginHorz();
    const int vertical = GetSpacingDialogBoxMarginVert();
    layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout()->setSpacing(GetSpacingUnrelatedControlsVert());
    if (auto* grid = qobject_cast<QGridLayout*>(layout()->itemAt(0)->layout())) {
        grid->setHorizontalSpacing(GetSpacingTextLabelHorz());
        grid->setVerticalSpacing(GetSpacingRelatedControlsVert());
    }
    for (QLineEdit* edit : {edEncryptionKey, edConfirm})
        edit->setFixedHeight(GetTextBoxHeight());
}

bool KeyInputQuery(QWidget* parent, const QString& caption, QString& key, bool confirm) {
    TfrmEncryptionKey form(parent);
    form.setWindowTitle(caption);
    form.SetConfirm(confirm);
    if (form.exec() != QDialog::Accepted)
        return false;
    key = form.edEncryptionKey->text();
    return true;
}
