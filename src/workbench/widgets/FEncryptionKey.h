#pragma once

// The one prompt for a database key: the key masked as it is typed, optionally typed twice.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmEncryptionKey : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEncryptionKey(QWidget* parent = nullptr);

    // Shows the confirmation row (before the dialog is shown).
    void SetConfirm(bool confirm);

    QLabel* lblEncryptionKey;
    QLineEdit* edEncryptionKey;
    QLabel* lblConfirm;
    QLineEdit* edConfirm;
    QCheckBox* cbShowChars;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // Ask for the key twice.
    bool FConfirm = false;

    // OK: with FConfirm the two entries must be equal, else "The keys do not match." and the
    // dialog stays open with the focus in the key box.
    void btnOKClick();

protected:
    void setVisible(bool visible) override;
};

// Shows the key dialog with that caption: true and the entered key after OK; the key is
// untouched otherwise.
bool KeyInputQuery(QWidget* parent, const QString& caption, QString& key, bool confirm);
