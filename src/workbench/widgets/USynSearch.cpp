#include "workbench/widgets/USynSearch.h"

#include "workbench/Prompter.h"
#include "workbench/widgets/FConfirmReplaceDialog.h"
#include "workbench/widgets/FTextSearchDialog.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UXGuide.h"

#include <memory>

namespace {

// The first entries of a history.
QString FirstEntries(const QString& history) {
    return ListToHistory(HistoryToList(history).mid(0, TSynSearch::MaxHistory));
}

} // namespace

TSynSearch::TSynSearch(IPrompter& prompter, QWidget* parent)
    : ExecDialog([](QDialog* dialog) { return dialog->exec(); }), FPrompter(prompter),
      FParent(parent) {}

QWidget* TSynSearch::DialogParent() const {
    return FParent ? FParent : GetMainForm();
}

void TSynSearch::ShowSearchReplaceDialog(QsciScintilla* editor, bool replace) {
    std::unique_ptr<TfrmTextSearchDialog> dialog;
    TfrmTextReplaceDialog* replaceDialog = nullptr;
    if (replace)
        dialog.reset(replaceDialog = new TfrmTextReplaceDialog(DialogParent()));
    else
        dialog = std::make_unique<TfrmTextSearchDialog>(DialogParent());
    dialog->SetSearchBackwards(gbSearchBackwards);
    dialog->SetSearchCaseSensitive(gbSearchCaseSensitive);
    dialog->SetSearchFromCursor(gbSearchFromCaret);
    dialog->SetSearchInSelectionOnly(gbSearchSelectionOnly);
    dialog->SetSearchRegularExpression(gbSearchRegex);
    dialog->SetSearchTextHistory(gsSearchTextHistory);
    dialog->SetSearchText(gsSearchText);
    if (replaceDialog) {
        replaceDialog->SetReplaceTextHistory(gsReplaceTextHistory);
        replaceDialog->SetReplaceText(gsReplaceText);
    }
    dialog->SetSearchWholeWords(gbSearchWholeWords);

    if (ExecDialog(dialog.get()) != QDialog::Accepted)
        return;
    gbSearchBackwards = dialog->SearchBackwards();
    gbSearchCaseSensitive = dialog->SearchCaseSensitive();
    gbSearchFromCaret = dialog->SearchFromCursor();
    gbSearchSelectionOnly = dialog->SearchInSelectionOnly();
    gbSearchWholeWords = dialog->SearchWholeWords();
    gbSearchRegex = dialog->SearchRegularExpression();
    gsSearchText = dialog->SearchText();
    gsSearchTextHistory = FirstEntries(dialog->SearchTextHistory());
    if (replaceDialog) {
        gsReplaceText = replaceDialog->ReplaceText();
        gsReplaceTextHistory = FirstEntries(replaceDialog->ReplaceTextHistory());
    }
    dialog.reset();
    if (!gsSearchText.isEmpty()) {
        DoSearchReplaceText(editor, replace, gbSearchBackwards);
        // Later runs continue from the caret.
        gbSearchFromCaret = true;
    }
}

void TSynSearch::DoSearchReplaceText(QsciScintilla* editor, bool replace, bool backwards) {
    if (!editor)
        return;
    TSynSearchOptions options = 0;
    if (replace)
        options |= ssoPrompt | ssoReplace | ssoReplaceAll;
    if (backwards)
        options |= ssoBackwards;
    if (gbSearchCaseSensitive)
        options |= ssoMatchCase;
    if (!gbSearchFromCaret)
        options |= ssoEntireScope;
    if (gbSearchSelectionOnly)
        options |= ssoSelectedOnly;
    if (gbSearchWholeWords)
        options |= ssoWholeWord;

    const TTextMatcher matcher(gsSearchText, gbSearchRegex, gbSearchCaseSensitive,
                               gbSearchWholeWords);
    if (!gsSearchText.isEmpty() && !matcher.IsValid()) {
        FPrompter.MessageDlg(
            QStringLiteral("Invalid regular expression: %1").arg(matcher.ErrorString()), mtError,
            mbOK);
        return;
    }
    const int found = SearchReplace(
        editor, gsSearchText, gsReplaceText, options, gbSearchRegex,
        [this, editor](const QString& text, const QString& replacement, int line, int column) {
            TSynReplaceAction action = raCancel;
            SynEditorReplaceText(editor, text, replacement, line, column, action);
            return action;
        });
    if (found == 0) {
        FPrompter.Beep();
        const long start = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
        const long caret = backwards ? start : end;
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, caret, caret);
    }
    delete ConfirmReplaceDialog.data();
}

void TSynSearch::SynEditorReplaceText(QsciScintilla* editor, const QString& found,
                                      const QString& replacement, int line, int column,
                                      TSynReplaceAction& action) {
    Q_UNUSED(column)
    if (found == replacement) {
        action = raSkip;
        return;
    }
    // The match is selected: its start on the screen.
    const long position = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const int x =
        int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, position));
    const int y =
        int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, position));
    const int height = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
    const QPoint matchTopLeft = editor->viewport()->mapToGlobal(QPoint(x, y));
    const QRect editorRect(editor->mapToGlobal(QPoint(0, 0)), editor->size());

    if (!ConfirmReplaceDialog)
        ConfirmReplaceDialog = new TConfirmReplaceDialog(DialogParent());
    ConfirmReplaceDialog->PrepareShow(editorRect, matchTopLeft.x(), matchTopLeft.y() + height,
                                      found, matchTopLeft.y());
    switch (ExecDialog(ConfirmReplaceDialog)) {
    case mrYes:
        action = raReplace;
        break;
    case mrNo:
        action = raSkip;
        break;
    case mrYesToAll:
        action = raReplaceAll;
        break;
    default:
        action = raCancel;
    }
}
