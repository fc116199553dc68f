#pragma once

// The question before each replacement, placed next to the match: above its line when the
// match is in the lower third of the editor, below it otherwise. One instance exists at a
// time (ConfirmReplaceDialog); it is made when first needed and freed after each run.

#include <QDialog>
#include <QPointer>
#include <QRect>

class QLabel;
class QPushButton;

// Where the dialog goes, as a pure function of the rectangles (screen coordinates): centred on
// the editor when at least as wide as it, else from the match's left edge, moved left to end
// at the editor's right edge; 4 pixels above the match's line when editor top + height x 2 / 3
// < match bottom, else 4 pixels below it.
QPoint ConfirmReplacePosition(const QRect& editorRect, const QSize& dialogSize, int matchLeft,
                              int matchBottom, int matchTop);

class TConfirmReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmReplaceDialog(QWidget* parent = nullptr);
    ~TConfirmReplaceDialog() override;

    // Lays the buttons out by the dialog metrics, sets the question and places the dialog.
    void PrepareShow(const QRect& editorRect, int matchLeft, int matchBottom,
                     const QString& searchText, int matchTop);

    QLabel* imgQuestion;
    QLabel* lblConfirmation;
    QPushButton* btnReplace;
    QPushButton* btnSkip;
    QPushButton* btnCancel;
    QPushButton* btnReplaceAll;
};

// The dialog of the running search-and-replace, or null.
extern QPointer<TConfirmReplaceDialog> ConfirmReplaceDialog;
