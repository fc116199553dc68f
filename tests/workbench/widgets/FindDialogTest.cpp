// The find of rich-text boxes: the search's options as a table over a real QTextEdit, where
// the dialog goes, and the dialog driving the search with a scripted prompter.

#include "workbench/widgets/FFindDialog.h"

#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

QTextCursor Selection(QTextEdit& edit, int anchor, int position) {
    QTextCursor cursor(edit.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    return cursor;
}

TEST(RichTextFind, OptionsAndDirection) {
    //                     0         1         2
    //                     0123456789012345678901234567
    const QString text = QStringLiteral("one Two one\ntwo one-two done\n");
    struct Case {
        const char* what;
        int anchor, position; // the selection before
        const char* search;
        TFindOptions options;
        int start, end; // the match; -1: none (the selection stays)
    };
    const TFindOptions down{true, false, false}, up{false, false, false};
    const TFindOptions downWord{true, false, true}, upWord{false, false, true};
    const TFindOptions downCase{true, true, false}, upCase{false, true, false};
    const Case cases[] = {
        {"down from the start", 0, 0, "one", down, 0, 3},
        {"down goes past the selected match", 0, 3, "one", down, 8, 11},
        {"down from a caret inside a word", 1, 1, "one", down, 8, 11},
        {"down, a part of a word", 20, 20, "one", down, 25, 28},
        {"down, whole words only", 12, 12, "one", downWord, 16, 19},
        {"down, whole words: none left", 20, 20, "one", downWord, -1, -1},
        {"down ignores case", 0, 0, "TWO", down, 4, 7},
        {"down matching case", 0, 0, "two", downCase, 12, 15},
        {"down matching case: none", 0, 0, "TWO", downCase, -1, -1},
        {"down from the end", 29, 29, "one", down, -1, -1},
        {"up before the selected match", 16, 19, "one", up, 8, 11},
        {"up from the first match", 0, 3, "one", up, -1, -1},
        {"up, whole words only", 29, 29, "two", upWord, 20, 23},
        {"up, a part of a word", 29, 29, "one", up, 25, 28},
        {"up matching case", 29, 29, "Two", upCase, 4, 7},
        {"up with the selection made backwards", 19, 16, "one", up, 8, 11},
    };
    for (const Case& c : cases) {
        QTextEdit edit;
        edit.setPlainText(text);
        edit.setTextCursor(Selection(edit, c.anchor, c.position));
        const bool found = FindInRichText(&edit, QString::fromUtf8(c.search), c.options);
        EXPECT_EQ(found, c.start >= 0) << c.what;
        const QTextCursor after = edit.textCursor();
        if (c.start >= 0) {
            EXPECT_EQ(after.selectionStart(), c.start) << c.what;
            EXPECT_EQ(after.selectionEnd(), c.end) << c.what;
        } else {
            EXPECT_EQ(after.anchor(), c.anchor) << c.what;
            EXPECT_EQ(after.position(), c.position) << c.what;
        }
    }
}

TEST(RichTextFind, FormattedTextTablesAndBreaksKeepPositions) {
    QTextEdit edit;
    edit.setHtml(QStringLiteral("<p>alpha <b>Beta</b></p><table><tr><td>a</td><td>x beta</td>"
                                "</tr></table><p>gamma<br>beta&nbsp;end</p>"));
    int found = 0;
    while (FindInRichText(&edit, QStringLiteral("beta"), {true, false, true})) {
        EXPECT_EQ(edit.textCursor().selectedText().toLower(), QStringLiteral("beta"));
        ++found;
        ASSERT_LE(found, 3);
    }
    EXPECT_EQ(found, 3);
    while (FindInRichText(&edit, QStringLiteral("beta"), {false, false, true}))
        EXPECT_EQ(edit.textCursor().selectedText().toLower(), QStringLiteral("beta"));
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("Beta"));
}

TEST(RichTextFind, TheDialogLeavesTheCaretFree) {
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        const char* what;
        QRect dialog, caret;
        QPoint expected;
    };
    const Case cases[] = {
        {"caret elsewhere", {100, 100, 300, 150}, {500, 500, 1, 16}, {100, 100}},
        {"upper half: below the caret", {100, 100, 300, 150}, {150, 120, 1, 16}, {100, 160}},
        {"just above the middle", {100, 300, 300, 150}, {150, 399, 1, 16}, {100, 439}},
        {"lower half: above the caret", {100, 500, 300, 150}, {150, 550, 1, 16}, {100, 360}},
        {"kept on the screen", {100, 200, 300, 500}, {150, 390, 1, 16}, {100, 300}},
        {"kept on the screen, above", {100, 420, 300, 500}, {150, 450, 1, 16}, {100, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDialogPosition(c.dialog, c.caret, screen), c.expected) << c.what;
}

class RichTextFindDialog : public ::testing::Test {
protected:
    void SetUp() override {
        edit.setPlainText(QStringLiteral("select one;\nselect two;\n"));
        edit.setReadOnly(true);
        edit.resize(400, 200);
        edit.show();
        find.OnClose = [this] { ++closed; };
    }
    QString Selected() const { return edit.textCursor().selectedText(); }

    QTextEdit edit;
    TScriptedPrompter prompter;
    TRichTextFind find{prompter, nullptr};
    int closed = 0;
};

TEST_F(RichTextFindDialog, FindNextSelectsEachMatchThenSaysTextNotFound) {
    edit.setTextCursor(Selection(edit, 0, 6));
    find.Find(&edit);
    TFindDialog* dialog = find.FindDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Options().FindNext);
    // Find empties the selection, so the first match may be the one that was selected.
    EXPECT_FALSE(edit.textCursor().hasSelection());
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(find.TextExists());
    EXPECT_FALSE(dialog->btnFindNext->isEnabled());

    dialog->edFindText->setText(QStringLiteral("SELECT"));
    EXPECT_TRUE(find.TextExists());
    dialog->btnFindNext->click();
    EXPECT_EQ(edit.textCursor().selectionStart(), 0);
    EXPECT_EQ(Selected(), QStringLiteral("select"));
    dialog->btnFindNext->click();
    EXPECT_EQ(edit.textCursor().selectionStart(), 12);
    EXPECT_TRUE(prompter.Calls().isEmpty());

    prompter.AnswerMessage(mrOk);
    dialog->btnFindNext->click();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().first().Text, QStringLiteral("Text not found"));
    EXPECT_EQ(prompter.Calls().first().MessageType, mtInformation);
    EXPECT_EQ(edit.textCursor().selectionStart(), 12); // the last match stays selected

    // Matching case and going up, from the options of the dialog.
    dialog->cbMatchCase->setChecked(true);
    dialog->rbUp->setChecked(true);
    dialog->edFindText->setText(QStringLiteral("select"));
    dialog->btnFindNext->click();
    EXPECT_EQ(edit.textCursor().selectionStart(), 0);
    EXPECT_EQ(prompter.Calls().size(), 1);
}

TEST_F(RichTextFindDialog, FindNextGoesOnAtOnceWithTheDialogsText) {
    find.FindNext(&edit);
    EXPECT_TRUE(find.FindDialog()->Options().FindNext);
    EXPECT_FALSE(edit.textCursor().hasSelection()); // nothing to find yet
    find.FindDialog()->edFindText->setText(QStringLiteral("two"));
    find.FindNext(&edit);
    EXPECT_EQ(Selected(), QStringLiteral("two"));
    // Find clears the flag again.
    find.Find(&edit);
    EXPECT_FALSE(find.FindDialog()->Options().FindNext);
}

TEST_F(RichTextFindDialog, ClosingTellsTheWindow) {
    find.Find(&edit);
    find.FindDialog()->btnCancel->click();
    EXPECT_FALSE(find.FindDialog()->isVisible());
    EXPECT_EQ(closed, 1);
    find.Find(&edit);
    find.FindDialog()->close();
    EXPECT_EQ(closed, 2);
}

} // namespace
