#pragma once

// Data-aware editors: each shows one field of a data source's current record through a
// TFieldDataLink and writes the field only when the user changed the value, so a value that
// the editor cannot show exactly (CRLF line breaks, bytes that are not UTF-8, a date outside
// the calendar control's range) is never rewritten by merely looking at it.
//
// A change by the user puts the dataset into edit state (through the data source's AutoEdit
// rule); the value reaches the field when the dataset posts (or UpdateRecord is called).

#include "platform/db/FieldDataLink.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

// --- the text of a field as an editor shows it ---

// A field's value as editable text, with what is needed to store an edited text back the
// way the value was written.
struct TFieldEditText {
    QString Text;
    // The value's bytes are not UTF-8: the text holds them one character per byte.
    bool Latin1 = false;
    // The line break the value uses ("\r\n", "\r" or "\n").
    QString LineBreak = QStringLiteral("\n");
};

// Blob and memo values as their bytes (UTF-8, else Latin-1 so every byte survives), wide
// memos as text, other fields as their Text. Null gives an empty text.
TFieldEditText FieldEditText(TField* field);
// The line break a text uses: "\r\n" when it has any, else "\r" when it has any, else "\n".
QString LineBreakOf(const QString& text);
// An edited text (lines separated by "\n") with the original value's line breaks.
QString WithLineBreaks(const QString& edited, const QString& lineBreak);
// The bytes of an edited text (with the value's line breaks) in the form `original` was read:
// UTF-8, or one byte per character for a value that was not UTF-8. Raises when the text holds a
// character that such a value cannot take, instead of storing something else.
QByteArray EditTextBytes(const TFieldEditText& original, const QString& text);
// Writes an edited text into the field the way `original` was read from it.
void StoreFieldEditText(TField* field, const TFieldEditText& original, const QString& edited);

// --- the editors ---

// What every editor shares: the link, the guard that keeps a value being loaded from counting
// as the user's change, and the step into edit state on the user's first change.
class TDBControlLink {
public:
    TDBControlLink();
    TFieldDataLink& DataLink() { return FDataLink; }
    void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
    void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
    TField* Field() const { return FDataLink.Field(); }
    void SetReadOnly(bool value) { FDataLink.SetReadOnly(value); }

protected:
    virtual ~TDBControlLink() = default;
    // Shows the field's value (or nothing without a field).
    virtual void LoadValue() = 0;
    // Writes the shown value into the field.
    virtual void StoreValue() = 0;
    // The control allows changes or not.
    virtual void UpdateReadOnly(bool readOnly) = 0;
    // Call when the user changed the shown value.
    void UserChanged();
    bool Loading() const { return FLoading; }
    void Reload();
    void Wire();

private:
    TFieldDataLink FDataLink;
    bool FLoading = false;
    bool FEnteringEdit = false;
};

// A text editor for any field whose value has a text form: one line high (Enter is left to
// the window, Tab moves on) or multi-line (tabs typed, vertical scroll bar). No length limit.
class TDBTextEdit : public QPlainTextEdit, public TDBControlLink {
public:
    explicit TDBTextEdit(bool multiLine, QWidget* parent = nullptr);
    bool MultiLine() const { return FMultiLine; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void LoadValue() override;
    void StoreValue() override;
    void UpdateReadOnly(bool readOnly) override;

private:
    bool FMultiLine;
    TFieldEditText FOriginal;
};

// Currency values as text (the field parses and checks what is typed).
class TDBCurrencyEdit : public TDBTextEdit {
public:
    explicit TDBCurrencyEdit(QWidget* parent = nullptr) : TDBTextEdit(false, parent) {}
};

// A check box; a null value shows partly checked, a click makes it checked or unchecked.
class TDBCheckBox : public QCheckBox, public TDBControlLink {
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
    void LoadValue() override;
    void StoreValue() override;
    void UpdateReadOnly(bool readOnly) override;

private:
    bool FReadOnly = false;
};

// Date, time and date-time values in a calendar control. A null value shows an empty text
// box (a date typed there, in the fixed "yyyy-mm-dd hh:nn:ss" form, is stored; left empty the
// value stays null); a date the calendar control cannot show (before 1752-09-14) is shown
// as read-only text.
class TDBDateEdit : public QWidget, public TDBControlLink {
public:
    enum TKind { dkDate, dkTime, dkDateTime };
    explicit TDBDateEdit(TKind kind, QWidget* parent = nullptr);
    TKind Kind() const { return FKind; }
    QDateTimeEdit* DateTimeEdit() const { return FEdit; }
    QLineEdit* TextEdit() const { return FText; }
    // Whether the value is shown as read-only text (outside the calendar's range).
    bool ShowsText() const;

protected:
    void LoadValue() override;
    void StoreValue() override;
    void UpdateReadOnly(bool readOnly) override;

private:
    TKind FKind;
    QDateTimeEdit* FEdit;
    QLineEdit* FText;
    bool FOutOfRange = false;
};

// A date editor set up as the date controls set theirs (formats, calendar range, wall-clock
// values).
void SetUpDateTimeEdit(QDateTimeEdit* edit, TDBDateEdit::TKind kind);
// Shows a field's value; false when the editor cannot (NULL, or a date before the calendar's
// first one).
bool LoadDateTimeEdit(QDateTimeEdit* edit, TDBDateEdit::TKind kind, const TField* field);
// Writes such an editor's value to the field (a date without its time part, a time without
// its date).
void StoreDateTimeEdit(const QDateTime& shown, TDBDateEdit::TKind kind, TField* field);

// A BLOB field's four buttons: "Auto" (default), "Blob Editor", "Image Editor", "Text Editor".
class TDBBlobButtons : public QWidget, public TDBControlLink {
public:
    enum TButton { bbAuto, bbBlobEditor, bbImageEditor, bbTextEditor };
    explicit TDBBlobButtons(QWidget* parent = nullptr);
    QPushButton* Button(TButton button) const { return FButtons[button]; }
    // A button was clicked (the field is Field()).
    std::function<void(TButton)> OnButtonClick;

protected:
    void LoadValue() override {}
    void StoreValue() override {}
    void UpdateReadOnly(bool) override {}

private:
    QPushButton* FButtons[4];
};

// The record navigator: first, prior page, prior, next, next page, last, insert, append,
// delete (button 8), edit, post, cancel, refresh.
class TDBNavigator : public QWidget {
public:
    enum TNavigatorButton {
        nbFirst,
        nbPriorPage,
        nbPrior,
        nbNext,
        nbNextPage,
        nbLast,
        nbInsert,
        nbAppend,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh,
        nbCount
    };
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;
    void SetDataSource(TDataSource* source);
    QToolButton* Button(TNavigatorButton button) const { return FButtons[button]; }
    // Rows moved by the page buttons.
    int PageSize() const { return FPageSize; }
    void SetPageSize(int value) { FPageSize = std::max(1, value); }
    // Runs a button's action (as a click does).
    void Click(TNavigatorButton button);
    void UpdateButtons();

    // Before a button's own action; setting handled skips it.
    std::function<void(TNavigatorButton, bool& handled)> OnButtonClick;
    // Asked before Delete; false keeps the record.
    std::function<bool()> OnConfirmDelete;

private:
    class TNavDataLink;
    std::unique_ptr<TNavDataLink> FDataLink;
    QToolButton* FButtons[nbCount];
    int FPageSize = 10;
};
