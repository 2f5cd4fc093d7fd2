// ResourcePack: the 2D layer's reader of bundle packs ("fonts", "texts", "gui", "sprites",
// "achievements", the level pack). Entries are read one at a time, either into a buffer the
// caller owns or into one entry stream the reader owns; names are looked up case-insensitively.
// The file layout and its checks are the engine's pack archive's.
#pragma once
#include <cstdint>

#include "core/PackArchive.h"
#include "core/Stream.h"

class ResourcePack {
 public:
  ResourcePack() = default;
  ~ResourcePack() { Close(); }
  ResourcePack(const ResourcePack&) = delete;
  ResourcePack& operator=(const ResourcePack&) = delete;

  // Closes anything open, then opens the bundle file; false when it is missing or malformed.
  bool Open(const char* name);
  void Close();
  bool IsOpen() const { return m_pack.IsOpen() != 0; }
  const char* GetName() const { return m_name; }
  // Number of offsets N (the pack holds N - 1 entries); 0 when closed.
  int32_t GetOffsetCount() const { return IsOpen() ? m_pack.GetCount() : 0; }

  // Bytes of entry `index`; 0 outside 0..N-2.
  int32_t GetEntrySize(int32_t index) const { return m_pack.GetEntrySize(index); }
  // The entry's bytes, or null (out of range, empty, nothing open, short read). With
  // `allocate` the caller owns the block (delete[]); without it the block is the reader's and
  // stays valid until the next read or Close.
  uint8_t* ReadEntry(int32_t index, bool allocate);
  // The entry wrapped in a memory stream owned by the reader; it replaces (and deletes) the
  // previous one. Null on the failures of ReadEntry.
  MemoryStream* OpenEntryStream(int32_t index);
  // 1-based entry index of the named entry (ASCII case ignored), or -1.
  int32_t FindEntry(const char* name);

 private:
  const char* m_name = nullptr;
  PackArchive m_pack;
  MemoryStream* m_entryStream = nullptr;
  uint8_t* m_scratch = nullptr;
  bool m_lastAllocated = false;
};
