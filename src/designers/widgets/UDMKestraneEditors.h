#pragma once

// The editors of the data module's design rows: each opens its dialog over a new row or the
// current row of a design table (columns, indexes, constraints, foreign keys, triggers),
// checks at OK what the module knows of the design and the database, and writes what the user
// confirms back, setting the module's change flags. They also ask the module's field mapping
// for a virtual table's rebuild through the field-mapping dialog.
//
// The program's editors live as long as the data module (made with it before the main
// window); dmKestraneEditors() reaches them.

#include <QColor>
#include <QString>
#include <QStringList>

class IPrompter;
class TDataSet;
class TdmKestrane;
class TfrmIndexEdit;
class TQNTable;

class TdmKestraneEditors {
public:
    // Answers Module's field-mapping question through the dialog until destroyed.
    explicit TdmKestraneEditors(TdmKestrane& Module);
    ~TdmKestraneEditors();
    TdmKestraneEditors(const TdmKestraneEditors&) = delete;
    TdmKestraneEditors& operator=(const TdmKestraneEditors&) = delete;

    TdmKestrane& Module() const { return FModule; }

    // The trigger editor's memos (set from the options).
    bool FWordWrap = false;
    int FTabWidth = 2;
    // The editors' messages (a Qt prompter on the dialog when none is set).
    IPrompter* FPrompter = nullptr;
    // The main window's grid row colours, for the grids of the dialogs the editors show
    // (invalid: the grid's own).
    bool FAlternateRowColor = true;
    QColor FOddRowColor;
    QColor FEvenRowColor;

    // --- the index editor: a new index or the current "Indexes" row of the table design ---
    void AddIndex(const QString& ATableName);
    void ModifyIndex(const QString& ATableName);

    // --- the trigger editor: a new trigger or the current row of "TableTriggers" (when the
    // current schema item is a table) or "ViewTriggers" (when it is a view) ---
    void AddTableTrigger(const QString& ATableName);
    void ModifyTableTrigger(const QString& ATableName);
    void AddViewTrigger(const QString& AViewName, const QString& ASQL);
    void ModifyViewTrigger(const QString& AViewName, const QString& ASQL);

    // --- the column editor: a new column or the current "Fields" row. ATableName: the
    // design's name (empty: the current table's), for the keys of the design that refer to
    // the table itself ---
    void EditField(bool NewField, const QString& ATableName = QString());

    // --- the constraint editors: a new row or the current row of "UniqueConstraints",
    // "CheckConstraints" or "ForeignKeys" ---
    void AddUniqueConstraint(const QString& ATableName = QString());
    void ModifyUniqueConstraint(const QString& ATableName = QString());
    void AddCheckConstraint();
    void ModifyCheckConstraint();
    // QualifiedTableName: the design's name; IsTemporary: the design becomes a temporary
    // table (its parent tables are temp's).
    void AddForeignKey(const QString& QualifiedTableName, bool IsTemporary = false);
    void ModifyForeignKey(const QString& QualifiedTableName, bool IsTemporary = false);

    // The field-mapping dialog for a virtual table's rebuild, under the guard of a running
    // batch: no timer or deferred handler runs SQL while it waits inside the savepoint.
    bool ShowFieldMapping(TDataSet* Source, TDataSet* Dest, QStringList& SourceFields,
                          QStringList& DestFields);

private:
    TdmKestrane& FModule;

    // The editors' shared steps.
    void PrepareIndexEdit(TfrmIndexEdit& Dialog, const QString& ATableName, qint64 ownRowID);
    void WriteIndexRows(TfrmIndexEdit& Dialog, bool Append);
    void EditTrigger(TQNTable* Table, bool Modify, bool IsTable, const QString& AName,
                     const QString& ASQL);
    void EditUniqueConstraint(bool Modify, const QString& ATableName);
    void EditCheckConstraint(bool Modify);
    void EditForeignKey(bool Modify, const QString& QualifiedTableName, bool IsTemporary);
};

// The program's editors (made with the data module; null in between).
TdmKestraneEditors* dmKestraneEditors();
void SetDMKestraneEditors(TdmKestraneEditors* instance);
