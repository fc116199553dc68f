#pragma once

// The Lua state's small blocks. A script that reads rows makes a string per value and drops
// it soon after, so most of the state's traffic is blocks of a few dozen bytes made and freed
// in turn; they come from free lists of a few sizes, carved from larger chunks, instead of
// the C heap's general allocator. Larger blocks go to the C heap.
//
// Lua hands every block back with the size it asked for, which names its list. The chunks
// are returned when the pool goes (after the state is closed).

#include <cstddef>
#include <vector>

class TLuaBlockPool {
public:
    static constexpr size_t Granule = 16;
    static constexpr size_t MaxBlock = 128;

    TLuaBlockPool() = default;
    TLuaBlockPool(const TLuaBlockPool&) = delete;
    TLuaBlockPool& operator=(const TLuaBlockPool&) = delete;
    ~TLuaBlockPool();

    static bool IsSmall(size_t size) { return size <= MaxBlock; }

    // A block of size bytes (1 to MaxBlock), aligned for any Lua value; none when out of memory.
    void* Take(size_t size);
    // Gives back a block Take made for size bytes.
    void Give(void* block, size_t size);

    // The allocation function of a state: the lua_Alloc contract (ptr null: osize is no size;
    // nsize 0: free) over this pool and the C heap.
    void* Reallocate(void* ptr, size_t osize, size_t nsize);

private:
    static constexpr size_t ListCount = MaxBlock / Granule;
    static constexpr size_t ChunkSize = 64 * 1024;
    static size_t ListOf(size_t size) { return (size - 1) / Granule; }

    struct TFreeBlock {
        TFreeBlock* Next;
    };
    TFreeBlock* FFree[ListCount] = {};
    char* FCursor = nullptr;
    char* FEnd = nullptr;
    std::vector<void*> FChunks;
};
