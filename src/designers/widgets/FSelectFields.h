#pragma once

// TfrmSelectFields: an ordered choice of columns. The caller fills FAvailableFieldNames and
// FSelectedFieldNames, shows the dialog modally and reads FSelectedFieldNames (in order)
// after OK.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmSelectFields : public QDialog {
public:
    explicit TfrmSelectFields(QWidget* parent = nullptr);

    QStringList FAvailableFieldNames;
    QStringList FSelectedFieldNames;

    void btnAddClick();
    void btnRemoveClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    // The buttons' enabled states from the two lists' selections.
    void UpdateControls();

    QLabel* lblAvailableFields;
    QListWidget* lbAvailableFields;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QLabel* lblSelectedFields;
    QListWidget* lbSelectedFields;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    // On showing: the lists from the fields, the main window's font, the layout.
    void setVisible(bool visible) override;

private:
    // Both lists again from the fields; the first item of each selected.
    void Rebuild();
    void Move(int step);
    void ApplyMetrics();
};
