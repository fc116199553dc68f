// The data-aware controls of platform/widgets, bound to the fields of this folder's memory
// dataset.

#include "platform/widgets/DBControls.h"

#include "platform/db/DateTime.h"
#include "quenta/core/QNMemDataSet.h"

#include <QDateTimeEdit>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// An in-memory dataset with one field of each kind the editors handle, one row.
class EditorFixture : public ::testing::Test {
protected:
    // Eight fields, one per kind of editor, and a single row whose only value is ID 7, so every
    // other field starts null. The 7 matters later: typing "42" at the end of that ID stores 742.
    void SetUp() override {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 50);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftWideMemo);
        ds.FieldDefs().Add(QStringLiteral("DATA"), ftBlob);
        ds.FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("DAY"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("AT"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
        source.SetDataSet(&ds);
        ds.Open();
        ds.Append();
        F("ID")->SetAsLargeInt(7);
        ds.Post();
    }
    TField* F(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
    // Wraps one assignment in Edit and Post, so the value is stored and the dataset is back in
    // browse state before any editor binds. The untouched cases check that state right after
    // binding.
    void Set(const char* name, const std::function<void(TField*)>& assign) {
        ds.Edit();
        assign(F(name));
        ds.Post();
    }

    // Declared before source, so source is destroyed first, since members are destroyed in the
    // reverse order of their declaration.
    TQNMemDataSet ds;
    TDataSource source;
};

// --- the link ---

TEST_F(EditorFixture, LinkFindsItsFieldAndWritesOnlyWhenModified) {
    TFieldDataLink link;
    int updates = 0;
    int changes = 0;
    link.OnUpdateData = [&] { ++updates; };
    link.OnDataChange = [&] { ++changes; };
    // The name is given in lower case while the field is "NAME". The lookup at binding ignores
    // case, and before a source is set the link resolves to no field.
    link.SetFieldName(QStringLiteral("name"));
    EXPECT_EQ(link.Field(), nullptr);
    link.SetDataSource(&source);
    EXPECT_EQ(link.Field(), F("NAME"));
    EXPECT_TRUE(link.CanModify());
    // Binding alone raises OnDataChange at least once.
    EXPECT_GT(changes, 0);

    // An edit and post that the link never marked as modified must not call OnUpdateData.
    ds.Edit();
    ds.Post();
    EXPECT_EQ(updates, 0); // not modified: not asked
    // Edit through the link enters edit state, and Modified flags the link, so the next post asks
    // it for its data exactly once.
    ASSERT_TRUE(link.Edit());
    link.Modified();
    ds.Post();
    EXPECT_EQ(updates, 1);

    // A read-only link refuses Edit and leaves the dataset in browse.
    link.SetReadOnly(true);
    EXPECT_FALSE(link.CanModify());
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    // Closing the dataset drops the link's field.
    ds.Close();
    EXPECT_EQ(link.Field(), nullptr);
}

// --- values that must survive a look without a change ---

struct UntouchedCase {
    const char* name;
    const char* field;
    // A null assign skips Set, so the field keeps the null it got in SetUp.
    std::function<void(TField*)> assign; // nullptr: null
};

class UntouchedText : public EditorFixture, public ::testing::WithParamInterface<UntouchedCase> {};

// The record is edited elsewhere and posted: an editor the user did not touch writes nothing,
// whatever its control did to the value's text.
TEST_P(UntouchedText, PostingLeavesTheValueAsItWas) {
    const UntouchedCase& c = GetParam();
    if (c.assign)
        Set(c.field, c.assign);
    const Variant before = F(c.field)->Value();
    const bool wasNull = F(c.field)->IsNull();
    // The raw bytes are compared as well as the Variant, so a changed line break or a changed byte
    // shows even where the text looks the same.
    QByteArray beforeBytes;
    F(c.field)->GetData(&beforeBytes);

    // The same value is checked through the one-line editor and through the multi-line editor.
    for (bool multiLine : {false, true}) {
        // A new editor each pass; it is destroyed at the end of the pass, before the next one
        // binds.
        TDBTextEdit editor(multiLine);
        editor.SetDataField(QString::fromLatin1(c.field));
        editor.SetDataSource(&source);
        EXPECT_EQ(ds.State(), dsBrowse) << c.name; // showing a value changes nothing
        ds.Edit();
        // A different field changes, so the post really writes the record while this editor stays
        // untouched. The amounts 2.5 and 1.5 differ, so the second pass is a change too.
        F("PRICE")->SetAsFloat(multiLine ? 1.5 : 2.5);
        ds.Post();
        QByteArray afterBytes;
        EXPECT_EQ(F(c.field)->IsNull(), wasNull) << c.name;
        F(c.field)->GetData(&afterBytes);
        EXPECT_EQ(afterBytes, beforeBytes) << c.name;
        EXPECT_TRUE(F(c.field)->Value() == before) << c.name;
    }
}

// Tests are named "case0" to "case5" by index, because gtest allows only letters, digits and
// underscores in parameter names and the case descriptions hold spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, UntouchedText,
    ::testing::Values(
        UntouchedCase{"CRLF text", "NOTE",
                      [](TField* f) { f->SetAsString(QStringLiteral("one\r\ntwo\r\n")); }},
        UntouchedCase{"CR text", "NAME", [](TField* f) { f->SetAsString(QStringLiteral("a\rb")); }},
        UntouchedCase{"40,000 characters", "NOTE",
                      [](TField* f) { f->SetAsString(QString(40000, QLatin1Char('x'))); }},
        UntouchedCase{"integer", "ID", [](TField* f) { f->SetAsLargeInt(1234567890123LL); }},
        UntouchedCase{"bytes that are not UTF-8", "DATA",
                      [](TField* f) { f->SetAsBytes(QByteArray("\xff\xfe\r\nA\x80", 6)); }},
        UntouchedCase{"null text", "NAME", nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// NAME is declared with size 50, yet the editor shows all 40000 characters of the stored value.
TEST_F(EditorFixture, TextEditorShowsLongValuesWhole) {
    Set("NAME", [](TField* f) { f->SetAsString(QString(40000, QLatin1Char('y'))); });
    TDBTextEdit editor(false);
    editor.SetDataField(QStringLiteral("NAME"));
    editor.SetDataSource(&source);
    EXPECT_EQ(editor.toPlainText().size(), 40000);
}

// --- what a user's change stores ---

struct ChangeCase {
    const char* name;
    const char* field;
    std::function<void(TField*)> assign;
    // Appended after the present text, because the cursor is moved to the end first.
    const char* typed; // typed at the end of the text
    std::function<bool(TField*)> check;
};

class ChangedText : public EditorFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedText, StoresTheEditWithTheValuesLineBreaksAndBytes) {
    const ChangeCase& c = GetParam();
    if (c.assign)
        Set(c.field, c.assign);
    // Every change case uses the multi-line editor.
    TDBTextEdit editor(true);
    editor.SetDataField(QString::fromLatin1(c.field));
    editor.SetDataSource(&source);
    // Keystrokes then append. For example "one\r\ntwo" plus "x" must be stored as "one\r\ntwox",
    // with the CRLF kept.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QString::fromLatin1(c.typed));
    // No ds.Edit here: the first keystroke put the dataset into edit state through the link.
    EXPECT_EQ(ds.State(), dsEdit) << c.name; // the first change entered edit state
    ds.Post();
    // On failure the message prints what was actually stored.
    EXPECT_TRUE(c.check(F(c.field))) << c.name << ": " << F(c.field)->AsString().toStdString();
}

// For ID nothing is assigned, so the text is SetUp's "7"; typing "42" gives "742", which is parsed
// to 742. The DATA cases expect the old bytes unchanged with only the typed byte appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedText,
    ::testing::Values(
        ChangeCase{"CRLF lines stay CRLF", "NOTE",
                   [](TField* f) { f->SetAsString(QStringLiteral("one\r\ntwo")); }, "x",
                   [](TField* f) { return f->AsString() == QStringLiteral("one\r\ntwox"); }},
        ChangeCase{"LF lines stay LF", "NOTE",
                   [](TField* f) { f->SetAsString(QStringLiteral("one\ntwo")); }, "x",
                   [](TField* f) { return f->AsString() == QStringLiteral("one\ntwox"); }},
        ChangeCase{"bytes that are not UTF-8 change only where edited", "DATA",
                   [](TField* f) { f->SetAsBytes(QByteArray("\xff\x01\x80z", 4)); }, "y",
                   [](TField* f) { return f->AsBytes() == QByteArray("\xff\x01\x80zy", 5); }},
        ChangeCase{"UTF-8 bytes stay UTF-8", "DATA",
                   [](TField* f) { f->SetAsBytes(QByteArray("gr\xc3\xbc\xc3\x9f")); }, "e",
                   [](TField* f) {
                       return f->AsBytes() == QByteArray("gr\xc3\xbc\xc3\x9f"
                                                         "e");
                   }},
        ChangeCase{"null text gets the typed text", "NAME", nullptr, "new",
                   [](TField* f) { return f->AsString() == QStringLiteral("new"); }},
        ChangeCase{"a number is parsed", "ID", nullptr, "42",
                   [](TField* f) { return f->AsLargeInt() == 742; }}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EditorFixture, ReadOnlyLinkMakesTheEditorReadOnly) {
    TDBTextEdit editor(false);
    editor.SetDataField(QStringLiteral("NAME"));
    editor.SetDataSource(&source);
    EXPECT_FALSE(editor.isReadOnly());
    // The editor's own read-only flag takes effect on the next state change that reaches it
    // through the link, here an Edit and a Cancel.
    editor.SetReadOnly(true);
    ds.Edit(); // editing state changes reach the editor
    ds.Cancel();
    EXPECT_TRUE(editor.isReadOnly());
    // With the dataset itself read-only, an editor that binds afterwards is read-only from the
    // start.
    ds.SetReadOnly(true);
    TDBTextEdit other(false);
    other.SetDataField(QStringLiteral("NAME"));
    other.SetDataSource(&source);
    EXPECT_TRUE(other.isReadOnly());
}

TEST_F(EditorFixture, OneLineEditorLeavesEnterToTheWindow) {
    TDBTextEdit editor(false);
    editor.SetDataField(QStringLiteral("NAME"));
    editor.SetDataSource(&source);
    // Return in the one-line editor inserts nothing and does not start an edit. In the one-line
    // editor Tab moves the focus, while the multi-line editor keeps Tab.
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.toPlainText(), QString());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(editor.tabChangesFocus());
    TDBTextEdit memo(true);
    EXPECT_FALSE(memo.tabChangesFocus());
}

// --- check box ---

TEST_F(EditorFixture, CheckBoxShowsNullPartlyCheckedAndStoresAClick) {
    TDBCheckBox box;
    box.SetDataField(QStringLiteral("FLAG"));
    box.SetDataSource(&source);
    // A null boolean is shown as partially checked, and an untouched post keeps it null.
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    ds.Edit();
    ds.Post();
    EXPECT_TRUE(F("FLAG")->IsNull()); // untouched: still null

    // A click leaves the partial state for Checked and starts an edit. The next click goes to
    // Unchecked, which stores false, not null.
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Checked);
    ds.Post();
    EXPECT_TRUE(F("FLAG")->AsBoolean());
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    ds.Post();
    EXPECT_FALSE(F("FLAG")->IsNull());
    EXPECT_FALSE(F("FLAG")->AsBoolean());
}

// --- date editors ---

struct DateCase {
    const char* name;
    std::optional<TDateTime> value;
    // Whether the date-time widget is visible rather than the text editor.
    bool showsCalendar;
    // Expected both from ShowsText() and from the text editor's read-only flag.
    bool textReadOnly;
};

class DateEditorShows : public EditorFixture, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateEditorShows, NullEmptyAndOutOfRangeAsText) {
    const DateCase& c = GetParam();
    if (c.value)
        Set("AT", [&c](TField* f) { f->SetAsDateTime(*c.value); });
    TDBDateEdit editor(TDBDateEdit::dkDateTime);
    editor.SetDataField(QStringLiteral("AT"));
    editor.SetDataSource(&source);
    // Null shows an empty text editor that can be written in. Dates before the first day the
    // widget shows, such as the day before it or year 1, are shown as read-only text. Dates within
    // range use the widget.
    EXPECT_EQ(!editor.DateTimeEdit()->isHidden(), c.showsCalendar) << c.name;
    EXPECT_EQ(editor.ShowsText(), c.textReadOnly) << c.name;
    if (!c.showsCalendar) {
        EXPECT_EQ(editor.TextEdit()->isReadOnly(), c.textReadOnly) << c.name;
    }
    if (!c.value) {
        EXPECT_TRUE(editor.TextEdit()->text().isEmpty());
    }
    if (c.showsCalendar) {
        // The round trip through QDateTime must give the stored value exactly, down to the second.
        EXPECT_EQ(QDateTimeToDateTime(editor.DateTimeEdit()->dateTime()), *c.value) << c.name;
    }
    // Untouched, posting keeps the value.
    ds.Edit();
    // Posting after an untouched Edit keeps the value, or keeps the null.
    ds.Post();
    EXPECT_EQ(F("AT")->IsNull(), !c.value.has_value()) << c.name;
    if (c.value) {
        EXPECT_EQ(F("AT")->AsDateTime(), *c.value) << c.name;
    }
}

// Each case lists the name, the stored value (nullopt for null), whether the widget shows, and
// whether the text is read-only.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateEditorShows,
    ::testing::Values(DateCase{"null", std::nullopt, false, false},
                      DateCase{"ordinary", EncodeDateTime(2021, 3, 4, 5, 6, 7, 0), true, false},
                      DateCase{"first day shown", EncodeDate(1752, 9, 14), true, false},
                      DateCase{"the day before", EncodeDate(1752, 9, 13), false, true},
                      DateCase{"year 1", EncodeDate(1, 1, 1), false, true},
                      DateCase{"last day", EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), true,
                               false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EditorFixture, DateEditorStoresAChangedDateAndATypedOneIntoNull) {
    Set("DAY", [](TField* f) { f->SetAsDateTime(EncodeDate(2020, 1, 2)); });
    TDBDateEdit day(TDBDateEdit::dkDate);
    day.SetDataField(QStringLiteral("DAY"));
    day.SetDataSource(&source);
    // Setting a new date in the widget starts the edit by itself; 2 January becomes 5 January.
    day.DateTimeEdit()->setDate(QDate(2020, 1, 5));
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(F("DAY")->AsDateTime(), EncodeDate(2020, 1, 5));

    TDBDateEdit at(TDBDateEdit::dkDateTime);
    at.SetDataField(QStringLiteral("AT"));
    at.SetDataSource(&source);
    // AT is still null here, so the text editor is the one shown.
    ASSERT_FALSE(at.TextEdit()->isHidden());
    // Text in this year-month-day and hour-minute-second form is parsed on post into the full date
    // and time.
    QTest::keyClicks(at.TextEdit(), QStringLiteral("2001-02-03 04:05:06"));
    ds.Post();
    EXPECT_EQ(F("AT")->AsDateTime(), EncodeDateTime(2001, 2, 3, 4, 5, 6, 0));
}

TEST_F(EditorFixture, DateEditorRefusesTextThatIsNoDate) {
    TDBDateEdit at(TDBDateEdit::dkDateTime);
    at.SetDataField(QStringLiteral("AT"));
    at.SetDataSource(&source);
    // Text that is no date is not rejected while typing; the post throws, and Cancel leaves the
    // field null.
    QTest::keyClicks(at.TextEdit(), QStringLiteral("soon"));
    EXPECT_ANY_THROW(ds.Post());
    ds.Cancel();
    EXPECT_TRUE(F("AT")->IsNull());
}

// --- currency ---

TEST_F(EditorFixture, CurrencyEditorParsesWhatIsTyped) {
    TDBCurrencyEdit editor;
    editor.SetDataField(QStringLiteral("PRICE"));
    editor.SetDataSource(&source);
    // The typed "12.5" is parsed and stored as the number 12.5.
    QTest::keyClicks(&editor, QStringLiteral("12.5"));
    ds.Post();
    EXPECT_DOUBLE_EQ(F("PRICE")->AsFloat(), 12.5);
}

// --- blob buttons and navigator ---

TEST_F(EditorFixture, BlobButtonsReportWhichWasClicked) {
    TDBBlobButtons buttons;
    buttons.SetDataField(QStringLiteral("DATA"));
    buttons.SetDataSource(&source);
    std::vector<TDBBlobButtons::TButton> clicked;
    buttons.OnButtonClick = [&](TDBBlobButtons::TButton b) { clicked.push_back(b); };
    // Each of the four buttons carries its caption.
    EXPECT_EQ(buttons.Button(TDBBlobButtons::bbAuto)->text(), QStringLiteral("Auto"));
    EXPECT_EQ(buttons.Button(TDBBlobButtons::bbBlobEditor)->text(), QStringLiteral("Blob Editor"));
    EXPECT_EQ(buttons.Button(TDBBlobButtons::bbImageEditor)->text(),
              QStringLiteral("Image Editor"));
    EXPECT_EQ(buttons.Button(TDBBlobButtons::bbTextEditor)->text(), QStringLiteral("Text Editor"));
    // The callback gets the buttons in the order they were clicked. Field() resolves to the bound
    // DATA field.
    buttons.Button(TDBBlobButtons::bbImageEditor)->click();
    buttons.Button(TDBBlobButtons::bbAuto)->click();
    EXPECT_EQ(clicked, (std::vector{TDBBlobButtons::bbImageEditor, TDBBlobButtons::bbAuto}));
    EXPECT_EQ(buttons.Field(), F("DATA"));
}

TEST_F(EditorFixture, NavigatorMovesEditsAndDeletesWithButtonEight) {
    // A second row with ID 8 is added, and the cursor then goes back to the first row.
    ds.Append();
    F("ID")->SetAsLargeInt(8);
    ds.Post();
    ds.First();
    TDBNavigator nav;
    nav.SetDataSource(&source);
    // On the first row in browse state, First is disabled, Next is enabled and Post is disabled.
    EXPECT_FALSE(nav.Button(TDBNavigator::nbFirst)->isEnabled());
    EXPECT_TRUE(nav.Button(TDBNavigator::nbNext)->isEnabled());
    EXPECT_FALSE(nav.Button(TDBNavigator::nbPost)->isEnabled());
    nav.Button(TDBNavigator::nbNext)->click();
    EXPECT_EQ(F("ID")->AsLargeInt(), 8);
    // While editing, Post is enabled and moving on with Next is disabled; Cancel returns to
    // browse.
    nav.Button(TDBNavigator::nbEdit)->click();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(nav.Button(TDBNavigator::nbPost)->isEnabled());
    EXPECT_FALSE(nav.Button(TDBNavigator::nbNext)->isEnabled());
    nav.Button(TDBNavigator::nbCancel)->click();
    EXPECT_EQ(ds.State(), dsBrowse);

    // Pins the enum value of the delete button, the "button eight" of the test name.
    static_assert(TDBNavigator::nbDelete == 8);
    bool asked = false;
    // A confirm handler that returns false stops the delete; one that returns true lets it remove
    // the row.
    nav.OnConfirmDelete = [&] {
        asked = true;
        return false;
    };
    nav.Button(TDBNavigator::nbDelete)->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(ds.RecordCount(), 2);
    nav.OnConfirmDelete = [] { return true; };
    nav.Button(TDBNavigator::nbDelete)->click();
    EXPECT_EQ(ds.RecordCount(), 1);

    bool seen = false;
    // A handler that sets handled to true stops the button's own action, so the record count stays
    // 1.
    nav.OnButtonClick = [&](TDBNavigator::TNavigatorButton b, bool& handled) {
        seen = b == TDBNavigator::nbDelete;
        handled = true;
    };
    nav.Button(TDBNavigator::nbDelete)->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(ds.RecordCount(), 1);
}

// Every navigator shows the same icons, made once for the style (or taken from the theme):
// a second navigator shows the very icons of the first.
TEST(NavigatorIcons, AreMadeOnceForEveryNavigatorOfAStyle) {
    // For every button index from 0 to nbCount - 1 the icon is present, and both navigators share
    // the same cacheKey, so they hold the very same icon data.
    TDBNavigator first;
    TDBNavigator second;
    for (int i = 0; i < TDBNavigator::nbCount; ++i) {
        const auto button = TDBNavigator::TNavigatorButton(i);
        EXPECT_FALSE(first.Button(button)->icon().isNull()) << i;
        EXPECT_EQ(second.Button(button)->icon().cacheKey(), first.Button(button)->icon().cacheKey())
            << i;
    }
}

} // namespace
