// Header stripping, declared lengths and chunked decoding of HTTP replies.
#include "online/arcnet/ArcnetHttpReply.h"

namespace {
// A header that has not ended within this many bytes is refused.
const size_t kMaxHeader = 64 * 1024;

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
}

ArcnetHttpReply::Result ArcnetHttpReply::Append(const char* data, int length) {
  if (length < 0 || (length > 0 && !data)) return kMalformed;
  if (m_text.size() + static_cast<size_t>(length) > static_cast<size_t>(kMaxReply)) return kMalformed;
  m_text.append(data, static_cast<size_t>(length));
  if (m_headerPending) {
    size_t end = m_text.find("\r\n\r\n");
    if (end == std::string::npos || end == 0) return m_text.size() > kMaxHeader ? kMalformed : kNeedMore;
    if (end > kMaxHeader) return kMalformed;
    Result header = ParseHeader();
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
  if (m_lengthDeclared && m_text.size() >= static_cast<size_t>(m_declaredLength)) {
    Finish();
    return kComplete;
  }
  return kNeedMore;
}

ArcnetHttpReply::Result ArcnetHttpReply::OnClosed() {
  if (m_headerPending) return kMalformed;
  if (m_chunked && !m_chunksDone && DecodeChunks(true) == kMalformed) return kMalformed;
  Finish();
  return kComplete;
}

ArcnetHttpReply::Result ArcnetHttpReply::ParseHeader() {
  size_t end = m_text.find("\r\n\r\n");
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
    if (name == "content-length") {
      if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
        return kMalformed;
      }
      int declared = std::stoi(value);
      if (declared > kMaxReply || (m_lengthDeclared && declared != m_declaredLength)) return kMalformed;
      m_lengthDeclared = true;
      m_declaredLength = declared;
    } else if (name == "transfer-encoding") {
      if (Lower(value).find("chunked") != std::string::npos) m_chunked = true;
    }
  }
  // A chunked body carries its own framing; a Content-Length beside it does not count.
  if (m_chunked) m_lengthDeclared = false;
  m_text.erase(0, end + 4);
  m_headerPending = false;
  return kNeedMore;
}

ArcnetHttpReply::Result ArcnetHttpReply::DecodeChunks(bool closed) {
  while (!m_chunksDone) {
    size_t eol = m_text.find("\r\n", m_chunkPos);
    if (eol == std::string::npos) return kNeedMore;
    std::string line = m_text.substr(m_chunkPos, eol - m_chunkPos);
    size_t cut = line.find_first_of("; \t");
    if (cut != std::string::npos) line.resize(cut);
    if (line.empty() || line.size() > 7) return kMalformed;
    size_t size = 0;
    for (char c : line) {
      int v = HexValue(c);
      if (v < 0) return kMalformed;
      size = size * 16 + static_cast<size_t>(v);
    }
    size_t dataStart = eol + 2;
    if (size == 0) {
      m_chunksDone = true;
      break;
    }
    if (m_text.size() < dataStart + size + 2) {
      // A body cut short by the server keeps what it has of its last chunk.
      if (closed && dataStart < m_text.size()) m_decoded.append(m_text, dataStart, size);
      return kNeedMore;
    }
    m_decoded.append(m_text, dataStart, size);
    m_chunkPos = dataStart + size + 2;
  }
  return kNeedMore;
}

void ArcnetHttpReply::Finish() {
  if (m_chunked) {
    m_body = m_decoded;
  } else if (m_lengthDeclared) {
    m_body = m_text.substr(0, static_cast<size_t>(m_declaredLength));
  } else {
    m_body = m_text;
  }
}
