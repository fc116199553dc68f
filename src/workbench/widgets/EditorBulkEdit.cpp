#include "workbench/widgets/EditorBulkEdit.h"

#include "workbench/widgets/QsciHeaders.h"

#include <QAccessible>

TQuietEdit::TQuietEdit(QsciScintilla* editor)
    : FEditor(QAccessible::isActive() ? nullptr : editor) {
    if (!FEditor)
        return;
    FMask = FEditor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    FLines = FEditor->lines();
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0ul);
}

TQuietEdit::~TQuietEdit() {
    if (!FEditor)
        return;
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, (unsigned long)FMask);
    Q_EMIT FEditor->textChanged();
    if (FEditor->lines() != FLines)
        Q_EMIT FEditor->linesChanged();
}

namespace {

template <class Load>
void LoadWithoutUndo(QsciScintilla* editor, Load&& load) {
    const bool collecting = editor->SendScintilla(QsciScintillaBase::SCI_GETUNDOCOLLECTION);
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0ul);
    {
        const TQuietEdit quiet(editor);
        load();
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, collecting ? 1ul : 0ul);
}

} // namespace

void LoadEditorText(QsciScintilla* editor, const QString& text) {
    LoadWithoutUndo(editor, [&] { editor->setText(text); });
}

void LoadEditorUtf8(QsciScintilla* editor, const QByteArray& utf8) {
    Q_ASSERT(editor->isUtf8());
    LoadWithoutUndo(editor, [&] {
        // As setText: a read-only editor takes the text too, and nothing is left to undo.
        const bool readOnly = editor->isReadOnly();
        if (readOnly)
            editor->setReadOnly(false);
        editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, utf8.constData());
        editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        if (readOnly)
            editor->setReadOnly(true);
    });
}

QByteArray EditorBytes(QsciScintilla* editor) {
    const auto length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(
        editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, qsizetype(length));
}
