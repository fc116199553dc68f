#pragma once

// Finding text in the rich-text boxes (results shown as text): a modeless find dialog with the
// usual options (whole word, match case, direction) and the search it runs. The search uses the
// editors' matcher, so a whole word or a letter case means the same here as in the SQL editors.

#include <QDialog>
#include <QPointer>

#include <functional>

class IPrompter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

struct TFindOptions {
    bool Down = true;
    bool MatchCase = false;
    bool WholeWord = false;
    // Set when the dialog was opened to go on with the last search (Find Next).
    bool FindNext = false;
};

// Finds text in a rich-text box from its selection: searching down, from the selection's end to
// the end of the text; searching up, from the selection's start backwards. A match becomes the
// selection. The answer is whether there was one.
bool FindInRichText(QTextEdit* edit, const QString& text, const TFindOptions& options);

// Where a dialog at `dialog` goes so that it leaves the caret free (all in screen coordinates):
// unchanged when it does not cover the caret; else 40 pixels below the caret's top when the
// caret is in the upper half of the screen, or 40 pixels above it, kept on the screen.
QPoint FindDialogPosition(const QRect& dialog, const QRect& caret, const QRect& screen);

class TFindDialog : public QDialog {
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& value);
    TFindOptions Options() const;
    void SetOptions(const TFindOptions& options);

    // "Find Next" was pressed.
    std::function<void()> OnFind;
    // The dialog closed (Cancel, Esc or the window's close button).
    std::function<void()> OnClose;

    QLabel* lblFindText;
    QLineEdit* edFindText;
    QCheckBox* cbWholeWord;
    QCheckBox* cbMatchCase;
    QGroupBox* gbDirection;
    QRadioButton* rbUp;
    QRadioButton* rbDown;
    QPushButton* btnFindNext;
    QPushButton* btnCancel;

    void done(int result) override;

private:
    bool FFindNext = false;
};

// The main window's find over its rich-text boxes: one dialog for the run of the program,
// pointed at the box that had the focus when Find or Find Next was chosen.
class TRichTextFind {
public:
    TRichTextFind(IPrompter& prompter, QWidget* parent);
    ~TRichTextFind();
    TRichTextFind(const TRichTextFind&) = delete;
    TRichTextFind& operator=(const TRichTextFind&) = delete;

    // Find: the box's selection is emptied and the dialog shown with its find-next flag clear.
    void Find(QTextEdit* target);
    // Find Next: the dialog shown with its find-next flag set, and the search goes on at once
    // when there is a text to find.
    void FindNext(QTextEdit* target);
    // One search with the dialog's text and options (`FindDialogFind`): a match is selected
    // and focused and the dialog moves off the caret; no match says "Text not found".
    void FindDialogFind();
    // Whether the dialog holds a text to find (Find Next is offered then).
    bool TextExists() const;

    TFindDialog* FindDialog() const { return FDialog; }
    // Runs when the dialog closes (the window updates its commands).
    std::function<void()> OnClose;

private:
    void Show(QTextEdit* target, bool findNext);

    IPrompter& FPrompter;
    QPointer<TFindDialog> FDialog;
    QPointer<QTextEdit> FTarget;
};
