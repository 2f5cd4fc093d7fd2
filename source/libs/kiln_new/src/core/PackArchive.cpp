// PackArchive: offset table, lazy name table and whole-entry reads with tracked file position.
#include "core/PackArchive.h"

#include <algorithm>

#include "core/Platform.h"

PackArchive::~PackArchive() {
  Close();
  m_fileName.Release();
}

int PackArchive::Open(const InternedString& name) {
  if (m_open) return 1;
  m_fileName = name;
  if (!m_file) m_file = new FileStream;
  if (!m_file->IsOpen() && !m_file->Open(name, FileStream::kRead)) {
    Close();
    return 0;
  }
  m_fileSize = m_file->GetSize();
  uint8_t countBytes[2] = {};
  if (m_file->Read(countBytes, 2) != 2) {
    Log("pack %s: file too short for its header", name.c_str());
    Close();
    return 0;
  }
  m_count = countBytes[0] | (countBytes[1] << 8);
  m_filePosition = 2;
  int64_t dataStart = 2 + 4 * static_cast<int64_t>(m_count);
  if (dataStart > m_fileSize) {
    Log("pack %s: offset table of %d entries runs past the end of the file", name.c_str(), m_count);
    Close();
    return 0;
  }
  m_offsets = new uint32_t[m_count ? m_count : 1];
  int32_t tableBytes = 4 * m_count;
  std::vector<uint8_t> raw(static_cast<size_t>(tableBytes));
  if (tableBytes && m_file->Read(raw.data(), tableBytes) != tableBytes) {
    Log("pack %s: short read of the offset table", name.c_str());
    Close();
    return 0;
  }
  for (int32_t i = 0; i < m_count; ++i) {
    const uint8_t* p = &raw[static_cast<size_t>(i) * 4];
    m_offsets[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (i > 0 && m_offsets[i] < m_offsets[i - 1]) {
      Log("pack %s: offset %d goes backwards (%u < %u)", name.c_str(), i, m_offsets[i], m_offsets[i - 1]);
      Close();
      return 0;
    }
    if (dataStart + m_offsets[i] > m_fileSize) {
      Log("pack %s: offset %d (%u) points past the end of the file", name.c_str(), i, m_offsets[i]);
      Close();
      return 0;
    }
  }
  m_filePosition = dataStart;
  m_open = 1;
  return 1;
}

void PackArchive::Close() {
  delete m_file;
  m_file = nullptr;
  delete[] m_offsets;
  m_offsets = nullptr;
  m_count = 0;
  m_filePosition = 0;
  m_fileSize = 0;
  if (m_names) {
    for (int32_t i = m_nameCount - 1; i >= 0; --i) m_names[i].Release();
    delete[] m_names;
  }
  m_names = nullptr;
  m_nameCount = 0;
  m_namesRead = false;
  m_open = 0;
}

int32_t PackArchive::GetEntrySize(int index) const {
  if (!m_open || index < 0 || index > m_count - 2) return 0;
  return static_cast<int32_t>(m_offsets[index + 1] - m_offsets[index]);
}

uint8_t* PackArchive::ReadEntryData(int index) {
  int32_t size = GetEntrySize(index);
  if (size <= 0 || !m_open) return nullptr;
  int64_t target = 2 + 4 * static_cast<int64_t>(m_count) + m_offsets[index];
  if (target != m_filePosition) m_file->Seek(static_cast<int32_t>(target - m_filePosition), kSeekCur);
  uint8_t* data = new uint8_t[static_cast<size_t>(size)];
  int32_t got = m_file->Read(data, size);
  if (got != size) {
    // The file changed under us or the read failed: resynchronise on the next read.
    Log("pack %s: short read of entry %d (%d of %d bytes)", m_fileName.c_str(), index, got, size);
    m_filePosition = m_file->Tell();
    delete[] data;
    return nullptr;
  }
  m_filePosition = target + size;
  return data;
}

void PackArchive::ReadNameTable() {
  if (m_namesRead || !m_open) return;
  m_namesRead = true;
  int32_t size = GetEntrySize(0);
  uint8_t* data = ReadEntryData(0);
  if (!data) return;
  MemoryStream stream;
  stream.OpenOwned(MemoryStream::kModeRead, size, data, true);
  EndianStream in(&stream, 0);
  if (size < 2) return;
  int32_t declared = static_cast<int32_t>(in.ReadU16());
  // Each name takes at least its two length bytes: never trust more than the entry can hold.
  int32_t possible = (size - 2) / 2;
  if (declared > possible) {
    Log("pack %s: name table declares %d names but can hold at most %d", m_fileName.c_str(), declared, possible);
  }
  int32_t capacity = std::min(declared, possible);
  m_names = new InternedString[capacity ? capacity : 1];
  m_nameCount = 0;
  for (int32_t i = 0; i < capacity; ++i) {
    InternedString name = ReadString(stream);
    if (name.IsNull()) {
      Log("pack %s: name table truncated at name %d", m_fileName.c_str(), i);
      break;
    }
    m_names[m_nameCount++] = name;
  }
}

int PackArchive::GetNameCount() {
  ReadNameTable();
  return m_nameCount;
}

InternedString PackArchive::GetEntryName(int index) {
  if (!m_open) return InternedString::Null;
  ReadNameTable();
  if (index < 1 || index > m_nameCount) return InternedString::Null;
  return m_names[index - 1];
}

int PackArchive::FindEntry(const InternedString& name) {
  if (!m_open || name.IsNull()) return -1;
  ReadNameTable();
  for (int32_t k = 0; k < m_nameCount; ++k)
    if (m_names[k] == name) return k + 1;
  return -1;
}

int PackArchive::OpenEntry(const InternedString& name, MemoryStream& stream) {
  if (!m_open) return 0;
  int index = FindEntry(name);
  if (index < 0) return 0;
  int32_t size = GetEntrySize(index);
  uint8_t* data = ReadEntryData(index);
  if (!data) return 0;
  stream.OpenOwned(MemoryStream::kModeRead, size, data, true);
  return 1;
}
