/*
 * Exercises a list-backed dataset and the data layer around it: navigation through the record
 * buffer ring at several ring sizes, edit and insert states, bookmarks, event order, calculated
 * fields, filtering, typed field accessors, data links, connections, parameters and definitions.
 * Most tests build rows with MakeDataSet, often attach a TDataSource and a RecordingLink whose
 * buffer count becomes the dataset's ring size, open the dataset and drive it. They then check the
 * current row's ID, RecNo, Bof and Eof, and that every buffer held in the ring shows consecutive
 * ids around ActiveRecord.
 */
#include "ListDataSet.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/Params.h"

#include <gtest/gtest.h>

namespace {

// Copies the string's UTF-16 code units as raw bytes, two per unit, which is the form wide-string
// row values take in ListDataSet rows (compared directly at the Rows() checks). For example, "r5"
// becomes four bytes.
QByteArray Wide(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// ID (integer), NAME (wide string), AMOUNT (float); rows with ids 1..count named "r<id>".
std::unique_ptr<ListDataSet> MakeDataSet(int count) {
    // Row i gets ID i, NAME "r<i>" and AMOUNT i * 1.5, so row 4 holds 6.0; a count of 0 gives an
    // open-able empty dataset. Ids equal row positions, which is why the navigation test can
    // compare RecNo with ID.
    auto ds = std::make_unique<ListDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 20);
    ds->FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
    for (int i = 1; i <= count; ++i)
        ds->AddRow({ValueToBuffer<qint32>(i), Wide(QStringLiteral("r%1").arg(i)),
                    ValueToBuffer<double>(i * 1.5)});
    return ds;
}

int Id(TDataSet& ds) {
    // FieldByName throws EDatabaseError for an unknown name; on an empty dataset the ID field is
    // null and AsInteger then yields 0.
    return ds.FieldByName(QStringLiteral("ID"))->AsInteger();
}

std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    // Walks from First to Eof, so the cursor ends on the last row with Eof set; under a filter
    // only accepted rows are collected.
    ds.First();
    while (!ds.Eof()) {
        ids.push_back(Id(ds));
        ds.Next();
    }
    return ids;
}

// A link that shows `rows` buffers and records what it heard.
class RecordingLink : public TDataLink {
public:
    // The requested buffer count is what the dataset adopts as its ring size once this link is
    // connected through a source.
    explicit RecordingLink(int rows) { SetBufferCount(rows); }
    // Entries appear in the order the notifications arrived; tests clear it before the steps they
    // check.
    QStringList log;

protected:
    // Active() is a bool, so entries read "active:0" or "active:1".
    void ActiveChanged() override { log << QStringLiteral("active:%1").arg(Active()); }
    void DataSetChanged() override { log << QStringLiteral("changed"); }
    void DataSetScrolled(int) override { log << QStringLiteral("scrolled"); }
    // A null field means the whole record changed and is logged as "record:-"; a single edited
    // field is logged by name.
    void RecordChanged(TField* f) override {
        log << QStringLiteral("record:%1").arg(f ? f->FieldName() : QStringLiteral("-"));
    }
    void EditingChanged() override { log << QStringLiteral("editing:%1").arg(Editing()); }
};

} // namespace

// --- navigation through the buffer ring, for several ring sizes ---

struct NavStep {
    // The loop dispatches on these names; any other name would run no operation and only the
    // checks.
    const char* op; // first, last, next, prior, moveby, recno
    int arg;
    // MoveBy returns the number of rows actually moved, which is smaller than arg when an end is
    // reached.
    int moved; // MoveBy result (moveby only)
    // Expected ID after the step; because ids equal positions it is also the expected RecNo.
    int id;
    // Bof is set after First or after a move stopped at the start; Eof after Last or after a move
    // stopped at the end, and a later move clears it.
    bool bof;
    bool eof;
};

// The parameter is the buffer count the link asks for, which becomes the dataset's ring size.
class Navigation : public ::testing::TestWithParam<int> {};

TEST_P(Navigation, MovesThroughSixRowsWhateverTheBufferCount) {
    auto ds = MakeDataSet(6);
    TDataSource source;
    RecordingLink link(GetParam());
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    ds->Open();
    EXPECT_EQ(ds->BufferCount(), GetParam());

    // Worked case: from row 5, moveby -10 moves only 4 rows and stops on row 1 with Bof; from
    // there moveby 10 moves 5 rows to row 6 with Eof. Prior on the first row stays there with Bof
    // still set.
    const NavStep steps[] = {
        {"first", 0, 0, 1, true, false},     {"next", 0, 0, 2, false, false},
        {"next", 0, 0, 3, false, false},     {"moveby", 2, 2, 5, false, false},
        {"next", 0, 0, 6, false, false},     {"next", 0, 0, 6, false, true},
        {"prior", 0, 0, 5, false, false},    {"moveby", -10, -4, 1, true, false},
        {"moveby", 10, 5, 6, false, true},   {"last", 0, 0, 6, false, true},
        {"moveby", -3, -3, 3, false, false}, {"recno", 5, 0, 5, false, false},
        {"prior", 0, 0, 4, false, false},    {"first", 0, 0, 1, true, false},
        {"prior", 0, 0, 1, true, false},
    };
    for (const NavStep& s : steps) {
        // Labels any failure below with the step's operation and argument.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(s.op)).arg(s.arg).toStdString());
        const QLatin1String op(s.op);
        if (op == QLatin1String("first"))
            ds->First();
        else if (op == QLatin1String("last"))
            ds->Last();
        else if (op == QLatin1String("next"))
            ds->Next();
        else if (op == QLatin1String("prior"))
            ds->Prior();
        else if (op == QLatin1String("moveby"))
            EXPECT_EQ(ds->MoveBy(s.arg), s.moved);
        else if (op == QLatin1String("recno"))
            ds->SetRecNo(s.arg);
        EXPECT_EQ(Id(*ds), s.id);
        EXPECT_EQ(ds->RecNo(), s.id);
        EXPECT_EQ(ds->Bof(), s.bof);
        EXPECT_EQ(ds->Eof(), s.eof);
        // The ring may hold fewer buffers than its size, for example right after First, but never
        // more.
        EXPECT_LE(ds->BuffersInUse(), ds->BufferCount());
        // Every held buffer shows consecutive rows.
        for (int i = 0; i < ds->BuffersInUse(); ++i)
            EXPECT_EQ(static_cast<ListDataSet::RowBuffer*>(ds->Buffer(i))->id,
                      s.id - ds->ActiveRecord() + i);
    }
    // Navigation alone leaves the row count at six.
    EXPECT_EQ(ds->RecordCount(), 6);
}

// A ring of 1 holds only the active row, 2 and 3 must turn while walking six rows, and 10 is
// larger than the data so it never fills; each case is named after its count.
INSTANTIATE_TEST_SUITE_P(BufferCounts, Navigation, ::testing::Values(1, 2, 3, 10),
                         ::testing::PrintToStringParamName());

TEST(DataSetNavigation, EmptyDataSetIsBofAndEof) {
    auto ds = MakeDataSet(0);
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 0);
    // With no rows there is nothing to move to, so MoveBy reports 0 rows moved.
    EXPECT_EQ(ds->MoveBy(1), 0);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(DataSetNavigation, ClosedDataSetRefusesToMoveAndReopens) {
    auto ds = MakeDataSet(3);
    // Navigating a dataset that was never opened throws instead of doing nothing.
    EXPECT_THROW(ds->First(), EDatabaseError);
    ds->Open();
    ds->Last();
    ds->Close();
    EXPECT_FALSE(ds->Active());
    // Reopening starts again on the first row, not on the row Last left active before Close.
    EXPECT_EQ(ds->FieldCount(), 0); // default fields go with the cursor
    ds->Open();
    EXPECT_EQ(Id(*ds), 1);
}

// --- editing ---

TEST(DataSetEditing, EditPostAndCancel) {
    auto ds = MakeDataSet(4);
    ds->Open();
    // Moves to row 2, whose NAME is "r2".
    ds->MoveBy(1);
    TField* name = ds->FieldByName(QStringLiteral("NAME"));

    EXPECT_THROW(name->SetAsString(QStringLiteral("x")), EDatabaseError); // not editing
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    name->SetAsString(QStringLiteral("changed"));
    EXPECT_TRUE(ds->Modified());
    // While editing, OldValue still shows the stored value and Value the edited one.
    EXPECT_EQ(name->OldValue().toString(), QStringLiteral("r2"));
    EXPECT_EQ(name->Value().toString(), QStringLiteral("changed"));
    // Cancel drops the edit and returns to browse mode, so the stored "r2" shows again.
    ds->Cancel();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(name->AsString(), QStringLiteral("r2"));

    ds->Edit();
    name->SetAsString(QStringLiteral("kept"));
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(*ds), 2);
    EXPECT_EQ(name->AsString(), QStringLiteral("kept"));
    // Posting an edit rewrites the row in place, so the count stays at four.
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_THROW(ds->Post(), EDatabaseError); // not editing
}

TEST(DataSetEditing, EditAfterScrollingInsideTheRingPostsTheActiveRow) {
    // The descendant's cursor stays on the last fetched row while the active row moves
    // inside the ring; posting must still write the active row.
    auto ds = MakeDataSet(5);
    TDataSource source;
    // With a ring of five, Open fetches all five rows, which puts the descendant's cursor on row 5
    // while the active row is row 1.
    RecordingLink link(5);
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("second"));
    ds->Post();
    // Rows()[1] is the row with ID 2 and values[1] is its NAME; Rows()[4], where the cursor sat,
    // must stay untouched.
    EXPECT_EQ(ds->Rows()[1].values[1], Wide(QStringLiteral("second")));
    EXPECT_EQ(ds->Rows()[4].values[1], Wide(QStringLiteral("r5")));
}

TEST(DataSetEditing, CheckBrowseModePostsOnlyWhenModified) {
    auto ds = MakeDataSet(2);
    ds->Open();
    ds->Edit();
    // Moving while in edit state with nothing modified cancels the edit instead of posting it.
    ds->Next(); // nothing changed: cancelled
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(*ds), 2);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("moved on"));
    // Moving with a modified field posts first, so row 2 (Rows()[1]) keeps the new NAME.
    ds->Prior(); // changed: posted
    EXPECT_EQ(ds->Rows()[1].values[1], Wide(QStringLiteral("moved on")));
}

TEST(DataSetEditing, InsertAppendAndCancelledInsert) {
    auto ds = MakeDataSet(3);
    ds->Open();
    ds->Next(); // on id 2
    // Insert opens a new empty row in front of the active row 2, with every field null.
    ds->Insert();
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->IsNull());
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(Id(*ds), 10);
    // The posted row stays where it was inserted, between 1 and 2, and is the active row
    // afterwards.
    EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 10, 2, 3}));

    // Append adds after the last row regardless of the cursor position, here giving 1, 10, 2, 3,
    // 20.
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(20);
    ds->Post();
    EXPECT_EQ(Id(*ds), 20);
    EXPECT_TRUE(ds->Bof() == false);
    EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 10, 2, 3, 20}));

    // Position 3 in 1, 10, 2, 3, 20 is the row with ID 2; cancelling the insert there returns to
    // it and leaves five rows.
    ds->SetRecNo(3);
    ds->Insert();
    ds->Cancel();
    EXPECT_EQ(Id(*ds), 2);
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetEditing, InsertIntoEmptyAndEditOfEmptyInserts) {
    auto ds = MakeDataSet(0);
    ds->Open();
    // An empty dataset has no row to edit, so Edit starts an insert instead, and IsEmpty turns
    // false while that row is pending.
    ds->Edit(); // nothing to edit: becomes an insert
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_FALSE(ds->IsEmpty());
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    ds->Post();
    EXPECT_EQ(Ids(*ds), (std::vector<int>{7}));
    ds->Insert();
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSetEditing, DeleteKeepsTheCursorOnANeighbour) {
    auto ds = MakeDataSet(4);
    ds->Open();
    // Deleting row 2 of 1, 2, 3, 4 moves to the row after it, ID 3.
    ds->SetRecNo(2);
    ds->Delete();
    EXPECT_EQ(Id(*ds), 3);
    ds->Last();
    // Deleting the last row (ID 4) has no row after it, so the cursor falls back to the previous
    // row, ID 3.
    ds->Delete();
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 3}));
    ds->First();
    ds->Delete();
    // The two deletes from First remove IDs 1 and 3, so the dataset is empty and a third delete
    // throws.
    ds->Delete();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(DataSetEditing, RequiredAndReadOnlyFieldsAreChecked) {
    auto ds = MakeDataSet(1);
    // Set on the definitions before Open so the fields made on Open carry them: ID required, NAME
    // read-only.
    ds->FieldDefs()[0]->SetRequired(true);
    ds->FieldDefs()[1]->SetAttributes(TFieldAttribute::ReadOnly);
    ds->Open();
    ds->Append();
    EXPECT_THROW(ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")),
                 EDatabaseError);
    try {
        ds->Post();
        FAIL() << "posted without the required field";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'ID' must have a value"));
    }
    // A refused Post keeps the insert pending with its values, so the missing field can still be
    // filled and posted.
    EXPECT_EQ(ds->State(), dsInsert); // nothing lost: still inserting
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 2);
}

// --- bookmarks ---

TEST(DataSetBookmarks, GotoBookmarkFindsTheRowAgain) {
    auto ds = MakeDataSet(5);
    ds->Open();
    // From row 1, MoveBy(3) lands on ID 4, the row the bookmark marks.
    ds->MoveBy(3);
    const TBookmark mark = ds->GetBookmark();
    // The test expects a four-byte bookmark and stops here if that does not hold, since the rest
    // depends on it.
    ASSERT_EQ(mark.size(), 4);
    ds->First();
    ds->SetRecNo(2);
    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(99);
    ds->Post();
    // Inserting ID 99 before row 2 shifted row 4 to position 5, yet the bookmark still finds ID 4,
    // so it follows the row and not its position.
    ds->GotoBookmark(mark);
    EXPECT_EQ(Id(*ds), 4);
    EXPECT_TRUE(ds->BookmarkValid(mark));
    ds->Delete();
    // Once its row is deleted the bookmark is reported invalid and jumping to it throws.
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);
    ds->GotoBookmark({}); // no bookmark: nothing happens
}

TEST(DataSetBookmarks, NoBookmarkWhileInsertingOrEmpty) {
    auto ds = MakeDataSet(1);
    ds->Open();
    ds->Append();
    // A pending appended row has no bookmark yet, so an empty one is returned.
    EXPECT_TRUE(ds->GetBookmark().isEmpty());
    ds->Cancel();
    ds->Delete();
    // Cancelling the append and deleting the only row leaves an empty dataset, which also has no
    // bookmark.
    EXPECT_TRUE(ds->GetBookmark().isEmpty());
}

// --- events ---

TEST(DataSetEvents, SequencesOfOpenScrollEditPostAndClose) {
    auto ds = MakeDataSet(2);
    QStringList log;
    // Each handler appends its fixed name; name points at a string literal, so it stays valid for
    // the handler's whole life.
    auto rec = [&log](const char* name) {
        return [&log, name](TDataSet*) { log << QLatin1String(name); };
    };
    ds->BeforeOpen = rec("BeforeOpen");
    ds->AfterOpen = rec("AfterOpen");
    ds->BeforeScroll = rec("BeforeScroll");
    ds->AfterScroll = rec("AfterScroll");
    ds->BeforeEdit = rec("BeforeEdit");
    ds->AfterEdit = rec("AfterEdit");
    ds->BeforePost = rec("BeforePost");
    ds->AfterPost = rec("AfterPost");
    ds->BeforeInsert = rec("BeforeInsert");
    ds->OnNewRecord = rec("OnNewRecord");
    ds->AfterInsert = rec("AfterInsert");
    ds->BeforeCancel = rec("BeforeCancel");
    ds->AfterCancel = rec("AfterCancel");
    ds->BeforeDelete = rec("BeforeDelete");
    ds->AfterDelete = rec("AfterDelete");
    ds->BeforeClose = rec("BeforeClose");
    ds->AfterClose = rec("AfterClose");

    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
    ds->Post();
    ds->Append();
    ds->Cancel();
    ds->Delete();
    ds->Close();
    // Order traced: Open ends with AfterScroll only; Next gives a Before/After scroll pair; Post
    // and Cancel fire no scroll events; Append and Delete each wrap their scroll between their own
    // Before and After events, and OnNewRecord comes after BeforeScroll.
    EXPECT_EQ(log.join(u' '),
              QStringLiteral("BeforeOpen AfterOpen AfterScroll BeforeScroll AfterScroll "
                             "BeforeEdit AfterEdit BeforePost AfterPost "
                             "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll "
                             "BeforeCancel AfterCancel "
                             "BeforeDelete BeforeScroll AfterDelete AfterScroll "
                             "BeforeClose AfterClose"));
}

TEST(DataSetEvents, FailedOpenLeavesTheDataSetClosed) {
    auto ds = MakeDataSet(1);
    ds->FieldDefs()[0]->SetDataType(ftCursor); // no field class for it
    // Open fails when a field cannot be created, and the dataset must be left fully closed, with
    // no cursor open either.
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(ds->IsCursorOpen());
}

// --- calculated fields and filtering ---

TEST(DataSetCalcFields, ComputedOnFetchAndWhenADataFieldChanges) {
    auto ds = MakeDataSet(3);
    auto doubled = std::make_unique<TLargeintField>();
    doubled->SetFieldName(QStringLiteral("DOUBLED"));
    doubled->SetFieldKind(fkCalculated);
    // Persistent fields: the data fields must be listed too.
    for (int i = 0; i < ds->FieldDefs().Count(); ++i)
        ds->FieldDefs()[i]->CreateField(ds.get());
    TField* calc = ds->Fields().Add(std::move(doubled));
    ds->OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("DOUBLED"))
            ->SetAsLargeInt(2 * d->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    };
    ds->Open();
    EXPECT_FALSE(ds->DefaultFields());
    ds->Last();
    // After Last the row has ID 3, so the handler stores 2 * 3 = 6.
    EXPECT_EQ(calc->AsLargeInt(), 6);
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(21);
    // Changing a data field while editing recomputes calculated fields at once: 2 * 21 = 42.
    EXPECT_EQ(calc->AsLargeInt(), 42);
    EXPECT_TRUE(ds->Modified());
    ds->Post();
    // A new record starts with its calculated fields empty, then computed as it changes.
    ds->Insert();
    // The new row's calculated field stays null until a data field is set; setting ID 5 then gives
    // 10.
    EXPECT_TRUE(calc->IsNull());
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    EXPECT_EQ(calc->AsLargeInt(), 10);
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->Close();
    // Persistent fields survive Close: three data fields plus DOUBLED.
    EXPECT_EQ(ds->FieldCount(), 4); // persistent fields stay
}

// Whether a dataset has calculated fields is kept as fields come, go and change kind: a field
// turned calculated inside the list is computed, a removed or re-kinded one no longer is.
TEST(DataSetCalcFields, FollowTheFieldListAsFieldsChangeKindAndLeave) {
    auto ds = MakeDataSet(3);
    for (int i = 0; i < ds->FieldDefs().Count(); ++i)
        ds->FieldDefs()[i]->CreateField(ds.get());
    auto made = std::make_unique<TLargeintField>();
    made->SetFieldName(QStringLiteral("DOUBLED"));
    TField* calc = ds->Fields().Add(std::move(made)); // a data field while it is added
    int computed = 0;
    ds->OnCalcFields = [&](TDataSet* d) {
        ++computed;
        d->FieldByName(QStringLiteral("DOUBLED"))
            ->SetAsLargeInt(2 * d->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    };
    // The kind changes while the field is already in the list, and the dataset must still start
    // computing it.
    calc->SetFieldKind(fkCalculated);
    ds->Open();
    ds->Last();
    EXPECT_EQ(calc->AsLargeInt(), 6);
    EXPECT_GT(computed, 0);
    ds->Close();

    calc->SetFieldKind(fkLookup);
    calc->SetFieldKind(fkCalculated); // changing between calculated kinds counts it once
    // Remove hands ownership back through the returned pointer; without the field in the list,
    // Open and Last must not call the handler.
    std::unique_ptr<TField> removed = ds->Fields().Remove(calc);
    computed = 0;
    ds->Open();
    ds->Last();
    EXPECT_EQ(computed, 0);
    ds->Close();

    // A calculated field put back is computed again; turned into a data field it is not.
    calc = ds->Fields().Add(std::move(removed));
    ds->Open();
    ds->First();
    EXPECT_GT(computed, 0);
    ds->Close();
    calc->SetFieldKind(fkData);
    // The returned pointer is not kept here; with the field now a data field and removed, no
    // computation is expected.
    ds->Fields().Remove(calc);
    computed = 0;
    ds->Open();
    ds->Last();
    EXPECT_EQ(computed, 0);
}

TEST(DataSetFilter, OnFilterRecordHidesRowsAndResyncLandsOnAnAcceptedRow) {
    auto ds = MakeDataSet(6);
    ds->OnFilterRecord = [](TDataSet* d, bool& accept) {
        // Only even IDs pass, so of 1..6 the dataset shows 2, 4 and 6.
        accept = d->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 0;
    };
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(Ids(*ds), (std::vector<int>{2, 4, 6}));
    ds->Last();
    // Last then Prior moves over the filtered rows only, landing on 4 rather than 5.
    ds->Prior();
    EXPECT_EQ(Id(*ds), 4);
    // The current row stops passing: the resync goes to the accepted row before it.
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    ds->Post();
    // ID 5 fails the filter, so after Post the cursor resyncs to the accepted row before it, ID 2.
    EXPECT_EQ(Id(*ds), 2);
}

// --- typed accessors ---

struct AccessorCase {
    TFieldType type;
    // Parsed by the field class of the given type, so the text must be valid for it.
    const char* text;     // set through AsString
    // Differs from text where the field class normalises its output, as with the Boolean "t" read
    // back as "True".
    const char* expected; // read back through AsString
};

TEST(FieldAccessors, TextRoundTripsThroughEachFieldClass) {
    const AccessorCase cases[] = {
        {ftString, "plain", "plain"},
        {ftWideString, "w\u00e4de", "w\u00e4de"},
        {ftSmallint, "-300", "-300"},
        {ftInteger, "123456", "123456"},
        {ftWord, "65535", "65535"},
        {ftLargeint, "9007199254740993", "9007199254740993"},
        {ftFloat, "2.5", "2.5"},
        {ftCurrency, "12.25", "12.25"},
        {ftBoolean, "t", "True"},
        {ftDate, "2013-07-27", "2013-07-27"},
        {ftTime, "17:49:05", "17:49:05"},
        {ftDateTime, "2013-07-27 17:49:00.250", "2013-07-27 17:49:00.250"},
        {ftGuid, "{8A2E1C1D-0000-4000-8000-00000000ABCD}",
         "{8A2E1C1D-0000-4000-8000-00000000ABCD}"},
        {ftMemo, "memo text", "memo text"},
        {ftWideMemo, "\u4e2d\u6587", "\u4e2d\u6587"},
        {ftBlob, "bytes", "bytes"},
    };
    ListDataSet ds;
    for (const AccessorCase& c : cases)
        ds.FieldDefs().Add(QStringLiteral("F%1").arg(int(c.type)), c.type, 50);
    ds.Open();
    ds.Append();
    for (const AccessorCase& c : cases)
        ds.Fields()[ds.FieldDefs().IndexOf(QStringLiteral("F%1").arg(int(c.type)))]->SetAsString(
            QString::fromUtf8(c.text));
    // Reading happens after Post, so each value has made the round trip through the stored row
    // buffer.
    ds.Post();
    for (const AccessorCase& c : cases) {
        TField* f = ds.FieldByName(QStringLiteral("F%1").arg(int(c.type)));
        SCOPED_TRACE(FieldTypeName(c.type).toStdString());
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.expected));
        EXPECT_FALSE(f->IsNull());
        EXPECT_FALSE(f->Value().isNull());
    }
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F3"))->AsInteger(), 123456);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F25"))->AsLargeInt(), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("F6"))->AsFloat(), 2.5);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("F5"))->AsBoolean());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F7"))->Value().type(), VarType::Currency);
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("F9"))->AsDateTime(), EncodeDate(2013, 7, 27));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F15"))->AsBytes(), QByteArray("bytes"));
    // A blob's display text is a fixed placeholder, while AsString and AsBytes give its contents.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F15"))->Text(), QStringLiteral("(BLOB)"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F15"))->Value().type(), VarType::Bytes);
}

TEST(FieldAccessors, NullsEmptiesAndBadInput) {
    ListDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("S"), ftWideString, 10);
    ds.FieldDefs().Add(QStringLiteral("I"), ftSmallint);
    ds.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("B"), ftBoolean);
    ds.Open();
    ds.Append();
    TField* s = ds.FieldByName(QStringLiteral("S"));
    TField* i = ds.FieldByName(QStringLiteral("I"));
    TField* d = ds.FieldByName(QStringLiteral("D"));
    TField* b = ds.FieldByName(QStringLiteral("B"));
    for (TField* f : {s, i, d, b}) {
        // Every field of a freshly appended row starts null, reads as an empty string and as 0
        // through AsInteger.
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().isNull());
        EXPECT_TRUE(f->AsString().isEmpty());
        EXPECT_EQ(f->AsInteger(), 0);
    }
    s->SetAsString(QString()); // an empty text is a value, not null
    EXPECT_FALSE(s->IsNull());
    // A value longer than the declared size is kept whole.
    s->SetAsString(QString(300, u'x'));
    EXPECT_EQ(s->AsString().size(), 300);
    // A number out of the small integer range is a database error, while unparsable text is a
    // conversion error.
    EXPECT_THROW(i->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(i->SetAsString(QStringLiteral("12a")), EConvertError);
    EXPECT_THROW(d->SetAsString(QStringLiteral("2013-13-45")), EConvertError);
    EXPECT_THROW(b->SetAsString(QStringLiteral("maybe")), EConvertError);
    // Neither failed conversion stored anything, so the field is still null.
    EXPECT_TRUE(i->IsNull()); // failed conversions stored nothing
    // A variant holding text is converted by the field, so "17" reads back as the integer 17.
    i->SetValue(Variant(QStringLiteral("17")));
    EXPECT_EQ(i->AsInteger(), 17);
    i->SetValue(Variant::null());
    EXPECT_TRUE(i->IsNull());
    i->SetAsInteger(5);
    i->Clear();
    EXPECT_TRUE(i->IsNull());
    EXPECT_THROW(ds.FieldByName(QStringLiteral("nope")), EDatabaseError);
}

TEST(FieldBuffers, NativeDateTimeFormsRoundTripAndRejectGarbage) {
    const TDateTime when = EncodeDateTime(2013, 7, 27, 17, 49, 5, 250);
    const QByteArray date = DateTimeToNative(ftDate, when);
    EXPECT_EQ(BufferToValue<qint32>(date),
              QDate(2013, 7, 27).toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
    EXPECT_DOUBLE_EQ(NativeToDateTime(ftDate, date), EncodeDate(2013, 7, 27));
    EXPECT_EQ(BufferToValue<qint32>(DateTimeToNative(ftTime, when)),
              ((17 * 60 + 49) * 60 + 5) * 1000 + 250);
    EXPECT_NEAR(NativeToDateTime(ftDateTime, DateTimeToNative(ftDateTime, when)), when, 1e-9);
    // Before the origin: the fraction is still the time of day.
    EXPECT_NEAR(NativeToDateTime(ftDateTime, DateTimeToNative(ftDateTime, -1.25)), -1.25, 1e-9);
    // Day 0 lies before the first valid day and a negative time is before midnight, so both are
    // rejected; so are a three-byte datetime buffer and a value far past the valid range.
    EXPECT_THROW(NativeToDateTime(ftDate, ValueToBuffer<qint32>(0)), EConvertError);
    EXPECT_THROW(NativeToDateTime(ftTime, ValueToBuffer<qint32>(-1)), EConvertError);
    EXPECT_THROW(NativeToDateTime(ftDateTime, QByteArray(3, 'x')), EConvertError);
    EXPECT_THROW(DateTimeToNative(ftDateTime, 1e9), EConvertError);
}

// --- data sources and links ---

TEST(DataLinks, LinksHearStateAndScrollAndNothingWhileControlsAreDisabled) {
    auto ds = MakeDataSet(5);
    TDataSource source;
    RecordingLink link(2);
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    ds->Open();
    // The link turns active on Open and shows as many records as its two buffers allow.
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(link.RecordCount(), 2);
    link.log.clear();
    ds->Next();
    ds->Next(); // the ring of two turns
    EXPECT_EQ(link.log.join(u' '), QStringLiteral("scrolled scrolled"));
    // After two Next calls the ring of two has turned, and the active row sits in the last buffer,
    // index 1.
    EXPECT_EQ(link.ActiveRecord(), 1);

    link.log.clear();
    ds->DisableControls();
    ds->First();
    ds->Last();
    EXPECT_TRUE(link.log.isEmpty());
    ds->EnableControls();
    // While controls are disabled, nothing is logged; EnableControls then sends one "changed" for
    // everything that happened meanwhile.
    EXPECT_EQ(link.log.join(u' '), QStringLiteral("changed"));

    link.log.clear();
    ds->Edit();
    EXPECT_TRUE(link.Editing());
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
    ds->Cancel();
    EXPECT_EQ(link.log.join(u' '),
              QStringLiteral("editing:1 record:- record:NAME editing:0 changed"));
    ds->Close();
    EXPECT_FALSE(link.Active());
}

// A dataset walked with nothing listening skips its notifications; a link attached on the way
// hears the moves from then on, and one taken away hears nothing more.
TEST(DataLinks, ALinkAttachedDuringAWalkHearsTheMovesAfter) {
    auto ds = MakeDataSet(6);
    ds->Open();
    ds->Next();
    TDataSource source;
    RecordingLink link(1);
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    EXPECT_TRUE(link.Active());
    link.log.clear();
    ds->Next();
    EXPECT_EQ(Id(*ds), 3);
    // A link attached mid-walk with one buffer hears the next move as a single scroll.
    EXPECT_EQ(link.log.join(u' '), QStringLiteral("scrolled"));
    link.log.clear();
    source.SetDataSet(nullptr);
    // Detaching the dataset from the source makes the link inactive, and later moves are not
    // reported to it.
    EXPECT_EQ(link.log.join(u' '), QStringLiteral("active:0"));
    link.log.clear();
    ds->Next();
    EXPECT_EQ(Id(*ds), 4);
    EXPECT_TRUE(link.log.isEmpty());
}

TEST(DataLinks, MasterLinkFollowsTheMasterRowAndCircularLinksAreRefused) {
    auto master = MakeDataSet(3);
    auto detail = MakeDataSet(2);
    TDataSource masterSource;
    masterSource.SetDataSet(master.get());
    TMasterDataLink link(detail.get());
    link.SetFieldNames(QStringLiteral("ID"));
    QList<int> seen;
    int disabled = 0;
    // Records the master's ID that the link exposes at each master change, or -1 when the link has
    // no fields.
    link.OnMasterChange = [&] {
        seen << (link.Fields().empty() ? -1 : link.Fields()[0]->AsInteger());
    };
    link.OnMasterDisable = [&] { ++disabled; };
    link.SetDataSource(&masterSource);
    master->Open();
    master->Next();
    master->Last();
    // Open, Next and Last each produce one master change, carrying IDs 1, 2 and 3.
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    master->Close();
    // Closing the master disables the link once.
    EXPECT_EQ(disabled, 1);

    // The detail feeds a source; that source may not become the master's source chain.
    TDataSource detailSource;
    detailSource.SetDataSet(detail.get());
    TMasterDataLink back(master.get());
    // The refused assignment must leave the source where it was, still on the master.
    EXPECT_THROW(masterSource.SetDataSet(detail.get()), EDatabaseError);
    EXPECT_FALSE(masterSource.IsLinkedTo(master.get()));
    EXPECT_TRUE(masterSource.IsLinkedTo(detail.get()));
    EXPECT_EQ(masterSource.DataSet(), master.get());
    (void)back;
}

// --- connection and parameters ---

class FakeConnection : public TCustomConnection {
public:
    bool connected = false;

protected:
    // Connection state is only this flag, set and cleared by DoConnect and DoDisconnect, so Open
    // and Close run without any server.
    bool GetConnected() override { return connected; }
    void DoConnect() override { connected = true; }
    void DoDisconnect() override { connected = false; }
};

TEST(Connection, DisconnectClosesClientDataSets) {
    FakeConnection connection;
    auto ds = MakeDataSet(1);
    QStringList log;
    connection.BeforeConnect = [&](TCustomConnection*) { log << QStringLiteral("before"); };
    connection.AfterDisconnect = [&](TCustomConnection*) { log << QStringLiteral("after"); };
    connection.RegisterClient(ds.get());
    connection.RegisterClient(ds.get());
    // Registering the same dataset twice lists it once.
    EXPECT_EQ(connection.DataSetCount(), 1);
    connection.Open();
    ds->Open();
    // Closing the connection closes its registered datasets; only the two hooked events are
    // logged.
    connection.Close();
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(log, QStringList({QStringLiteral("before"), QStringLiteral("after")}));
    connection.UnRegisterClient(ds.get());
    EXPECT_EQ(connection.DataSetCount(), 0);
}

TEST(Params, BindingLookupAndCopy) {
    TParams params;
    TParam* id = params.CreateParam(ftUnknown, QStringLiteral("id"), ptInput);
    params.CreateParam(ftUnknown, QStringLiteral("name"), ptInput);
    EXPECT_FALSE(id->Bound());
    EXPECT_TRUE(id->IsNull());
    // Lookup ignores case, and setting an integer binds the parameter and gives it the integer
    // type.
    params.ParamByName(QStringLiteral("ID"))->SetAsInteger(5);
    EXPECT_TRUE(id->Bound());
    EXPECT_EQ(id->DataType(), ftInteger);
    EXPECT_EQ(id->AsString(), QStringLiteral("5"));
    params.ParamByName(QStringLiteral("name"))->SetValue(Variant(QStringLiteral("O'Brien")));
    // A text variant gives an unknown-typed parameter the wide-string type.
    EXPECT_EQ(params.FindParam(QStringLiteral("name"))->DataType(), ftWideString);
    // ParamByName throws for an unknown name, while FindParam returns null instead.
    EXPECT_THROW(params.ParamByName(QStringLiteral("missing")), EDatabaseError);
    EXPECT_EQ(params.FindParam(QStringLiteral("missing")), nullptr);

    TParams copy;
    copy.Assign(params);
    EXPECT_TRUE(copy.IsEqual(params));
    copy[0]->SetAsInteger(6);
    EXPECT_FALSE(copy.IsEqual(params));
    // AssignValues copies the values across, here the 6 set on the copy.
    params.AssignValues(copy);
    EXPECT_EQ(params[0]->AsInteger(), 6);
}

TEST(Definitions, FieldAndIndexDefsFindByNameAndByFields) {
    TFieldDefs defs;
    defs.Add(QStringLiteral("A"), ftInteger);
    defs.Add(QStringLiteral("B"), ftWideString, 30, true);
    // Find ignores case and FieldNo counts from 1; the fourth Add argument marks B as required.
    EXPECT_EQ(defs.Find(QStringLiteral("b"))->FieldNo(), 2);
    EXPECT_TRUE(defs[1]->Required());
    EXPECT_THROW(defs.Find(QStringLiteral("C")), EDatabaseError);
    defs.Delete(0);
    // Deleting the first definition renumbers the rest, so B becomes field 1.
    EXPECT_EQ(defs[0]->FieldNo(), 1);

    TIndexDefs indexes;
    indexes.Add(QStringLiteral("pk"), QStringLiteral("ID"), TIndexOption::Primary);
    TIndexDef* byName = indexes.Add(QStringLiteral("ix_name"), QStringLiteral("LAST; FIRST"));
    byName->SetCaseInsFields(QStringLiteral("LAST"));
    // Without the case-insensitive flag, a request matches an index whose fields begin with the
    // requested ones, so both "last" and "LAST;FIRST" find ix_name while "FIRST" alone finds
    // nothing.
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("last"), false), byName);
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("LAST;FIRST"), false), byName);
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("FIRST"), false), nullptr);
    // With the flag set, every requested field must be case-insensitive in the index: LAST is,
    // FIRST is not.
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("LAST"), true), byName);
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("LAST;FIRST"), true), nullptr);
    EXPECT_THROW(indexes.Find(QStringLiteral("none")), EDatabaseError);
    // Splitting trims spaces and drops empty entries.
    EXPECT_EQ(SplitFieldNames(QStringLiteral(" a ;; b;")), QStringList({"a", "b"}));
}

TEST(Connection, AFreedClientLeavesTheListAndItsLinksGoInactive) {
    FakeConnection connection;
    TDataSource source;
    RecordingLink link(1);
    link.SetDataSource(&source);
    {
        auto ds = MakeDataSet(1);
        connection.RegisterClient(ds.get());
        source.SetDataSet(ds.get());
        ds->Open();
        EXPECT_TRUE(link.Active());
    }
    // Destroying the dataset at the end of the block removes it from the connection's list, clears
    // the source and deactivates the link.
    EXPECT_EQ(connection.DataSetCount(), 0);
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    connection.Open();
    // With no clients left, opening and closing the connection must not touch the destroyed
    // dataset.
    connection.Close(); // nothing left to close
}

TEST(ApplicationExceptions, GoToTheInstalledHandler) {
    QString seen;
    SetApplicationExceptionHandler([&seen](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& ex) {
            seen = ex.message();
        }
    });
    try {
        // Throws EDatabaseError, whose message the installed handler extracts.
        DatabaseError(QStringLiteral("while freeing"));
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // A null exception must leave what the handler saw unchanged.
    HandleApplicationException(nullptr);
    // Resetting the handler keeps it from outliving the local variable it captures by reference.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(seen, QStringLiteral("while freeing"));
}

TEST(DataSetEvents, FailedOpenDropsTheFieldsItMade) {
    auto ds = MakeDataSet(1);
    ds->FieldDefs()[2]->SetDataType(ftCursor); // the third field has no class
    EXPECT_THROW(ds->Open(), EDatabaseError);
    // Fields created for the first two definitions before the failure are dropped again.
    EXPECT_EQ(ds->FieldCount(), 0);
    ds->FieldDefs()[2]->SetDataType(ftFloat);
    ds->Open();
    EXPECT_TRUE(ds->DefaultFields());
    // Once the third type is fixed, Open creates all three default fields.
    EXPECT_EQ(ds->FieldCount(), 3);
}

TEST(DataLinks, ChangingTheBufferCountKeepsTheActiveRow) {
    auto ds = MakeDataSet(8);
    TDataSource source;
    RecordingLink link(5);
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    ds->Open();
    // From row 1, MoveBy(3) reaches ID 4, held in buffer 3 of the five.
    ds->MoveBy(3); // ID 4, fourth of five buffers
    auto checkRing = [&](int expectedId) {
        EXPECT_EQ(Id(*ds), expectedId);
        EXPECT_LE(ds->BuffersInUse(), ds->BufferCount());
        for (int i = 0; i < ds->BuffersInUse(); ++i)
            EXPECT_EQ(static_cast<ListDataSet::RowBuffer*>(ds->Buffer(i))->id,
                      expectedId - ds->ActiveRecord() + i);
    };
    // Shrinking the ring to two buffers must keep ID 4 as the active row with consecutive
    // neighbours.
    link.SetBufferCount(2);
    EXPECT_EQ(ds->BufferCount(), 2);
    checkRing(4);
    ds->Next();
    checkRing(5);
    ds->Prior();
    ds->Prior();
    checkRing(3);
    // Growing to six buffers around ID 3 fills all six from the eight rows.
    link.SetBufferCount(6);
    EXPECT_EQ(ds->BufferCount(), 6);
    EXPECT_EQ(ds->BuffersInUse(), 6);
    checkRing(3);
    ds->Last();
    checkRing(8);
    // Last puts ID 8 in the final buffer of six, index 5.
    EXPECT_EQ(ds->ActiveRecord(), 5);
}

TEST(DataSetEditing, InsertIntoAFullRingAtItsLastBuffer) {
    auto ds = MakeDataSet(5);
    TDataSource source;
    RecordingLink link(3);
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    ds->Open();
    // With a ring of three, MoveBy(2) puts ID 3 in the last buffer, so the insert happens at the
    // ring's edge.
    ds->MoveBy(2); // ID 3 in the last of three buffers
    ASSERT_EQ(ds->ActiveRecord(), 2);
    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(30);
    // Next posts the pending row in front of ID 3 and then moves on to ID 3.
    ds->Next(); // posts the insert, then moves on
    EXPECT_EQ(Id(*ds), 3);
    ds->Prior();
    EXPECT_EQ(Id(*ds), 30);
    EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 2, 30, 3, 4, 5}));

    ds->SetRecNo(3);
    ds->Insert();
    ds->Cancel();
    // Position 3 is the inserted ID 30; cancelling an insert there returns to it, and Next still
    // finds ID 3.
    EXPECT_EQ(Id(*ds), 30);
    ds->Next();
    EXPECT_EQ(Id(*ds), 3);
}
