// The dataset base driven through the in-memory dataset: navigation with several buffer
// rings, client-side filters, Locate and Lookup, bookmarks, editing, copying rows.

#include "quenta/core/QNMemDataSet.h"

#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <optional>
#include <ostream>

namespace {

// A link that makes the dataset keep `rows` record buffers, like a grid showing them.
class RingLink : public TDataLink {
public:
    // Asks the linked dataset to keep `rows` record buffers, so navigation and editing run with
    // several rows held at once.
    explicit RingLink(int rows) { SetBufferCount(rows); }
};

// One fixture row; `name` left empty means Add never sets NAME, so the stored value stays null.
struct Row {
    qint64 id;
    std::optional<QString> name; // nullopt: null
    QString code;
    double price;
};

// Rows 2 and 5 differ in case ("SMITH   " also has trailing blanks, "SM" against "sm"), row 3 has
// a null NAME, and the prices 1.5, 2.5 and 2.0 let the tests tell fractional keys from rounded
// ones.
const std::vector<Row> People = {
    {1, QStringLiteral("Adams"), QStringLiteral("a1"), 1.5},
    {2, QStringLiteral("SMITH   "), QStringLiteral("SM"), 2.5},
    {3, std::nullopt, QStringLiteral("x"), 3.0},
    {4, QStringLiteral("Baker"), QStringLiteral("b4"), 2.0},
    {5, QStringLiteral("smithers"), QStringLiteral("sm"), 7.25},
};

// ID (64-bit integer), NAME (wide text), CODE (8-bit text), PRICE (float), NOTE (wide memo),
// DATA (blob), filled with the rows given.
class MemFixture {
public:
    // Wires dataset, source and link before Open, then appends every row and returns to the first
    // one. NOTE and DATA are never set here, so they are null in each fixture row.
    explicit MemFixture(const std::vector<Row>& rows = People) {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 20);
        ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftWideMemo);
        ds.FieldDefs().Add(QStringLiteral("DATA"), ftBlob);
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
        ds.Open();
        for (const Row& row : rows)
            Add(row);
        // The appends leave the cursor on the last posted row, so this brings it back to row 1.
        ds.First();
    }

    // Each row goes through Append and Post, as a user edit would; PRICE and CODE are always set,
    // NAME only when the row has one.
    void Add(const Row& row) {
        ds.Append();
        F("ID")->SetAsLargeInt(row.id);
        if (row.name)
            F("NAME")->SetAsString(*row.name);
        F("CODE")->SetAsString(row.code);
        F("PRICE")->SetAsFloat(row.price);
        ds.Post();
    }

    TField* F(const char* name) const { return ds.FieldByName(QString::fromLatin1(name)); }
    qint64 Id() const { return F("ID")->AsLargeInt(); }

    // Moves the cursor and leaves it at the end; while a filter is on, only the rows it accepts
    // are collected.
    std::vector<qint64> Ids() {
        std::vector<qint64> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.push_back(Id());
        return ids;
    }
    // Mirror of Ids: it walks from Last back to Bof and leaves the cursor on the first visible
    // row.
    std::vector<qint64> IdsBackwards() {
        std::vector<qint64> ids;
        for (ds.Last(); !ds.Bof(); ds.Prior())
            ids.push_back(Id());
        return ids;
    }

    // Members are destroyed in reverse order, so the link and the source go before the dataset
    // they point at.
    TQNMemDataSet ds;
    TDataSource source;
    // Starts with one buffer while the rows are loaded; Make sets the ring size afterwards.
    RingLink link{1};
};

// The ring size is applied after the rows exist, and First is called again so the cursor starts on
// row 1 with the new buffer count.
std::unique_ptr<MemFixture> Make(const std::vector<Row>& rows = People, int ringSize = 1) {
    auto f = std::make_unique<MemFixture>(rows);
    f->link.SetBufferCount(ringSize);
    f->ds.First();
    return f;
}

} // namespace

// --- navigation ---

class MemNavigation : public testing::TestWithParam<int> {};

// The same checks run for each ring size. RecNo counts from 1, Last sets Eof, and Next at the end
// keeps the last row current.
TEST_P(MemNavigation, WalksBothWaysAndNumbersRows) {
    auto f = Make(People, GetParam());
    TQNMemDataSet& ds = f->ds;
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(f->IdsBackwards(), (std::vector<qint64>{5, 4, 3, 2, 1}));

    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // From row 1, moving by 3 lands on row 4 (1 + 3).
    ds.MoveBy(3);
    EXPECT_EQ(f->Id(), 4);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(f->Id(), 5);

    ds.SetRecNo(2);
    EXPECT_EQ(f->Id(), 2);
    ds.SetRecNo(0); // ignored
    EXPECT_EQ(f->Id(), 2);
    ds.SetRecNo(6); // beyond the rows: ignored
    EXPECT_EQ(f->Id(), 2);
    ds.SetRecNo(5);
    EXPECT_EQ(f->Id(), 5);
    EXPECT_EQ(ds.RecNo(), 5);
}

// Ring sizes 1 and 3 hold fewer buffers than the five rows, and 8 holds more than the table has.
INSTANTIATE_TEST_SUITE_P(RingSizes, MemNavigation, testing::Values(1, 3, 8),
                         testing::PrintToStringParamName());

// With no rows the dataset is at both Bof and Eof, RecNo is 0 and asking for row 1 goes nowhere.
// Fields read as null, Locate finds nothing and Delete raises.
TEST(MemDataSet, EmptyDataSet) {
    auto f = Make({});
    TQNMemDataSet& ds = f->ds;
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.SetRecNo(0);
    ds.SetRecNo(1);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(f->F("ID")->IsNull());
    EXPECT_FALSE(ds.Locate(QStringLiteral("ID"), Variant(1), {}));
    EXPECT_EQ(ds.GetFilteredCount(), 0);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

// CreateDataSet takes type, Required and Size from the fields added by hand; the later Open does
// not rebuild the defs, so the size changed to 9 survives.
TEST(MemDataSet, FieldDefsComeFromFieldsAndStay) {
    TQNMemDataSet ds;
    auto id = std::make_unique<TIntegerField>();
    id->SetFieldName(QStringLiteral("N"));
    id->SetRequired(true);
    ds.Fields().Add(std::move(id));
    auto text = std::make_unique<TWideStringField>();
    text->SetFieldName(QStringLiteral("T"));
    text->SetSize(7);
    ds.Fields().Add(std::move(text));
    ds.CreateDataSet();
    ASSERT_EQ(ds.FieldDefs().Count(), 2);
    EXPECT_EQ(ds.FieldDefs()[0]->DataType(), ftInteger);
    EXPECT_TRUE(ds.FieldDefs()[0]->Required());
    EXPECT_EQ(ds.FieldDefs()[1]->Size(), 7);

    // Opening with defs present leaves them as they are.
    ds.FieldDefs()[1]->SetSize(9);
    ds.Open();
    EXPECT_EQ(ds.FieldDefs().Count(), 2);
    EXPECT_EQ(ds.FieldDefs()[1]->Size(), 9);

    // A 32-bit integer field over the store's 64-bit integers keeps its values.
    ds.Append();
    ds.FieldByName(QStringLiteral("N"))->SetAsInteger(-70000);
    ds.FieldByName(QStringLiteral("T"))->SetAsString(QStringLiteral("t"));
    ds.Post();
    ds.Append();
    ds.FieldByName(QStringLiteral("N"))->SetAsInteger(123456);
    ds.Post();
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->AsInteger(), -70000);
    // Value reports a 32-bit integer for this field, even though the store keeps 64-bit integers.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->Value(), Variant(qint32(-70000)));
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->AsInteger(), 123456);
    // Locate starts on row 2 and still finds row 1, so the search is not limited to the rows after
    // the cursor.
    EXPECT_TRUE(ds.Locate(QStringLiteral("N"), Variant(-70000), {}));
    EXPECT_EQ(ds.RecNo(), 1);
}

// --- filters ---

struct FilterCase {
    // Filter text, its options and the ids expected in store order.
    const char* filter;
    TFilterOptions options;
    std::vector<qint64> ids;
};

// The filter and its options, readable in failure messages and test names.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.filter;
    if (c.options.testFlag(TFilterOption::CaseInsensitive))
        *os << " [case-insensitive]";
}

class MemFilter : public testing::TestWithParam<FilterCase> {};

// Each case runs with one buffer and with four. Setting the text alone changes nothing until
// Filtered is on. RecordCount keeps counting the store's five rows while GetFilteredCount counts
// the visible ones.
TEST_P(MemFilter, ShowsOnlyAcceptedRows) {
    const FilterCase& c = GetParam();
    for (int ring : {1, 4}) {
        auto f = Make(People, ring);
        TQNMemDataSet& ds = f->ds;
        ds.SetFilterOptions(c.options);
        ds.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(ds.GetFilteredCount(), 5) << "not filtered yet";
        ds.SetFiltered(true);
        EXPECT_EQ(f->Ids(), c.ids) << c.filter << " ring " << ring;
        std::vector<qint64> backwards(c.ids.rbegin(), c.ids.rend());
        EXPECT_EQ(f->IdsBackwards(), backwards) << c.filter;
        EXPECT_EQ(ds.GetFilteredCount(), int(c.ids.size())) << c.filter;
        EXPECT_EQ(ds.RecordCount(), 5) << "the count of the store";
        ds.SetFiltered(false);
        EXPECT_EQ(f->Ids().size(), 5u);
    }
}

// Worked case: "NAME IS NOT NULL AND PRICE < 3" keeps rows 1 (1.5), 2 (2.5) and 4 (2.0). It drops
// row 3 for its null name and row 5 for its price of 7.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemFilter,
    testing::Values(FilterCase{"ID > 2", {}, {3, 4, 5}}, FilterCase{"PRICE = 2.5", {}, {2}},
                    FilterCase{"NAME IS NULL", {}, {3}},
                    FilterCase{"NAME IS NOT NULL AND PRICE < 3", {}, {1, 2, 4}},
                    FilterCase{"[CODE] = 'sm' OR ID = 1", {}, {1, 5}},
                    FilterCase{"NAME LIKE 'smith%'", {}, {2, 5}}, // ASCII letters match any case
                    FilterCase{"NAME LIKE '%er%'", {}, {4, 5}},
                    // A null never matches LIKE, so NOT LIKE accepts it.
                    FilterCase{"NOT (NAME LIKE 'S%')", {}, {1, 3, 4}},
                    FilterCase{"ID = 99", {}, {}}, FilterCase{"CODE = 'SM'", {}, {2}},
                    FilterCase{"CODE = 'SM'", TFilterOption::CaseInsensitive, {2}}),
    [](const auto& info) { return testsupport::paramName(testing::PrintToString(info.param)); });

// OnFilterRecord is consulted only once Filtered is on. With odd ids kept, the second visible row
// is id 3, so RecNo gives its store position 3 and GetFilteredRecNo gives its visible position 2.
TEST(MemDataSet, FilterRecordEventAndFilteredRecNo) {
    auto f = Make();
    TQNMemDataSet& ds = f->ds;
    // The handler sees what the filter text decided.
    ds.OnFilterRecord = [](TDataSet* d, bool& accept) {
        // The handler gets `accept` already set by the filter text and only narrows it, so a row
        // the text rejects stays rejected.
        accept = accept && d->FieldByName(QStringLiteral("ID"))->AsLargeInt() % 2 == 1;
    };
    EXPECT_EQ(ds.GetFilteredCount(), 5); // no filter until Filtered
    ds.SetFiltered(true);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 3, 5}));
    EXPECT_EQ(ds.GetFilteredCount(), 3);
    ds.First();
    ds.Next();
    EXPECT_EQ(f->Id(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.GetFilteredRecNo(), 2);

    // The text and the event both apply.
    ds.SetFilter(QStringLiteral("ID > 1"));
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{3, 5}));
    EXPECT_EQ(ds.GetFilteredCount(), 2);
}

// Row 4 has a price of 2.0 and passes "PRICE < 5". Once its price is posted as 9 it no longer
// passes, and the cursor moves to row 3, the visible row before it.
TEST(MemDataSet, ARowTheFilterNoLongerAcceptsGivesWayToTheOneBefore) {
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetFilter(QStringLiteral("PRICE < 5"));
    ds.SetFiltered(true);
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), Variant(4), {}));
    ds.Edit();
    f->F("PRICE")->SetAsFloat(9);
    ds.Post();
    EXPECT_EQ(f->Id(), 3);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 3}));
}

// SetFilter accepts the unknown name; the error only comes when the filter is switched on.
TEST(MemDataSet, AFilterNamingNoFieldRaises) {
    auto f = Make();
    f->ds.SetFilter(QStringLiteral("NOSUCH = 1"));
    EXPECT_THROW(f->ds.SetFiltered(true), EDatabaseError);
}

// --- locate and lookup ---

struct LocateCase {
    const char* fields;
    Variant keys;
    TLocateOptions options;
    // Ids run 1 to 5 in store order, so 0 can never be a real row.
    qint64 expected; // 0: not found
};

// Fields, keys and options, readable in failure messages and test names.
void PrintTo(const LocateCase& c, std::ostream* os) {
    *os << c.fields << " = " << c.keys.debugString().toStdString();
    if (c.options.testFlag(TLocateOption::CaseInsensitive))
        *os << " [case-insensitive]";
    if (c.options.testFlag(TLocateOption::PartialKey))
        *os << " [partial]";
}

class MemLocate : public testing::TestWithParam<LocateCase> {};

// The search starts on the last row. On a match, AfterScroll fires exactly once and the cursor
// moves there; on a miss it stays on row 5 with no scroll. RecNo equals the id because ids follow
// store order.
TEST_P(MemLocate, FindsTheFirstMatchingRow) {
    const LocateCase& c = GetParam();
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.Last(); // started at the end, earlier rows are still found
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    const bool found = ds.Locate(QString::fromLatin1(c.fields), c.keys, c.options);
    EXPECT_EQ(found, c.expected != 0) << c.fields << " " << c.keys.debugString().toStdString();
    EXPECT_EQ(f->Id(), c.expected != 0 ? c.expected : 5) << "not found: the cursor stays";
    EXPECT_EQ(scrolls, found ? 1 : 0);
    EXPECT_EQ(ds.RecNo(), int(f->Id()));
}

// Shorthands for the option sets used in the cases below.
const TLocateOptions CI = TLocateOption::CaseInsensitive;
const TLocateOptions Partial = TLocateOption::PartialKey;
const TLocateOptions Both = TLocateOption::CaseInsensitive | TLocateOption::PartialKey;

// Worked cases: "sm" with Both matches both "SMITH" and "smithers", and 5 wins because the search
// starts on the current row. "sm" with Partial alone skips the upper-case "SMITH". "mi" fails
// because a partial key only matches from the start. "B" matches "b4" only when case is ignored.
// The key 2 matches price 2.0, not 1.5. The text "2" is converted before it is compared with ID.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemLocate,
    testing::Values(
        LocateCase{"ID", Variant(4), {}, 4}, LocateCase{"ID", Variant(QStringLiteral("2")), {}, 2},
        LocateCase{"ID", Variant(42), {}, 0},
        // Wide text: trailing blanks ignored on both sides, case only when asked.
        LocateCase{"NAME", Variant(QStringLiteral("SMITH")), {}, 2},
        LocateCase{"NAME", Variant(QStringLiteral("smith")), {}, 0},
        LocateCase{"NAME", Variant(QStringLiteral("smith  ")), CI, 2},
        // The current row (the last) is tried first.
        LocateCase{"NAME", Variant(QStringLiteral("sm")), Both, 5},
        LocateCase{"NAME", Variant(QStringLiteral("Smith")), CI, 2},
        LocateCase{"NAME", Variant(QStringLiteral("SMITH")), Partial, 2},
        LocateCase{"NAME", Variant(QStringLiteral("sm")), Partial, 5},
        LocateCase{"NAME", Variant(QStringLiteral("mi")), Both, 0},
        LocateCase{"NAME", Variant(QStringLiteral("smithers")), Partial, 5},
        // 8-bit text behaves the same.
        LocateCase{"CODE", Variant(QStringLiteral("SM")), {}, 2},
        LocateCase{"CODE", Variant(QStringLiteral("B")), Both, 4},
        LocateCase{"CODE", Variant(QStringLiteral("B")), Partial, 0},
        // A null key matches only a null field.
        LocateCase{"NAME", Variant::null(), {}, 3},
        LocateCase{"NAME;CODE", Variant(VariantArray{Variant::null(), Variant("x")}), {}, 3},
        // Two fields, both compared.
        LocateCase{"NAME;PRICE", Variant(VariantArray{Variant("smithers"), Variant(7.25)}), {}, 5},
        LocateCase{"NAME;PRICE", Variant(VariantArray{Variant("smithers"), Variant(2.5)}), {}, 0},
        LocateCase{"CODE;ID", Variant(VariantArray{Variant("sm"), Variant(5)}), Both, 5},
        // A fractional key is not cut to an integer.
        LocateCase{"PRICE", Variant(2.5), {}, 2}, LocateCase{"PRICE", Variant(7.25), {}, 5},
        LocateCase{"PRICE", Variant(2), {}, 4}, // 1.5 is not rounded to 2 either
        LocateCase{"PRICE", Variant(QStringLiteral("7.25")), {}, 5},
        // A key that does not convert does not match.
        LocateCase{"PRICE", Variant(QStringLiteral("abc")), {}, 0}),
    [](const auto& info) { return testsupport::paramName(testing::PrintToString(info.param)); });

// The failed lookup of the field name leaves the cursor where it was.
TEST(MemDataSet, LocateOnAnUnknownFieldRaises) {
    auto f = Make();
    EXPECT_THROW(f->ds.Locate(QStringLiteral("NOSUCH"), Variant(1), {}), EDatabaseError);
    EXPECT_EQ(f->Id(), 1);
}

// Lookup searches from row 2 without moving the cursor. Several result fields come back as an
// array, where a null NAME stays null. No match, or an empty result list, gives null. Next
// afterwards goes to row 3, so navigation state is unchanged.
TEST(MemDataSet, LookupReturnsValuesAndLeavesTheCurrentRow) {
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(2);
    EXPECT_EQ(ds.Lookup(QStringLiteral("ID"), Variant(4), QStringLiteral("NAME")),
              Variant(QStringLiteral("Baker")));
    EXPECT_EQ(f->Id(), 2);
    const Variant both =
        ds.Lookup(QStringLiteral("CODE"), Variant(QStringLiteral("x")), QStringLiteral("ID;NAME"));
    ASSERT_TRUE(both.isArray());
    EXPECT_EQ(both.at(0), Variant(qint64(3)));
    EXPECT_TRUE(both.at(1).isNull());
    EXPECT_TRUE(ds.Lookup(QStringLiteral("ID"), Variant(9), QStringLiteral("NAME")).isNull());
    EXPECT_TRUE(ds.Lookup(QStringLiteral("ID"), Variant(4), QString()).isNull());
    EXPECT_EQ(f->Id(), 2);
    ds.Next();
    EXPECT_EQ(f->Id(), 3);
}

// --- bookmarks ---

TEST(MemDataSet, BookmarksFollowTheirRowAndDieWithIt) {
    // In this store a bookmark is four bytes. An empty bookmark sorts before any real one, and a
    // row number past the five rows gives an empty bookmark.
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(3);
    const TBookmark three = ds.GetBookmark();
    ASSERT_EQ(three.size(), 4);
    ds.SetRecNo(4);
    const TBookmark four = ds.GetBookmark();
    EXPECT_LT(ds.CompareBookmarks(three, four), 0);
    EXPECT_GT(ds.CompareBookmarks(four, three), 0);
    EXPECT_EQ(ds.CompareBookmarks(three, three), 0);
    EXPECT_LT(ds.CompareBookmarks({}, three), 0);
    EXPECT_EQ(ds.GetBookmarkForRecNo(3), three);
    EXPECT_TRUE(ds.GetBookmarkForRecNo(9).isEmpty());

    // Rows inserted in front of the row.
    ds.First();
    // Insert puts the new row in front of the current one. After 100 is posted the cursor is on
    // it, so 101 lands in front of 100 and row 3 moves to RecNo 5 (two rows ahead plus its own 3).
    ds.Insert();
    f->F("ID")->SetAsLargeInt(100);
    ds.Post();
    ds.Insert();
    f->F("ID")->SetAsLargeInt(101);
    ds.Post();
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{101, 100, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(ds.BookmarkValid(three));
    ds.GotoBookmark(three);
    EXPECT_EQ(f->Id(), 3);
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(ds.GetBookmark(), three);

    // Deleting makes the following row current. The bookmark of the deleted row turns invalid, and
    // GotoBookmark on it raises without moving the cursor. The count becomes 6 (seven rows minus
    // one).
    ds.Delete();
    EXPECT_EQ(f->Id(), 4);
    EXPECT_FALSE(ds.BookmarkValid(three));
    try {
        ds.GotoBookmark(three);
        FAIL() << "a deleted row's bookmark was found";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Bookmark not found"));
    }
    EXPECT_EQ(f->Id(), 4);
    ds.GotoBookmark(four);
    EXPECT_EQ(f->Id(), 4);
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ds.GetFilteredCount(), 6);
}

// --- editing ---

TEST(MemDataSet, EditPostCancelAndOldValues) {
    // During Edit, OldValue keeps the stored text with its trailing blanks while NewValue shows
    // the edit. Cancel puts the stored text back.
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(2);
    ds.Edit();
    f->F("NAME")->SetAsString(QStringLiteral("Jones"));
    EXPECT_EQ(f->F("NAME")->OldValue(), Variant(QStringLiteral("SMITH   ")));
    EXPECT_EQ(f->F("NAME")->NewValue(), Variant(QStringLiteral("Jones")));
    ds.Cancel();
    EXPECT_EQ(f->F("NAME")->AsString(), QStringLiteral("SMITH   "));

    ds.Edit();
    f->F("NAME")->SetAsString(QStringLiteral("Jones"));
    // Clear makes PRICE null, and Post stores that null.
    f->F("PRICE")->Clear();
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(f->Id(), 2);
    ds.First();
    ds.Next();
    EXPECT_EQ(f->F("NAME")->AsString(), QStringLiteral("Jones"));
    EXPECT_TRUE(f->F("PRICE")->IsNull());

    // In browse state the old values are those of the row shown, wherever the cursor is.
    ds.First();
    ASSERT_EQ(f->Id(), 1);
    EXPECT_EQ(f->F("ID")->OldValue(), Variant(qint64(1)));
    ds.Next();
    EXPECT_EQ(f->F("NAME")->OldValue(), Variant(QStringLiteral("Jones")));

    // An inserted row has no old values.
    ds.Insert();
    EXPECT_TRUE(f->F("NAME")->OldValue().isNull());
    ds.Cancel();
    // Cancelling the insert leaves no row behind, so the store holds its original five ids.
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 3, 4, 5}));
}

// Insert at RecNo 3 puts 30 there and pushes the old row 3 to position 4. Append adds at the end
// wherever the cursor is, so 60 becomes RecNo 7.
TEST(MemDataSet, InsertAppendAndDelete) {
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(3);
    ds.Insert();
    f->F("ID")->SetAsLargeInt(30);
    ds.Post();
    EXPECT_EQ(f->Id(), 30);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Append();
    f->F("ID")->SetAsLargeInt(60);
    ds.Post();
    EXPECT_EQ(f->Id(), 60);
    EXPECT_EQ(ds.RecNo(), 7);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 30, 3, 4, 5, 60}));

    ds.Last();
    ds.Delete(); // the last row: the cursor moves back
    EXPECT_EQ(f->Id(), 5);
    // Row 3 now holds id 30. Deleting it makes the next row, id 3, current.
    ds.SetRecNo(3);
    ds.Delete();
    EXPECT_EQ(f->Id(), 3);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 3, 4, 5}));
    // Deleting until empty leaves RecNo at 0, and an emptied dataset still accepts a new Append.
    while (!ds.IsEmpty())
        ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Append();
    f->F("ID")->SetAsLargeInt(1);
    ds.Post();
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1}));
}

// With ID as the key field, an edited row keeps its place and an inserted row stays current at the
// position where it was inserted (RecNo 4).
TEST(MemDataSet, PostWithKeyFieldsStaysOnThePostedRow) {
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetKeyFieldNames(QStringLiteral("ID"));
    ds.SetRecNo(4);
    ds.Edit();
    f->F("NAME")->SetAsString(QStringLiteral("Baxter"));
    ds.Post();
    EXPECT_EQ(f->Id(), 4);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Insert();
    f->F("ID")->SetAsLargeInt(40);
    ds.Post();
    EXPECT_EQ(f->Id(), 40);
    EXPECT_EQ(ds.RecNo(), 4);
}

// A read-only dataset refuses Edit and Append. Posting an insert with the required CODE unset
// raises and leaves the dataset in dsInsert, so Cancel can drop the row and the count returns to
// 5.
TEST(MemDataSet, ReadOnlyAndRequiredFields) {
    auto f = Make();
    TQNMemDataSet& ds = f->ds;
    ds.SetReadOnly(true);
    EXPECT_FALSE(ds.CanModify());
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Append(), EDatabaseError);
    ds.SetReadOnly(false);
    f->F("CODE")->SetRequired(true);
    ds.Append();
    f->F("ID")->SetAsLargeInt(6);
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 5);
}

// Closing a dataset with a pending edit posts it; when the post fails the error reaches the
// caller and the edit is still there.
TEST(MemDataSet, CloseInEditStatePostsOrKeepsTheEdit) {
    {
        // With no BeforePost handler, Close posts the pending edit and the dataset ends up
        // inactive.
        auto f = Make();
        f->ds.Edit();
        f->F("NAME")->SetAsString(QStringLiteral("kept"));
        f->ds.Close();
        EXPECT_FALSE(f->ds.Active());
    }
    auto f = Make();
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(2);
    ds.Edit();
    f->F("NAME")->SetAsString(QStringLiteral("Jones"));
    // A throwing BeforePost makes Close fail. The dataset stays active in dsEdit with the edited
    // value, so it can still be posted once the handler is removed.
    ds.BeforePost = [](TDataSet*) { throw EDatabaseError(QStringLiteral("constraint failed")); };
    try {
        ds.Close();
        FAIL() << "the failed post was swallowed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("constraint failed"));
    }
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(f->F("NAME")->AsString(), QStringLiteral("Jones"));
    ds.BeforePost = nullptr;
    ds.Post();
    ds.First();
    ds.Next();
    EXPECT_EQ(f->F("NAME")->AsString(), QStringLiteral("Jones"));

    // An unchanged insert is cancelled, not stored as an empty row.
    ds.Append();
    ds.Close();
    ds.Open();
    // The rows live only while the dataset is open, so reopening starts empty.
    EXPECT_EQ(ds.RecordCount(), 0) << "an in-memory dataset starts empty when reopened";
}

// Destroying a dataset whose pending post fails must not throw out of the destructor; the error
// goes to the application exception handler. The handler is reset afterwards so later tests are
// not affected.
TEST(MemDataSet, FreeingADataSetWhosePostFailsReportsTheError) {
    std::vector<QString> reported;
    SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            reported.push_back(x.message());
        }
    });
    {
        auto f = Make();
        f->ds.Edit();
        f->F("NAME")->SetAsString(QStringLiteral("x"));
        f->ds.BeforePost = [](TDataSet*) { throw EDatabaseError(QStringLiteral("no")); };
    }
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("no")}));
}

// Refresh keeps both the rows and the current row, id 4.
TEST(MemDataSet, RefreshKeepsTheRows) {
    auto f = Make(People, 3);
    TQNMemDataSet& ds = f->ds;
    ds.SetRecNo(4);
    ds.Refresh();
    EXPECT_EQ(f->Id(), 4);
    EXPECT_EQ(f->Ids(), (std::vector<qint64>{1, 2, 3, 4, 5}));
}

// --- raw access ---

TEST(MemDataSet, RawAndNativeFieldData) {
    // ID holds data whose bytes equal Int64ToRaw(1). NOTE is null in every fixture row and row 3
    // has a null NAME, so those reads return false.
    auto f = Make();
    TQNMemDataSet& ds = f->ds;
    QByteArray bytes;
    ASSERT_TRUE(ds.GetRawFieldData(f->F("ID"), bytes));
    EXPECT_EQ(bytes, Int64ToRaw(1));
    EXPECT_FALSE(ds.GetRawFieldData(f->F("NOTE"), bytes));
    ds.SetRecNo(3);
    EXPECT_FALSE(ds.GetNativeFieldData(f->F("NAME"), bytes));
    ds.Edit();
    int changes = 0;
    f->F("NAME")->OnChange = [&](TField*) { ++changes; };
    // Setting raw data with `true` fires OnChange once and marks the record modified.
    ds.SetRawFieldData(f->F("NAME"), StringToRaw(QStringLiteral("raw")), true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(f->F("NAME")->AsString(), QStringLiteral("raw"));
    ds.SetNativeFieldData(f->F("CODE"), QByteArray("nat"), true);
    EXPECT_TRUE(ds.ActiveRecData()->GetModified(f->F("CODE")->Index()));
    // Empty raw bytes leave PRICE null after the post.
    ds.SetRawFieldData(f->F("PRICE"), {}, false);
    ds.Post();
    EXPECT_EQ(f->F("CODE")->AsString(), QStringLiteral("nat"));
    EXPECT_TRUE(f->F("PRICE")->IsNull());

    EXPECT_TRUE(ds.HasFullData(f->F("CODE")));
    // Dropping the data of 8-bit text fields affects CODE only. The base dataset cannot fetch the
    // data again, so RequestFullData returns false.
    ds.DiscardData({ftString});
    EXPECT_FALSE(ds.HasFullData(f->F("CODE")));
    EXPECT_FALSE(ds.RequestFullData(f->F("CODE")));
    EXPECT_TRUE(ds.HasFullData(f->F("ID")));
    EXPECT_EQ(ds.GetOriginFieldName(f->F("ID")), QStringLiteral("ID"));
}

// --- copying ---

namespace {

// Blobs it has let go of it reads again on request, as an SQL result does.
class ReloadingDataSet : public TQNMemDataSet {
public:
    // The bytes handed back on reload, and how often a reload happened.
    QByteArray blob;
    int loads = 0;
    // Only DATA is reloaded, and only when its data has been dropped. For any field the result is
    // whether data is now present.
    bool RequestFullData(TField* field) override {
        if (!HasFullData(field) && field->FieldName() == QStringLiteral("DATA")) {
            ++loads;
            ActiveRecData()->SetBlobData(field->Index(), blob);
            ActiveRecData()->SetHasData(field->Index(), true);
        }
        return HasFullData(field);
    }
};

} // namespace

// CopyRecord appends the source's current row. Fields are matched by name, so ONLYHERE is skipped.
// The dropped blob is requested from the source exactly once, and "Grüße" survives the move from
// wide to 8-bit text. A closed source raises for both CopyRecord and CopyRecs.
TEST(MemDataSet, CopyRecordAsksTheSourceForWholeBlobs) {
    ReloadingDataSet source;
    source.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    source.FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 10);
    source.FieldDefs().Add(QStringLiteral("DATA"), ftBlob);
    source.FieldDefs().Add(QStringLiteral("ONLYHERE"), ftFloat);
    source.Open();
    source.blob = QByteArray("\x01\x02\x03", 3);
    source.Append();
    source.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(7);
    source.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Grüße"));
    source.FieldByName(QStringLiteral("DATA"))->SetAsBytes(source.blob);
    source.Post();
    // The row's blob is left out, the way an SQL result fetched without blobs has it.
    source.DiscardData(source.FieldByName(QStringLiteral("DATA")));
    ASSERT_FALSE(source.HasFullData(source.FieldByName(QStringLiteral("DATA"))));

    TQNMemDataSet target;
    target.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    target.FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    target.FieldDefs().Add(QStringLiteral("DATA"), ftBlob);
    target.Open();
    target.CopyRecord(&source);
    EXPECT_EQ(source.loads, 1);
    EXPECT_EQ(target.RecordCount(), 1);
    EXPECT_EQ(target.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 7);
    EXPECT_EQ(target.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Grüße"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("DATA"))->AsBytes(), source.blob);

    source.Close();
    try {
        target.CopyRecord(&source);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Source dataset closed"));
    }
    EXPECT_THROW(target.CopyRecs(&source), EDatabaseError);
}

// AssignFields copies all six definitions with their types and sizes (PRICE has size 0). CopyRecs
// opens the copy and brings over the five rows with memo and blob data, keeping nulls as nulls,
// and returns the source to row 4.
TEST(MemDataSet, AssignFieldsAndCopyRecs) {
    auto f = Make(People, 3);
    f->ds.SetRecNo(4);
    f->ds.Edit();
    f->F("NOTE")->SetAsString(QStringLiteral("a note"));
    f->F("DATA")->SetAsBytes(QByteArray("\0\1", 2));
    f->ds.Post();

    TQNMemDataSet copy;
    copy.AssignFields(&f->ds);
    ASSERT_EQ(copy.FieldDefs().Count(), 6);
    EXPECT_EQ(copy.FieldDefs()[1]->DataType(), ftWideString);
    EXPECT_EQ(copy.FieldDefs()[1]->Size(), 20);
    EXPECT_EQ(copy.FieldDefs()[2]->Size(), 10);
    EXPECT_EQ(copy.FieldDefs()[3]->Size(), 0);
    copy.CopyRecs(&f->ds);
    EXPECT_TRUE(copy.Active());
    EXPECT_EQ(copy.RecordCount(), 5);
    EXPECT_EQ(f->Id(), 4) << "the source is back on its row";
    ASSERT_TRUE(copy.Locate(QStringLiteral("ID"), Variant(4), {}));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("a note"));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("DATA"))->AsBytes(), QByteArray("\0\1", 2));
    ASSERT_TRUE(copy.Locate(QStringLiteral("ID"), Variant(3), {}));
    EXPECT_TRUE(copy.FieldByName(QStringLiteral("NAME"))->IsNull());
    EXPECT_TRUE(copy.FieldByName(QStringLiteral("DATA"))->IsNull());
}

// DOUBLE is a calculated field and gets no definition. The bookmark size is 0 before Open and 4
// after it. OnCalcFields runs for each row, so Locate and the filter see computed values: id 3 has
// price 3.75 and DOUBLE 7.5. "DOUBLE > 5" keeps ids 3 (7.5) and 4 (10.0), and id 3 stays current
// because it passes.
TEST(MemDataSet, CalculatedFieldsAreComputedForRowsFiltersAndLocate) {
    TQNMemDataSet ds;
    for (auto [name, kind] :
         {std::pair{"ID", fkData}, {"PRICE", fkData}, {"DOUBLE", fkCalculated}}) {
        std::unique_ptr<TField> field;
        if (QString::fromLatin1(name) == QStringLiteral("ID"))
            field = std::make_unique<TLargeintField>();
        else
            field = std::make_unique<TFloatField>();
        field->SetFieldName(QString::fromLatin1(name));
        field->SetFieldKind(kind);
        ds.Fields().Add(std::move(field));
    }
    ds.OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("DOUBLE"))
            ->SetAsFloat(d->FieldByName(QStringLiteral("PRICE"))->AsFloat() * 2);
    };
    ds.CreateDataSet();
    EXPECT_EQ(ds.FieldDefs().Count(), 2) << "calculated fields have no definition";
    EXPECT_EQ(ds.GetBookmarkSize(), 0);
    ds.Open();
    EXPECT_EQ(ds.GetBookmarkSize(), 4);
    for (int i = 1; i <= 4; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(i);
        ds.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(i * 1.25);
        ds.Post();
    }
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DOUBLE"))->AsFloat(), 2.5);
    // Here the string bookmark equals the bookmark bytes.
    EXPECT_EQ(ds.GetBookmarkStr(), ds.GetBookmark());
    ASSERT_TRUE(ds.Locate(QStringLiteral("DOUBLE"), Variant(7.5), {}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 3);
    ds.SetFilter(QStringLiteral("DOUBLE > 5"));
    ds.SetFiltered(true);
    EXPECT_EQ(ds.GetFilteredCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 3);
}
