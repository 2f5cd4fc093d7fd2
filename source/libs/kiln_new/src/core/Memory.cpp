// The global allocation operators and the memory-accounting stubs' real (empty) bookkeeping.
#include "core/Memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
void* AllocateZeroed(size_t size) {
  // calloc(0) may return null legitimately; ask for one byte so new never yields null.
  void* block = std::calloc(size ? size : 1, 1);
  if (!block) {
    std::fprintf(stderr, "fatal: out of memory allocating %zu bytes\n", size);
    std::fflush(stderr);
    std::abort();
  }
  return block;
}
}  // namespace

void* operator new(size_t size) { return AllocateZeroed(size); }
void* operator new[](size_t size) { return AllocateZeroed(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateZeroed(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateZeroed(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

void FreeIfNotNull(void* block) {
  if (block) std::free(block);
}

void* ReallocZeroFill(void* block, size_t oldSize, size_t newSize) {
  if (newSize == 0) {
    FreeIfNotNull(block);
    return nullptr;
  }
  void* grown = std::realloc(block, newSize);
  if (grown && newSize > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
  return grown;
}

namespace MemoryTracker {
size_t GetTotalBytes() { return 0; }
int GetCategories(std::vector<InternedString>&) { return 0; }
size_t GetCategoryBytes(const InternedString&) { return 0; }
const InternedString& RegisterCategory(const InternedString& category) { return category; }
const InternedString& PushCategory(const InternedString& category) { return category; }
const InternedString& PopCategory(const InternedString& category) { return category; }
size_t AddTextureBytes(size_t bytes) { return bytes; }
size_t RemoveTextureBytes(size_t bytes) { return bytes; }
}  // namespace MemoryTracker
