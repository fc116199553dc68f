// The dataset framework driving the windowed record store: a small dataset that implements
// the record-buffer protocol with the store's records as its buffers, over a simulated SQL
// result that is fetched window by window. It checks that the two fit: scrolling across
// windows, the last row of a partly fetched result, posting, inserting, deleting and
// bookmarks that survive a post.

#include "quenta/core/QNBufferedData.h"

#include "platform/db/DataSet.h"

#include <gtest/gtest.h>

namespace {

class StoreDataSet : public TDataSet, public TQNStoreOwner {
public:
    struct Row {
        qint64 id;
        QString name;
    };
    std::vector<Row> table; // the result the "statement" returns
    int limit = 4;
    int loads = 0;

    StoreDataSet() {
        FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 20);
    }
    ~StoreDataSet() override { Close(); }

    TQNBufferedEditableData* Recs() const { return FRecs.get(); }

    // --- the store's view of the dataset ---
    int StoreFieldCount() const override { return FieldCount(); }
    TFieldType StoreFieldType(int field) const override {
        return DataTypeToSupportedDataType(Fields()[field]->DataType());
    }
    QString StoreFieldName(int field) const override { return Fields()[field]->FieldName(); }
    QString StoreKeyFieldNames() const override { return QStringLiteral("ID"); }
    int StoreRecordCount() override { return GetRecordCount(); }
    bool StoreRecordCountValid() override { return FEofReached; }
    int StoreBufferCount() const override { return BufferCount(); }
    bool StoreIsSQLDataSet() const override { return true; }
    int StoreLastRecNo() const override { return FLastRecNo; }
    void StoreRaiseLastRecNo(int recNo) override { FLastRecNo = std::max(FLastRecNo, recNo); }
    void StoreLoadRecords(int offset, int count) override {
        ++loads;
        FRecs->Clear();
        const qint64 end = std::min<qint64>(qint64(offset) + count, qint64(table.size()));
        FLastRecNo = std::max<qint64>(FLastRecNo, std::max<qint64>(end, 0));
        for (qint64 i = offset; i < end; ++i) {
            auto rec = FRecs->CreateRecData(&MakeRecData<TQNRecData>);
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

    bool IsCursorOpen() const override { return FRecs != nullptr; }
    bool BookmarkValid(const TBookmark& bookmark) override {
        return FRecs && FRecs->BookmarkValid(bookmark);
    }

    bool GetFieldData(TField* field, QByteArray* buffer) override {
        TQNRecData* rec = ActiveRec();
        return rec != nullptr && rec->GetField(field->Index(), buffer);
    }
    void SetFieldData(TField* field, const QByteArray* buffer) override {
        if (TQNRecData* rec = ActiveRec()) {
            rec->SetField(field->Index(), buffer);
            field->DataChanged();
        }
    }

protected:
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override {
        QN_ASSERT(FRecs != nullptr);
        return FRecs->CreateRecData(&MakeRecData<TQNRecData>);
    }
    void InternalInitFieldDefs() override {}
    void InternalOpen() override {
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        FRecs = std::make_unique<TQNBufferedEditableData>(this);
        FRecs->SetLimit(limit);
        FRecs->SetSmartBuffering(true);
        FEofReached = false;
        FLastRecNo = 0;
        FRecs->LoadRecords();
        FCurRec = -1;
    }
    void InternalClose() override {
        FRecs.reset();
        if (DefaultFields())
            DestroyFields();
        FCurRec = -1;
    }
    TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) override {
        FRecs->UpdateBufferCount();
        const int count = GetRecordCount();
        if (count == 0)
            return grEOF;
        switch (mode) {
        case gmCurrent:
            if (FCurRec < 0 || FCurRec >= count) {
                if (doCheck)
                    DatabaseError(QString::fromLatin1(dbmsg::RecordNotFound));
                return grError;
            }
            break;
        case gmNext:
            if (FCurRec >= count - 1)
                return grEOF;
            ++FCurRec;
            break;
        case gmPrior:
            if (FCurRec <= 0)
                return grBOF;
            --FCurRec;
            break;
        }
        TQNRecData* stored = FRecs->GetItems(FCurRec);
        if (stored == nullptr) {
            FCurRec = GetRecordCount();
            return grEOF;
        }
        auto* rec = static_cast<TQNRecData*>(buffer);
        rec->Assign(*stored);
        rec->SetBookmarkFlag(bfCurrent);
        rec->UpdateBookmark(FCurRec);
        GetCalcFields(buffer);
        return grOK;
    }
    void InternalFirst() override { FCurRec = -1; }
    // After the last row; a partly fetched result is fetched to its end first.
    void InternalLast() override { FCurRec = FRecs->LastIndex() + 1; }
    void InternalInitRecord(TRecordBuffer* buffer) override {
        static_cast<TQNRecData*>(buffer)->Init();
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer* buffer) override {
        return static_cast<TQNRecData*>(buffer)->BookmarkFlag();
    }
    void SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) override {
        static_cast<TQNRecData*>(buffer)->SetBookmarkFlag(flag);
    }
    TBookmark GetBookmarkData(TRecordBuffer* buffer) override {
        return static_cast<TQNRecData*>(buffer)->BookmarkData()->GetBookmark();
    }
    void SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) override {
        static_cast<TQNRecData*>(buffer)->BookmarkData()->SetBookmarkData(data);
    }
    void InternalGotoBookmark(const TBookmark& bookmark) override {
        const int index = FRecs->GetBookmarkIndex(bookmark);
        if (index < 0)
            DatabaseError(QString::fromLatin1(dbmsg::BookmarkNotFound));
        FCurRec = index;
    }
    void InternalSetToRecord(TRecordBuffer* buffer) override {
        InternalGotoBookmark(GetBookmarkData(buffer));
    }
    void InternalPost() override {
        TDataSet::InternalPost();
        auto* active = static_cast<TQNRecData*>(ActiveBuffer());
        const Row row{RawToInt64(active->GetRawData(0)), RawToString(active->GetRawData(1))};
        auto copy = FRecs->CreateRecData(&MakeRecData<TQNRecData>);
        copy->Assign(*active);
        if (State() == dsEdit) {
            table[size_t(FCurRec)] = row;
            FRecs->SetItems(FCurRec, std::move(copy));
        } else if (active->BookmarkFlag() == bfEOF) {
            table.push_back(row);
            ++FLastRecNo;
            FRecs->Append(std::move(copy));
            FCurRec = GetRecordCount() - 1;
        } else {
            FCurRec = std::max(FCurRec, 0);
            table.insert(table.begin() + FCurRec, row);
            ++FLastRecNo;
            FRecs->Insert(FCurRec, std::move(copy));
        }
        FRecs->RecordUpdated();
    }
    void InternalDelete() override {
        FRecs->Delete(FCurRec);
        table.erase(table.begin() + FCurRec);
        --FLastRecNo;
        FRecs->RecordUpdated();
        if (FCurRec >= GetRecordCount())
            FCurRec = GetRecordCount() - 1;
    }
    int GetRecordCount() override {
        if (!FRecs)
            return 0;
        return FEofReached ? FLastRecNo : 2 * FLastRecNo;
    }
    int GetRecNo() override {
        if (BuffersInUse() == 0)
            return 0;
        UpdateCursorPos();
        return FCurRec + 1;
    }

private:
    TQNRecData* ActiveRec() const {
        switch (State()) {
        case dsBrowse:
            return BuffersInUse() > 0 ? static_cast<TQNRecData*>(ActiveBuffer()) : nullptr;
        case dsEdit:
        case dsInsert:
            return static_cast<TQNRecData*>(ActiveBuffer());
        case dsCalcFields:
            return static_cast<TQNRecData*>(CalcBuffer());
        default:
            return nullptr;
        }
    }

    std::unique_ptr<TQNBufferedEditableData> FRecs;
    int FCurRec = -1;
    int FLastRecNo = 0;
    bool FEofReached = false;
};

std::unique_ptr<StoreDataSet> MakeResult(int rows) {
    auto ds = std::make_unique<StoreDataSet>();
    for (int i = 1; i <= rows; ++i)
        ds->table.push_back({i, QStringLiteral("n%1").arg(i)});
    return ds;
}

qint64 Id(TDataSet& ds) {
    return ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

} // namespace

TEST(StoreDataSet, ScrollsAcrossWindowsBothWays) {
    auto ds = MakeResult(10);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 8); // an estimate after the first window of 4
    std::vector<qint64> forward;
    while (!ds->Eof()) {
        forward.push_back(Id(*ds));
        ds->Next();
    }
    EXPECT_EQ(forward, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ds->RecordCount(), 10);
    std::vector<qint64> backward;
    while (!ds->Bof()) {
        backward.push_back(Id(*ds));
        ds->Prior();
    }
    EXPECT_EQ(backward, (std::vector<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_LE(ds->Recs()->BufferCount(), 2 * ds->Recs()->Limit());
}

TEST(StoreDataSet, LastOfAPartlyFetchedResultIsItsLastRow) {
    auto ds = MakeResult(11);
    ds->Open();
    ASSERT_FALSE(ds->StoreRecordCountValid());
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Id(*ds), 11);
    EXPECT_EQ(ds->RecNo(), 11);
    EXPECT_EQ(ds->RecordCount(), 11);
    ds->Prior();
    EXPECT_EQ(Id(*ds), 10);
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(12);
    ds->Post();
    EXPECT_EQ(Id(*ds), 12);
    EXPECT_EQ(ds->RecordCount(), 12);
}

TEST(StoreDataSet, EditInsertDeleteAndABookmarkThatSurvivesThem) {
    auto ds = MakeResult(9);
    ds->Open();
    ds->MoveBy(6); // ID 7, in the second window
    const TBookmark seven = ds->GetBookmark();
    ASSERT_TRUE(ds->BookmarkValid(seven));

    ds->First();
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("edited"));
    ds->Post();
    EXPECT_EQ(ds->table[1].name, QStringLiteral("edited"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("edited"));

    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(100);
    ds->Post();
    EXPECT_EQ(Id(*ds), 100);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->table[1].id, 100);

    // The row moved one place down; the bookmark finds it by its key.
    ds->GotoBookmark(seven);
    EXPECT_EQ(Id(*ds), 7);
    EXPECT_EQ(ds->RecNo(), 8);

    ds->Delete();
    EXPECT_EQ(Id(*ds), 8);
    EXPECT_FALSE(ds->BookmarkValid({}));
    EXPECT_THROW(ds->GotoBookmark(seven), EDatabaseError); // its row is gone
    EXPECT_EQ(ds->RecordCount(), 9);

    ds->Last();
    ds->Delete();
    EXPECT_EQ(Id(*ds), 8);
    std::vector<qint64> ids;
    for (ds->First(); !ds->Eof(); ds->Next())
        ids.push_back(Id(*ds));
    EXPECT_EQ(ids, (std::vector<qint64>{1, 100, 2, 3, 4, 5, 6, 8}));
    ds->Close();
    EXPECT_FALSE(ds->IsCursorOpen());
}
