#pragma once

// The data-access core's tuning values, set from the settings at start (and by tests), read by
// every dataset on any thread. A set of values once published is never changed or freed: a
// change publishes a new set whole, so a reader sees one consistent set, and a thread pinned
// with TDataTuningPin reads its own set meanwhile.

struct TDataTuning {
    // Rows per fetch window (the settings may raise it, never below 128).
    int DataBufferSize = 512;
    // Past this many rows the skip before a window read by key is stepped through the ordering
    // columns alone: an engine that must sort for a window with LIMIT and OFFSET keeps every
    // skipped row whole in a temporary b-tree until it can drop it, and that b-tree soon
    // outgrows the page cache.
    int SteppedSkipRows = 4096;
    // Off: nothing is added to the blob cache.
    bool BlobOptimizations = true;

    bool operator==(const TDataTuning&) const = default;
};

const TDataTuning& DataTuning();
void SetDataTuning(const TDataTuning& tuning);
// One value changed, the others kept.
void SetDataBufferSize(int rows);
void SetSteppedSkipRows(int rows);
void SetBlobOptimizations(bool enabled);

// Pins the calling thread to a set for the scope's life (background work keeps the values it
// was queued with). tuning: a reference DataTuning() returned.
class TDataTuningPin {
public:
    explicit TDataTuningPin(const TDataTuning& tuning);
    ~TDataTuningPin();
    TDataTuningPin(const TDataTuningPin&) = delete;
    TDataTuningPin& operator=(const TDataTuningPin&) = delete;

private:
    const TDataTuning* FSaved;
};
