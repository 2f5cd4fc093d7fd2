// SaveStream: every save of the game is built in one memory stream and written whole to a file
// of the Documents folder, or read whole from such a file and then parsed. Values are raw
// little-endian bytes (int32, IEEE float, byte). A chunk is an int32 byte length followed by
// that many bytes; chunks nest through a stack of open offsets. Files are replaced atomically.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Stream.h"

// Typed reads and writes on any stream. A read that comes up short leaves the destination as it
// was and returns false.
bool WriteS32(Stream& out, int32_t value);
bool WriteF32(Stream& out, float value);
bool WriteU8(Stream& out, uint8_t value);
bool ReadS32(Stream& in, int32_t& value);
bool ReadF32(Stream& in, float& value);
bool ReadU8(Stream& in, uint8_t& value);

class SaveStream {
 public:
  // Save files larger than this are refused when loading: no save of this game comes near it.
  static constexpr int32_t kMaxFileSize = 16 * 1024 * 1024;

  SaveStream();
  ~SaveStream();
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;

  // Appends n bytes at the current position; false when not all were written.
  bool Write(const void* data, int32_t n);
  // Reads n bytes; true when all n were read (a short read copies what is there).
  bool Read(void* data, int32_t n);

  // Write mode: remembers the position, writes a 0 placeholder and returns that position.
  // Read mode: reads the length (capped at the bytes remaining, negative as 0), remembers where
  // the chunk ends and returns the capped length; -1 when not even the length is there.
  int32_t BeginChunk();
  // Closes the innermost chunk: write mode patches its length; read mode moves to its end,
  // whatever the reader consumed. An unmatched call is logged and ignored.
  void EndChunk();

  // Moves to the end of the data (after loading: the file's length).
  void SeekToEnd();
  // Writes bytes 0 .. current position to the Documents file through a temporary file, flushed
  // to disk and renamed over the old one; on failure the old file is left as it was. False
  // (logged) on failure.
  bool SaveToFile(const char* name);
  // Reads the whole Documents file and switches to read mode at position 0. False when the file
  // cannot be opened or read whole or is larger than kMaxFileSize (the stream is then empty).
  bool LoadFromFile(const char* name);
  // After a failed LoadFromFile: true when there was no file (a normal state), false when
  // something is there that cannot be read whole (a folder, unreadable, too large): damage.
  bool WasMissing() const { return m_missing; }
  // Whether the last LoadFromFile read its file whole.
  bool Loaded() const { return m_loaded; }
  // A damaged save file is kept as "<name>.damaged" (or the next free "<name>.damaged.N")
  // before anything replaces it, and said once (`what`: "is cut short", ...). False when it
  // could not be kept: the file is then held, and this run neither writes, renames nor deletes
  // it (SaveToFile reports it unsaved).
  static bool KeepDamaged(const char* name, const char* what);
  static bool FileExists(const char* name);
  // Deletes the Documents file when it exists; false when it did not, is held or cannot be
  // removed.
  static bool DeleteFile(const char* name);
  // Renames a Documents file, replacing any file of the new name; false (logged) on failure.
  static bool RenameFile(const char* name, const char* newName);

  // Switches to read mode at position 0 over the bytes written so far.
  void StartReading();
  bool IsReading() const { return m_reading; }
  int32_t Tell() { return m_stream.Tell(); }
  int32_t Size() const { return m_stream.GetLength(); }
  // Bytes left to read from the current position.
  int32_t Remaining() { return m_stream.GetLength() - m_stream.Tell(); }
  void Seek(int32_t position) { m_stream.Seek(position, kSeekSet); }
  const uint8_t* Data() const { return m_stream.Data(); }
  // The stream the record owners read and write.
  Stream& GetStream() { return m_stream; }

 private:
  std::vector<int32_t> m_chunks;
  MemoryStream m_stream;
  bool m_reading = false;
  bool m_missing = false;
  bool m_loaded = false;
};
