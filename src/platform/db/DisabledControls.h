#pragma once

#include "platform/db/DataSet.h"

// Keeps a dataset's controls disabled for a scope: they are enabled again however the scope
// ends, so a failed walk over the rows never leaves a grid frozen.
class TDisabledControls {
public:
    explicit TDisabledControls(TDataSet* dataSet) : FDataSet(dataSet) {
        FDataSet->DisableControls();
    }
    ~TDisabledControls() { FDataSet->EnableControls(); }
    TDisabledControls(const TDisabledControls&) = delete;
    TDisabledControls& operator=(const TDisabledControls&) = delete;

private:
    TDataSet* FDataSet;
};

// Brings a dataset back, when the scope ends, to the record that was current when it began: a
// walk over the rows (an export) leaves the user's place, and the grid's, where it was.
class TKeptCurrentRecord {
public:
    explicit TKeptCurrentRecord(TDataSet* dataSet)
        : FDataSet(dataSet), FBookmark(dataSet->GetBookmark()) {}
    ~TKeptCurrentRecord() {
        try {
            if (!FBookmark.isEmpty() && FDataSet->Active() && FDataSet->BookmarkValid(FBookmark))
                FDataSet->GotoBookmark(FBookmark);
        } catch (...) {
            // The walk's own error, if any, is the one reported.
        }
    }
    TKeptCurrentRecord(const TKeptCurrentRecord&) = delete;
    TKeptCurrentRecord& operator=(const TKeptCurrentRecord&) = delete;

private:
    TDataSet* FDataSet;
    TBookmark FBookmark;
};
