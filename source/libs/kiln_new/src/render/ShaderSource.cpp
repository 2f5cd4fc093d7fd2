// ExpandShaderIncludes: splices "#include" files of shader texts in, file by file, with a
// nesting limit so that a file that includes itself ends as a missing include.
#include "render/ShaderSource.h"

#include <vector>

#include "core/Stream.h"

namespace {

constexpr size_t kDirectiveLength = 8;  // "#include"
// Shader sources are small; a larger file is not one.
constexpr int32_t kMaxIncludeBytes = 4 * 1024 * 1024;

bool ReadWholeFile(const std::string& path, std::string* out) {
  FileStream file;
  if (!file.Open(InternedString(path), FileStream::kRead)) return false;
  int32_t size = file.GetSize();
  bool ok = size >= 0 && size <= kMaxIncludeBytes;
  if (ok) {
    std::vector<char> bytes(static_cast<size_t>(size) + 1, '\0');
    int32_t got = size > 0 ? file.Read(bytes.data(), size) : 0;
    ok = got == size;
    if (ok) out->assign(bytes.data(), static_cast<size_t>(got));
  }
  file.Close();
  return ok;
}

std::string Expand(const std::string& source, const std::string& folder, int depth) {
  if (source.empty()) return source;
  std::string text = source;
  size_t p = text.find("#include");
  while (p != std::string::npos) {
    size_t argStart = p + kDirectiveLength;
    size_t e = text.find('\n', argStart);
    if (e == std::string::npos) e = text.size();
    std::string argument = text.substr(argStart, e - argStart);
    size_t q0 = argument.find('"');
    size_t q1 = argument.rfind('"');
    if (q0 != std::string::npos && q1 != q0) argument = argument.substr(q0 + 1, q1 - q0 - 1);

    std::string contents;
    if (depth >= kMaxShaderIncludeDepth || !ReadWholeFile(folder + "/" + argument, &contents)) {
      return source;
    }
    std::string expanded = Expand(contents, folder, depth + 1);
    std::string rest = e < text.size() ? text.substr(e + 1) : std::string();
    text = text.substr(0, p) + expanded + rest;
    p = text.find("#include", p + expanded.size());
  }
  return text;
}

}  // namespace

std::string ExpandShaderIncludes(const std::string& source, const std::string& folder) {
  return Expand(source, folder, 0);
}
