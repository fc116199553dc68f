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

void LoadEditorText(QsciScintilla* editor, const QString& text) {
    const bool collecting = editor->SendScintilla(QsciScintillaBase::SCI_GETUNDOCOLLECTION);
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0ul);
    {
        const TQuietEdit quiet(editor);
        editor->setText(text);
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, collecting ? 1ul : 0ul);
}
