/*
 * Connects Qt editing widgets to dataset fields. Free functions turn a field's value into editable
 * text and back, keeping the value's line breaks and its UTF-8 or byte-per-character form.
 * TDBControlLink routes data-link events to each editor's LoadValue, StoreValue and
 * UpdateReadOnly, and sets a guard during a load so the widget's own change signals are not taken
 * as the user's edit. A real user change calls UserChanged, which asks the link to enter edit
 * state and marks the field modified. The date editor switches between a calendar control and a
 * plain text box, and the navigator maps thirteen tool buttons onto dataset moves and edits,
 * re-enabling them from the dataset's state.
 */
#include "platform/widgets/DBControls.h"

#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/Exceptions.h"
#include "platform/widgets/StyleIcons.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStringDecoder>
#include <QStyle>
#include <QToolButton>

// --- text of fields ---

QString LineBreakOf(const QString& text) {
    // "\r\n" is tested before a lone '\r' because every CRLF also contains '\r'. For example,
    // "a\r\nb" gives "\r\n" and "a\rb" gives "\r", while a text with neither, including an empty
    // one, gives "\n".
    if (text.contains(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (text.contains(QLatin1Char('\r')))
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

QString WithLineBreaks(const QString& edited, const QString& lineBreak) {
    // A text with "\n" breaks comes back unchanged; otherwise each "\n" becomes the given break,
    // e.g. "a\nb" with "\r\n" gives "a\r\nb".
    if (lineBreak == QLatin1String("\n"))
        return edited;
    QString result = edited;
    result.replace(QLatin1Char('\n'), lineBreak);
    return result;
}

namespace {

// Blob-kind fields whose value is bytes: plain blobs and 8-bit memos (wide memos are text).
bool HoldsBytes(const TField* field) {
    // Wide memos are excluded so that FieldEditText and StoreFieldEditText handle them through
    // AsString/SetAsString instead of as bytes.
    return field->IsBlob() && field->DataType() != ftWideMemo;
}

} // namespace

TFieldEditText FieldEditText(TField* field) {
    TFieldEditText result;
    // A missing field or a null value yields an empty Text with Latin1 false and "\n" as the line
    // break.
    if (field == nullptr || field->IsNull())
        return result;
    if (HoldsBytes(field)) {
        const QByteArray bytes = field->AsBytes();
        // A stateless decoder converts the whole array in one call, and hasError reports whether
        // any sequence in it was not valid UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        result.Text = utf8(bytes);
        if (utf8.hasError()) {
            // Latin-1 maps each byte to the character with the same code, so EditTextBytes can
            // give back exactly the bytes read; e.g. a lone byte 0xE9 is invalid UTF-8 and shows
            // as U+00E9.
            result.Text = QString::fromLatin1(bytes);
            result.Latin1 = true;
        }
    } else if (field->DataType() == ftWideMemo || field->DataType() == ftWideString) {
        result.Text = field->AsString();
    } else {
        result.Text = field->Text();
    }
    // The break is taken from the loaded text so StoreFieldEditText can put it back into the
    // editor's "\n"-separated text.
    result.LineBreak = LineBreakOf(result.Text);
    return result;
}

QByteArray EditTextBytes(const TFieldEditText& original, const QString& text) {
    // Text that was decoded as UTF-8 (or read as a string) is written back as UTF-8.
    if (!original.Latin1)
        return text.toUtf8();
    // A byte-per-character value can only take characters up to 0xFF. The check raises before any
    // byte is produced, so the field keeps its value.
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            throw Exception(QStringLiteral("The value is not UTF-8 text and is edited byte by "
                                           "byte; the character \"%1\" is not a byte value.")
                                .arg(c));
    return text.toLatin1();
}

void StoreFieldEditText(TField* field, const TFieldEditText& original, const QString& edited) {
    // Line breaks are restored first, so all three store paths get them.
    const QString text = WithLineBreaks(edited, original.LineBreak);
    // This uses the same three-way split as FieldEditText, so the value goes back through the
    // accessor it was read with.
    if (HoldsBytes(field))
        field->SetAsBytes(EditTextBytes(original, text));
    else if (field->DataType() == ftWideMemo || field->DataType() == ftWideString)
        field->SetAsString(text);
    else
        field->SetText(text);
}

// --- TDBControlLink ---

TDBControlLink::TDBControlLink() = default;

void TDBControlLink::Wire() {
    FDataLink.OnDataChange = [this] {
        // Entering edit state re-sends the record; the user's change is already shown.
        if (!FEnteringEdit)
            Reload();
    };
    // The link asks for the shown value here when the record is being written.
    FDataLink.OnUpdateData = [this] { StoreValue(); };
    // Read-only is recomputed whenever the link's editing or active state changes.
    FDataLink.OnEditingChange = [this] { UpdateReadOnly(!FDataLink.CanModify()); };
    FDataLink.OnActiveChange = [this] { UpdateReadOnly(!FDataLink.CanModify()); };
    // The control starts read-only until the link reports a field that can be modified.
    UpdateReadOnly(true);
}

void TDBControlLink::Reload() {
    // While LoadValue runs, the widget's change signals reach UserChanged, which returns early on
    // FLoading. The catch clears the flag so a failed load does not leave later user changes
    // ignored.
    FLoading = true;
    try {
        LoadValue();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    // Each load re-applies read-only, since a new record or field may differ in whether it can be
    // modified.
    UpdateReadOnly(!FDataLink.CanModify());
}

void TDBControlLink::UserChanged() {
    if (FLoading)
        return;
    // Edit can re-send the record through OnDataChange; this flag stops that Reload from replacing
    // what the user just typed. It is cleared on failure too, so later reloads still happen.
    FEnteringEdit = true;
    try {
        FDataLink.Edit();
    } catch (...) {
        FEnteringEdit = false;
        throw;
    }
    FEnteringEdit = false;
    // The field is marked modified only when the link reports field editing after Edit, so a
    // change that did not enter edit state is not recorded.
    if (FDataLink.FieldEditing())
        FDataLink.Modified();
}

// --- TDBTextEdit ---

TDBTextEdit::TDBTextEdit(bool multiLine, QWidget* parent)
    : QPlainTextEdit(parent), FMultiLine(multiLine) {
    if (multiLine) {
        // For multi-line editors, a typed Tab inserts a tab character instead of moving focus.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setTabChangesFocus(false);
    } else {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        // One text line high, like a one-line text box.
        QLineEdit probe;
        probe.setFont(font());
        setFixedHeight(probe.sizeHint().height());
        // A 1-pixel document margin lets one line of text fit inside that fixed height.
        document()->setDocumentMargin(1);
    }
    // textChanged also fires for setPlainText during a load; the FLoading guard in UserChanged
    // filters those out.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { UserChanged(); });
    Wire();
}

QSize TDBTextEdit::sizeHint() const {
    if (FMultiLine)
        return QPlainTextEdit::sizeHint();
    // A one-line editor reports its fixed height so layouts do not try to grow it; only the width
    // comes from the base class.
    return {QPlainTextEdit::sizeHint().width(), height()};
}

void TDBTextEdit::keyPressEvent(QKeyEvent* event) {
    // ignore() lets Enter travel on to the parent instead of inserting a line break; multi-line
    // editors handle Enter as usual.
    if (!FMultiLine && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore(); // the window's default button
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBTextEdit::LoadValue() {
    // FOriginal is kept until the next load so StoreValue writes with the same line break and
    // encoding the value was read with.
    FOriginal = FieldEditText(Field());
    setPlainText(FOriginal.Text);
}

void TDBTextEdit::StoreValue() {
    StoreFieldEditText(Field(), FOriginal, toPlainText());
}

void TDBTextEdit::UpdateReadOnly(bool readOnly) {
    setReadOnly(readOnly);
}

// --- TDBCheckBox ---

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
    // Tristate is needed so a null value can show as partly checked.
    setTristate(true);
    // clicked fires on a user click but not on setCheckState, so loading a value does not count as
    // a change.
    connect(this, &QCheckBox::clicked, this, [this] { UserChanged(); });
    Wire();
}

void TDBCheckBox::nextCheckState() {
    if (FReadOnly)
        return;
    // A user click only toggles between Checked and Unchecked: a partly checked (null) box becomes
    // Checked.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TDBCheckBox::LoadValue() {
    TField* field = Field();
    if (field == nullptr || field->IsNull())
        setCheckState(Qt::PartiallyChecked);
    else
        setCheckState(field->AsBoolean() ? Qt::Checked : Qt::Unchecked);
}

void TDBCheckBox::StoreValue() {
    // A box still partly checked is never written, so a null value stays null.
    if (checkState() != Qt::PartiallyChecked)
        Field()->SetAsBoolean(checkState() == Qt::Checked);
}

void TDBCheckBox::UpdateReadOnly(bool readOnly) {
    // Only the flag is stored, for nextCheckState; the box itself stays enabled.
    FReadOnly = readOnly;
}

// --- TDBDateEdit ---

namespace {

// The calendar control's range.
const QDate FirstShownDate(1752, 9, 14);
// LoadDateTimeEdit refuses dates before the first, and SetUpDateTimeEdit limits the editor to this
// range.
const QDate LastShownDate(9999, 12, 31);

} // namespace

void SetUpDateTimeEdit(QDateTimeEdit* edit, TDBDateEdit::TKind kind) {
    // Wall-clock values: no time zone, so no daylight-saving gap moves a value.
    edit->setTimeSpec(Qt::UTC);
    edit->setDateRange(FirstShownDate, LastShownDate);
    // Date and date-time kinds get a calendar popup; the time kind shows only the time.
    switch (kind) {
    case TDBDateEdit::dkDate:
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        break;
    case TDBDateEdit::dkTime:
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        break;
    case TDBDateEdit::dkDateTime:
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        break;
    }
}

bool LoadDateTimeEdit(QDateTimeEdit* edit, TDBDateEdit::TKind kind, const TField* field) {
    // Returning false tells the caller to show the text box instead of the editor.
    if (field == nullptr || field->IsNull())
        return false;
    // Converting as UTC, the same spec the editor uses, makes the shown wall-clock time equal to
    // the stored one.
    const QDateTime shown = DateTimeToQDateTime(field->AsDateTime(), Qt::UTC);
    // The time kind skips the range check because only its time part is shown.
    if (kind != TDBDateEdit::dkTime && (!shown.isValid() || shown.date() < FirstShownDate))
        return false;
    edit->setDateTime(shown);
    return true;
}

void StoreDateTimeEdit(const QDateTime& shown, TDBDateEdit::TKind kind, TField* field) {
    switch (kind) {
    case TDBDateEdit::dkDate:
        // The date kind stores midnight of the shown date, dropping any time part.
        field->SetAsDateTime(QDateTimeToDateTime(QDateTime(shown.date(), QTime(0, 0), Qt::UTC)));
        break;
    case TDBDateEdit::dkTime: {
        const QTime time = shown.time();
        // The time kind is encoded from hour, minute, second and millisecond alone, with no date
        // part.
        field->SetAsDateTime(EncodeTime(time.hour(), time.minute(), time.second(), time.msec()));
        break;
    }
    case TDBDateEdit::dkDateTime:
        field->SetAsDateTime(QDateTimeToDateTime(shown));
        break;
    }
}

TDBDateEdit::TDBDateEdit(TKind kind, QWidget* parent)
    : QWidget(parent), FKind(kind), FEdit(new QDateTimeEdit(this)), FText(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEdit);
    // Both widgets sit in one layout; LoadValue keeps exactly one of them visible.
    layout->addWidget(FText);
    SetUpDateTimeEdit(FEdit, kind);
    setFocusProxy(FEdit);
    FText->hide();
    connect(FEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { UserChanged(); });
    // textEdited fires only for typing, not for setText, so loading the text box does not count as
    // a change.
    connect(FText, &QLineEdit::textEdited, this, [this] { UserChanged(); });
    Wire();
}

bool TDBDateEdit::ShowsText() const {
    // This is true only for a non-null value outside the range. A null value also shows the text
    // box but gives false.
    return FOutOfRange;
}

void TDBDateEdit::LoadValue() {
    TField* field = Field();
    // The flag is reset on every load so a previous record's out-of-range state does not carry
    // over.
    FOutOfRange = false;
    if (!LoadDateTimeEdit(FEdit, FKind, field)) {
        // NULL shows as empty text; a value before the calendar's first date as its text.
        FOutOfRange = field != nullptr && !field->IsNull();
        // The field's own Text is shown for an out-of-range value; a null value shows an empty
        // text.
        FText->setText(FOutOfRange ? field->Text() : QString());
        FEdit->hide();
        FText->show();
        setFocusProxy(FText);
        return;
    }
    FText->hide();
    FEdit->show();
    setFocusProxy(FEdit);
}

void TDBDateEdit::StoreValue() {
    TField* field = Field();
    // An out-of-range value is never written back, so merely showing it leaves the stored value as
    // it was.
    if (FOutOfRange)
        return;
    // When not out of range, the text box is visible only for a null value. Left empty, that value
    // is cleared again, so it stays null.
    if (!FText->isHidden()) {
        const QString text = FText->text().trimmed();
        if (text.isEmpty()) {
            field->Clear();
            return;
        }
        TDateTime value = 0;
        // Text that does not parse raises EConvertError, and nothing is written.
        if (!TryStrToDateTime(text, value))
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        field->SetAsDateTime(value);
        return;
    }
    // Otherwise the calendar's value is stored according to the kind.
    StoreDateTimeEdit(FEdit->dateTime(), FKind, field);
}

void TDBDateEdit::UpdateReadOnly(bool readOnly) {
    FEdit->setReadOnly(readOnly);
    // The text box stays read-only for an out-of-range value even when the field can be modified.
    FText->setReadOnly(readOnly || FOutOfRange);
}

// --- TDBBlobButtons ---

TDBBlobButtons::TDBBlobButtons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The captions follow the TButton order, so the loop index i converts directly to TButton in
    // the click handler.
    const char* captions[] = {"Auto", "Blob Editor", "Image Editor", "Text Editor"};
    for (int i = 0; i < 4; ++i) {
        FButtons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        // With autoDefault off, focusing one of these buttons in a dialog does not make it the
        // button that Enter presses.
        FButtons[i]->setAutoDefault(false);
        layout->addWidget(FButtons[i]);
        connect(FButtons[i], &QPushButton::clicked, this, [this, i] {
            if (OnButtonClick)
                OnButtonClick(TButton(i));
        });
    }
    setFocusProxy(FButtons[bbAuto]);
    // Wire still links the field for Field(); the load, store and read-only hooks are empty, so
    // the buttons never write the value.
    Wire();
}

// --- TDBNavigator ---

class TDBNavigator::TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TDBNavigator* navigator) : FNavigator(navigator) {}

protected:
    // Each link notification re-evaluates which navigator buttons are enabled.
    void ActiveChanged() override { FNavigator->UpdateButtons(); }
    void EditingChanged() override { FNavigator->UpdateButtons(); }
    void DataSetChanged() override { FNavigator->UpdateButtons(); }

private:
    TDBNavigator* FNavigator;
};

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), FDataLink(std::make_unique<TNavDataLink>(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each row, in TNavigatorButton order, gives the tooltip, the theme icon name and a style
    // pixmap passed with it to LazyThemeIcon.
    struct Look {
        const char* hint;
        const char* themeIcon;
        QStyle::StandardPixmap fallback;
    };
    const Look looks[nbCount] = {
        {"First record", "go-first", QStyle::SP_MediaSkipBackward},
        {"Prior page", "go-previous-view", QStyle::SP_MediaSeekBackward},
        {"Prior record", "go-previous", QStyle::SP_ArrowLeft},
        {"Next record", "go-next", QStyle::SP_ArrowRight},
        {"Next page", "go-next-view", QStyle::SP_MediaSeekForward},
        {"Last record", "go-last", QStyle::SP_MediaSkipForward},
        {"Insert record", "list-add", QStyle::SP_FileDialogNewFolder},
        {"Append record", "document-new", QStyle::SP_FileIcon},
        {"Delete record", "list-remove", QStyle::SP_TrashIcon},
        {"Edit record", "document-edit", QStyle::SP_FileDialogDetailedView},
        {"Post edit", "dialog-ok-apply", QStyle::SP_DialogApplyButton},
        {"Cancel edit", "dialog-cancel", QStyle::SP_DialogCancelButton},
        {"Refresh data", "view-refresh", QStyle::SP_BrowserReload},
    };
    for (int i = 0; i < nbCount; ++i) {
        auto* button = new QToolButton(this);
        button->setToolTip(QString::fromLatin1(looks[i].hint));
        button->setIcon(
            LazyThemeIcon(QString::fromLatin1(looks[i].themeIcon), looks[i].fallback, style()));
        button->setAutoRaise(true);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, i] { Click(TNavigatorButton(i)); });
        FButtons[i] = button;
    }
    // The stretch keeps the buttons packed to the left as the navigator widens.
    layout->addStretch();
    // With no data source yet, every flag below is false, so all buttons start disabled.
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    // The link is detached from its data source before the navigator is torn down.
    FDataLink->SetDataSource(nullptr);
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    FDataLink->SetDataSource(source);
    // Buttons are refreshed at once for the new source, without waiting for a link notification.
    UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
    // An inactive link counts as no dataset: active, editing and canModify are false and bof, eof
    // and empty are true, so every button is disabled.
    TDataSet* dataSet = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    const bool active = dataSet != nullptr;
    const bool editing = active && IsEditState(dataSet->State());
    const bool canModify = active && dataSet->CanModify();
    // In an edit state no move is allowed. For example, while inserting, only insert, append,
    // post, cancel and (on a non-empty set) delete are enabled.
    const bool browsing = active && !editing;
    const bool bof = !active || dataSet->Bof();
    const bool eof = !active || dataSet->Eof();
    const bool empty = !active || dataSet->IsEmpty();
    FButtons[nbFirst]->setEnabled(browsing && !bof);
    FButtons[nbPriorPage]->setEnabled(browsing && !bof);
    FButtons[nbPrior]->setEnabled(browsing && !bof);
    FButtons[nbNext]->setEnabled(browsing && !eof);
    FButtons[nbNextPage]->setEnabled(browsing && !eof);
    FButtons[nbLast]->setEnabled(browsing && !eof);
    FButtons[nbInsert]->setEnabled(canModify);
    FButtons[nbAppend]->setEnabled(canModify);
    FButtons[nbDelete]->setEnabled(canModify && !empty);
    // Edit needs browsing as well as a non-empty set, unlike Insert and Append, which need only
    // canModify.
    FButtons[nbEdit]->setEnabled(canModify && browsing && !empty);
    FButtons[nbPost]->setEnabled(canModify && editing);
    FButtons[nbCancel]->setEnabled(canModify && editing);
    FButtons[nbRefresh]->setEnabled(browsing);
}

void TDBNavigator::Click(TNavigatorButton button) {
    bool handled = false;
    // The handler runs first and even without a dataset; setting handled skips the built-in action
    // and the button refresh below.
    if (OnButtonClick)
        OnButtonClick(button, handled);
    TDataSet* dataSet = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (handled || dataSet == nullptr)
        return;
    switch (button) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPriorPage:
        // A page move is FPageSize rows, default 10; SetPageSize keeps it at least 1.
        dataSet->MoveBy(-FPageSize);
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbNextPage:
        dataSet->MoveBy(FPageSize);
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbAppend:
        dataSet->Append();
        break;
    case nbDelete:
        // Without a confirmation handler the record is deleted directly; a handler returning false
        // keeps it.
        if (!OnConfirmDelete || OnConfirmDelete())
            dataSet->Delete();
        break;
    case nbEdit:
        dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        dataSet->Refresh();
        break;
    case nbCount:
        break;
    }
    // Buttons are refreshed after the action as well as through the link's notifications.
    UpdateButtons();
}
