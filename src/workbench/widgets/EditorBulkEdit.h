#pragma once

// Large edits of a QScintilla editor: a whole script loaded, or every match of a replace
// changed in one step.
//
// QScintilla copies every inserted and removed byte for its change signal and converts it to
// text for an accessibility event, even when no assistive client listens: for a whole script
// that costs more than the edit itself. With no client active, a large edit goes without those
// per-change notices, and the signals the program listens to (textChanged, linesChanged) are
// sent once when it is done.

#include <QByteArray>
#include <QString>

class QsciScintilla;

class TQuietEdit {
public:
    explicit TQuietEdit(QsciScintilla* editor);
    ~TQuietEdit();
    TQuietEdit(const TQuietEdit&) = delete;
    TQuietEdit& operator=(const TQuietEdit&) = delete;

private:
    QsciScintilla* FEditor; // null when the notices stay on
    long FMask = 0;
    int FLines = 0;
};

// Replaces the editor's text as QsciScintilla::setText does (nothing left to undo), without
// the per-change notices and without first recording the new text for an undo that is
// dropped at once.
void LoadEditorText(QsciScintilla* editor, const QString& text);
// The same for an editor in UTF-8 mode, from the text's UTF-8 bytes: nothing is converted.
void LoadEditorUtf8(QsciScintilla* editor, const QByteArray& utf8);
// Loads a script file into an editor in UTF-8 mode as LoadEditorUtf8 of LoadTextUtf8's text
// does; a UTF-8 file goes in pieces, never held whole. Raises as LoadTextUtf8 does.
void LoadEditorFile(QsciScintilla* editor, const QString& fileName);
// A copy of the editor's text as it holds it (UTF-8 in UTF-8 mode).
QByteArray EditorBytes(QsciScintilla* editor);
