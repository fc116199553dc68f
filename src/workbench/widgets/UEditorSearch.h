#pragma once

// Search and replace over a QScintilla editor, with the options of the editors' search
// dialogs. The text is searched as one string (regular expressions by QRegularExpression, "^"
// and "$" at line ends), so a pattern never depends on QScintilla's own regex modes. A run of
// "replace all" is one edit of the editor and one undo step.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QsciScintilla;

enum TSynSearchOption : unsigned {
    ssoMatchCase = 0x1,
    ssoWholeWord = 0x2,
    ssoBackwards = 0x4,
    ssoEntireScope = 0x8, // the whole block, not from the caret
    ssoSelectedOnly = 0x10,
    ssoReplace = 0x20,
    ssoReplaceAll = 0x40,
    ssoPrompt = 0x80,
};
using TSynSearchOptions = unsigned; // TSynSearchOption flags

enum TSynReplaceAction { raCancel, raSkip, raReplace, raReplaceAll };

// Asked before each replacement (with ssoPrompt): the matched text, the replacement it would
// get and the match's 0-based line and character column.
using TReplaceTextEvent = std::function<TSynReplaceAction(
    const QString& found, const QString& replacement, int line, int column)>;

// The matches in a text. Positions are QString indices.
class TTextMatcher {
public:
    // An invalid regular expression leaves the matcher invalid (ErrorString says why).
    TTextMatcher(const QString& search, bool regex, bool matchCase, bool wholeWord);
    ~TTextMatcher();
    TTextMatcher(const TTextMatcher&) = delete;
    TTextMatcher& operator=(const TTextMatcher&) = delete;

    bool IsValid() const;
    // A regular expression (its replacement may differ from match to match).
    bool IsRegex() const;
    QString ErrorString() const;

    struct TMatch {
        qsizetype Start = -1;
        qsizetype Length = 0;
        // A regular expression's groups as matched (0: the whole match), and where each
        // starts (-1: a group that took no part).
        QStringList Groups;
        QList<qsizetype> GroupStarts;
        bool Found() const { return Start >= 0; }
        qsizetype End() const { return Start + Length; }
    };
    // The first match inside [from, to) of text.
    TMatch Next(const QString& text, qsizetype from, qsizetype to) const;
    // The last match inside [from, to).
    TMatch Previous(const QString& text, qsizetype from, qsizetype to) const;
    // What a match is replaced with: the replacement itself, or for a regular expression the
    // replacement with "$0".."$9", "${n}" and "$&" taken from the match and "\n", "\t", "\\"
    // and "\$" read as escapes.
    QString Replacement(const TMatch& match, const QString& replacement) const;

private:
    struct TImpl;
    TImpl* FImpl;
};

// One search or replace run in the editor; the number of matches found (0: none). Without
// ssoReplace the first match is selected. With it each match is replaced, asked first with
// ssoPrompt (the match is selected meanwhile); without ssoReplaceAll the run ends after the
// first replacement. After "replace all" the rest of the block is replaced as one edit.
int SearchReplace(QsciScintilla* editor, const QString& search, const QString& replacement,
                  TSynSearchOptions options, bool regex, const TReplaceTextEvent& onReplace = {});
