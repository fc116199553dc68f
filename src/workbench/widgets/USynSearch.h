#pragma once

// The search-and-replace service of the editors: it keeps the options, the last texts and
// their histories for the whole run of the program (never stored), shows the search and
// replace dialogs, runs the editor's search and asks before each replacement.

#include "workbench/widgets/UEditorSearch.h"

#include <QString>

#include <functional>

class IPrompter;
class QDialog;
class QWidget;
class QsciScintilla;

class TSynSearch {
public:
    // Histories keep this many entries.
    static constexpr int MaxHistory = 10;

    // The dialogs are owned by parent (the main form when null); questions go to the prompter.
    explicit TSynSearch(IPrompter& prompter, QWidget* parent = nullptr);

    bool gbSearchBackwards = false;
    bool gbSearchCaseSensitive = false;
    bool gbSearchFromCaret = false;
    bool gbSearchSelectionOnly = false;
    bool gbSearchWholeWords = false;
    bool gbSearchRegex = false;
    QString gsSearchText;
    QString gsSearchTextHistory; // entries joined by CR LF
    QString gsReplaceText;
    QString gsReplaceTextHistory;

    // The search (or replace) dialog; after OK its options are kept and the search runs.
    void ShowSearchReplaceDialog(QsciScintilla* editor, bool replace);
    // One run with the kept options (Find Next: backwards false, Find Previous: true). Nothing
    // found beeps and collapses the selection towards the search direction.
    void DoSearchReplaceText(QsciScintilla* editor, bool replace, bool backwards);
    // Asked before a replacement of found by replacement: a text replaced by itself is skipped
    // without asking, anything else asks the confirmation dialog next to the match.
    void SynEditorReplaceText(QsciScintilla* editor, const QString& found,
                              const QString& replacement, int line, int column,
                              TSynReplaceAction& action);

    // Runs a dialog modally and answers its result (exec; tests answer the dialog themselves).
    std::function<int(QDialog*)> ExecDialog;

private:
    QWidget* DialogParent() const;

    IPrompter& FPrompter;
    QWidget* FParent;
};
