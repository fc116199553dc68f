#pragma once

// The routines of UTools that work on widgets: the look of SQL editors, button sizes and
// window placement.

#include "workbench/UTools.h"

class QObject;
class QWidget;
class QsciScintilla;

// The shared look of SQL editors: the shared editor font, the window colours of the palette,
// a plain gutter in the button colour, a silver right edge. The colours used become the
// shared editor colours (UXGuide's EditorColors) that other editors copy.
void ApplyStyleToSynMemo(QsciScintilla* editor);
// The colour part of that look alone: paper, text and gutter from the editor's palette (which
// follows the skin), the lexer's paper with them. Fonts stay as they are.
void ApplyEditorColors(QsciScintilla* editor);
// Every push button inside the component (at any depth) gets the command-button height of
// the dialog metrics and, unless its "tag" property is non-zero, the command-button width.
void ResizeButtons(QObject* component);
// Toggles line comments on the lines the selection touches (the caret's line without one):
// when every non-blank line starts with the prefix it is removed, else it is added to each.
// One undo step.
void ToggleLineComments(QsciScintilla* editor, const QString& prefix);
// The line comment of an editor: "//" where it colours Pascal, else "--".
QString CommentPrefix(const QsciScintilla* editor);
// Empties the editor in one edit that undo brings back.
void ClearEditor(QsciScintilla* editor);
int ButtonWidth();
int ButtonHeight();

// --- window placement ---

// The window's placement; false for no window.
bool GetPlacement(const QWidget* window, TWindowPlacement& placement);
// Applies a copy of the record with the length forced to 44: the normal rectangle, then the
// minimised or maximised state. A record that cannot apply is ignored.
void SetPlacement(QWidget* window, const TWindowPlacement& placement);
