#pragma once

// The main window's text editors seen from the frame: which popup menu each one opens, the
// clipboard keys the edit commands carry while an editor has the focus (so that the grids
// keep their own Ctrl+C and Ctrl+V otherwise), files dropped on an editor, the script
// editor's clear command and facts, and the links of the Help menu.
//
// The pages register their editors here; the Scripting page registers its editor with
// SetScriptEditor, and until it does the script commands stay disabled.

#include "app/MainActionRules.h"
#include "workbench/widgets/QsciHeaders.h"

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QWidget;
class IMainShell;

// Which popup an editor opens and whether it takes the clipboard keys.
enum TEditorKind {
    ekSQL,     // an SQL tab's editor: pmSQL, clipboard keys
    ekScript,  // the script editor: pmScript
    ekSynEdit, // the DDL, view and trigger editors: pmSynEdit, clipboard keys
};

class TEditorArea : public QObject, public IEditors, public IPageFacts {
public:
    explicit TEditorArea(IMainShell& shell);
    ~TEditorArea() override;

    // Connects the commands and the focus tracking.
    void Bind();
    void Unbind();

    // --- IPageFacts: the script editor's text and focus ---
    void CollectFacts(TUiState& state) override;

    // An editor opens its kind's popup and, with a drop target, loads a dropped file into it.
    void AddEditor(QsciScintilla* editor, TEditorKind kind, IFileDropTarget* dropTarget = nullptr);
    // The Scripting page's editor (null: none); its drops load into the target (none: no drops).
    void SetScriptEditor(QsciScintilla* editor, IFileDropTarget* dropTarget);

    // --- IEditors ---
    void AddSQLEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) override;
    void AddDesignEditor(QsciScintilla* editor) override;
    void SetScriptEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) override;
    QsciScintilla* ScriptEditor() const {
        return qobject_cast<QsciScintilla*>(FScriptEditor.data());
    }

    QMenu* pmSQL() const { return FMenus[ekSQL]; }
    QMenu* pmScript() const { return FMenus[ekScript]; }
    QMenu* pmSynEdit() const { return FMenus[ekSynEdit]; }

    // The edit commands carry Ctrl+C, Ctrl+X and Ctrl+V (MemoEnter) or no keys (MemoExit).
    void MemoEnter();
    void MemoExit();

    void acClearScriptExecute();
    // Opens the command's address; a message when nothing could open it.
    void OpenLink(TActionId id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEditorEntry {
        // Compared by address only: focus moves while an editor is half destroyed.
        QsciScintilla* Editor;
        QWidget* Viewport;
        TEditorKind Kind;
        IFileDropTarget* DropTarget; // null: drops are not taken
    };
    const TEditorEntry* EntryOf(QObject* widget) const;
    void FocusChanged(QWidget* old, QWidget* now);
    bool TakesClipboardKeys(QWidget* widget) const;
    bool DragEvent(const TEditorEntry& entry, QEvent* event);
    void ShowPopup(const TEditorEntry& entry, const QPoint& globalPos);
    // A popup of these commands; acActionCount stands for a separator.
    QMenu* MakeMenu(const char* name, std::initializer_list<TActionId> items);
    void CopyCutPaste(TActionId id);

    IMainShell& FShell;
    QMenu* FMenus[3] = {};
    std::vector<TEditorEntry> FEditors;
    QPointer<QObject> FScriptEditor;
    QList<QMetaObject::Connection> FConnections;
    bool FBound = false;
};
