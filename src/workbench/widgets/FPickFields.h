#pragma once

// A check list of column names: the caller fills lbFields, shows the dialog and reads which
// entries are checked.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TfrmFields : public QDialog {
public:
    explicit TfrmFields(QWidget* parent = nullptr);

    // Appends an entry.
    void AddField(const QString& name, bool checked);
    // The checked entries in list order.
    QStringList CheckedFields() const;
    bool AllChecked() const;

    void btnSelectAllClick() { SetAllChecked(true); }
    void btnUnselectAllClick() { SetAllChecked(false); }

    QListWidget* lbFields;
    QPushButton* btnSelectAll;
    QPushButton* btnUnselectAll;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void SetAllChecked(bool checked);
};
