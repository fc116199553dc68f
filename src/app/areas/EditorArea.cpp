/*
 * Gives the main window's code editors their popup menus, clipboard shortcuts and file drops, and
 * wires the clear-script and Help-menu link commands. Editors are registered through AddEditor, or
 * through the IEditors calls that wrap it, and each registration records the editor, its viewport,
 * its kind and an optional drop target. One event filter on every editor and viewport then routes
 * context menus to the kind's popup and drags to DragEvent. Bind connects the commands and a
 * focus-change handler, and that handler moves Ctrl+C/X/V onto the edit actions whenever an SQL or
 * design editor gains focus. Unbind, which the destructor also calls, removes every connection
 * Bind made.
 */
#include "app/areas/EditorArea.h"
#include "app/areas/EditorAreaRules.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainShell.h"
#include "platform/db/DBCommon.h"
#include "workbench/DroppedFile.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UToolsGui.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

namespace {

// One past the last real action id, so it can never collide with a real command; MakeMenu turns it
// into a separator.
constexpr TActionId Separator = acActionCount;

} // namespace

// The three popups are built once, here, and indexed by TEditorKind. This is why FMenus has
// exactly three slots and why ekSQL, ekScript and ekSynEdit must stay 0, 1 and 2.
TEditorArea::TEditorArea(IMainShell& shell) : QObject(&shell.Window()), FShell(shell) {
    FMenus[ekSQL] = MakeMenu("pmSQL", {acEditCut,
                                       acEditCopy,
                                       acEditPaste,
                                       Separator,
                                       acEditSelectAll,
                                       acEditComment,
                                       Separator,
                                       acFind,
                                       acFindNext,
                                       acFindPrev,
                                       acReplace,
                                       Separator,
                                       acExecuteSQL,
                                       acExecuteCurrentLineSQL,
                                       acExecuteCurrentStatementSQL,
                                       Separator,
                                       acLoadSQL,
                                       acSaveSQL,
                                       acClearSQL,
                                       acSQLHistory,
                                       acCreateViewFromScript,
                                       Separator,
                                       acGenerateSelectSQL,
                                       acGenerateInsertSQL,
                                       acGenerateUpdateSQL,
                                       acGenerateDeleteSQL,
                                       Separator,
                                       acNewSQLTab,
                                       acCloseSQLTab,
                                       acCloseOtherSQLTabs,
                                       Separator,
                                       acIncreaseFontSize,
                                       acDecreaseFontSize});
    FMenus[ekScript] =
        MakeMenu("pmScript", {acEditCut, acEditCopy, acEditPaste, Separator, acEditSelectAll,
                              acEditComment, Separator, acFind, acFindNext, acFindPrev, acReplace,
                              Separator, acExecuteScript, acLoadScript, acSaveScript, acClearScript,
                              Separator, acIncreaseFontSize, acDecreaseFontSize});
    FMenus[ekSynEdit] =
        MakeMenu("pmSynEdit", {acEditCut, acEditCopy, acEditPaste, Separator, acEditSelectAll,
                               acEditComment, Separator, acFind, acFindNext, acFindPrev, acReplace,
                               Separator, acIncreaseFontSize, acDecreaseFontSize});
    // Their keys, once MemoEnter gives them some, work from anywhere in the window.
    for (TActionId id : {acEditCut, acEditCopy, acEditPaste})
        shell.Window().addAction(shell.Actions()[id]);
}

void TEditorArea::AddSQLEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) {
    AddEditor(editor, ekSQL, &dropTarget);
}

void TEditorArea::AddDesignEditor(QsciScintilla* editor) {
    AddEditor(editor, ekSynEdit);
}

void TEditorArea::SetScriptEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) {
    SetScriptEditor(editor, &dropTarget);
}

TEditorArea::~TEditorArea() {
    Unbind();
}

QMenu* TEditorArea::MakeMenu(const char* name, std::initializer_list<TActionId> items) {
    // The menu is parented to the main window, so the window owns and deletes it; TEditorArea
    // keeps only the raw pointer.
    auto* menu = new QMenu(&FShell.Window());
    menu->setObjectName(QLatin1String(name));
    for (TActionId id : items) {
        // Each Separator entry adds a divider; every other id must be a valid index into the
        // shell's action table.
        if (id == Separator)
            menu->addSeparator();
        else
            menu->addAction(FShell.Actions()[id]);
    }
    // The commands' states are those of the editor the menu opens on.
    connect(menu, &QMenu::aboutToShow, this, [this] { FShell.UpdateControls(); });
    return menu;
}

void TEditorArea::Bind() {
    // Bind can be called repeatedly. Only the first call after construction or after Unbind
    // connects anything, so handlers are never connected twice.
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    // Every connection is stored in FConnections so that Unbind can disconnect exactly these and
    // no others.
    const auto on = [&](TActionId id, auto handler) {
        FConnections << ConnectCommand(actions[id], this, handler);
    };
    for (TActionId id : {acEditCut, acEditCopy, acEditPaste})
        on(id, [this, id] { CopyCutPaste(id); });
    on(acClearScript, [this] { acClearScriptExecute(); });
    for (TActionId id : {acKestraneOnline, acSQLiteOnline, acSQLiteOnlineHelp, acSendFeedback})
        on(id, [this, id] { OpenLink(id); });
    // The focus handler is connected to the application object, not to an editor, so it sees focus
    // moving between any two widgets, including widgets that are not editors.
    FConnections << connect(qApp, &QApplication::focusChanged, this,
                            [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
}

void TEditorArea::CollectFacts(TUiState& state) {
    QsciScintilla* editor = ScriptEditor();
    if (!editor)
        return;
    state.ScriptEditorExists = true;
    // Whitespace-only text counts as blank, because it is trimmed first: "  \n" gives
    // ScriptTextBlank = true.
    state.ScriptTextBlank = editor->text().trimmed().isEmpty();
    // Focus facts are written only while the script editor itself has the keyboard focus;
    // otherwise the Focus fields are left as the caller set them.
    if (QApplication::focusWidget() == editor) {
        state.Focus = fkScriptEditor;
        state.FocusedEditorReadOnly = editor->isReadOnly();
    }
}

void TEditorArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    // Disconnects only the connections Bind stored. Connections made in AddEditor and
    // SetScriptEditor, such as destroyed and textChanged, stay in place.
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
}

void TEditorArea::AddEditor(QsciScintilla* editor, TEditorKind kind, IFileDropTarget* dropTarget) {
    // Registering the same editor twice adds a second entry; EntryOf returns the first one, so the
    // first registration's kind and drop target win.
    FEditors.push_back({editor, editor->viewport(), kind, dropTarget});
    // The popup opens on the editor or its text area; file drops arrive on the text area.
    editor->installEventFilter(this);
    // The viewport receives the drag and drop events, while the context menu may arrive on either
    // widget, so both are filtered.
    editor->viewport()->installEventFilter(this);
    // When the editor is destroyed its entry is dropped, so EntryOf never matches a dead pointer.
    // The comparison is made as QObject* because, while destroyed is being emitted, only the
    // QObject part of the object still exists.
    connect(editor, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(FEditors, [gone](const TEditorEntry& entry) {
            return static_cast<QObject*>(entry.Editor) == gone;
        });
    });
}

void TEditorArea::SetScriptEditor(QsciScintilla* editor, IFileDropTarget* dropTarget) {
    // FScriptEditor is a QPointer, so ScriptEditor() returns null once the widget is destroyed,
    // even if nothing calls SetScriptEditor again.
    FScriptEditor = editor;
    // Passing null clears the script editor without registering anything; script facts and
    // clearing then do nothing.
    if (!editor)
        return;
    AddEditor(editor, ekScript, dropTarget);
    ReleaseEditorKeys(editor);
    // Blank/non-blank script text feeds the script commands' enabled state, so every edit
    // schedules a refresh of the controls.
    connect(editor, &QsciScintilla::textChanged, this, [this] { FShell.AsyncUpdateControls(); });
    // Refreshes the controls once right away, so the commands reflect the new editor before the
    // user types anything.
    FShell.AsyncUpdateControls();
}

// Matches either the editor or its viewport, because events and focus can arrive on either widget.
const TEditorArea::TEditorEntry* TEditorArea::EntryOf(QObject* widget) const {
    if (!widget)
        return nullptr;
    for (const TEditorEntry& entry : FEditors)
        if (widget == entry.Editor || widget == entry.Viewport)
            return &entry;
    return nullptr;
}

bool TEditorArea::TakesClipboardKeys(QWidget* widget) const {
    const TEditorEntry* entry = EntryOf(widget);
    // Only SQL and design editors take the clipboard keys; the script editor and unregistered
    // widgets return false.
    return entry && entry->Kind != ekScript;
}

void TEditorArea::FocusChanged(QWidget* old, QWidget* now) {
    // Example: focus moves from a grid to an SQL editor, so the keys are attached. It then moves
    // from that SQL editor to the script editor: now does not take the keys, old does, and now is
    // not null, so the keys are removed.
    if (TakesClipboardKeys(now))
        MemoEnter();
    // Focus leaving the application (null) keeps the keys for the editor's return.
    else if (now && TakesClipboardKeys(old))
        MemoExit();
}

// The edit actions are also added to the main window in the constructor, so these shortcuts fire
// from anywhere in the window.
void TEditorArea::MemoEnter() {
    TMainActions& actions = FShell.Actions();
    actions[acEditCopy]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    actions[acEditCut]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    actions[acEditPaste]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

// Clearing the shortcuts lets grids and other widgets receive their own Ctrl+C, Ctrl+X and Ctrl+V.
void TEditorArea::MemoExit() {
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acEditCopy, acEditCut, acEditPaste})
        actions[id]->setShortcut(QKeySequence());
}

void TEditorArea::CopyCutPaste(TActionId id) {
    // The target is always the current SQL tab's memo, whichever editor has the focus; if it is
    // none of the three widget types below, nothing happens.
    QWidget* memo = FShell.Links().SQLTabs->CurrentMemo();
    // One generic lambda serves all three widget classes, which share copy, cut, paste and
    // isReadOnly. Copy works even when read-only; cut and paste are skipped on a read-only
    // control.
    const auto apply = [id](auto* control) {
        if (id == acEditCopy)
            control->copy();
        else if (control->isReadOnly())
            return;
        else if (id == acEditCut)
            control->cut();
        else
            control->paste();
    };
    if (auto* editor = qobject_cast<QsciScintilla*>(memo))
        apply(editor);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(memo))
        apply(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(memo))
        apply(rich);
}

void TEditorArea::acClearScriptExecute() {
    // Does nothing when there is no script editor or when it is read-only.
    if (QsciScintilla* editor = ScriptEditor(); editor && !editor->isReadOnly())
        ClearEditor(editor);
}

void TEditorArea::OpenLink(TActionId id) {
    const char* address = LinkAddress(id);
    // LinkAddress returns null for any command that is not one of the four link commands, so such
    // ids open nothing.
    if (!address)
        return;
    // A failed launch is reported to the user with the address included, instead of failing
    // silently.
    if (!FShell.Actions().LaunchURL(QString::fromLatin1(address)))
        FShell.Prompter().MessageDlg(
            QStringLiteral("Could not open \"%1\".").arg(QString::fromLatin1(address)), mtError,
            mbOK);
}

void TEditorArea::ShowPopup(const TEditorEntry& entry, const QPoint& globalPos) {
    // The editor takes the focus before the popup opens, so the aboutToShow refresh computes
    // command states for this editor.
    entry.Editor->setFocus(Qt::MouseFocusReason);
    FMenus[entry.Kind]->popup(globalPos);
}

bool TEditorArea::DragEvent(const TEditorEntry& entry, QEvent* event) {
    // Enter and move events are drop events too.
    auto* drop = static_cast<QDropEvent*>(event);
    // The static cast holds because eventFilter passes only DragEnter, DragMove and Drop, and the
    // Qt event classes for all three derive from QDropEvent.
    const QMimeData* mime = drop->mimeData();
    // Dragged text is the editor's own business.
    if (!mime || !mime->hasUrls())
        return false;
    // Editors registered without a drop target never accept a file, even when the drag carries
    // URLs.
    const std::optional<QString> fileName =
        entry.DropTarget ? DroppedFileName(mime) : std::optional<QString>();
    if (!fileName) {
        // A URL drag that is not accepted is still consumed (true), so the editor does not insert
        // the URL as text.
        drop->ignore();
        return true;
    }
    // Accepting on enter and move events is what allows the later Drop event to reach this filter.
    drop->acceptProposedAction();
    // Enter and move only accept; loading happens on the Drop event alone.
    if (event->type() != QEvent::Drop)
        return true;
    // Loaded once the drop is over, so that the source is not kept waiting by a message.
    QMetaObject::invokeMethod(
        this,
        [editor = QPointer<QObject>(entry.Editor), target = entry.DropTarget, file = *fileName] {
            // If the editor was destroyed before the queued call ran, the file is not loaded.
            if (!editor)
                return;
            try {
                target->LoadDroppedFile(file);
            } catch (...) {
                // The call runs from the event loop, where an exception has no caller to catch it,
                // so it goes to the application handler instead.
                HandleApplicationException(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    return true;
}

bool TEditorArea::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Every event type other than these four passes straight through to the widget.
    if (type != QEvent::ContextMenu && type != QEvent::DragEnter && type != QEvent::DragMove &&
        type != QEvent::Drop)
        return false;
    // Widgets that are not registered editors or viewports are never intercepted.
    const TEditorEntry* entry = EntryOf(watched);
    if (!entry)
        return false;
    if (type == QEvent::ContextMenu) {
        // The context menu is consumed, so the editor's own built-in menu is never shown.
        ShowPopup(*entry, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return DragEvent(*entry, event);
}
