#include "scripting/ULuaMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TLuaBlockPool::~TLuaBlockPool() {
    for (void* chunk : FChunks)
        std::free(chunk);
}

void* TLuaBlockPool::Take(size_t size) {
    const size_t list = ListOf(size);
    if (TFreeBlock* block = FFree[list]) {
        FFree[list] = block->Next;
        return block;
    }
    const size_t blockSize = (list + 1) * Granule;
    if (size_t(FEnd - FCursor) < blockSize) {
        // What is left of the old chunk is too short for this list: it goes to the lists of
        // shorter blocks.
        while (size_t(FEnd - FCursor) >= Granule) {
            const size_t rest = std::min(size_t(FEnd - FCursor), MaxBlock) / Granule * Granule;
            Give(FCursor, rest);
            FCursor += rest;
        }
        // malloc's blocks are aligned for any type; the blocks carved from it are multiples
        // of Granule, which is.
        void* chunk = std::malloc(ChunkSize);
        if (!chunk)
            return nullptr;
        FChunks.push_back(chunk);
        FCursor = static_cast<char*>(chunk);
        FEnd = FCursor + ChunkSize;
    }
    void* block = FCursor;
    FCursor += blockSize;
    return block;
}

void TLuaBlockPool::Give(void* block, size_t size) {
    auto* free = static_cast<TFreeBlock*>(block);
    const size_t list = ListOf(size);
    free->Next = FFree[list];
    FFree[list] = free;
}

void* TLuaBlockPool::Reallocate(void* ptr, size_t osize, size_t nsize) {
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
