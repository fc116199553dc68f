#pragma once

// The completion list of an SQL editor: a two-column list (category, word in bold) shown under
// the caret that never takes the editor's focus. Ctrl+Space opens it; typing a word character
// or a dot opens it by itself after the delay. While it is open the editor keeps every key but
// Up, Down, Page Up, Page Down, Enter, Tab and Esc, and the list follows the word being typed;
// an end character ("()[]. ") after a typed word completes it with the chosen entry when the
// user asked for the list. A name the user began with a quote or bracket is completed as a
// whole: the accepted name replaces it, quoted only when it needs quotes.

#include "workbench/UCodeComplete.h"

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <functional>

class QsciScintilla;
class QTreeWidget;

// A small icon for a category of entries: a coloured badge with the category's initial, its
// colour one of its own.
QIcon CompletionCategoryIcon(const QString& Category);

class TCodeCompletionPopup : public QFrame {
    Q_OBJECT
public:
    // The connection's model of the editor's database, asked at each request (may be null).
    using TMetadataSource = std::function<TQNSQLiteMetadata*()>;

    TCodeCompletionPopup(TCodeCompletion* Service, QWidget* Parent = nullptr);
    ~TCodeCompletionPopup() override;

    // Editors the list serves; an editor that goes away is forgotten.
    void AddEditor(QsciScintilla* Editor);
    void SetMetadataSource(TMetadataSource Source) { FMetadataSource = std::move(Source); }

    void SetEnabled(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetAutoInvoke(bool Value) { FAutoInvoke = Value; }
    bool AutoInvoke() const { return FAutoInvoke; }
    // The pause before the list opens by itself, in milliseconds.
    void SetDelay(int Milliseconds) { FTimer.setInterval(Milliseconds); }
    int Delay() const { return FTimer.interval(); }

    // Asks for the list at the editor's caret (what Ctrl+Space does).
    void Execute(QsciScintilla* Editor);
    void Close();
    QTreeWidget* List() const { return FList; }
    // The entries shown now, in order.
    QList<TCompletionEntry> ShownEntries() const;

    // The icon of each category, shown beside its entries.
    QHash<QString, QIcon> ilCodeCompletion;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The list's font, column widths and the popup's size.
    void PrepareList();
    void Answer(quint64 Generation, const QString& CurrentInput, const TCompletionList& List);
    void Filter();
    void Accept();
    void Move(int Rows);
    void CharAdded(QsciScintilla* Editor, int Character);
    // The start (byte offset) of the word that ends at the caret.
    qsizetype WordStart(QsciScintilla* Editor) const;
    QString TypedWord(QsciScintilla* Editor) const;
    // The caret's line before and after the caret, and where that line starts (bytes).
    void CaretLine(QsciScintilla* Editor, QString& Before, QString& After,
                   qsizetype& LineStart) const;
    // Whether the caret stands inside a quoted name the user has not closed yet.
    bool InsideOpenQuote(QsciScintilla* Editor) const;
    void PlaceAtCaret();

    TCodeCompletion* FService;
    QTreeWidget* FList;
    QTimer FTimer; // the auto-invoke pause
    TMetadataSource FMetadataSource;
    QPointer<QsciScintilla> FEditor; // of the open list or the pending request
    QPointer<QsciScintilla> FTimerEditor;
    quint64 FRequest = 0;
    QList<TCompletionEntry> FEntries; // of the last answer
    bool FEnabled = true;
    bool FListPrepared = false;
    bool FAutoInvoke = true;
    // Opened by Ctrl+Space rather than by itself: only then does an end character complete,
    // so a list that opened while the user typed on never rewrites the word typed.
    bool FAsked = false;
};
