// The save stream: a memory stream with a chunk stack, loaded from and saved to Documents files.
#include "game/application/SaveStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Platform.h"
#include "host/Paths.h"

// Builds a save in one memory stream, or parses one loaded whole from the Documents folder. The
// free functions move single raw values and work on any stream; the class adds the chunk stack,
// the read or write mode and the file operations. A writer brackets each part with BeginChunk and
// EndChunk and ends with SaveToFile; a reader calls LoadFromFile, or StartReading on bytes just
// written, and then makes the same chunk calls in the same order. Both modes share m_chunks, but
// its entries mean different things in each.
bool WriteS32(Stream& out, int32_t value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);  // the game's platforms are little-endian, as the files are
  return out.Write(b, 4) == 4;
}

bool WriteF32(Stream& out, float value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);
  return out.Write(b, 4) == 4;
}

bool WriteU8(Stream& out, uint8_t value) { return out.Write(&value, 1) == 1; }

bool ReadS32(Stream& in, int32_t& value) {
  uint8_t b[4];
  if (in.Read(b, 4) != 4) return false;
  std::memcpy(&value, b, 4);
  return true;
}

bool ReadF32(Stream& in, float& value) {
  uint8_t b[4];
  if (in.Read(b, 4) != 4) return false;
  std::memcpy(&value, b, 4);
  return true;
}

bool ReadU8(Stream& in, uint8_t& value) {
  uint8_t b = 0;
  if (in.Read(&b, 1) != 1) return false;
  value = b;
  return true;
}

SaveStream::SaveStream() { m_stream.Open(MemoryStream::kModeWrite, 0, nullptr); }

SaveStream::~SaveStream() { m_stream.Close(); }

bool SaveStream::Write(const void* data, int32_t n) {
  // Zero bytes succeed without touching the stream; a negative count is refused.
  if (n <= 0) return n == 0;
  return m_stream.Write(data, n) == n;
}

bool SaveStream::Read(void* data, int32_t n) {
  if (n <= 0) return n == 0;
  return m_stream.Read(data, n) == n;
}

int32_t SaveStream::BeginChunk() {
  if (!m_reading) {
    int32_t at = m_stream.Tell();
    // When writing, the stack holds the position of the length field, which EndChunk needs to
    // patch it.
    m_chunks.push_back(at);
    WriteS32(m_stream, 0);
    return at;
  }
  int32_t length = 0;
  if (!ReadS32(m_stream, length)) {
    // Still push, so the caller's EndChunk pairs up: it lands at the end of the data.
    m_chunks.push_back(m_stream.GetLength());
    return -1;
  }
  int32_t remaining = Remaining();
  if (length < 0) length = 0;
  // The cap keeps a chunk's end inside the data: a stored length of 50 with 20 bytes left becomes
  // 20.
  if (length > remaining) {
    Log("save stream: chunk of %d bytes with only %d left; cut to what is there", length, remaining);
    length = remaining;
  }
  // When reading, the stack holds the position just past the chunk's last byte, not its start.
  m_chunks.push_back(m_stream.Tell() + length);
  return length;
}

void SaveStream::EndChunk() {
  if (m_chunks.empty()) {
    Log("save stream: EndChunk without an open chunk");
    return;
  }
  int32_t offset = m_chunks.back();
  m_chunks.pop_back();
  if (m_reading) {
    // Moving to the recorded end skips whatever the reader left unread, so the next chunk starts
    // aligned.
    m_stream.Seek(offset, kSeekSet);
    return;
  }
  int32_t here = m_stream.Tell();
  m_stream.Seek(offset, kSeekSet);
  // The 4 bytes of the length field are not counted: a chunk begun at 8 with 12 bytes of content
  // ends at 24, and 24 - 8 - 4 gives 12.
  WriteS32(m_stream, here - offset - 4);
  // Without this return the next write would land on the chunk's own content.
  m_stream.Seek(here, kSeekSet);
}

void SaveStream::StartReading() {
  // Offsets pushed while writing point at length fields and would be wrong as chunk ends.
  m_chunks.clear();
  m_reading = true;
  m_stream.Seek(0, kSeekSet);
}

void SaveStream::SeekToEnd() { m_stream.Seek(0, kSeekEnd); }

bool SaveStream::SaveToFile(const char* name) {
  char path[1024];
  if (!name || !FileStream::BuildPath(InternedString(name), FileStream::kDocuments, path, sizeof path)) {
    Log("save: no path for \"%s\"", name ? name : "(null)");
    return false;
  }
  // A folder (or anything but a file) in the save's place would make every write of it fail:
  // it is moved aside, and said, the first time the save is written.
  struct stat info {};
  if (lstat(path, &info) == 0 && !S_ISREG(info.st_mode)) host::KeepDamagedFile(path, "is not a file");
  // The current position, not the stream's length, decides how much is saved, so a caller that
  // moved back must call SeekToEnd first.
  int32_t length = m_stream.Tell();
  // Cleared so that an error left by an earlier call is not reported as the cause of this failure.
  errno = 0;
  if (!host::WriteFileAtomic(path, m_stream.Data(), static_cast<size_t>(length))) {
    const int error = errno;
    Log("save: writing \"%s\" failed; the previous file is kept", name);
    host::NoteSaveWrite(name, false, error ? std::strerror(error) : "the write failed");
    return false;
  }
  host::NoteSaveWrite(name, true, nullptr);
  return true;
}

bool SaveStream::LoadFromFile(const char* name) {
  m_chunks.clear();
  m_missing = true;
  m_loaded = false;
  if (!name) return false;
  const std::string path = host::DocumentsDir() + "/" + name;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  m_missing = false;
  if (!S_ISREG(info.st_mode)) {
    Log("save: \"%s\" is not a file; not read", name);
    return false;
  }
  FileStream file;
  if (!file.Open(InternedString(name), FileStream::kDocuments | FileStream::kRead)) return false;
  int32_t size = file.GetSize();
  if (size < 0 || size > kMaxFileSize) {
    Log("save: \"%s\" has %d bytes, more than any save; not read", name, size);
    m_stream.Open(MemoryStream::kModeRead, 0, nullptr);
    m_reading = true;
    return false;
  }
  m_stream.Open(MemoryStream::kModeRead, size, nullptr);
  m_reading = true;
  // An empty file skips the read and counts as loaded, with 0 of 0 bytes; its first typed read
  // then fails.
  int32_t got = size > 0 ? file.Read(m_stream.Data(), size) : 0;
  file.Close();
  if (got != size) {
    Log("save: \"%s\" read %d of %d bytes", name, got, size);
    m_stream.Open(MemoryStream::kModeRead, 0, nullptr);
    return false;
  }
  m_loaded = true;
  return true;
}

bool SaveStream::KeepDamaged(const char* name, const char* what) {
  return name && host::KeepDamagedFile(host::DocumentsDir() + "/" + name, what);
}

bool SaveStream::FileExists(const char* name) {
  if (!name) return false;
  FileStream file;
  return file.Open(InternedString(name), FileStream::kDocuments | FileStream::kRead);
}

bool SaveStream::DeleteFile(const char* name) {
  if (!FileExists(name)) return false;
  // A damaged file that could not be kept stays until a later run can keep it.
  if (host::IsHeldFile(host::DocumentsDir() + "/" + name)) return false;
  return FileStream::DeleteFile(InternedString(name)) == 1;
}

bool SaveStream::RenameFile(const char* name, const char* newName) {
  if (!name || !newName) return false;
  const std::string folder = host::DocumentsDir() + "/";
  // Both names are checked, because a rename takes away the old file and replaces the one at the
  // new name.
  if (host::IsHeldFile(folder + name) || host::IsHeldFile(folder + newName)) return false;
  if (std::rename((folder + name).c_str(), (folder + newName).c_str()) != 0) {
    Log("save: cannot rename \"%s\" to \"%s\": %s", name, newName, std::strerror(errno));
    return false;
  }
  return true;
}
