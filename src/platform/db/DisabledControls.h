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
