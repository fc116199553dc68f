#pragma once

// The search and replace dialogs of the SQL editors. The history lists hold one entry per
// line; closing with OK puts the text at the top of its history.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmTextSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextSearchDialog(QWidget* parent = nullptr);

    bool SearchBackwards() const;
    void SetSearchBackwards(bool value);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool value);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool value);
    bool SearchInSelectionOnly() const;
    void SetSearchInSelectionOnly(bool value);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool value);
    bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool value);
    QString SearchText() const;
    void SetSearchText(const QString& value);
    // Entries joined by CR LF.
    QString SearchTextHistory() const;
    void SetSearchTextHistory(const QString& value);

    QLabel* lblSearchText;
    QComboBox* cbSearchText;
    QGroupBox* gbSearchOptions;
    QCheckBox* cbSearchCaseSensitive;
    QCheckBox* cbSearchWholeWords;
    QCheckBox* cbSearchFromCursor;
    QCheckBox* cbSearchSelectedOnly;
    QCheckBox* cbRegularExpression;
    QGroupBox* rgSearchDirection;
    QRadioButton* rbForward;
    QRadioButton* rbBackward;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void accept() override;

protected:
    // The history rule of closing with OK.
    virtual void FormCloseQuery();
    // Puts a non-empty text at the top of the combo box's list (moved there when present).
    static void PushHistory(QComboBox* box, Qt::CaseSensitivity cs);

    // Where the replace dialog adds its row.
    class QVBoxLayout* FTopLayout;
};

class TfrmTextReplaceDialog : public TfrmTextSearchDialog {
    Q_OBJECT
public:
    explicit TfrmTextReplaceDialog(QWidget* parent = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString& value);
    QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString& value);

    QLabel* lblReplaceText;
    QComboBox* cbReplaceText;

protected:
    void FormCloseQuery() override;
};

// The entries of a history text (one per line, CR LF or LF), and the text of a list.
QStringList HistoryToList(const QString& history);
QString ListToHistory(const QStringList& entries);
