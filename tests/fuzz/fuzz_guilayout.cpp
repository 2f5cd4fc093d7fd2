// GUI layouts from arbitrary bytes: load, then read every cell and touch row of what loaded.
#include <cstdint>
#include <cstdio>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/GuiLayout.h"

static void Quiet(const char*, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPrintSink(Quiet);
  if (size > 1 << 20) return 0;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(size), const_cast<uint8_t*>(data));
  GuiLayout layout;
  // The size the caller claims may exceed the bytes; both must be handled.
  int32_t claimed = size > 2 ? static_cast<int32_t>(size) + (data[0] & 7) : static_cast<int32_t>(size);
  if (!layout.Load(stream, claimed)) layout.Load(stream, static_cast<int32_t>(size));
  int64_t sum = 0;
  for (int32_t r = -1; r <= layout.GetRowCount(); ++r)
    for (int32_t c = -1; c <= layout.GetRowLength(r) + 1; ++c) {
      sum += layout.GetValue(r, c);
      layout.SetValue(r, c, 1);
      layout.ResetValue(r, c);
    }
  for (int32_t n = -1; n <= layout.GetTouchRowCount(); ++n) sum += layout.FindTouchRow(n) + layout.GetTouchRowValue(n, 6);
  layout.Reset();
  return sum == 42 ? 0 : 0;
}
