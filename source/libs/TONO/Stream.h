// Sources of bytes for the decoders: a stream (a memory block, type 0, or a C file, type 1)
// hands out independent read cursors, one per decoder cursor. Seek origins: 0 from the start,
// 1 from the current position, 2 counts back from the LAST byte (offset 0 is the last byte,
// -1 the end). Targets outside 0..size fail and leave the position.
#pragma once
#include <string>

namespace tono {

class FileInterface;
class FileSystemInterface;
class StreamCursorInterface;

class StreamInterface {
 public:
  virtual ~StreamInterface() = default;
  virtual void Init() {}
  virtual void Shutdown() {}
  virtual int Size() { return m_size; }
  // A new cursor at position 0, or null.
  virtual StreamCursorInterface* CreateNewCursor() = 0;
  // Destroys and frees a non-null cursor.
  virtual void DestroyCursor(StreamCursorInterface* cursor);
  virtual int GetType() = 0;

  int m_size = 0;
};

class StreamCursorInterface {
 public:
  explicit StreamCursorInterface(StreamInterface* stream) : m_stream(stream) {}
  virtual ~StreamCursorInterface() = default;
  virtual void Init() {}
  virtual void Shutdown() {}
  // 0 on success, -1 on failure (position kept).
  virtual int Seek(int offset, int origin) = 0;
  virtual bool IsSeekable() = 0;
  // The position, or -1.
  virtual int Tell() = 0;
  // Bytes read; 0 at the end or on failure.
  virtual int Read(unsigned char* buffer, int size) = 0;
  // Bytes made available at buffer; by default read into the buffer it points at.
  virtual int ReadRef(unsigned char*& buffer, int size) { return Read(buffer, size); }
  virtual bool EndOfStream() = 0;
  virtual bool AllowBufferReference() { return false; }

  StreamInterface* GetStream() const { return m_stream; }

  StreamInterface* m_stream = nullptr;
};

struct StreamMemoryBufferParams {
  void* data = nullptr;
  int size = 0;
  bool copy = false;  // the stream keeps a private copy
};

class StreamMemoryBuffer : public StreamInterface {
 public:
  explicit StreamMemoryBuffer(StreamMemoryBufferParams* params);
  ~StreamMemoryBuffer() override;
  StreamCursorInterface* CreateNewCursor() override;
  int GetType() override { return 0; }

  unsigned char* m_data = nullptr;
  bool m_ownsData = true;
};

class StreamMemoryBufferCursor : public StreamCursorInterface {
 public:
  explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : StreamCursorInterface(stream) {}
  int Seek(int offset, int origin) override;
  bool IsSeekable() override { return true; }
  int Tell() override { return m_position; }
  int Read(unsigned char* buffer, int size) override;
  int ReadRef(unsigned char*& buffer, int size) override;
  bool EndOfStream() override;
  bool AllowBufferReference() override { return true; }

  int m_position = 0;
};

class StreamCFile : public StreamInterface {
 public:
  // Stores the path and measures the file when a path is given.
  explicit StreamCFile(const char* path);
  void Init() override;
  StreamCursorInterface* CreateNewCursor() override;
  int GetType() override { return 1; }

  std::string m_path;
  FileSystemInterface* m_fileSystem = nullptr;
};

class StreamCFileCursor : public StreamCursorInterface {
 public:
  explicit StreamCFileCursor(StreamCFile* stream);
  ~StreamCFileCursor() override;
  void Init() override;
  void Shutdown() override;
  int Seek(int offset, int origin) override;
  bool IsSeekable() override { return true; }
  int Tell() override;
  int Read(unsigned char* buffer, int size) override;
  // True from size - 1 on: the last byte counts as the end.
  bool EndOfStream() override;

  FileInterface* m_file = nullptr;

 private:
  void Close();
};

// Stream factories, types 0 and 1: params are a StreamMemoryBufferParams* (or null) and a
// const char* path. Null when out of memory.
StreamInterface* StreamMemoryBufferFactory(void* params);
StreamInterface* StreamCFileFactory(void* params);

}  // namespace tono
