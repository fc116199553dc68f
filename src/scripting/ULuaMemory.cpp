#include "scripting/ULuaMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TLuaBlockPool::~TLuaBlockPool() {
    for (void* chunk : FChunks)
        std::free(chunk);
}

void* TLuaBlockPool::Carve(size_t size) {
    const size_t blockSize = (ListOf(size) + 1) * Granule;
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
