#include "workbench/widgets/FEncryptionKey.h"

#include "workbench/widgets/ToolDialogRows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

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
    for (QLineEdit* edit : {edEncryptionKey, edConfirm})
        edit->setEchoMode(QLineEdit::Password);

    QGridLayout* rows = LayOutToolDialog(this, btnOK, btnCancel, 420);
    AddToolDialogRow(rows, lblEncryptionKey, edEncryptionKey);
    AddToolDialogRow(rows, lblConfirm, edConfirm);
    AddToolDialogRow(rows, nullptr, cbShowChars);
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
        ApplyToolDialogMetrics(this);
    }
    QDialog::setVisible(visible);
    if (visible)
        edEncryptionKey->setFocus();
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
