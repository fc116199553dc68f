/*
 * Holds what the three design pages share: content built on first use, a modified flag kept in the
 * data module and reached through a member pointer, and makers for the buttons, SQL editors,
 * read-only grids and captions the pages are built from. Edits made while the page writes its own
 * boxes do not mark the design modified. Row deletion asks first and uses a singular or plural
 * question according to the grid's selection.
 */
#include "app/areas/DesignPage.h"

#include "app/MainActions.h"
#include "app/MainShell.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

// --- what the pages share ---

TDesignPage::TDesignPage(IMainShell& shell, IDesignPageHost& host, TModifiedFlag modified)
    : FShell(shell), FHost(host), FModified(modified) {}

void TDesignPage::Build() {
    if (FBuilt)
        return;
    // FBuilt is set before BuildContent, so a call made while the content is still being built
    // returns at once.
    FBuilt = true;
    BuildContent();
}

bool TDesignPage::Modified() const {
    const TdmKestrane* dm = dmKestrane();
    // The result is false when the page has no flag or there is no data module.
    return FModified && dm && dm->*FModified;
}

void TDesignPage::MarkModified() const {
    if (TdmKestrane* dm = dmKestrane(); dm && FModified)
        dm->*FModified = true;
}

void TDesignPage::Edited() const {
    // While the page fills its own boxes, the changes they report are not counted as edits.
    if (!FWritingBoxes)
        MarkModified();
}

bool TDesignPage::HasCurrentRow(TDataSet* dataSet) {
    return dataSet && dataSet->Active() && !dataSet->IsEmpty();
}

QString TDesignPage::FieldText(TDataSet* dataSet, const char* name) {
    return dataSet->FieldByName(QLatin1String(name))->AsString();
}

TQNSQLiteDatabase* TDesignPage::CurrentConnection() {
    // The result is null when there is no global data or when the current database is not a
    // TQNSQLiteDatabase.
    return HasGlobalData() ? dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())
                           : nullptr;
}

QToolButton* TDesignPage::CommandButton(const char* name, TActionId id) const {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(FShell.Actions()[id]);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// The row owns its buttons. Each button takes its text, enabled state and trigger from the shell's
// action, and the closing stretch keeps the buttons at the left.
QWidget* TDesignPage::ButtonRow(std::initializer_list<TActionId> ids) const {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (TActionId id : ids) {
        auto* button = new QToolButton(row);
        button->setDefaultAction(FShell.Actions()[id]);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

QsciScintilla* TDesignPage::MakeEditor(const char* name, bool readOnly) {
    auto* editor = new QsciScintilla;
    editor->setObjectName(QLatin1String(name));
    editor->setUtf8(true);
    editor->setLexer(new QsciLexerSQL(editor));
    editor->setReadOnly(readOnly);
    return editor;
}

TKestraneDBGrid* TDesignPage::MakeGrid(const char* name) {
    auto* grid = new TKestraneDBGrid;
    grid->setObjectName(QLatin1String(name));
    grid->EnableEditing(false);
    return grid;
}

QLabel* TDesignPage::Caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

void TDesignPage::FocusLater(QWidget* widget) {
    // Focus is set now and once more from the event loop, after events already queued, which may
    // move the focus, have been handled.
    widget->setFocus();
    QMetaObject::invokeMethod(
        widget, [widget] { widget->setFocus(); }, Qt::QueuedConnection);
}

bool TDesignPage::ConfirmDelete(TKestraneDBGrid* grid, const QString& one,
                                const QString& several) const {
    // The plural question is used only when more than one row is selected.
    const QString text = grid->GetSelectedCount() > 1 ? several : one;
    return FShell.Prompter().MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TDesignPage::DeleteRows(TKestraneDBGrid* grid, const QString& one,
                             const QString& several) const {
    // Nothing is deleted, and false is returned, when the grid has no current row or the answer is
    // not Yes.
    if (!HasCurrentRow(grid->DataSet()) || !ConfirmDelete(grid, one, several))
        return false;
    grid->DeleteSelected(false);
    grid->ClearSelection();
    return true;
}
