// Allocation rules of the engine: the global operators hand out zero-filled blocks and never
// return null (a failed allocation is reported and aborts). Members still get default
// initialisers; nothing relies on the zero fill for correctness.
// MemoryTracker is the memory-accounting interface the overlays and loaders report to; it
// keeps no books here.
#pragma once
#include <cstddef>
#include <vector>

// Frees a block from malloc/calloc/realloc when it is not null.
void FreeIfNotNull(void* block);

// realloc to newSize; bytes past oldSize are zeroed when growing. Null on failure (the old
// block stays valid), and also for newSize 0 (the block is freed).
void* ReallocZeroFill(void* block, size_t oldSize, size_t newSize);

class InternedString;

namespace MemoryTracker {
size_t GetTotalBytes();
int GetCategories(std::vector<InternedString>& out);
size_t GetCategoryBytes(const InternedString& category);
const InternedString& RegisterCategory(const InternedString& category);
const InternedString& PushCategory(const InternedString& category);
const InternedString& PopCategory(const InternedString& category);
size_t AddTextureBytes(size_t bytes);
size_t RemoveTextureBytes(size_t bytes);
}  // namespace MemoryTracker
