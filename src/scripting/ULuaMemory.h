#pragma once

// The Lua state's small blocks. A script that reads rows makes a string per value and drops
// it soon after, so most of the state's traffic is blocks of a few dozen bytes made and freed
// in turn; they come from free lists of a few sizes, carved from larger chunks, instead of
// the C heap's general allocator. Larger blocks go to the C heap.
//
// Lua hands every block back with the size it asked for, which names its list. The chunks
// are returned when the pool goes (after the state is closed).

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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
    void* Take(size_t size) {
        TFreeBlock*& free = FFree[ListOf(size)];
        if (TFreeBlock* block = free) {
            free = block->Next;
            return block;
        }
        return Carve(size);
    }
    // Gives back a block Take made for size bytes.
    void Give(void* block, size_t size) {
        auto* free = static_cast<TFreeBlock*>(block);
        TFreeBlock*& list = FFree[ListOf(size)];
        free->Next = list;
        list = free;
    }

    // The allocation function of a state: the lua_Alloc contract (ptr null: osize is no size;
    // nsize 0: free) over this pool and the C heap.
    void* Reallocate(void* ptr, size_t osize, size_t nsize);

private:
    static constexpr size_t ListCount = MaxBlock / Granule;
    static constexpr size_t ChunkSize = 64 * 1024;
    static size_t ListOf(size_t size) { return (size - 1) / Granule; }
    // A new block from the current chunk, or from a new one.
    void* Carve(size_t size);

    struct TFreeBlock {
        TFreeBlock* Next;
    };
    TFreeBlock* FFree[ListCount] = {};
    char* FCursor = nullptr;
    char* FEnd = nullptr;
    std::vector<void*> FChunks;
};

inline void* TLuaBlockPool::Reallocate(void* ptr, size_t osize, size_t nsize) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer sees every block the state makes.
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, nsize);
#else
    if (!ptr)
        osize = 0;
    if (nsize == 0) {
        if (ptr) {
            if (IsSmall(osize))
                Give(ptr, osize);
            else
                std::free(ptr);
        }
        return nullptr;
    }
    if (!ptr)
        return IsSmall(nsize) ? Take(nsize) : std::malloc(nsize);
    if (!IsSmall(osize) && !IsSmall(nsize))
        return std::realloc(ptr, nsize);
    if (IsSmall(osize) && IsSmall(nsize) && ListOf(osize) == ListOf(nsize))
        return ptr;
    // The block moves between the pool and the heap or between lists.
    void* block = IsSmall(nsize) ? Take(nsize) : std::malloc(nsize);
    if (!block)
        return nullptr;
    std::memcpy(block, ptr, std::min(osize, nsize));
    if (IsSmall(osize))
        Give(ptr, osize);
    else
        std::free(ptr);
    return block;
#endif
}
