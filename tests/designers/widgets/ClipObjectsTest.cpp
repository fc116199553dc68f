// The carriers' text form, byte for byte, and the clipboard formats they travel under.

#include "designers/UClipObjects.h"
#include "designers/widgets/UClipTools.h"
#include "platform/db/Exceptions.h"
#include "workbench/USettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

// Writes a carrier in its text form and returns the bytes. Every exact comparison in this file
// uses this form.
QByteArray Bytes(const TClipComponent& component) {
    QByteArray bytes;
    ComponentToBytes(component, bytes);
    return bytes;
}

// Reads bytes back as a T. A wrong or absent class fails the expectation with the text attached,
// and a default T is returned so the test goes on to report the rest.
template <class T>
T ReadBack(const QByteArray& bytes) {
    RegisterClipObjectClasses();
    std::unique_ptr<TClipComponent> read = BytesToComponent(bytes);
    auto* typed = dynamic_cast<T*>(read.get());
    EXPECT_NE(typed, nullptr) << bytes.constData();
    return typed ? *typed : T();
}

// One round-trip case: a name for the test, a factory for a fresh carrier, and the exact text that
// carrier must write.
struct TRoundTrip {
    const char* Name;
    std::function<std::unique_ptr<TClipComponent>()> Make;
    QByteArray Text;
};

// A triggers carrier holding one trigger, used by the cases that vary a single value.
std::unique_ptr<TClipComponent> Trigger(const QString& name, const QString& sql, bool temporary) {
    auto triggers = std::make_unique<TClipTriggers>();
    triggers->Items << TClipTriggerInfo{name, sql, temporary};
    return triggers;
}

// Letters a to z repeating, so position i holds 'a' + i % 26. For example, Repeat(65) ends in 'm'
// because 64 % 26 is 12, which lets the split cases show where each piece ends.
QString Repeat(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// Each carrier is written exactly as the text, and the text reads back to a carrier that
// writes the same text again.
const std::vector<TRoundTrip>& Cases() {
    // Lines end in CR LF and nest two spaces per level. Values longer than 64 characters are split
    // into quoted pieces of 64, joined by " +" on lines of their own: 65 gives one full piece and
    // 'm', and 129 gives two full pieces and 'y', since 128 % 26 is 24. A character outside the
    // basic plane is written as its two UTF-16 units. The number of entries here must match the
    // Range in the instantiation below.
    static const std::vector<TRoundTrip> cases = {
        {"EmptyCollection", [] { return std::make_unique<TClipFields>(); },
         "object TClipFields\r\n  Items = <>\r\nend\r\n"},
        {"Field",
         [] {
             auto fields = std::make_unique<TClipFields>();
             // Empty values are not written, so the first field has no Size, Precision or conflict
             // lines. NotNull is text here and is written quoted.
             fields->Items << TClipFieldInfo{"id",   "INTEGER", "Integer", "", "",
                                             "True", "",        "",        ""};
             // Letters above 127 leave the quotes and appear as #code runs. The quotes around 'x'
             // in the default value come out as #39.
             fields->Items << TClipFieldInfo{
                 QStringLiteral("Größe"), "", "", "10", "2", "False", "ABORT", "'x'", "NOCASE"};
             return fields;
         },
         "object TClipFields\r\n  Items = <\r\n    item\r\n      FieldName = 'id'\r\n"
         "      DeclaredType = 'INTEGER'\r\n      FieldType = 'Integer'\r\n"
         "      NotNull = 'True'\r\n    end\r\n    item\r\n      FieldName = 'Gr'#246#223'e'\r\n"
         "      Size = '10'\r\n      Precision = '2'\r\n      NotNull = 'False'\r\n"
         "      NotNullOnConflict = 'ABORT'\r\n      DefaultValue = #39'x'#39\r\n"
         "      Collate = 'NOCASE'\r\n    end>\r\nend\r\n"},
        {"TwoFieldIndex",
         [] {
             auto indexes = std::make_unique<TClipIndexes>();
             // The index's column items nest one level deeper. Only their non-empty values are
             // written, so column a shows FieldName and Autoincrement only.
             indexes->Items << TClipIndexInfo{
                 {{"a", "", "", "False"}, {"b", "NOCASE", "DESC", ""}}, "", "ix", "Unique"};
             return indexes;
         },
         "object TClipIndexes\r\n  Items = <\r\n    item\r\n      Items = <\r\n        item\r\n"
         "          FieldName = 'a'\r\n          Autoincrement = 'False'\r\n        end\r\n"
         "        item\r\n          FieldName = 'b'\r\n          Collate = 'NOCASE'\r\n"
         "          SortOrder = 'DESC'\r\n        end>\r\n      IndexName = 'ix'\r\n"
         "      IndexType = 'Unique'\r\n    end>\r\nend\r\n"},
        {"TriggerWithBreaksAndQuotes",
         [] {
             // The line break and the quotes inside the SQL are written as codes between quoted
             // runs, so the value stays on one line. IsTemporary is a real boolean and is written
             // bare as True or False, even when false.
             return Trigger("trg", "create trigger trg after insert on t\r\nbegin select 'x'; end",
                            true);
         },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      TriggerName = 'trg'\r\n"
         "      SQL = 'create trigger trg after insert on t'#13#10'begin select '#39'x'#39'; "
         "end'\r\n"
         "      IsTemporary = True\r\n    end>\r\nend\r\n"},
        {"EmptyValueIsLeftOut", [] { return Trigger("", "", false); },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      IsTemporary = False\r\n"
         "    end>\r\nend\r\n"},
        {"SurrogatePair", [] { return Trigger(QStringLiteral("t\U0001F600"), "", false); },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      TriggerName = "
         "'t'#55357#56832\r\n"
         "      IsTemporary = False\r\n    end>\r\nend\r\n"},
        {"Value64OnOneLine", [] { return Trigger(Repeat(64), "", false); },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      TriggerName = '" +
             Repeat(64).toLatin1() + "'\r\n      IsTemporary = False\r\n    end>\r\nend\r\n"},
        {"Value65InTwoPieces", [] { return Trigger(Repeat(65), "", false); },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      TriggerName = \r\n        '" +
             Repeat(64).toLatin1() +
             "' +\r\n        'm'\r\n      IsTemporary = False\r\n"
             "    end>\r\nend\r\n"},
        {"Value129InThreePieces", [] { return Trigger(Repeat(129), "", false); },
         "object TClipTriggers\r\n  Items = <\r\n    item\r\n      TriggerName = \r\n        '" +
             Repeat(129).left(64).toLatin1() + "' +\r\n        '" +
             Repeat(129).mid(64, 64).toLatin1() +
             "' +\r\n        'y'\r\n      IsTemporary = False\r\n    end>\r\nend\r\n"},
        {"Objects",
         [] {
             // The object list uses the string-list form, Items.Strings = ( ... ), with one quoted
             // line per entry instead of item blocks.
             auto objects = std::make_unique<TClipObjects>();
             objects->DatabaseAlias = "db1";
             objects->FileName = "/tmp/a.db3";
             objects->Items << "t1" << QStringLiteral("v\u00FC");
             return objects;
         },
         "object TClipObjects\r\n  DatabaseAlias = 'db1'\r\n  FileName = '/tmp/a.db3'\r\n"
         "  Items.Strings = (\r\n    't1'\r\n    'v'#252)\r\nend\r\n"},
        {"Constraints",
         [] {
             auto keys = std::make_unique<TClipForeignKeys>();
             // Only the non-empty ones of the nine values are written, in declaration order.
             keys->Items << TClipForeignKeyInfo{"fk", "p", "a",          "id",      "CASCADE",
                                                "",   "",  "DEFERRABLE", "DEFERRED"};
             return keys;
         },
         "object TClipForeignKeys\r\n  Items = <\r\n    item\r\n      ConstraintName = 'fk'\r\n"
         "      ParentTableName = 'p'\r\n      ChildKey = 'a'\r\n      ParentKey = 'id'\r\n"
         "      OnDeleteAction = 'CASCADE'\r\n      Deferrable = 'DEFERRABLE'\r\n"
         "      Initially = 'DEFERRED'\r\n    end>\r\nend\r\n"},
    };
    return cases;
}

// The parameter is an index into Cases(); the name generator in the instantiation turns it into
// the case's Name.
class TextFormRoundTrip : public testing::TestWithParam<size_t> {};

TEST_P(TextFormRoundTrip, WritesExactlyAndReadsBack) {
    // Reading looks a class up by the name after "object", so the classes are registered first.
    RegisterClipObjectClasses();
    const TRoundTrip& c = Cases()[GetParam()];
    const std::unique_ptr<TClipComponent> made = c.Make();
    const QByteArray written = Bytes(*made);
    // The write must match byte for byte. Then reading and writing again must give the same bytes,
    // which shows the reader and writer agree.
    EXPECT_EQ(written, c.Text);
    const std::unique_ptr<TClipComponent> read = BytesToComponent(written);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ClassName(), made->ClassName());
    EXPECT_EQ(Bytes(*read), c.Text);
    // Through a string as well.
    const std::unique_ptr<TClipComponent> viaString = StringToComponent(ComponentToString(*made));
    ASSERT_NE(viaString, nullptr);
    EXPECT_EQ(Bytes(*viaString), c.Text);
}

// The range's end is exclusive and must equal the number of cases; otherwise the last cases never
// run or the index runs past the end.
INSTANTIATE_TEST_SUITE_P(Carriers, TextFormRoundTrip, testing::Range<size_t>(0, 11),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(Cases()[info.param].Name);
                         });

TEST(TextForm, ValuesComeBackUnchanged) {
    // Quotes, a tab, a bare LF next to CR LF, and a surrogate pair must all survive the write and
    // read unchanged.
    const QString sql = QStringLiteral("create trigger \"ä\"\r\nafter insert on t\tbegin\n"
                                       "  select 'it''s'; -- \U0001F600\r\nend");
    const TClipTriggers triggers = ReadBack<TClipTriggers>(Bytes(*Trigger("trg", sql, true)));
    ASSERT_EQ(triggers.Items.size(), 1);
    EXPECT_EQ(triggers.Items[0], (TClipTriggerInfo{"trg", sql, true}));

    TClipIndexes indexes;
    // A value left out on writing, such as the empty strings here, must read back as empty.
    indexes.Items << TClipIndexInfo{
        {{"a", "", "", ""}, {"b", "", "DESC", "True"}}, "REPLACE", "ix", "Primary"};
    EXPECT_EQ(ReadBack<TClipIndexes>(Bytes(indexes)).Items, indexes.Items);
}

TEST(TextForm, ReadsWhatAWriterMayAlsoWrite) {
    // Doubled quotes, a named component, other blanks and case.
    const TClipObjects objects =
        ReadBack<TClipObjects>("object Carrier: tclipobjects\n DatabaseAlias = 'it''s' + 'x'\n"
                               " Items.Strings = ()\nEND");
    EXPECT_EQ(objects.DatabaseAlias, "it'sx");
    EXPECT_TRUE(objects.Items.isEmpty());
}

TEST(TextForm, RefusesWhatItCannotRead) {
    RegisterClipObjectClasses();
    // Each text must raise Exception rather than yield a partly filled carrier. The two cases
    // without a comment are a number for a text and a quoted text for a boolean.
    const char* bad[] = {
        "object TClipFields\r\n  Items = <>\r\n",           // no end
        "object TNoSuchClass\r\nend\r\n",                   // not registered
        "object TClipFields\r\n  Color = 'red'\r\nend\r\n", // unknown property
        "object TClipFields\r\n  Items = <\r\n    item\r\n      Size = 1\r\n    end>\r\nend",
        "object TClipTriggers\r\n  Items = <\r\n    item\r\n      IsTemporary = 'x'\r\n    "
        "end>\r\nend",
        "object TClipFields\r\n  Items = <>\r\nend\r\nextra",         // text after end
        "object TClipObjects\r\n  DatabaseAlias = 'open\r\nend\r\n",  // unterminated
        "object TClipObjects\r\n  DatabaseAlias = #70000\r\nend\r\n", // not a UTF-16 code
        "object TClipObjects\r\n  DatabaseAlias = 'a' +\r\nend\r\n",  // dangling +
        "object TClipObjects\r\n  DatabaseAlias = 12\r\nend\r\n",     // a number for a text
        "object TClipObjects\r\n  DatabaseAlias = -\r\nend\r\n",      // a bare minus
        "object TClipObjects\r\n  DatabaseAlias = 12ab\r\nend\r\n",   // digits then letters
        "object TClipObjects\r\n  DatabaseAlias = 1234567890123456789\r\nend\r\n", // too long
    };
    for (const char* text : bad)
        EXPECT_THROW(BytesToComponent(QByteArray(text)), Exception) << text;
    // Empty input is not an error: it reads as no carrier at all.
    EXPECT_EQ(BytesToComponent(QByteArray()), nullptr);
    EXPECT_EQ(StringToComponent(QString()), nullptr);
    // Deep nesting is refused rather than followed.
    QByteArray deep = "object TClipIndexes\r\n";
    // 5000 levels of open collections with no end. The reader must throw rather than follow them.
    for (int i = 0; i < 5000; ++i)
        deep += "Items = < item ";
    EXPECT_THROW(BytesToComponent(deep), Exception);
}

TEST(TextForm, FillsAnInstanceOfItsOwnClassOnly) {
    TClipFields fields;
    TClipFields source;
    source.Items << TClipFieldInfo{"x", "", "", "", "", "", "", "", ""};
    // Given an instance, the reader fills it and returns null instead of a new carrier.
    EXPECT_EQ(BytesToComponent(Bytes(source), &fields), nullptr);
    EXPECT_EQ(fields.Items, source.Items);
    TClipTriggers triggers;
    // An instance of a different class from the one the text names is refused with an exception.
    EXPECT_THROW(BytesToComponent(Bytes(source), &triggers), Exception);
}

// --- the clipboard ---

TEST(ClipTools, OneCopyPutsAllItsFormatsTogether) {
    RegisterClipObjectClasses();
    // Clearing first keeps clipboard content left by earlier tests from passing the checks below.
    QGuiApplication::clipboard()->clear();
    TClipTriggers triggers;
    triggers.Items << TClipTriggerInfo{"trg", "create trigger trg", false};
    {
        // Writes made while the batch lives are held back and reach the clipboard together when
        // the batch goes out of scope.
        TClipboardBatch batch;
        ClipboardSetComponent("application/x-test-trigger", triggers);
        ClipboardSetText("plain");
        ClipboardSetBytes("text/csv", "a,b\r\n");
        // Nothing reaches the clipboard before the copy has ended.
        EXPECT_FALSE(ClipboardHasFormat("text/csv"));
    }
    // All three formats sit in the one mime data the batch set.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "plain");
    QByteArray bytes;
    ASSERT_TRUE(ClipboardGetBytes("text/csv", bytes));
    EXPECT_EQ(bytes, "a,b\r\n");
    std::unique_ptr<TClipComponent> read;
    ASSERT_TRUE(ClipboardGetComponent("application/x-test-trigger", read));
    ASSERT_NE(dynamic_cast<TClipTriggers*>(read.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TClipTriggers*>(read.get())->Items, triggers.Items);

    // A missing format and bytes that are no carrier are both just "nothing".
    EXPECT_FALSE(ClipboardGetBytes("application/x-none", bytes));
    EXPECT_TRUE(bytes.isEmpty());
    // Outside a batch this write is seen by the next read at once. The truncated text is no
    // carrier: it reads as false and a null component, not as an exception.
    ClipboardSetBytes("application/x-test-trigger", "object TClipTriggers\r\n  Items = <");
    EXPECT_FALSE(ClipboardGetComponent("application/x-test-trigger", read));
    EXPECT_EQ(read, nullptr);
    EXPECT_FALSE(ClipboardGetComponent("application/x-none", read));
}

// --- printing settings ---

TEST(PrintingSettings, EveryLinkRoundTripsOnOneLine) {
    // One set of options in which every value differs from the defaults.
    TReportLinkOptions changed;
    // A quote, a line break, a letter above 127 and more than 64 characters.
    changed.Title = QStringLiteral("Sales 'Q1'\r\nRegion = Île-de-France ") + QString(60, u'x');
    changed.Orientation = QPageLayout::Landscape;
    changed.Margins = QMarginsF(5, 6.5, 7, 0);
    changed.PageNumbers = false;
    changed.ColumnHeaders = false;
    changed.GridLines = false;
    // Four link kinds times two option sets gives eight combinations. Each must be one line
    // starting with the link's class name and must read back equal.
    for (TReportLinkKind kind : {rlGrid, rlRichEdit, rlMemo, rlSynEdit})
        for (const TReportLinkOptions& options : {TReportLinkOptions(), changed}) {
            const QString value = ReportLinkToSettingsText(kind, options);
            SCOPED_TRACE(value.toStdString());
            EXPECT_FALSE(value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')));
            EXPECT_TRUE(value.startsWith(QStringLiteral("object ") + ReportLinkClassName(kind)));
            TReportLinkOptions read;
            // The target starts with GridLines opposite to the expected value, so a read that
            // skipped the property would be caught.
            read.GridLines = !options.GridLines;
            ASSERT_TRUE(ReportLinkFromSettingsText(value, kind, read));
            EXPECT_EQ(read, options);
        }
    // Defaults as the text form writes them: empty texts are left out.
    EXPECT_EQ(DecodeString(ReportLinkToSettingsText(rlGrid, TReportLinkOptions())),
              QStringLiteral("object TGridReportLink\r\n  Orientation = poPortrait\r\n"
                             "  LeftMargin = 12700\r\n  TopMargin = 12700\r\n"
                             "  RightMargin = 12700\r\n  BottomMargin = 12700\r\n"
                             "  PageNumbers = True\r\n  ColumnHeaders = True\r\n"
                             "  GridLines = True\r\nend\r\n"));
}

TEST(PrintingSettings, AValueThatDoesNotReadLeavesTheOptionsAsTheyWere) {
    // Builds a grid link's setting from property lines, in the same encoded one-line form the
    // writer produces.
    const auto value = [](const char* body) {
        return EncodeString(QStringLiteral("object TGridReportLink\r\n") + QLatin1String(body) +
                            QStringLiteral("end\r\n"));
    };
    // Each of these is refused: no text, another format, another link's class, an unknown enum
    // value, out-of-range margins, a quoted number, a quoted boolean, a number for the title, and
    // unknown properties.
    const QString bad[] = {
        QString(),
        QStringLiteral(R"({"GridLines":false})"),                          // another program's form
        EncodeString(QStringLiteral("object TMemoReportLink\r\nend\r\n")), // another link's
        value("  Orientation = poSideways\r\n"),
        value("  LeftMargin = -1\r\n"),
        value("  TopMargin = 100001\r\n"),
        value("  RightMargin = '12700'\r\n"),
        value("  GridLines = 'no'\r\n"),
        value("  ReportTitle = 5\r\n"),
        value("  Color = clRed\r\n"),
        value("  GridLines = False\r\n  PageNumbers = True\r\n  Rows = 3\r\n"),
    };
    TReportLinkOptions kept;
    kept.Title = QStringLiteral("kept");
    for (const QString& text : bad) {
        TReportLinkOptions options = kept;
        // A refused text must leave every field as it was, including a valid GridLines that was
        // read before the unknown Rows.
        EXPECT_FALSE(ReportLinkFromSettingsText(text, rlGrid, options)) << text.toStdString();
        EXPECT_EQ(options, kept) << text.toStdString();
    }
    // Properties left out take their defaults.
    TReportLinkOptions options = kept;
    ASSERT_TRUE(ReportLinkFromSettingsText(value("  GridLines = False\r\n"), rlGrid, options));
    TReportLinkOptions expected;
    expected.GridLines = false;
    EXPECT_EQ(options, expected);
}

TEST(PrintingSettings, ThePaperRoundTripsAndABadValueIsIgnored) {
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A5));
    // The printer setting is one line, like the link settings.
    const QString value = PrinterToSettingsText(printer);
    EXPECT_FALSE(value.contains(QLatin1Char('\n')));
    QPrinter other;
    other.setPageSize(QPageSize(QPageSize::Letter));
    ASSERT_TRUE(PrinterFromSettingsText(value, other));
    EXPECT_EQ(other.pageLayout().pageSize().id(), QPageSize::A5);
    // Each of these must be refused without touching the A5 paper already read: empty text,
    // nonsense, another format, a number for the paper size, and an unknown property.
    for (const char* bad : {"", "nonsense", R"({"PageSize":5})",
                            "object TReportPrinter\x01  PaperSize = 4\x01"
                            "end",
                            "object TReportPrinter\x01  Copies = 2\x01"
                            "end"}) {
        EXPECT_FALSE(PrinterFromSettingsText(QString::fromLatin1(bad), other)) << bad;
        EXPECT_EQ(other.pageLayout().pageSize().id(), QPageSize::A5) << bad;
    }
    // A paper this Qt does not know, or a printer that is gone, leaves the printer's own.
    ASSERT_TRUE(PrinterFromSettingsText(
        QStringLiteral("object TReportPrinter\x01  PrinterName = 'gone'\x01  PaperSize = "
                       "'Papyrus'\x01"
                       "end"),
        other));
    EXPECT_EQ(other.pageLayout().pageSize().id(), QPageSize::A5);
}

} // namespace
