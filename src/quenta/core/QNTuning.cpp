#include "quenta/core/QNTuning.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Every set ever published, kept to the end of the process (equal sets are shared).
std::mutex gTuningLock;
std::deque<TDataTuning>& PublishedSets() {
    static std::deque<TDataTuning> sets{TDataTuning()};
    return sets;
}
std::atomic<const TDataTuning*>& CurrentSet() {
    static std::atomic<const TDataTuning*> current{&PublishedSets().front()};
    return current;
}
thread_local const TDataTuning* tPinnedSet = nullptr;

template <typename Change>
void Publish(Change change) {
    std::lock_guard lock(gTuningLock);
    TDataTuning next = *CurrentSet().load(std::memory_order_acquire);
    change(next);
    std::deque<TDataTuning>& sets = PublishedSets();
    const TDataTuning* kept = nullptr;
    for (const TDataTuning& known : sets)
        if (known == next)
            kept = &known;
    if (!kept)
        kept = &sets.emplace_back(next);
    CurrentSet().store(kept, std::memory_order_release);
}

} // namespace

const TDataTuning& DataTuning() {
    if (tPinnedSet)
        return *tPinnedSet;
    return *CurrentSet().load(std::memory_order_acquire);
}

void SetDataTuning(const TDataTuning& tuning) {
    Publish([&](TDataTuning& next) { next = tuning; });
}

void SetDataBufferSize(int rows) {
    Publish([&](TDataTuning& next) { next.DataBufferSize = rows; });
}

void SetSteppedSkipRows(int rows) {
    Publish([&](TDataTuning& next) { next.SteppedSkipRows = rows; });
}

void SetBlobOptimizations(bool enabled) {
    Publish([&](TDataTuning& next) { next.BlobOptimizations = enabled; });
}

TDataTuningPin::TDataTuningPin(const TDataTuning& tuning) : FSaved(tPinnedSet) {
    tPinnedSet = &tuning;
}

TDataTuningPin::~TDataTuningPin() {
    tPinnedSet = FSaved;
}
