#include "workbench/widgets/EditorBulkEdit.h"

#include "platform/text/Vmx_System_DetectEncoding.h"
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

namespace {

// As setText: a read-only editor takes the text too, and nothing is left to undo.
template <class Load>
void SetTextWithoutUndo(QsciScintilla* editor, Load&& load) {
    LoadWithoutUndo(editor, [&] {
        const bool readOnly = editor->isReadOnly();
        if (readOnly)
            editor->setReadOnly(false);
        load();
        editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        if (readOnly)
            editor->setReadOnly(true);
    });
}

} // namespace

void LoadEditorUtf8(QsciScintilla* editor, const QByteArray& utf8) {
    Q_ASSERT(editor->isUtf8());
    SetTextWithoutUndo(
        editor, [&] { editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, utf8.constData()); });
}

void LoadEditorFile(QsciScintilla* editor, const QString& fileName) {
    Q_ASSERT(editor->isUtf8());
    TUtf8FileReader reader(fileName);
    bool read = false;
    if (reader.Suits()) {
        SetTextWithoutUndo(editor, [&] {
            editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, "");
            // Room for the whole text at once, so the pieces never move what came before.
            editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                                  (unsigned long)(reader.MaxSize() + 1));
            // SCI_SETTEXT takes a C string: the text ends at a NUL byte there too.
            bool ended = false;
            read = reader.Read([&](QByteArrayView piece) {
                if (ended)
                    return;
                if (const qsizetype nul = piece.indexOf('\0'); nul >= 0) {
                    piece.truncate(nul);
                    ended = true;
                }
                editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                                      (unsigned long)piece.size(), piece.data());
            });
        });
    }
    if (!read)
        LoadEditorUtf8(editor, LoadTextUtf8(fileName));
}

QByteArray EditorBytes(QsciScintilla* editor) {
    const auto length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(
        editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, qsizetype(length));
}
