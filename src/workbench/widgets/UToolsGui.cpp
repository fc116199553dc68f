// The parts of UTools that work on widgets: editor style, button sizes, window placement.

#include "workbench/widgets/UToolsGui.h"

#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UXGuide.h"

#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

// A lexer's style keeps its weight and slant; family and size come from the shared font.
QFont StyleFont(const QFont& styleFont, const QFont& shared) {
    QFont font = shared;
    font.setBold(styleFont.bold());
    font.setItalic(styleFont.italic());
    font.setUnderline(styleFont.underline());
    return font;
}

} // namespace

void ApplyEditorColors(QsciScintilla* editor) {
    if (!editor)
        return;
    const QPalette palette = editor->palette();
    TEditorColors& shared = EditorColors();
    shared.MemoColor = palette.color(QPalette::Base);
    shared.MemoFontColor = palette.color(QPalette::Text);
    shared.GutterColor = palette.color(QPalette::Button);
    shared.GutterFontColor = palette.color(QPalette::Text);
    if (QsciLexer* lexer = editor->lexer()) {
        // The lexer's styles draw the text: they take the paper; keyword colours stay the
        // lexer's.
        lexer->setDefaultPaper(shared.MemoColor);
        lexer->setPaper(shared.MemoColor);
        lexer->setDefaultColor(shared.MemoFontColor);
    }
    editor->setPaper(shared.MemoColor);
    editor->setColor(shared.MemoFontColor);
    editor->setMarginsBackgroundColor(shared.GutterColor);
    editor->setMarginsForegroundColor(shared.GutterFontColor);
    editor->setFoldMarginColors(shared.GutterColor, shared.GutterColor);
    editor->setEdgeColor(QColor(0xC0, 0xC0, 0xC0));
}

void ApplyStyleToSynMemo(QsciScintilla* editor) {
    if (!editor)
        return;
    ApplyEditorColors(editor);
    const TEditorColors& shared = EditorColors();
    const QFont& font = FixedFont();
    if (QsciLexer* lexer = editor->lexer()) {
        // The lexer's styles take the font family and size.
        lexer->setDefaultFont(font);
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style)
            if (!lexer->description(style).isEmpty())
                lexer->setFont(StyleFont(lexer->font(style), font), style);
    }
    editor->setFont(font);
    editor->setMarginsFont(font);
    if (QWidget* panel = editor->parentWidget()) {
        QPalette panelPalette = panel->palette();
        panelPalette.setColor(QPalette::Window, shared.MemoColor);
        panel->setPalette(panelPalette);
        panel->setAutoFillBackground(true);
    }
}

void ToggleLineComments(QsciScintilla* editor, const QString& prefix) {
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    const bool selected = editor->hasSelectedText();
    if (selected) {
        editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        // A selection ending at the start of a line does not take that line.
        if (lineTo > lineFrom && indexTo == 0)
            --lineTo;
    } else {
        editor->getCursorPosition(&lineFrom, &indexFrom);
        lineTo = lineFrom;
    }
    const auto lineText = [editor](int line) {
        QString text = editor->text(line);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    };
    bool allCommented = true;
    for (int line = lineFrom; line <= lineTo && allCommented; ++line) {
        const QString text = lineText(line);
        if (!text.trimmed().isEmpty() && !text.startsWith(prefix))
            allCommented = false;
    }
    editor->beginUndoAction();
    for (int line = lineFrom; line <= lineTo; ++line) {
        const QString text = lineText(line);
        if (allCommented) {
            if (text.startsWith(prefix)) {
                editor->setSelection(line, 0, line, int(prefix.size()));
                editor->removeSelectedText();
            }
        } else
            editor->insertAt(prefix, line, 0);
    }
    editor->endUndoAction();
    // The toggled lines stay selected, whole, so that toggling again undoes it.
    if (selected)
        editor->setSelection(lineFrom, 0, lineTo, int(lineText(lineTo).size()));
}

int ButtonWidth() {
    return GetCommandButtonWidth();
}

int ButtonHeight() {
    return GetCommandButtonHeight();
}

void ResizeButtons(QObject* component) {
    if (!component)
        return;
    const int width = ButtonWidth();
    const int height = ButtonHeight();
    QList<QPushButton*> buttons = component->findChildren<QPushButton*>();
    if (auto* self = qobject_cast<QPushButton*>(component))
        buttons.prepend(self);
    for (QPushButton* button : std::as_const(buttons)) {
        button->setFixedHeight(height);
        // A button with a tag keeps its width (its caption needs more room).
        if (button->property("tag").toInt() == 0)
            button->setFixedWidth(width);
    }
}

// --- window placement ---

bool GetPlacement(const QWidget* window, TWindowPlacement& placement) {
    if (!window)
        return false;
    placement = TWindowPlacement();
    const Qt::WindowStates state = window->windowState();
    if (state & Qt::WindowMinimized) {
        placement.ShowCmd = TWindowPlacement::ShowMinimized;
        if (state & Qt::WindowMaximized)
            placement.Flags = TWindowPlacement::RestoreToMaximized;
    } else if (state & Qt::WindowMaximized) {
        placement.ShowCmd = TWindowPlacement::ShowMaximized;
    }
    const bool normal =
        !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect normalGeometry = window->normalGeometry();
    placement.NormalPosition =
        normal || !normalGeometry.isValid() ? window->geometry() : normalGeometry;
    return true;
}

void SetPlacement(QWidget* window, const TWindowPlacement& placement) {
    if (!window)
        return;
    TWindowPlacement record = placement;
    record.Length = TWindowPlacement::RecordSize;
    const QRect rect = record.NormalPosition;
    if (rect.width() <= 0 || rect.height() <= 0)
        return; // not a placement this window can take
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(rect);
    switch (record.ShowCmd) {
    case TWindowPlacement::ShowMaximized:
        window->setWindowState(Qt::WindowMaximized);
        break;
    case TWindowPlacement::ShowMinimized:
    case 6: // minimize
    case 7: // show minimized without activating
        window->setWindowState((record.Flags & TWindowPlacement::RestoreToMaximized)
                                   ? Qt::WindowMinimized | Qt::WindowMaximized
                                   : Qt::WindowMinimized);
        break;
    default:
        break;
    }
}

void ClearEditor(QsciScintilla* editor) {
    // One edit that undo brings back.
    editor->beginUndoAction();
    editor->selectAll();
    editor->removeSelectedText();
    editor->endUndoAction();
}

QString CommentPrefix(const QsciScintilla* editor) {
    if (editor && qobject_cast<const QsciLexerPascal*>(editor->lexer()))
        return QStringLiteral("//");
    return QStringLiteral("--");
}
