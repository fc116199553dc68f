#pragma once

// A stand-in for the dataset a record store serves: a field list, and for windowed stores a
// simulated SQL result of `total` rows that is "stepped" the way the driver does it (every
// row passed raises the known row count; reaching the end makes the count exact).

#include "quenta/core/QNBufferedData.h"

#include <utility>

class StoreOwnerFake : public TQNStoreOwner {
public:
    struct Field {
        QString name;
        TFieldType type;
    };

    std::vector<Field> fields;
    QString keyFieldNames;
    bool canReloadBlobs = false;
    int bufferCount = 1;

    // Plain list stores: a fixed count.
    int listCount = 0;

    // SQL result simulation.
    bool sql = false;
    int total = 0;
    int lastRecNo = 0;
    bool eofReached = false;
    TQNDataSetData* store = nullptr;
    std::vector<std::pair<int, int>> loads; // (offset, limit) of every fetch
    int rowsStepped = 0;

    int StoreFieldCount() const override { return int(fields.size()); }
    TFieldType StoreFieldType(int field) const override { return fields.at(size_t(field)).type; }
    QString StoreFieldName(int field) const override { return fields.at(size_t(field)).name; }
    QString StoreKeyFieldNames() const override { return keyFieldNames; }
    int StoreBufferCount() const override { return bufferCount; }
    bool StoreCanReloadBlobs() const override { return canReloadBlobs; }
    bool StoreIsSQLDataSet() const override { return sql; }
    int StoreLastRecNo() const override { return lastRecNo; }
    void StoreRaiseLastRecNo(int recNo) override { lastRecNo = std::max(lastRecNo, recNo); }

    int StoreRecordCount() override {
        if (!sql)
            return listCount;
        return eofReached ? lastRecNo : 2 * lastRecNo;
    }
    bool StoreRecordCountValid() override { return !sql || eofReached; }

    // Rows carry their 1-based number in field 0 (a 64-bit integer).
    void StoreLoadRecords(int offset, int limit) override {
        loads.emplace_back(offset, limit);
        store->Clear();
        const qint64 end = std::min<qint64>(qint64(offset) + limit, total);
        for (qint64 row = 0; row < end; ++row) {
            ++rowsStepped;
            lastRecNo = std::max(lastRecNo, int(row) + 1);
            if (row < offset)
                continue;
            std::unique_ptr<TQNRecData> record = store->CreateRecData(&MakeRecData<TQNRecData>);
            record->SetRawData(0, Int64ToRaw(row + 1));
            record->SetHasData(0, true);
            store->Append(std::move(record));
        }
        if (qint64(offset) + limit >= total) {
            eofReached = true;
            lastRecNo = total;
        }
    }
};
