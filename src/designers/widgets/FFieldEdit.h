#pragma once

// TfrmFieldEdit: edits one column of the table design. The caller fills the controls and
// FIsReferenced, shows the dialog modally and reads the controls after OK.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IPrompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFormRows;

class TfrmFieldEdit : public QDialog {
public:
    explicit TfrmFieldEdit(QWidget* parent = nullptr);
    ~TfrmFieldEdit() override;

    // Other tables refer to the column: its name stays as it is.
    bool FIsReferenced = false;
    // Asked at OK once the dialog's own rules pass: the reason the design cannot take the
    // column (the dialog then stays open), or empty.
    std::function<QString()> OnCheck;
    void SetPrompter(IPrompter* value) { FPrompter = value; }

    // Replaces the type combo's items.
    void SetTypes(const QStringList& List);
    // The rules that enable the controls (after every change).
    void UpdateControls();
    void btnOKClick();

    QLabel* lblName;
    QLineEdit* edName;
    QLabel* lblType;
    QComboBox* cbType;
    QLabel* lblSize;
    QLineEdit* edSize;
    QLabel* lblPrecision;
    QLineEdit* edPrecision;
    QLabel* lblDefault;
    QLineEdit* edDefault;
    QLabel* lblCollate;
    QComboBox* cbCollate;
    QLabel* lblNotNull;
    QCheckBox* cbNotNull;
    QLabel* lblNotNullConflict;
    QComboBox* cbNotNullConflict;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void setVisible(bool visible) override;

private:
    void FormShow();

    std::unique_ptr<TFormRows> FRows;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
};
