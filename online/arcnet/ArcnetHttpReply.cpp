// Header stripping, declared lengths and chunked decoding of HTTP replies.
#include "online/arcnet/ArcnetHttpReply.h"

#include <algorithm>
#include <string>

namespace {
// Decodes one HTTP reply that arrives in pieces. Append gathers the bytes in m_text; once the
// blank line is there, ParseHeader notes how the body is framed and erases the header, so later
// offsets count from the start of the body. The body ends with a zero-size chunk, at its declared
// length or, through OnClosed, with the connection, and Finish then sets m_body. Between the
// methods kNeedMore also means that nothing is wrong so far. Reset prepares for another reply.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

std::string Trim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Leaves m_declaredLengthOnly as it is: that is a mode of reading, not the state of one reply.
void ArcnetHttpReply::Reset() {
  m_text.clear();
  m_body.clear();
  m_decoded.clear();
  m_headerPending = true;
  m_lengthDeclared = false;
  m_chunked = false;
  m_chunksDone = false;
  m_declaredLength = 0;
  m_chunkPos = 0;
  m_headerScan = 0;
  m_lineScan = 0;
  m_chunkKnown = false;
  m_chunkStart = 0;
  m_chunkSize = 0;
  m_scanned = 0;
}

// Resumes at *from, so a long reply arriving in small pieces is not searched from its start again.
// If a 4-byte mark is not in 10 bytes, *from becomes 7 and the last three bytes are looked at once
// more. m_scanned adds up the bytes searched.
size_t ArcnetHttpReply::FindFrom(const char* mark, size_t* from) {
  const size_t markLength = std::char_traits<char>::length(mark);
  size_t found = m_text.find(mark, *from);
  size_t stop = found == std::string::npos ? m_text.size() : found + markLength;
  if (stop > *from) m_scanned += stop - *from;
  if (found == std::string::npos && m_text.size() >= markLength) {
    // The mark may have begun in the last bytes and end in the next append.
    *from = std::max(*from, m_text.size() - (markLength - 1));
  }
  return found;
}

ArcnetHttpReply::Result ArcnetHttpReply::Append(const char* data, int length) {
  if (length < 0 || (length > 0 && !data)) return kMalformed;
  // Measures what m_text holds now, so header bytes stop counting once ParseHeader has erased
  // them.
  if (m_text.size() + static_cast<size_t>(length) > static_cast<size_t>(kMaxReply)) return kMalformed;
  m_text.append(data, static_cast<size_t>(length));
  if (m_headerPending) {
    size_t end = FindFrom("\r\n\r\n", &m_headerScan);
    // A reply that opens with an empty line has no status line: it is no HTTP reply.
    if (end == 0) return kMalformed;
    if (end == std::string::npos) return m_text.size() > static_cast<size_t>(kMaxHeader) ? kMalformed : kNeedMore;
    if (end > static_cast<size_t>(kMaxHeader)) return kMalformed;
    // kNeedMore is the good result here: the body bytes that came with the header are handled
    // below in the same call.
    Result header = ParseHeader(end);
    if (header != kNeedMore) return header;
  }
  if (m_chunked) {
    Result chunks = DecodeChunks(false);
    if (chunks == kMalformed) return chunks;
    if (m_chunksDone) {
      Finish();
      return kComplete;
    }
    return kNeedMore;
  }
  // Bytes past the declared length do not hold up completion; Finish cuts them off.
  if (m_lengthDeclared && m_text.size() >= static_cast<size_t>(m_declaredLength)) {
    Finish();
    return kComplete;
  }
  // Without the field only an empty body is complete, and only as the header ends.
  if (m_declaredLengthOnly && !m_lengthDeclared && m_text.empty()) {
    Finish();
    return kComplete;
  }
  return kNeedMore;
}

// Without a declared length or chunks, the close is what ends the body. A close inside the header
// is malformed, and so is one in declared-length-only mode.
ArcnetHttpReply::Result ArcnetHttpReply::OnClosed() {
  if (m_headerPending || m_declaredLengthOnly) return kMalformed;
  if (m_chunked && !m_chunksDone && DecodeChunks(true) == kMalformed) return kMalformed;
  Finish();
  return kComplete;
}

ArcnetHttpReply::Result ArcnetHttpReply::ParseHeader(size_t end) {
  std::string block = m_text.substr(0, end);
  size_t pos = block.find("\r\n");
  // The first line is the status line; fields follow.
  pos = pos == std::string::npos ? block.size() : pos + 2;
  while (pos < block.size()) {
    size_t eol = block.find("\r\n", pos);
    if (eol == std::string::npos) eol = block.size();
    std::string line = block.substr(pos, eol - pos);
    pos = eol + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    if (m_declaredLengthOnly) {
      // In this mode the name must match exactly, including case and blanks, so "content-length"
      // is skipped. The name is then lowered for the shared branch below.
      if (line.compare(0, colon, "Content-Length") != 0) continue;
      name = "content-length";
    }
    if (name == "content-length") {
      // Nine digits give at most 999999999, which fits an int, so stoi cannot overflow.
      if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
        return kMalformed;
      }
      int declared = std::stoi(value);
      // A repeated field is accepted if it gives the same number; two different lengths leave the
      // end of the body unclear.
      if (declared > kMaxReply || (m_lengthDeclared && declared != m_declaredLength)) return kMalformed;
      m_lengthDeclared = true;
      m_declaredLength = declared;
    } else if (name == "transfer-encoding" && !m_declaredLengthOnly) {
      if (Lower(value).find("chunked") != std::string::npos) m_chunked = true;
    }
  }
  // A chunked body carries its own framing; a Content-Length beside it does not count.
  if (m_chunked) m_lengthDeclared = false;
  m_text.erase(0, end + 4);
  m_headerPending = false;
  return kNeedMore;
}

// Can stop at any byte and go on in the next call: m_chunkKnown tells whether the current size
// line has been read. It returns kNeedMore after the last chunk too, so callers check
// m_chunksDone.
ArcnetHttpReply::Result ArcnetHttpReply::DecodeChunks(bool closed) {
  while (!m_chunksDone) {
    if (!m_chunkKnown) {
      if (m_lineScan < m_chunkPos) m_lineScan = m_chunkPos;
      size_t eol = FindFrom("\r\n", &m_lineScan);
      const size_t lineLength = (eol == std::string::npos ? m_text.size() : eol) - m_chunkPos;
      // Checked before the line end is known, so a size line that does not end cannot grow without
      // limit.
      if (lineLength > static_cast<size_t>(kMaxSizeLine)) return kMalformed;
      if (eol == std::string::npos) return kNeedMore;
      // Extensions after ';' (or a blank) are ignored.
      size_t digitsEnd = m_chunkPos;
      while (digitsEnd < eol && m_text[digitsEnd] != ';' && m_text[digitsEnd] != ' ' && m_text[digitsEnd] != '\t')
        ++digitsEnd;
      size_t digits = digitsEnd - m_chunkPos;
      // Seven hex digits give at most 268435455, which keeps the offset sums below from
      // overflowing.
      if (digits == 0 || digits > 7) return kMalformed;
      size_t size = 0;
      // For "1a;x" two digits are read: 1, then 1 * 16 + 10 = 26 bytes.
      for (size_t i = m_chunkPos; i < digitsEnd; ++i) {
        int v = HexValue(m_text[i]);
        if (v < 0) return kMalformed;
        size = size * 16 + static_cast<size_t>(v);
      }
      m_chunkKnown = true;
      m_chunkStart = eol + 2;
      m_chunkSize = size;
      // The zero-size chunk ends the body; what follows it is not read.
      if (size == 0) {
        m_chunksDone = true;
        break;
      }
    }
    // The 2 is the line break after the data: a chunk is taken once that has arrived as well.
    if (m_text.size() < m_chunkStart + m_chunkSize + 2) {
      // A body cut short by the server keeps what it has of its last chunk.
      if (closed && m_chunkStart < m_text.size()) m_decoded.append(m_text, m_chunkStart, m_chunkSize);
      return kNeedMore;
    }
    m_decoded.append(m_text, m_chunkStart, m_chunkSize);
    m_chunkPos = m_chunkStart + m_chunkSize + 2;
    m_chunkKnown = false;
  }
  return kNeedMore;
}

void ArcnetHttpReply::Finish() {
  if (m_chunked) {
    m_body = m_decoded;
  } else if (m_lengthDeclared) {
    // substr stops at the end of the text, so after an early close this gives the bytes that came.
    m_body = m_text.substr(0, static_cast<size_t>(m_declaredLength));
  } else {
    m_body = m_text;
  }
}
