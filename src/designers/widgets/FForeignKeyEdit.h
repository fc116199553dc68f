#pragma once

// TfrmForeignKeyEdit: edits one foreign key of the table design: its name, the parent table,
// the child and parent keys (picked with the column picker) and its clauses.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IPrompter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFormRows;

class TfrmForeignKeyEdit : public QDialog {
public:
    // Fills List with the columns (raw names) of the table of the database.
    using TGetParentFieldsEvent = std::function<void(QObject* Sender, const QString& DatabaseName,
                                                     QStringList& List, const QString& TableName)>;

    explicit TfrmForeignKeyEdit(QWidget* parent = nullptr);
    ~TfrmForeignKeyEdit() override;

    // The design's columns, the parent table's columns and the tables a key may refer to
    // (raw names).
    QStringList FChildFields;
    QStringList FParentFields;
    QStringList FTableNames;
    // The database part of the designed table's name.
    QString FDatabaseName;
    TGetParentFieldsEvent OnGetParentFields;
    // Asked at OK: the reason the design cannot take the key (the dialog then stays open), or
    // empty.
    std::function<QString()> OnCheck;
    void SetPrompter(IPrompter* value) { FPrompter = value; }

    void SetChildFields(const std::vector<QString>& Fields);
    // FTableNames and the parent table's items.
    void SetTableNames(const QStringList& Names);
    // Chooses the parent table (a name the list lacks is added: a stored key keeps it).
    void SetParentTable(const QString& Name);
    // The clause texts as the design stores them: "Initially" only with "DEFERRABLE".
    QString InitiallyText() const;
    // The keys as raw names.
    QStringList ChildKey() const;
    QStringList ParentKey() const;

    void UpdateControls();
    void btnChildKeyClick();
    void btnParentKeyClick();
    void btnOKClick();

    QLabel* lblName;
    QLineEdit* edName;
    QLabel* lblParentTable;
    QComboBox* cbParentTable;
    QLabel* lblChildKey;
    QLineEdit* edChildKey;
    QPushButton* btnChildKey;
    QLabel* lblParentKey;
    QLineEdit* edParentKey;
    QPushButton* btnParentKey;
    QLabel* lblOnDelete;
    QComboBox* cbOnDelete;
    QLabel* lblOnUpdate;
    QComboBox* cbOnUpdate;
    QLabel* lblMatch;
    QComboBox* cbMatch;
    QLabel* lblDeferrable;
    QComboBox* cbDeferrable;
    QLabel* lblInitially;
    QComboBox* cbInitially;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void setVisible(bool visible) override;

private:
    void ParentTableChanged();
    void RefreshParentFields();
    // The picker over the names, starting from the key in the box; the box takes the choice.
    void SelectKey(const QString& caption, const QStringList& names, QLineEdit* box);

    std::unique_ptr<TFormRows> FRows;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
};
