// The dataset base over the windowed store of SQL results: a small descendant plays the SQL
// dataset's part (fetching windows of a simulated result, an estimated count until the end is
// read), the way the SQL datasets build on the base.

#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNMemDataSet.h"

#include <gtest/gtest.h>

namespace {

class ResultDataSet : public TQNDataSet {
public:
    struct Row {
        qint64 id;
        QString name;
    };
    std::vector<Row> table; // what the "statement" returns
    int limit = 4;
    bool editable = true;

    ResultDataSet() {
        FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 20);
    }
    ~ResultDataSet() override { Close(); }

    bool Sortable() override { return FRecs && FRecs->Sortable(); }
    bool ValidRecordCount() override { return FEofReached; }
    void Initialize() override {
        TQNDataSet::Initialize();
        SetKeyFieldNames(QStringLiteral("ID"));
    }
    std::unique_ptr<TQNDataSetData> CreateDataRecs() override {
        std::unique_ptr<TQNBufferedData> recs;
        if (editable)
            recs = std::make_unique<TQNBufferedEditableData>(this);
        else
            recs = std::make_unique<TQNBufferedReadOnlyData>(this);
        recs->SetLimit(limit);
        recs->SetSmartBuffering(true);
        return recs;
    }

    bool StoreIsSQLDataSet() const override { return true; }
    int StoreLastRecNo() const override { return FLastRecNo; }
    void StoreRaiseLastRecNo(int recNo) override { FLastRecNo = std::max(FLastRecNo, recNo); }
    void StoreLoadRecords(int offset, int count) override {
        FRecs->Clear();
        const qint64 end = std::min<qint64>(qint64(offset) + count, qint64(table.size()));
        FLastRecNo = std::max<int>(FLastRecNo, int(std::max<qint64>(end, 0)));
        for (qint64 i = offset; i < end; ++i) {
            auto rec = CreateRecData();
            rec->SetRawData(0, Int64ToRaw(table[size_t(i)].id));
            rec->SetHasData(0, true);
            rec->SetRawData(1, StringToRaw(table[size_t(i)].name));
            rec->SetHasData(1, true);
            FRecs->Append(std::move(rec));
        }
        if (qint64(offset) + count >= qint64(table.size())) {
            FEofReached = true;
            FLastRecNo = int(table.size());
        }
    }

protected:
    void InternalOpen() override {
        CheckInitialized();
        FEofReached = false;
        FLastRecNo = 0;
        TQNDataSet::InternalOpen();
        static_cast<TQNBufferedData*>(FRecs.get())->LoadRecords();
    }
    int GetRecordCount() override {
        if (!FRecs)
            return 0;
        return FEofReached ? FLastRecNo : 2 * FLastRecNo;
    }
    void InternalPost() override {
        const bool inserting = State() == dsInsert;
        TQNDataSet::InternalPost();
        if (inserting)
            ++FLastRecNo;
    }

private:
    int FLastRecNo = 0;
    bool FEofReached = false;
};

std::unique_ptr<ResultDataSet> MakeResult(int rows) {
    auto ds = std::make_unique<ResultDataSet>();
    for (int i = 1; i <= rows; ++i)
        ds->table.push_back({i, QStringLiteral("n%1").arg(i)});
    return ds;
}

qint64 Id(TDataSet& ds) {
    return ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

} // namespace

TEST(ResultDataSet, CountsAreEstimatesUntilTheEndIsRead) {
    auto ds = MakeResult(10);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 8);
    ds->SetFilter(QStringLiteral("ID > 3"));
    ds->SetFiltered(true);
    EXPECT_EQ(Id(*ds), 4);
    EXPECT_EQ(ds->GetFilteredCount(), -1);
    EXPECT_EQ(ds->GetFilteredRecNo(), -1);
    ds->Last();
    EXPECT_EQ(Id(*ds), 10);
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(ds->RecordCount(), 10);
    // Every row is known now, but the window holds only some of them.
    EXPECT_EQ(ds->GetFilteredCount(), -1);
}

TEST(ResultDataSet, ASmallResultIsFilteredCountedExactly) {
    auto ds = MakeResult(3);
    ds->Open();
    ds->SetFilter(QStringLiteral("ID <> 2"));
    ds->SetFiltered(true);
    EXPECT_EQ(ds->GetFilteredCount(), 2);
    ds->Last();
    EXPECT_EQ(ds->GetFilteredRecNo(), 2);
}

TEST(ResultDataSet, LocateAcrossWindowsAndBookmarksOfTheReadOnlyStore) {
    for (bool editable : {true, false}) {
        auto ds = MakeResult(11);
        ds->editable = editable;
        ds->Open();
        ASSERT_TRUE(ds->Locate(QStringLiteral("NAME"), Variant(QStringLiteral("N9")),
                               TLocateOption::CaseInsensitive));
        EXPECT_EQ(Id(*ds), 9);
        const TBookmark nine = ds->GetBookmark();
        EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), Variant(2), QStringLiteral("NAME")),
                  Variant(QStringLiteral("n2")));
        EXPECT_EQ(Id(*ds), 9);
        ds->First();
        ds->GotoBookmark(nine);
        EXPECT_EQ(Id(*ds), 9);
        EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), Variant(99), {}));
        EXPECT_EQ(Id(*ds), 9);
    }
}

TEST(ResultDataSet, PostedInsertIsFoundAgainByItsKey) {
    auto ds = MakeResult(9);
    ds->Open();
    ds->MoveBy(5); // ID 6
    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(60);
    ds->Post();
    EXPECT_EQ(Id(*ds), 60);
    EXPECT_EQ(ds->RecNo(), 6);
    ds->Next();
    EXPECT_EQ(Id(*ds), 6);
}

TEST(ResultDataSet, RefreshReadsTheResultAgainAndReturnsToTheRow) {
    auto ds = MakeResult(9);
    ds->Open();
    ds->MoveBy(6); // ID 7
    // Rows change underneath: one more before it, a name changed.
    ds->table.insert(ds->table.begin(), {0, QStringLiteral("new")});
    ds->table[7].name = QStringLiteral("renamed");
    ds->Refresh();
    EXPECT_EQ(Id(*ds), 7);
    EXPECT_EQ(ds->RecNo(), 8);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("renamed"));
    EXPECT_EQ(ds->RecordCount(), 16) << "an estimate again after the reopen";
}

namespace {

// Keeps its rows ordered by NAME, the way a server hands back a row it stored.
class SortedDataSet : public TQNMemDataSet {
protected:
    void InternalPost() override {
        TQNDataSet::InternalPost();
        MemRecs()->Sort(FieldByName(QStringLiteral("NAME"))->Index(), true);
    }
};

} // namespace

TEST(ResultDataSet, PostFollowsTheRowByItsKeyWhereverItWent) {
    SortedDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 10);
    ds.SetKeyFieldNames(QStringLiteral("ID"));
    ds.Open();
    for (auto [id, name] : {std::pair{1, "b"}, {2, "d"}, {3, "f"}}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(id);
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
        ds.Post();
    }
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("z"));
    ds.Post();
    EXPECT_EQ(Id(ds), 1);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(4);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("e"));
    ds.Post();
    EXPECT_EQ(Id(ds), 4);
    EXPECT_EQ(ds.RecNo(), 2);
}
