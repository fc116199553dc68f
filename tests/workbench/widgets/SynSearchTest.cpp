/*
 * Tests a search-and-replace service over a real QScintilla editor in UTF-8 mode. The free
 * function SearchReplace is tested with option flags, an optional regex switch and an optional
 * prompt callback. TSynSearch is tested with its search dialog and its confirmation dialog, both
 * answered by the fixture through its ExecDialog hook. Parameter tables cover matching rules,
 * replacements, change notices, long lines and long texts, and bytes that are not valid UTF-8.
 * Tables are written in QString indices, and helpers convert them to and from the editor's byte
 * positions.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/FConfirmReplaceDialog.h"
#include "workbench/widgets/FTextSearchDialog.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UEditorSearch.h"
#include "workbench/widgets/USynSearch.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <deque>

namespace {

// A real editor over a text; positions in tests are QString indices.
class Editor {
public:
    // UTF-8 mode makes every Scintilla position a byte offset, which the helpers below convert
    // from and to QString indices.
    explicit Editor(const QString& text) {
        editor.setUtf8(true);
        editor.setText(text);
        editor.resize(600, 300);
    }
    // Converts a QString index to a byte offset by taking the UTF-8 size of the text before it. In
    // "😀ab", index 2 (after the surrogate pair) is byte 4.
    long Bytes(qsizetype index) const { return long(editor.text().left(index).toUtf8().size()); }
    // Reverses Bytes by decoding the first bytes and counting UTF-16 units. In "😀ab", byte 4 gives
    // index 2.
    qsizetype Index(long bytes) const {
        return QString::fromUtf8(editor.text().toUtf8().left(bytes)).size();
    }
    // The anchor comes first, so a caret before the anchor gives a selection that runs backwards.
    void Select(qsizetype anchor, qsizetype caret) {
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, Bytes(anchor), Bytes(caret));
    }
    // Selection start and end are the lower and upper ends whichever way the selection runs,
    // unlike Caret.
    qsizetype SelStart() const {
        return Index(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    }
    qsizetype SelEnd() const {
        return Index(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    }
    qsizetype Caret() const {
        return Index(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    }
    bool CanUndo() const { return editor.isUndoAvailable(); }

    QsciScintilla editor;
};

// --- the search options ---

struct SearchCase {
    const char* name;
    const char* text;
    // Both values are QString indices; they are equal for a plain caret.
    int anchor, caret; // the selection before the run
    const char* search;
    TSynSearchOptions options;
    bool regex;
    // With start below zero, the test only checks that nothing is found and that the selection
    // start stays where it was.
    int start, end; // the match selected; -1 when nothing is found
};

class SearchOptions : public ::testing::TestWithParam<SearchCase> {};

// A find run: SearchReplace gets an empty replacement and no ssoReplace flag, so it only selects
// the match and returns how many it found.
TEST_P(SearchOptions, SelectTheMatch) {
    const SearchCase& c = GetParam();
    Editor e(QString::fromUtf8(c.text));
    e.Select(c.anchor, c.caret);
    const int found =
        SearchReplace(&e.editor, QString::fromUtf8(c.search), QString(), c.options, c.regex);
    // A failed search must return 0 and leave the lower end of the selection in place.
    if (c.start < 0) {
        EXPECT_EQ(found, 0);
        EXPECT_EQ(e.SelStart(), std::min(c.anchor, c.caret)) << "nothing moves";
        return;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(e.SelStart(), c.start);
    EXPECT_EQ(e.SelEnd(), c.end);
    // Forwards the caret ends the match, backwards it starts it.
    EXPECT_EQ(e.Caret(), (c.options & ssoBackwards) ? c.start : c.end);
}

// With ssoEntireScope, a search starts at the start of the text, or at its end when backwards,
// rather than at the caret. "first of whole text" has its caret at 5 but finds 0..3, and
// "backwards whole text" has its caret at 0 but finds 8..11.
constexpr TSynSearchOptions All = ssoEntireScope;

// Worked cases: from caret 1 in "abc ABC abc", a search ignoring case passes the "abc" at 0 and
// stops at "ABC" at 4, while a case-sensitive search goes on to 8. In "😀ab😀ab" with the caret at
// 7, between the last a and b, a backwards search ends at 2..4. "é" counts as a word letter but
// "😀" and "€" do not, so in "écat 😀cat" a whole-word search finds only 7..10. An invalid pattern
// finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchOptions,
    ::testing::Values(
        SearchCase{"first of whole text", "abc ABC abc", 5, 5, "abc", All, false, 0, 3},
        SearchCase{"from caret ignores case", "abc ABC abc", 1, 1, "abc", 0, false, 4, 7},
        SearchCase{"from caret match case", "abc ABC abc", 1, 1, "abc", ssoMatchCase, false, 8, 11},
        SearchCase{"whole word", "concat cat_x cat", 0, 0, "cat", ssoWholeWord | All, false, 13,
                   16},
        SearchCase{"word inside words", "concat cat_x cat", 0, 0, "cat", All, false, 3, 6},
        SearchCase{"backwards from caret", "abc abc abc", 9, 9, "abc", ssoBackwards, false, 4, 7},
        SearchCase{"backwards whole text", "abc abc abc", 0, 0, "abc", ssoBackwards | All, false, 8,
                   11},
        SearchCase{"selected text only", "abc abc abc", 2, 9, "abc", ssoSelectedOnly | All, false,
                   4, 7},
        SearchCase{"selection ends the block", "abc abc abc", 2, 10, "abc",
                   ssoSelectedOnly | ssoBackwards | All, false, 4, 7},
        SearchCase{"absent", "abc abc", 2, 2, "xyz", All, false, -1, -1},
        SearchCase{"after the caret: none", "abc abc", 6, 6, "abc", 0, false, -1, -1},
        SearchCase{"regular expression", "row1 row22 row333", 0, 0, "row\\d{3}", All, true, 11, 17},
        SearchCase{"regex ignores case", "x ROW", 0, 0, "r.w", All, true, 2, 5},
        SearchCase{"regex match case", "x ROW row", 0, 0, "r.w", All | ssoMatchCase, true, 6, 9},
        SearchCase{"regex line start", "a\nb ab\nab", 0, 0, "^ab", All, true, 7, 9},
        SearchCase{"regex line end", "ab\nb ab\nx", 0, 0, "b$", All | ssoBackwards, true, 6, 7},
        SearchCase{"regex whole word", "rows row", 0, 0, "row", All | ssoWholeWord, true, 5, 8},
        SearchCase{"regex backwards", "a1 a2 a3", 0, 0, "a\\d", All | ssoBackwards, true, 6, 8},
        SearchCase{"non-ASCII before", "äöü €uro 😀 x€", 0, 0, "x€", All, false, 12, 14},
        SearchCase{"non-ASCII backwards", "😀ab😀ab", 7, 7, "ab", ssoBackwards, false, 2, 4},
        SearchCase{"non-ASCII match case", "äöü €uro 😀 x€", 0, 0, "x€", All | ssoMatchCase, false,
                   12, 14},
        SearchCase{"accented letter joins the word", "écat 😀cat", 0, 0, "cat",
                   All | ssoWholeWord | ssoMatchCase, false, 7, 10},
        SearchCase{"word before a letter", "catß cat1 cat€", 0, 0, "cat", All | ssoWholeWord, false,
                   10, 13},
        SearchCase{"whole word backwards", "cat écat", 8, 8, "cat", ssoWholeWord | ssoBackwards,
                   false, 0, 3},
        SearchCase{"Kelvin sign is a k", "x \u212A", 0, 0, "k", All, false, 2, 3},
        SearchCase{"long s is an s", "x \u017F", 0, 0, "S", All, false, 2, 3},
        SearchCase{"regex in a selection ending after an emoji", "😀ab😀", 0, 6, "b",
                   ssoSelectedOnly | All, true, 3, 4},
        SearchCase{"regex backwards from after an emoji", "ab😀", 4, 4, "b", ssoBackwards, true, 1,
                   2},
        SearchCase{"invalid pattern", "a(b", 0, 0, "(", All, true, -1, -1}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- replacing ---

struct ReplaceCase {
    const char* name;
    const char* text;
    const char* search;
    const char* replacement;
    bool regex;
    // Added to ssoReplace and ssoEntireScope. Without ssoReplaceAll, only the first match is
    // replaced, as "first only" shows.
    TSynSearchOptions options;
    const char* result;
    // Counts every match replaced, including ones whose replacement equals the match: "by itself"
    // reports 2 while the text stays the same.
    int count;
};

class Replacing : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replacing, WithoutAsking) {
    const ReplaceCase& c = GetParam();
    Editor e(QString::fromUtf8(c.text));
    const int count =
        SearchReplace(&e.editor, QString::fromUtf8(c.search), QString::fromUtf8(c.replacement),
                      ssoReplace | ssoEntireScope | c.options, c.regex);
    EXPECT_EQ(e.editor.text(), QString::fromUtf8(c.result));
    EXPECT_EQ(count, c.count);
    // One undo step brings the text back; an unchanged text leaves none.
    EXPECT_EQ(e.CanUndo(), qstrcmp(c.text, c.result) != 0);
    // When nothing was changed, undo has nothing to revert, so the text check below holds in both
    // cases.
    e.editor.undo();
    EXPECT_EQ(e.editor.text(), QString::fromUtf8(c.text));
}

constexpr TSynSearchOptions ReplaceAll = ssoReplaceAll;

// "x star by nothing ends": in "axxbx", x* matches empty at 0, "xx" at 1, empty at 3, "x" at 4 and
// empty at 5, which is 5 matches giving "ab". In "abc" the four empty matches each get a "-". In a
// regex replacement, $n and ${n} insert groups, $& inserts the whole match, \t inserts a tab and
// \$ inserts a dollar sign.
INSTANTIATE_TEST_SUITE_P(
    Table, Replacing,
    ::testing::Values(
        ReplaceCase{"first only", "a a a", "a", "b", false, 0, "b a a", 1},
        ReplaceCase{"by itself", "a b a", "a", "a", false, ReplaceAll, "a b a", 2},
        ReplaceCase{"other case", "a A", "a", "a", false, ReplaceAll, "a a", 2},
        ReplaceCase{"regex by itself", "ab ab", "a(b)", "a$1", true, ReplaceAll, "ab ab", 2},
        ReplaceCase{"all", "a a a", "a", "bb", false, ReplaceAll, "bb bb bb", 3},
        ReplaceCase{"x star by nothing ends", "axxbx", "x*", "", true, ReplaceAll, "ab", 5},
        ReplaceCase{"empty matches get a mark", "abc", "x*", "-", true, ReplaceAll, "-a-b-c-", 4},
        ReplaceCase{"groups", "ann@home bob@work", "(\\w+)@(\\w+)", "$2:${1}!$&\\t\\$", true,
                    ReplaceAll, "home:ann!ann@home\t$ work:bob!bob@work\t$", 2},
        ReplaceCase{"lookahead kept in the groups", "ab ac ab", "a(?=b)", "[$&]", true, ReplaceAll,
                    "[a]b ac [a]b", 2},
        ReplaceCase{"backwards all", "a1 a2 a3", "a", "b", false, ReplaceAll | ssoBackwards,
                    "b1 b2 b3", 3},
        ReplaceCase{"non-ASCII kept in place", "é😀x é😀x", "😀", "ü", false, ReplaceAll, "éüx éüx",
                    2},
        ReplaceCase{"whole words only", "cat concat cat", "cat", "dog", false,
                    ReplaceAll | ssoWholeWord, "dog concat dog", 2}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- what a replace over many matches tells the editor's listeners ---

struct NoticeCase {
    const char* name;
    const char* text;
    const char* search;
    const char* replacement;
    bool regex;
    TSynSearchOptions options;
    // True only where the replacement adds or removes line breaks, so linesChanged must fire
    // exactly then.
    bool linesChange;
};

class ReplaceNotices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(ReplaceNotices, TheChangeIsSignalledAndLaterEditsAreNoticedAgain) {
    const NoticeCase& c = GetParam();
    Editor e(QString::fromUtf8(c.text));
    // Recorded so the test can require the run to leave the editor's modification event mask as it
    // found it.
    const long mask = e.editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    QSignalSpy text(&e.editor, &QsciScintilla::textChanged);
    QSignalSpy lines(&e.editor, &QsciScintilla::linesChanged);
    SearchReplace(&e.editor, QString::fromUtf8(c.search), QString::fromUtf8(c.replacement),
                  ssoReplace | ssoReplaceAll | ssoEntireScope | c.options, c.regex);
    EXPECT_GE(text.count(), 1);
    EXPECT_EQ(lines.count() > 0, c.linesChange);
    EXPECT_EQ(e.editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK), mask);
    // A later edit reaches the listeners as before.
    QSignalSpy modified(&e.editor, &QsciScintillaBase::SCN_MODIFIED);
    text.clear();
    e.editor.insertAt(QStringLiteral("more\n"), 0, 0);
    EXPECT_GE(modified.count(), 1);
    EXPECT_GE(text.count(), 1);
    // Two undos: one reverts the insert and one reverts the whole replace. This only restores the
    // text if the replace was a single undo step.
    e.editor.undo();
    e.editor.undo();
    EXPECT_EQ(e.editor.text(), QString::fromUtf8(c.text));
}

// In regex mode, "\\n" in the replacement becomes a line break, so "a;b;c" grows from one line to
// three, while "row" to "ROW" keeps the line count.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceNotices,
    ::testing::Values(NoticeCase{"plain, same lines", "row 1\nrow 2\nrow 3", "row", "ROW", false, 0,
                                 false},
                      NoticeCase{"plain backwards", "row 1\nrow 2\nrow 3", "row", "r", false,
                                 ssoBackwards, false},
                      NoticeCase{"regex joining lines", "a\nb\nc", "\\n", " ", true, 0, true},
                      NoticeCase{"regex splitting lines", "a;b;c", ";", ";\\n", true, 0, true}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- the service with its dialogs, answered by the test ---

class SynSearch : public ::testing::Test {
protected:
    // Routing every modal dialog through Answer lets the tests run without a dialog blocking.
    SynSearch() {
        search.ExecDialog = [this](QDialog* dialog) { return Answer(dialog); };
    }
    // The delete also runs when a test never created the dialog or when the run already freed it;
    // a null pointer is not a problem here, since deleting null does nothing.
    ~SynSearch() override { delete ConfirmReplaceDialog.data(); }

    // Answers the confirmation dialog with the next queued button and the search dialog by filling
    // it and pressing OK. It records the question text and the search text shown after OK.
    int Answer(QDialog* dialog) {
        if (auto* confirm = qobject_cast<TConfirmReplaceDialog*>(dialog)) {
            questions << confirm->lblConfirmation->text();
            if (confirmations.empty()) {
                ADD_FAILURE() << "an unexpected question";
                // With no answer queued, the run is cancelled and the test fails, so an unplanned
                // extra question cannot hang or slip through.
                return mrCancel;
            }
            QPushButton* button = confirmations.front();
            confirmations.pop_front();
            // The real button ends the dialog with its result.
            dialog->setResult(0);
            button->click();
            return dialog->result();
        }
        auto* form = qobject_cast<TfrmTextSearchDialog*>(dialog);
        EXPECT_NE(form, nullptr);
        ++shown;
        if (fill)
            fill(form);
        // OK stores the dialog's result and sorts its history before the search text is read back.
        form->btnOK->click();
        // What the combo box shows once OK has sorted the history.
        textsAfterOK << form->SearchText();
        return dialog->result();
    }
    // The next question is answered with the button of that name.
    void Confirm(const char* buttonName) { pendingNames.push_back(buttonName); }
    // Buttons are looked up by object name once, on the dialog held in ConfirmReplaceDialog. The
    // queued clicks only end the dialog a run shows if the run uses that same object. A name with
    // no matching button queues a null pointer.
    void PrepareConfirmations() {
        confirmations.clear();
        if (!ConfirmReplaceDialog)
            ConfirmReplaceDialog = new TConfirmReplaceDialog();
        for (const char* name : pendingNames)
            confirmations.push_back(
                ConfirmReplaceDialog->findChild<QPushButton*>(QLatin1String(name)));
    }
    // Counts only the prompter's Beep calls among everything it recorded.
    int Beeps() const {
        int beeps = 0;
        for (const auto& call : prompter.Calls())
            beeps += call.Kind == TScriptedPrompter::TKind::Beep;
        return beeps;
    }

    TScriptedPrompter prompter;
    TSynSearch search{prompter};
    std::function<void(TfrmTextSearchDialog*)> fill;
    // Counts search dialogs shown, so a test can check that the dialog actually ran.
    int shown = 0;
    QStringList textsAfterOK;
    std::vector<const char*> pendingNames;
    // Filled from pendingNames by PrepareConfirmations and used up one button per question, front
    // first.
    std::deque<QPushButton*> confirmations;
    QStringList questions;
};

TEST_F(SynSearch, AnAbsentTextBeepsAndCollapsesTheSelectionWithoutAMessage) {
    Editor e(QStringLiteral("select a from b"));
    search.gsSearchText = QStringLiteral("zzz");
    e.Select(7, 13);
    // The two flags select replacing and backwards, as their use across these tests shows. Here it
    // is a forward find with a stored text that does not occur.
    search.DoSearchReplaceText(&e.editor, false, false);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(prompter.Calls().size(), 1) << "no message";
    // On a failed forward search the selection 7..13 collapses to its end; on a failed backwards
    // search, further down, it collapses to its start.
    EXPECT_EQ(e.SelStart(), 13) << "forwards: the selection's end";
    EXPECT_EQ(e.Caret(), 13);
    e.Select(13, 7);
    search.DoSearchReplaceText(&e.editor, false, true);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(e.SelEnd(), 7) << "backwards: the selection's start";
    EXPECT_EQ(e.Caret(), 7);
}

TEST_F(SynSearch, FindNextAndPreviousContinueFromTheCaret) {
    Editor e(QStringLiteral("x1 x2 x3"));
    fill = [](TfrmTextSearchDialog* d) { d->SetSearchText(QStringLiteral("x")); };
    // The first run through the dialog searches the whole text, so it finds the x at 0 whatever
    // the caret position.
    search.ShowSearchReplaceDialog(&e.editor, false);
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_TRUE(search.gbSearchFromCaret) << "later runs start at the caret";
    search.DoSearchReplaceText(&e.editor, false, false);
    EXPECT_EQ(e.SelStart(), 3);
    search.DoSearchReplaceText(&e.editor, false, false);
    EXPECT_EQ(e.SelStart(), 6);
    // Backwards runs from the selection's start, 6, so it finds the x at 3 rather than the x
    // already selected.
    search.DoSearchReplaceText(&e.editor, false, true);
    EXPECT_EQ(e.SelStart(), 3);
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(SynSearch, TheDialogShowsAndKeepsTheOptions) {
    search.gbSearchBackwards = true;
    search.gbSearchCaseSensitive = true;
    search.gbSearchWholeWords = true;
    search.gbSearchRegex = true;
    search.gbSearchSelectionOnly = true;
    search.gsSearchText = QStringLiteral("old");
    // Histories are stored as one string with entries separated by CR LF, so the search combo
    // shows two entries.
    search.gsSearchTextHistory = QStringLiteral("old\r\nolder");
    search.gsReplaceText = QStringLiteral("new");
    search.gsReplaceTextHistory = QStringLiteral("new");
    Editor e(QStringLiteral("nothing here"));
    fill = [](TfrmTextSearchDialog* d) {
        auto* r = qobject_cast<TfrmTextReplaceDialog*>(d);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->windowTitle(), QStringLiteral("Replace text"));
        EXPECT_TRUE(r->SearchBackwards());
        EXPECT_TRUE(r->SearchCaseSensitive());
        EXPECT_TRUE(r->SearchWholeWords());
        EXPECT_TRUE(r->SearchRegularExpression());
        EXPECT_TRUE(r->SearchInSelectionOnly());
        // No start position was set before the dialog opened, so the dialog shows that the search
        // does not start at the cursor.
        EXPECT_FALSE(r->SearchFromCursor());
        EXPECT_EQ(r->SearchText(), QStringLiteral("old"));
        EXPECT_EQ(r->cbSearchText->count(), 2);
        EXPECT_EQ(r->ReplaceText(), QStringLiteral("new"));
        r->rbForward->setChecked(true);
        r->cbSearchCaseSensitive->setChecked(false);
        r->cbRegularExpression->setChecked(false);
        r->SetSearchText(QStringLiteral("OLDER"));
        r->SetReplaceText(QStringLiteral("NEW"));
    };
    search.ShowSearchReplaceDialog(&e.editor, true);
    ASSERT_EQ(shown, 1);
    EXPECT_FALSE(search.gbSearchBackwards);
    EXPECT_FALSE(search.gbSearchCaseSensitive);
    EXPECT_FALSE(search.gbSearchRegex);
    // Whole words was left checked in the dialog, so it remains set.
    EXPECT_TRUE(search.gbSearchWholeWords);
    EXPECT_EQ(search.gsSearchText, QStringLiteral("OLDER"));
    // Search texts compare exactly, replacements without regard to case.
    EXPECT_EQ(search.gsSearchTextHistory, QStringLiteral("OLDER\r\nold\r\nolder"));
    EXPECT_EQ(search.gsReplaceTextHistory, QStringLiteral("NEW"));
    EXPECT_EQ(search.gsReplaceText, QStringLiteral("NEW"));
    // After OK the search runs for "OLDER" as a whole word in "nothing here", finds nothing, and
    // beeps once.
    EXPECT_EQ(Beeps(), 1) << "the search ran and found nothing";
}

TEST_F(SynSearch, HistoriesKeepTenEntriesAndMoveAChosenOneToTheTop) {
    Editor e(QStringLiteral("t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11"));
    // Eleven distinct searches through the dialog, each pushing a new entry to the front of the
    // history.
    for (int i = 1; i <= 11; ++i) {
        fill = [i](TfrmTextSearchDialog* d) { d->SetSearchText(QStringLiteral("t%1").arg(i)); };
        search.ShowSearchReplaceDialog(&e.editor, false);
    }
    QStringList history = HistoryToList(search.gsSearchTextHistory);
    // With MaxHistory entries kept, the eleventh search drops t1, so t2 is now the oldest entry.
    ASSERT_EQ(history.size(), TSynSearch::MaxHistory);
    EXPECT_EQ(history.first(), QStringLiteral("t11"));
    EXPECT_EQ(history.last(), QStringLiteral("t2")) << "the oldest went";
    // Choosing an entry already in the history moves it to the top instead of adding a second
    // copy, so the size stays at MaxHistory.
    fill = [](TfrmTextSearchDialog* d) { d->SetSearchText(QStringLiteral("t5")); };
    search.ShowSearchReplaceDialog(&e.editor, false);
    history = HistoryToList(search.gsSearchTextHistory);
    EXPECT_EQ(history.size(), TSynSearch::MaxHistory);
    EXPECT_EQ(history.first(), QStringLiteral("t5"));
    EXPECT_EQ(history.count(QStringLiteral("t5")), 1);
    EXPECT_EQ(textsAfterOK.last(), QStringLiteral("t5"));
}

TEST_F(SynSearch, ReplacingATextByItselfNeverAsksAndChangesNothing) {
    Editor e(QStringLiteral("abc abc ABC"));
    // Case-sensitive, so the two "abc" match and "ABC" does not. Both matches equal the
    // replacement, so no question is asked and no edit is made.
    search.gbSearchCaseSensitive = true;
    search.gsSearchText = QStringLiteral("abc");
    search.gsReplaceText = QStringLiteral("abc");
    search.DoSearchReplaceText(&e.editor, true, false);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(e.editor.text(), QStringLiteral("abc abc ABC"));
    EXPECT_FALSE(e.CanUndo());
    EXPECT_EQ(Beeps(), 0) << "the matches were found";
}

TEST_F(SynSearch, YesNoAndYesToAllWithTheRestAsOneUndoStep) {
    Editor e(QStringLiteral("row row row row row"));
    search.gsSearchText = QStringLiteral("row");
    search.gsReplaceText = QStringLiteral("ROW");
    // The answers for five matches are Yes, No, then Yes to all. The first and third matches are
    // replaced, the second is skipped, and the fourth and fifth are replaced without asking.
    Confirm("btnReplace");
    Confirm("btnSkip");
    Confirm("btnReplaceAll");
    PrepareConfirmations();
    search.DoSearchReplaceText(&e.editor, true, false);
    EXPECT_EQ(e.editor.text(), QStringLiteral("ROW row ROW ROW ROW"));
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(questions.first(), QStringLiteral("Replace this occurence of \"row\"?"));
    EXPECT_TRUE(ConfirmReplaceDialog.isNull()) << "freed after the run";
    // The first undo reverts the Yes-to-all match together with the rest, and the second undo
    // reverts the single Yes.
    e.editor.undo();
    EXPECT_EQ(e.editor.text(), QStringLiteral("ROW row row row row"));
    e.editor.undo();
    EXPECT_EQ(e.editor.text(), QStringLiteral("row row row row row"));
}

TEST_F(SynSearch, CancelStopsAndEmptyMatchesAreSteppedPast) {
    // In "axxbxc", x* first matches empty at 0, which equals the empty replacement and so is
    // skipped without a question. "xx" at 1 is asked and replaced, which gives "abxc". The "x" now
    // at 2 is asked next and cancelled, which ends the run.
    Editor e(QStringLiteral("axxbxc"));
    search.gbSearchRegex = true;
    search.gsSearchText = QStringLiteral("x*");
    search.gsReplaceText = QString();
    // Empty matches equal the empty replacement and are skipped without a question.
    Confirm("btnReplace");
    Confirm("btnCancel");
    PrepareConfirmations();
    search.DoSearchReplaceText(&e.editor, true, false);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(e.editor.text(), QStringLiteral("abxc"));
}

// --- placing the confirmation ---

TEST(ConfirmReplace, PositionFollowsTheRectangles) {
    // The arguments are the editor's rectangle, the dialog's size, the match's left, and the
    // match's bottom and top edges. The dialog goes 4 pixels below the bottom, or 4 above the top
    // when the bottom is below two thirds of the editor's height.
    const struct {
        const char* name;
        QRect editor;
        QSize dialog;
        int left, bottom, top;
        QPoint expected;
    } cases[] = {
        {"near the top: below", {100, 100, 600, 300}, {200, 80}, 150, 130, 115, {150, 134}},
        {"lower third: above", {100, 100, 600, 300}, {200, 80}, 150, 330, 315, {150, 231}},
        {"at two thirds: below", {100, 100, 600, 300}, {200, 80}, 150, 300, 285, {150, 304}},
        {"sticks out: moved left", {100, 100, 600, 300}, {200, 80}, 650, 130, 115, {500, 134}},
        {"as wide: centred", {100, 100, 200, 300}, {200, 80}, 250, 130, 115, {100, 134}},
        {"wider: centred", {100, 100, 100, 300}, {200, 80}, 150, 130, 115, {50, 134}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmReplacePosition(c.editor, c.dialog, c.left, c.bottom, c.top), c.expected)
            << c.name;
}

TEST(ConfirmReplace, PrepareShowLaysOutTheButtonsAndPlacesTheDialog) {
    TConfirmReplaceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm replace"));
    const QRect editor(0, 0, 2000, 900);
    // The editor is 900 high and the match's bottom, 800, is below its two-thirds line at 600, so
    // the dialog goes above the top edge at 780.
    dialog.PrepareShow(editor, 40, 800, QStringLiteral("x"), 780);
    EXPECT_EQ(dialog.lblConfirmation->text(), QStringLiteral("Replace this occurence of \"x\"?"));
    const TDialogMetrics m = TDialogMetrics::Current();
    EXPECT_EQ(dialog.btnReplace->width(), m.CommandButtonWidth());
    // Four buttons, each as wide as a command button, with the horizontal spacing on both sides of
    // each.
    EXPECT_EQ(dialog.width(), 4 * (m.CommandButtonWidth() + 2 * m.SpacingBetweenButtonsHorz()));
    EXPECT_EQ(dialog.pos(), QPoint(40, 780 - dialog.height() - 4)) << "above a match low down";
    EXPECT_EQ(dialog.btnReplaceAll->text(), QStringLiteral("Yes to &all"));
}

// --- long lines ---

TEST(LongLines, RegularExpressionsOnATwoHundredThousandCharacterLine) {
    // 100000 "ab" pairs and a closing "c" make one line of 200001 characters, followed by a second
    // line.
    QString line;
    for (int i = 0; i < 100000; ++i)
        line += QStringLiteral("ab");
    line += QLatin1Char('c');
    Editor e(line + QStringLiteral("\nnext"));
    // Backtracking over the whole line: found, and no stack runs out.
    ASSERT_EQ(SearchReplace(&e.editor, QStringLiteral("(a|b)*c"), QString(), ssoEntireScope, true),
              1);
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_EQ(e.SelEnd(), line.size());
    // A backwards regex anchored at the end of a line finds the single "c" just before the line
    // break.
    ASSERT_EQ(SearchReplace(&e.editor, QStringLiteral("c$"), QString(),
                            ssoEntireScope | ssoBackwards, true),
              1);
    EXPECT_EQ(e.SelStart(), line.size() - 1);
    // Every pair replaced in one edit.
    EXPECT_EQ(SearchReplace(&e.editor, QStringLiteral("(a)(b)"), QStringLiteral("$2$1"),
                            ssoEntireScope | ssoReplace | ssoReplaceAll, true),
              100000);
    EXPECT_TRUE(e.editor.text().startsWith(QStringLiteral("babababa")));
    EXPECT_TRUE(e.editor.text().endsWith(QStringLiteral("bac\nnext")));
}

// --- replacing all in a long text ---

// A long text of one line repeated, every match of the line replaced the same way: the
// expected result is the replaced line repeated. Long enough that a replace over it is written
// in many steps, with matches on either side of every step's end.
struct LongReplaceCase {
    const char* name;
    const char* line;
    const char* search;
    const char* replacement;
    TSynSearchOptions options;
    const char* replacedLine;
    int matchesPerLine;
    // Where the caret ends in its line: the end of the last replacement (the start of the
    // first, backwards).
    int caretInLine;
    // Each "~" of the lines stands for this many dots: matches that far apart.
    int spread = 1;
};

class LongReplace : public ::testing::TestWithParam<LongReplaceCase> {};

TEST_P(LongReplace, EveryMatchInOneUndoStep) {
    const LongReplaceCase& c = GetParam();
    // Spread lines carry thousands of dots each, so fewer copies still give a long text; plain
    // lines are repeated 20000 times.
    const int lines = c.spread > 1 ? 300 : 20000;
    const QString dots(c.spread, QLatin1Char('.'));
    // The same expansion of "~" is applied to the line and to its expected replacement.
    const QString line = QString::fromUtf8(c.line).replace(QLatin1Char('~'), dots);
    const QString replacedLine = QString::fromUtf8(c.replacedLine).replace(QLatin1Char('~'), dots);
    const QString text = line.repeated(lines);
    Editor e(text);
    // The prompt answers "Yes to all" at the first match.
    int questions = 0;
    const int count =
        SearchReplace(&e.editor, QString::fromUtf8(c.search), QString::fromUtf8(c.replacement),
                      ssoReplace | ssoReplaceAll | ssoPrompt | ssoEntireScope | c.options, false,
                      [&questions](const QString&, const QString&, int, int) {
                          ++questions;
                          return raReplaceAll;
                      });
    const QString replaced = replacedLine.repeated(lines);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(count, c.matchesPerLine * lines);
    EXPECT_TRUE(e.editor.text() == replaced) << "the text differs";
    EXPECT_EQ(e.editor.lines(), replaced.count(QLatin1Char('\n')) + 1);
    // Forwards, the caret lands in the last copy of the line; backwards, it lands in the first, at
    // offset 0.
    const qsizetype lastLine =
        (c.options & ssoBackwards) ? 0 : replaced.size() - replacedLine.size();
    EXPECT_EQ(e.Caret(), lastLine + c.caretInLine);
    EXPECT_EQ(e.SelStart(), e.SelEnd());
    // Undone as one edit of the editor, not one for each match or part of the text: each edit
    // undone is announced to the editor's listeners, at a cost that grows with the text.
    QSignalSpy modified(&e.editor, &QsciScintillaBase::SCN_MODIFIED);
    e.editor.undo();
    EXPECT_TRUE(e.editor.text() == text) << "one undo step brings the text back";
    EXPECT_FALSE(e.CanUndo());
    // Undoing the single edit must raise only a few modification notices, not one for each match
    // or part of the text.
    EXPECT_LE(modified.count(), 4);
}

// "far apart and close by": with "~" as 2000 dots, the last "ROW!" of a line spans 2009..2013.
// "whole words next to non-ASCII" matches only "row" at 0 and the "row" before the emoji, because
// "é" and "_" join the word. In that case the caret ends at 17, after the second replacement.
INSTANTIATE_TEST_SUITE_P(
    Table, LongReplace,
    ::testing::Values(
        LongReplaceCase{"same length", "INSERT INTO t VALUES (1, 'row');\n", "row", "ROW",
                        ssoMatchCase, "INSERT INTO t VALUES (1, 'ROW');\n", 1, 29},
        LongReplaceCase{"longer, ignoring case", "row Row rOw\n", "row", "rows and", 0,
                        "rows and rows and rows and\n", 3, 26},
        LongReplaceCase{"shorter, across lines", "a;\nb;\n", ";\n", " ", ssoMatchCase, "a b ", 2,
                        4},
        LongReplaceCase{"new lines", "x,y\n", ",", ",\n", ssoMatchCase, "x,\ny\n", 1, 3},
        LongReplaceCase{"whole words next to non-ASCII", "row rows érow row😀 _row\n", "row", "ŕöw",
                        ssoWholeWord | ssoMatchCase, "ŕöw rows érow ŕöw😀 _row\n", 2, 17},
        LongReplaceCase{"unchanged matches left as they are", "row ROW\n", "ROW", "ROW", 0,
                        "ROW ROW\n", 2, 7},
        LongReplaceCase{"backwards", "ab ab\n", "ab", "c", ssoBackwards | ssoMatchCase, "c c\n", 2,
                        0},
        LongReplaceCase{"far apart and close by", "row~row row\n", "row", "ROW!", ssoMatchCase,
                        "ROW!~ROW! ROW!\n", 3, 2013, 2000},
        LongReplaceCase{"far apart, some unchanged", "row~ROW~row\n", "row", "ROW", 0,
                        "ROW~ROW~ROW\n", 3, 4009, 2000}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- scripts holding bytes that are no valid UTF-8 ---

// A UTF-8 editor over bytes as a file may hold them.
class ByteEditor {
public:
    // Appends the raw bytes to the editor, which keeps invalid sequences as they are, unlike
    // passing a QString, whose UTF-8 decoding turns them into replacement characters.
    explicit ByteEditor(const QByteArray& bytes) {
        editor.setUtf8(true);
        editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)bytes.size(),
                             bytes.constData());
        // Clears the undo history so that loading the bytes is not itself undoable, and the undo
        // loop in the test stops at the original bytes.
        editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    }
    // Reads straight from the document's buffer, so invalid bytes come back unchanged. A negative
    // end means the end of the document.
    QByteArray Bytes(long from = 0, long to = -1) const {
        if (to < 0)
            to = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const auto* data = reinterpret_cast<const char*>(
            editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        return QByteArray(data + from, to - from);
    }
    // The bytes of the current selection, used to record which match a question was about.
    QByteArray Selected() const {
        return Bytes(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                     editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    }

    QsciScintilla editor;
};

struct InvalidBytesCase {
    const char* name;
    const char* text;
    const char* search;
    const char* replacement;
    bool regex;
    TSynSearchOptions options;
    // The answer to each question, in turn: "y" Yes, "n" No, "a" Yes to all; none: no prompt.
    const char* answers;
    // The bytes selected at each question, "|" between them.
    const char* asked;
    const char* result;
    int count;
};

class InvalidBytes : public ::testing::TestWithParam<InvalidBytesCase> {};

TEST_P(InvalidBytes, ReplacedWhereTheyMatchAndUndoneToTheSameBytes) {
    const InvalidBytesCase& c = GetParam();
    const QByteArray original(c.text);
    ByteEditor e(original);
    QByteArray answers(c.answers);
    QList<QByteArray> asked;
    // Only a case with answers asks questions; the others replace without a prompt.
    const TSynSearchOptions prompt = answers.isEmpty() ? 0u : unsigned(ssoPrompt);
    const int count =
        SearchReplace(&e.editor, QString::fromUtf8(c.search), QString::fromUtf8(c.replacement),
                      ssoReplace | ssoReplaceAll | ssoEntireScope | prompt | c.options, c.regex,
                      [&](const QString&, const QString&, int, int) {
                          asked << e.Selected();
                          if (answers.isEmpty()) {
                              ADD_FAILURE() << "more questions than answers";
                              return raCancel;
                          }
                          const char answer = answers.front();
                          answers.remove(0, 1);
                          // Any character other than "a" or "n" counts as Yes.
                          return answer == 'a' ? raReplaceAll : answer == 'n' ? raSkip : raReplace;
                      });
    EXPECT_EQ(e.Bytes(), QByteArray(c.result));
    EXPECT_EQ(count, c.count);
    EXPECT_TRUE(answers.isEmpty()) << "questions left unasked";
    const QList<QByteArray> expectedAsked =
        *c.asked ? QByteArray(c.asked).split('|') : QList<QByteArray>();
    EXPECT_EQ(asked, expectedAsked);
    // Every step undone gives back the very bytes the script held.
    while (e.editor.isUndoAvailable())
        e.editor.undo();
    EXPECT_EQ(e.Bytes(), original);
}

// The count includes skipped matches: "yny" replaces ann and cy, leaves bob=2, and still reports
// 3. Empty matches step over each invalid byte one at a time, giving seven marks in "empty matches
// step over invalid bytes". In the last case, matching ignores case, so both the lower- and
// upper-case accented letters are replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidBytes,
    ::testing::Values(
        InvalidBytesCase{"plain before, between and after", "a\xff row \xc3 row\xe2\x82 row", "row",
                         "ROW", false, ssoMatchCase, "", "", "a\xff ROW \xc3 ROW\xe2\x82 ROW", 3},
        InvalidBytesCase{"regex groups, no prompt",
                         "\xff"
                         "ann=1 \xc3 bob=2\xe2\x82 cy=3\xfe",
                         "(\\w+)=(\\d)", "$2:$1", true, 0, "", "",
                         "\xff"
                         "1:ann \xc3 2:bob\xe2\x82 3:cy\xfe",
                         3},
        InvalidBytesCase{"regex groups, yes to all",
                         "\xff"
                         "ann=1 \xc3 bob=2\xe2\x82 cy=3\xfe",
                         "(\\w+)=(\\d)", "$2:$1", true, 0, "a", "ann=1",
                         "\xff"
                         "1:ann \xc3 2:bob\xe2\x82 3:cy\xfe",
                         3},
        InvalidBytesCase{"regex groups, one by one",
                         "\xff"
                         "ann=1 \xc3 bob=2\xe2\x82 cy=3\xfe",
                         "(\\w+)=(\\d)", "$2:$1", true, 0, "yny", "ann=1|bob=2|cy=3",
                         "\xff"
                         "1:ann \xc3 bob=2\xe2\x82 3:cy\xfe",
                         3},
        InvalidBytesCase{"regex one by one, backwards",
                         "\xff"
                         "ann=1 \xc3 bob=2\xe2\x82 cy=3\xfe",
                         "(\\w+)=(\\d)", "${2}:$1", true, ssoBackwards, "yny", "cy=3|bob=2|ann=1",
                         "\xff"
                         "1:ann \xc3 bob=2\xe2\x82 3:cy\xfe",
                         3},
        InvalidBytesCase{"regex one by one, then yes to all", "\x80x=1\x80x=2\x80x=3\x80",
                         "x=(\\d)", "<$1>", true, 0, "ya", "x=1|x=2", "\x80<1>\x80<2>\x80<3>\x80",
                         3},
        InvalidBytesCase{"a group over invalid bytes keeps them", "[\xff] [\xe2\x82] [\xc3\xa9]",
                         "\\[(.+?)\\]", "($1)", true, 0, "", "", "(\xff) (\xe2\x82) (\xc3\xa9)", 3},
        InvalidBytesCase{"a group over invalid bytes, one by one", "[\xff] [\xe2\x82]",
                         "\\[(.+?)\\]", "<$&>", true, 0, "yy", "[\xff]|[\xe2\x82]",
                         "<[\xff]> <[\xe2\x82]>", 2},
        InvalidBytesCase{"a real replacement character beside an invalid byte",
                         "\xef\xbf\xbd\xff row \xff\xef\xbf\xbd row", "r(o)w", "R$1W", true, 0,
                         "yy", "row|row", "\xef\xbf\xbd\xff RoW \xff\xef\xbf\xbd RoW", 2},
        InvalidBytesCase{"empty matches step over invalid bytes",
                         "a\xff"
                         "b\xf0\x9f\x98",
                         "x*", "-", true, 0, "", "", "-a-\xff-b-\xf0-\x9f-\x98-", 7},
        InvalidBytesCase{"beside a character outside the BMP",
                         "\xf0\x9f\x98\x80\xff"
                         "ab\xff",
                         "b", "\xf0\x9f\x98\x80", true, 0, "y", "b",
                         "\xf0\x9f\x98\x80\xff"
                         "a\xf0\x9f\x98\x80\xff",
                         1},
        InvalidBytesCase{"plain text through the copy", "\xff \xc3\xa9 \xfe \xc3\x89", "\xc3\xa9",
                         "e", false, 0, "yy", "\xc3\xa9|\xc3\x89", "\xff e \xfe e", 2}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

} // namespace
