// Memory and C-file streams and their cursors.
#include "TONO/Stream.h"

#include <cstring>

#include "TONO/FileSystem.h"
#include "TONO/TonoAlloc.h"

namespace tono {

// Target of a seek under the engine's origin rule; false for an unknown origin.
static bool SeekTarget(int offset, int origin, long current, long size, long* target) {
  switch (origin) {
    case 0: *target = offset; return true;
    case 1: *target = current + offset; return true;
    // With size 100, offset 0 gives 99, -1 gives 100 and 10 gives 89. The range test is left to
    // the callers.
    case 2: *target = size - 1 - static_cast<long>(offset); return true;
    default: return false;
  }
}

void StreamInterface::DestroyCursor(StreamCursorInterface* cursor) { TonoDelete(cursor); }

// ---- memory ----

StreamMemoryBuffer::StreamMemoryBuffer(StreamMemoryBufferParams* params) {
  // Null params leave an empty stream: size 0 and no data, which the destructor can still free
  // harmlessly.
  if (!params) return;
  m_size = params->size > 0 ? params->size : 0;
  if (params->copy) {
    m_ownsData = true;
    if (m_size > 0) {
      m_data = static_cast<unsigned char*>(TonoAlloc(static_cast<unsigned long>(m_size)));
      if (m_data && params->data) {
        std::memcpy(m_data, params->data, static_cast<size_t>(m_size));
      } else if (m_data) {
        // A copy asked for without source data becomes a block of zero bytes of the requested
        // size.
        std::memset(m_data, 0, static_cast<size_t>(m_size));
      } else {
        // A failed allocation must also clear the size, so that cursors see an empty stream and
        // not bytes that do not exist.
        m_size = 0;
      }
    }
  } else {
    // The caller's block is borrowed: it must outlive the stream and its cursors, and the
    // destructor leaves it alone.
    m_ownsData = false;
    m_data = static_cast<unsigned char*>(params->data);
    if (!m_data) m_size = 0;
  }
}

StreamMemoryBuffer::~StreamMemoryBuffer() {
  if (m_ownsData) TonoFree(m_data);
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor() { return TonoNew<StreamMemoryBufferCursor>(this); }

int StreamMemoryBufferCursor::Seek(int offset, int origin) {
  long size = m_stream ? m_stream->Size() : 0;
  long target = m_position;
  // An unknown origin keeps the position but still passes the range test.
  SeekTarget(offset, origin, m_position, size, &target);
  if (target < 0 || target > size) return -1;
  m_position = static_cast<int>(target);
  return 0;
}

int StreamMemoryBufferCursor::Read(unsigned char* buffer, int size) {
  StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(m_stream);
  if (!stream || !buffer || !stream->m_data || size < 1) return 0;
  // A request is cut to what is left: with size 10 and position 8, asking for 4 returns 2, and the
  // next call returns 0.
  int n = stream->m_size - m_position;
  if (n > size) n = size;
  if (n <= 0) return 0;
  std::memcpy(buffer, stream->m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

int StreamMemoryBufferCursor::ReadRef(unsigned char*& buffer, int size) {
  StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(m_stream);
  if (!stream || !stream->m_data || size < 1) return 0;
  int n = stream->m_size - m_position;
  if (n > size) n = size;
  if (n <= 0) return 0;
  // Nothing is copied. The caller's pointer is turned into the stream's own block, so it is good
  // only while that block lives; when 0 is returned the pointer is unchanged.
  buffer = stream->m_data + m_position;
  m_position += n;
  return n;
}

bool StreamMemoryBufferCursor::EndOfStream() { return !m_stream || m_position >= m_stream->Size(); }

StreamInterface* StreamMemoryBufferFactory(void* params) {
  return TonoNew<StreamMemoryBuffer>(static_cast<StreamMemoryBufferParams*>(params));
}

// ---- C file ----

StreamCFile::StreamCFile(const char* path) {
  if (path) {
    m_path = path;
    Init();
  }
}

// Measures the file by opening it briefly, seeking to the end and asking for the position. The
// size is cleared first, so any failure leaves 0 and CreateNewCursor then returns null. A file
// that changes length later keeps the old size until Init runs again.
void StreamCFile::Init() {
  m_size = 0;
  m_fileSystem = FileSystemInterface::GetInstance();
  if (m_path.empty() || !m_fileSystem) return;
  FileInterface* file = m_fileSystem->OpenFile(&m_path[0]);
  if (!file) return;
  if (file->Seek(0, kTonoSeekEnd) == 0) {
    int size = file->Tell();
    m_size = size > 0 ? size : 0;
  }
  m_fileSystem->CloseFile(file);
}

StreamCursorInterface* StreamCFile::CreateNewCursor() {
  if (m_size <= 0) return nullptr;
  StreamCFileCursor* cursor = TonoNew<StreamCFileCursor>(this);
  // The cursor is returned even if this open fails; without a file its reads give 0, its seeks
  // give -1 and it reports the end of the stream.
  if (cursor) cursor->Init();
  return cursor;
}

StreamCFileCursor::StreamCFileCursor(StreamCFile* stream) : StreamCursorInterface(stream) {}

StreamCFileCursor::~StreamCFileCursor() { Close(); }

void StreamCFileCursor::Init() {
  StreamCFile* stream = static_cast<StreamCFile*>(m_stream);
  // An open file is kept, so a second Init does not leak the first one.
  if (!stream || m_file || !stream->m_fileSystem) return;
  // The directory prefix is applied anew at each open, so the prefix in force here must be the one
  // the stream was measured under.
  m_file = stream->m_fileSystem->OpenFile(&stream->m_path[0]);
}

void StreamCFileCursor::Shutdown() { Close(); }

void StreamCFileCursor::Close() {
  if (!m_file) return;
  // Closing reads the stream, so a cursor with an open file must be destroyed before its stream.
  StreamCFile* stream = static_cast<StreamCFile*>(m_stream);
  FileSystemInterface* fs = stream && stream->m_fileSystem ? stream->m_fileSystem : FileSystemInterface::GetInstance();
  if (fs) fs->CloseFile(m_file);
  // Cleared so that Shutdown followed by the destructor closes the file once.
  m_file = nullptr;
}

int StreamCFileCursor::Seek(int offset, int origin) {
  if (!m_file || !m_stream) return -1;
  long size = m_stream->Size();
  long target = 0;
  // Every origin is turned into an absolute position first, because stdio counts from the end
  // differently: its offset 0 there is the size, not the last byte.
  if (!SeekTarget(offset, origin, origin == 1 ? m_file->Tell() : 0, size, &target)) return -1;
  if (target < 0 || target > size) return -1;
  return m_file->Seek(static_cast<int>(target), kTonoSeekSet);
}

int StreamCFileCursor::Tell() { return m_file ? m_file->Tell() : -1; }

int StreamCFileCursor::Read(unsigned char* buffer, int size) {
  if (!m_file || !buffer || size < 1) return 0;
  // Elements of one byte make the returned count a byte count, so a short read at the end still
  // reports what arrived.
  return m_file->Read(buffer, 1, size);
}

bool StreamCFileCursor::EndOfStream() {
  if (!m_file || !m_stream) return true;
  return Tell() >= m_stream->Size() - 1;
}

// A null path skips the measuring and gives a stream of size 0 that hands out no cursors.
StreamInterface* StreamCFileFactory(void* params) { return TonoNew<StreamCFile>(static_cast<const char*>(params)); }

}  // namespace tono
