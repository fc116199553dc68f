#pragma once

// TfrmUniqueConstraintEdit: edits one UNIQUE constraint of the table design: its name, its
// columns (checked in a list of the design's columns) and its conflict clause.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IPrompter;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFormRows;

class TfrmUniqueConstraintEdit : public QDialog {
public:
    explicit TfrmUniqueConstraintEdit(QWidget* parent = nullptr);
    ~TfrmUniqueConstraintEdit() override;

    // One unchecked item per name.
    void SetFields(const std::vector<QString>& Fields);
    int GetSelectedCount() const;
    // The checked items' names in item order.
    QStringList SelectedFields() const;
    // Asked at OK: the reason the design cannot take the constraint, or empty.
    std::function<QString()> OnCheck;
    void SetPrompter(IPrompter* value) { FPrompter = value; }
    void UpdateControls();
    void btnOKClick();

    QLabel* lblConstraintName;
    QLineEdit* edConstraintName;
    QLabel* lblFields;
    QListWidget* lbFields;
    QLabel* lblConflictClause;
    QComboBox* cbConflictClause;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void setVisible(bool visible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Two columns of items: each as wide as half the list.
    void ArrangeColumns();

    std::unique_ptr<TFormRows> FRows;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
};
