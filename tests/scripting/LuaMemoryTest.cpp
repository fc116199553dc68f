#include "scripting/ULuaMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Fills a block with bytes that name it, so that a block written over by another shows.
void Fill(void* block, size_t size, unsigned char tag) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(tag + i);
}

bool Holds(const void* block, size_t size, unsigned char tag) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(tag + i))
            return false;
    return true;
}

} // namespace

// A block keeps its bytes (up to the shorter size) when it grows or shrinks within a list,
// across lists, and between the small blocks and the heap.
TEST(LuaBlockPool, ResizedBlocksKeepTheirBytes) {
    const size_t steps[][2] = {
        {1, 16},   {16, 17}, {17, 32},  {32, 128},  {128, 129}, {129, 4096}, {4096, 8}, {8, 100},
        {100, 99}, {99, 1},  {64, 200}, {200, 300}, {300, 128}, {128, 127},  {5, 5},
    };
    TLuaBlockPool pool;
    for (const auto& [from, to] : steps) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        void* block = pool.Reallocate(nullptr, 7 /* an object kind, not a size */, from);
        ASSERT_NE(block, nullptr);
        Fill(block, from, 0x40);
        block = pool.Reallocate(block, from, to);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Holds(block, std::min(from, to), 0x40));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(pool.Reallocate(block, to, 0), nullptr);
    }
}

// Many live blocks of every size never overlap, also after some were freed and their room
// handed out again, and across more than one chunk.
TEST(LuaBlockPool, LiveBlocksDoNotOverlap) {
    TLuaBlockPool pool;
    struct TBlock {
        void* Data;
        size_t Size;
        unsigned char Tag;
    };
    std::vector<TBlock> live;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < 20000; ++i) {
            const size_t size = 1 + (i * 37) % 200;
            void* data = pool.Reallocate(nullptr, 0, size);
            ASSERT_NE(data, nullptr);
            const auto tag = static_cast<unsigned char>(i);
            Fill(data, size, tag);
            live.push_back({data, size, tag});
        }
        // Free every other block; the next round takes their room.
        std::vector<TBlock> kept;
        for (size_t i = 0; i < live.size(); ++i) {
            if (i % 2 == 0)
                pool.Reallocate(live[i].Data, live[i].Size, 0);
            else
                kept.push_back(live[i]);
        }
        live = std::move(kept);
    }
    for (const TBlock& block : live)
        ASSERT_TRUE(Holds(block.Data, block.Size, block.Tag)) << block.Size;
    for (const TBlock& block : live)
        pool.Reallocate(block.Data, block.Size, 0);
}
