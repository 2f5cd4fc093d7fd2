// ResourcePack: entry reads and the name lookup over the engine's pack archive.
#include "game/interface/sprites/ResourcePack.h"

#include "core/InternedString.h"

bool ResourcePack::Open(const char* name) {
  Close();
  if (!name) return false;
  // Only the pointer is kept, so the string must outlive its use through GetName.
  m_name = name;
  return m_pack.Open(InternedString(name)) != 0;
}

void ResourcePack::Close() {
  delete m_entryStream;
  m_entryStream = nullptr;
  delete[] m_scratch;
  m_scratch = nullptr;
  m_pack.Close();
}

uint8_t* ResourcePack::ReadEntry(int32_t index, bool allocate) {
  m_lastAllocated = allocate;
  uint8_t* data = m_pack.ReadEntryData(index);
  if (!data || allocate) return data;
  delete[] m_scratch;
  m_scratch = data;
  return m_scratch;
}

MemoryStream* ResourcePack::OpenEntryStream(int32_t index) {
  // The old stream goes first, so a pointer returned earlier is dead even when this call returns
  // null.
  delete m_entryStream;
  m_entryStream = nullptr;
  int32_t size = GetEntrySize(index);
  // Read with allocate set so the block stays out of m_scratch, where the next plain ReadEntry
  // would delete it while the stream still uses it.
  uint8_t* data = ReadEntry(index, true);
  if (!data) return nullptr;
  m_entryStream = MemoryStream::MemoryStreamOpenOwned(MemoryStream::kModeRead, size, data, true);
  return m_entryStream;
}

int32_t ResourcePack::FindEntry(const char* name) {
  if (!name || !IsOpen()) return -1;
  return m_pack.FindEntry(InternedString(name));
}
