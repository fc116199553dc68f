#pragma once

// An SQL tab: the editor, the result query and its grid, the editable label, the Stop
// button of a running batch, the results' navigator and the Execute button.

#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QSplitter;
class TDBNavigator;
class QTabWidget;
class QTextEdit;
class TResultsAsTextLink;
class QsciLexerSQL;
class QsciScintilla;
class TKestraneDBGrid;

class TfrmSQL : public QWidget {
public:
    explicit TfrmSQL(QWidget* parent = nullptr);
    ~TfrmSQL() override;

    // The editor above the results; the user moves the line between them.
    QSplitter* splSQL = nullptr;
    QsciScintilla* mmoSQL = nullptr;
    QsciLexerSQL* shSQL = nullptr;
    // Results as a grid ("tabGrid") or as text ("tabText").
    QTabWidget* nbkSQLResults = nullptr;
    QTextEdit* mmoSQLResults = nullptr;
    // Fills mmoSQLResults from the results while they show as text (the SQL area makes it).
    TResultsAsTextLink* TextLink = nullptr;
    TQNQuery qrySQL;
    TDataSource dsSQL;
    TKestraneDBGrid* dbgSQL = nullptr;
    // Below the editor: Stop, the navigator over the results, the editable label, Execute.
    QWidget* pnlSQLNavigator = nullptr;
    QPushButton* btnStopQuery = nullptr;
    TDBNavigator* dbnSQL = nullptr;
    QLabel* lblEditable = nullptr;
    QPushButton* btnExecuteSQL = nullptr;

    // The editor's text, the selected text, the caret line and the statement around the caret.
    QString SQLText() const;
    // The editor's text as it holds it, in UTF-8.
    QByteArray SQLBytes() const;
    // At most the first maxBytes bytes of the editor's text, decoded: what a rule that looks at
    // the start of the text reads, at the same cost whatever the text's length.
    QString LeadingSQL(int maxBytes) const;
    // Whether the editor's text holds anything but white space; a long blank text is read in
    // pieces from its start only until the first other character.
    bool SQLTextBlank() const;
    QString SelectedSQL() const;
    QString CurrentLineSQL() const;
    QString CurrentStatementSQL() const;
    // The caret as an offset into SQLText().
    int CaretOffset() const;
    // The editor and its highlighter use this font.
    void SetEditorFont(const QFont& font);
    // The buttons take the command-button size of the dialog metrics; the navigator panel is
    // one button high plus 10 pixels, the navigator centred in it.
    void ResizeAll();
    // The editor's height in pixels; one set before the frame is laid out waits for it.
    int EditorHeight() const;
    void SetEditorHeight(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<int> FPendingEditorHeight;
};
