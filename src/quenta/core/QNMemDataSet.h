#pragma once

// TQNMemDataSet: a dataset whose rows live only in memory (a staging table for pasted,
// repaired, copied or generated rows). Its field defs come from the fields the caller
// creates, or from another dataset through AssignFields; it needs no database. Bookmarks
// stay with their row through inserts, deletes and sorting.

#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNMemData.h"

class TQNMemDataSet : public TQNDataSet {
public:
    explicit TQNMemDataSet(QObject* owner = nullptr);

    // One field def per existing field (name, type, size, required); the caller then opens.
    void CreateDataSet();
    bool Sortable() override { return true; }

    std::unique_ptr<TQNDataSetData> CreateDataRecs() override;
    TQNMemDataSetData* MemRecs() const { return static_cast<TQNMemDataSetData*>(Recs()); }

protected:
    // Existing field defs stay; without any, those of the fields.
    void InternalInitFieldDefs() override;
    // The rows exist only here: there is nothing to read again, and reopening would lose
    // them.
    void InternalRefresh() override {}
};
