#pragma once

// TfrmTriggerEdit: edits one trigger of a table or view design as the clauses of its CREATE
// TRIGGER statement and writes the statement (BuildSQL). The statement names the table by the
// quoted placeholder "%s": the table's final name is put in when the design is applied.

#include "workbench/widgets/QsciHeaders.h"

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
class QWidget;
class TQNDatabase;

// An SQL memo of the dialog: Ctrl+/ comments or uncomments the selected lines.
class TTriggerMemo : public QsciScintilla {
public:
    explicit TTriggerMemo(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TfrmTriggerEdit : public QDialog {
public:
    explicit TfrmTriggerEdit(QWidget* parent = nullptr);
    ~TfrmTriggerEdit() override;

    // --- set by the caller ---
    bool IsTable = true;
    // The trigger's name (raw, as the database reports it).
    QString TriggerName;
    // The designed table or view, and its name in the database.
    QString TableName;
    QString OldTableName;
    // The trigger text (empty for a new trigger); after OK the built text.
    QString SQL;
    TQNDatabase* Database = nullptr;
    // The column names offered for UPDATE OF (raw).
    QStringList Fields;
    bool IsTemporary = false;
    // Asked at OK with the name the statement gives the trigger (raw): why the design
    // cannot take it (the dialog then stays open), or empty.
    std::function<QString(const QString& name)> OnCheck;
    void SetPrompter(IPrompter* value) { FPrompter = value; }

    // The chosen UPDATE OF columns, each quoted.
    QStringList FUsedFields;

    // The controls from SQL.
    void ParseSQL();
    // SQL from the controls.
    void BuildSQL();
    // Whether a column name and a chosen (quoted) column name are one column.
    static bool SameField(const QString& FieldName, const QString& UsedField);
    // The name the statement built from the controls gives the trigger (raw).
    QString StatementTriggerName() const;
    // The enabling rules (after every change of event, action, name, columns, WHEN choice or
    // expression).
    void UpdateControls();
    void SetWordWrap(bool value);
    void SetTabWidth(int value);

    // The refusal OK shows for a body without a statement (the dialog then stays open).
    static QString EmptyBodyMessage();

    // The column picker ("..."), and OK.
    void btnPickColumnsClick();
    void btnOKClick();

    QLabel* lblCreate;
    QCheckBox* cbTemporary;
    QLabel* lblTrigger;
    QLineEdit* edTriggerName;
    QComboBox* cbWhen;
    QComboBox* cbEvent;
    QLineEdit* edColumns;
    QPushButton* btnPickColumns;
    QLabel* lblOn;
    QComboBox* cbTriggerAction;
    QComboBox* cbWhenExpression;
    TTriggerMemo* mmoExpression;
    QWidget* pnlTrigger;
    TTriggerMemo* mmoTrigger;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void setVisible(bool visible) override;

private:
    void FormShow();
    void ApplyMetrics();
    void WhenChanged();
    // The text of the statement's pieces as the controls hold them.
    QString BuildStatement() const;

    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
    bool FUpdating = false;
};
