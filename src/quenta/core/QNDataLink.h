#pragma once

// The link of a detail query to its master's data source: a new master row (or the master
// opening) reopens the detail, whose parameters take the master's field values.

#include "platform/db/DataSource.h"

class TQNDataLink : public TDetailDataLink {
public:
    explicit TQNDataLink(TDataSet* dataSet) : FDataSet(dataSet) {}
    TDataSet* DetailDataSet() const override { return FDataSet; }

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(TField* field) override;

private:
    // Reopens an open detail while the master is open and not setting a key.
    void RefreshDetail();

    TDataSet* FDataSet;
};
