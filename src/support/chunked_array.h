// Arrays that grow by fixed chunks of 4096 items, each chunk cleared when it is added. Items
// never move and growing never copies them (only the small table of chunk addresses), so a
// large array costs its items and nothing more. Growth that finds no memory leaves the array
// as it was and says so.
#pragma once

#include <cstdint>

#include "support/alloc.h"
#include "support/block_slabs.h"

namespace yurn {

constexpr uint32_t kChunkShift = 12;
constexpr uint32_t kChunkItems = 1u << kChunkShift;

template <class T>
struct ChunkedArray {
  T** chunks;
  uint32_t chunkCount;
  uint32_t chunkCap;  // capacity of the chunk table
  BlockSlabs* shared; // when set before the first growth: the source of the chunks, released by its owner
  BlockSlabs own;     // else the chunks come from here
};

template <class T>
inline T* ChunkedArray_At(const ChunkedArray<T>* array, uint32_t index) {
  return array->chunks[index >> kChunkShift] + (index & (kChunkItems - 1));
}

// Adds chunks (and a larger table of them) until `count` items fit; kept out of line, off
// ChunkedArray_Reserve's common path.
template <class T>
[[gnu::noinline]] bool ChunkedArray_Grow(ChunkedArray<T>* array, uint32_t count) {
  while (static_cast<uint64_t>(array->chunkCount) << kChunkShift < count) {
    if (array->chunkCount == array->chunkCap) {
      const uint32_t cap = array->chunkCap == 0 ? 16 : 2 * array->chunkCap;
      auto** table = static_cast<T**>(AllocClear(sizeof(T*) * cap, 0));
      if (table == nullptr) return false;
      CopyBytes(table, array->chunks, sizeof(T*) * array->chunkCount);
      FreeMem(array->chunks);
      array->chunks = table;
      array->chunkCap = cap;
    }
    BlockSlabs* source = array->shared != nullptr ? array->shared : &array->own;
    auto* chunk = static_cast<T*>(BlockSlabs_Take(source, sizeof(T) * kChunkItems));
    if (chunk == nullptr) return false;
    ClearBytes(chunk, sizeof(T) * kChunkItems);
    array->chunks[array->chunkCount++] = chunk;
  }
  return true;
}

// Makes items 0 .. count - 1 available; false when memory ran out.
template <class T>
inline bool ChunkedArray_Reserve(ChunkedArray<T>* array, uint32_t count) {
  return static_cast<uint64_t>(array->chunkCount) << kChunkShift >= count || ChunkedArray_Grow(array, count);
}

template <class T>
void ChunkedArray_Free(ChunkedArray<T>* array) {
  BlockSlabs_Release(&array->own);
  FreeMem(array->chunks);
  *array = ChunkedArray<T>{nullptr, 0, 0, array->shared, BlockSlabs{}};
}

template <class T>
uint64_t ChunkedArray_BytesReserved(const ChunkedArray<T>* array) {
  return (static_cast<uint64_t>(array->chunkCount) << kChunkShift) * sizeof(T) + sizeof(T*) * array->chunkCap;
}

}  // namespace yurn
