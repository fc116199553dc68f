/*
 * Declares the check constraint editor dialog. A caller may hand it a prompter through
 * SetPrompter, which the dialog does not own; without one, the dialog makes its own on the first
 * error it must show and owns that one.
 */
#pragma once

// TfrmCheckConstraintEdit: edits one CHECK constraint of the table design: its name and its
// expression.

#include <QDialog>

#include <memory>

class IPrompter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFormRows;

class TfrmCheckConstraintEdit : public QDialog {
public:
    explicit TfrmCheckConstraintEdit(QWidget* parent = nullptr);
    ~TfrmCheckConstraintEdit() override;

    void SetPrompter(IPrompter* value) { FPrompter = value; }
    void btnOKClick();

    QLabel* lblConstraintName;
    QLineEdit* edConstraintName;
    QLabel* lblExpression;
    QPlainTextEdit* mmoExpression;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void setVisible(bool visible) override;

private:
    std::unique_ptr<TFormRows> FRows;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
};
