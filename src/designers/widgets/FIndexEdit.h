#pragma once

// TfrmIndexEdit: edits one index or the primary key of the table design. The caller fills the
// fields below, adds the index's columns (AddField), shows the dialog modally and reads the
// controls and the grid's rows after OK.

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
class QListWidget;
class QPushButton;
class QStyledItemDelegate;
class TDataSource;
class TKestraneDBGrid;
class TQNMemDataSet;

class TfrmIndexEdit : public QDialog {
public:
    // One column of the index as the grid holds it.
    struct TIndexRow {
        QString FieldName;
        QString Collate;
        QString SortOrder;
    };

    explicit TfrmIndexEdit(QWidget* parent = nullptr);
    ~TfrmIndexEdit() override;

    // --- set by the caller ---
    QString FTableName;
    QString FIndexName;
    bool FIsPrimaryKey = false;
    bool FIsUnique = false;
    bool FIsAutoincrement = false;
    QString FPrimaryKeyConflict;
    // The design already has a primary key.
    bool FHasPrimaryKey = false;
    // Every column of the design, and the declared type of each (same order).
    QStringList FFieldNames;
    QStringList FDeclaredTypes;
    // The columns in the index (AddField keeps it with the grid's rows).
    QStringList FIndexFieldNames;
    // What the database says of the designed table, for placing a new primary key: whether
    // it exists, whether it has no rows, and its columns that another table references.
    bool FTableExists = false;
    bool FTableIsEmpty = true;
    QStringList FReferencedFieldNames;
    // Asked at OK once the dialog's own rules pass: the reason the design cannot take the
    // index (the dialog then stays open), or empty.
    std::function<QString()> OnCheck;
    // The messages (a Qt prompter on the dialog when none is given).
    void SetPrompter(IPrompter* value) { FPrompter = value; }

    // Appends a row to the grid and the name to FIndexFieldNames, then updates the controls.
    void AddField(const QString& FieldName, const QString& Collate, const QString& SortOrder);
    // The items of the grid's collation combo.
    void SetCollations(const QStringList& List);
    QStringList Collations() const;
    // The grid's rows in order (a value still being edited is written first).
    QList<TIndexRow> IndexRows();
    // The rules that enable and fill the controls (after every click, change, add, remove or
    // move).
    void UpdateControls();
    // Whether a primary key may be placed on the index's columns now.
    bool PrimaryKeyAllowed() const;

    // The buttons' handlers.
    void btnAddClick();
    void btnRemoveClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnOKClick();

    QLabel* lblIndexName;
    QLineEdit* edIndexName;
    QLabel* lblAvailableFields;
    QListWidget* lbAvailableFields;
    QLabel* lblIndexFields;
    TKestraneDBGrid* dbgIndexFields;
    TQNMemDataSet* tblIndexFieldsEdit;
    TDataSource* dsIndexFieldsEdit;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QCheckBox* cbPrimary;
    QCheckBox* cbUnique;
    QCheckBox* cbAutoincrement;
    QLabel* lblPrimaryKeyConflict;
    QComboBox* cbPrimaryKeyConflict;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    // On showing: the check boxes, the name and the conflict clause from the fields, then the
    // rules and the layout.
    void setVisible(bool visible) override;

private:
    void FormShow();
    void ApplyMetrics();
    // Writes a value pending in the grid into its row.
    void PostPending();
    void MoveRow(int step);
    void UpdateAvailableFields();

    class TComboDelegate;
    TComboDelegate* FCollateDelegate;
    TComboDelegate* FSortOrderDelegate;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
    bool FUpdating = false;
};
