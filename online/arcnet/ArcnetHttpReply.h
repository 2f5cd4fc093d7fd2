// The receive side of one HTTP/1.1 exchange: collects the bytes the socket reads, strips the
// header, and says when the body is complete: at its declared Content-Length (the field name
// matched without regard to case), at the zero-size chunk of a chunked body, or, for a body
// with neither, when the server closes. The status line is not examined. With the declared
// length only (the social client's rule), a reply completes only at the length its field
// "Content-Length" (these capitals) gives, an empty body without the field; nothing else frames it.
#pragma once
#include <string>

class ArcnetHttpReply {
 public:
  // Replies (header and body) larger than this are refused.
  static const int kMaxReply = 16 * 1024 * 1024;
  // A header that has not ended within this many bytes is refused.
  static const int kMaxHeader = 64 * 1024;
  // A chunk-size line (size and extensions) longer than this is refused.
  static const int kMaxSizeLine = 4 * 1024;

  enum Result { kNeedMore, kComplete, kMalformed };

  // Kept across Reset().
  void SetDeclaredLengthOnly(bool on) { m_declaredLengthOnly = on; }
  void Reset();
  // Adds received bytes. kMalformed for a bad header, a bad chunk size or too much data.
  Result Append(const char* data, int length);
  // The server closed: kComplete with whatever body arrived, kMalformed when the header never
  // ended.
  Result OnClosed();

  bool IsHeaderPending() const { return m_headerPending; }
  // Body bytes received so far (raw, before chunk decoding): the progress the socket reports.
  int ReceivedBodyLength() const { return m_headerPending ? 0 : static_cast<int>(m_text.size()); }
  // The delivered body once complete: the declared bytes, the decoded chunks, or all received.
  const std::string& Body() const { return m_body; }
  // Bytes examined while looking for the ends of the header and of the chunk-size lines: each
  // search resumes where the last one stopped, so this stays in step with what arrived.
  size_t ScannedBytes() const { return m_scanned; }

 private:
  Result ParseHeader(size_t end);
  Result DecodeChunks(bool closed);
  // Where `mark` next occurs at or after *from, or npos; *from moves to where the next search
  // must start so that no byte is examined twice (a mark may straddle two appends).
  size_t FindFrom(const char* mark, size_t* from);
  void Finish();

  bool m_declaredLengthOnly = false;
  std::string m_text;
  std::string m_body;
  bool m_headerPending = true;
  bool m_lengthDeclared = false;
  bool m_chunked = false;
  bool m_chunksDone = false;
  int m_declaredLength = 0;
  size_t m_chunkPos = 0;        // start of the chunk-size line being read
  size_t m_headerScan = 0;      // where the search for the header's end resumes
  size_t m_lineScan = 0;        // where the search for the size line's end resumes
  bool m_chunkKnown = false;    // the size line of the chunk at m_chunkPos has been read
  size_t m_chunkStart = 0;      // its data's first byte
  size_t m_chunkSize = 0;
  size_t m_scanned = 0;
  std::string m_decoded;
};
