// The promotion's readers of server text: the list scanner over a response (the three lists a
// reply carries, from the first ';', and a "^" list), the bundle value built from them, and a
// banner picture's PNG bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "promotion/XprHtmlViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  xprhtmlViewController reader;
  reader.SetResponse(text);
  const size_t first = text.find(';');
  size_t p = reader.readHeader(first == std::string::npos ? 0 : first, ';', xprhtmlViewController::kPageList);
  p = reader.readHeader(p, '#', xprhtmlViewController::kPaidList);
  reader.readHeader(p, '?', xprhtmlViewController::kFreeList);
  const size_t caret = text.find('^');
  if (caret != std::string::npos) reader.readHeader(caret, '^', xprhtmlViewController::kDesignList);
  (void)reader.BundleValue();
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  host::ReadPngBytes(text, &w, &h, &rgba, 1u << 16);
  return 0;
}
