// Sprite-data entries from arbitrary bytes: load, then every query over every frame, part,
// marker, rectangle and animation frame the reader accepted, and drawing without a batch.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/Sprite.h"

// Loads one sprite from the input and, if it is accepted, calls the queries and draw functions
// with indices that run one past both ends of each range. Results are discarded, since only the
// calls themselves matter. Oversized input and failed loads end the run early.
static void Quiet(const char*, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetPrintSink(Quiet);
    return true;
  }();
  (void)quiet;
  if (size > (1u << 20)) return 0;
  // Declared before the stream, so this writable copy outlives the stream reading from it.
  std::vector<uint8_t> bytes(data, data + size);
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  Sprite sprite;
  if (!sprite.Load(stream)) return 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  SpriteBounds box;
  // With 3 frames, f takes -1, 0, 1, 2 and 3, so the inner counts are also requested for frames
  // that do not exist.
  for (int32_t f = -1; f <= sprite.GetFrameCount(); ++f) {
    sprite.GetFrameBounds(f, &box);
    for (int32_t n = -1; n <= sprite.GetFrameRectCount(f); ++n) sprite.GetFrameRect(f, n, &x, &y, &w, &h);
    for (int32_t n = -1; n <= sprite.GetFramePartCount(f); ++n) {
      sprite.GetMarkerPosition(f, n, &x, &y);
      sprite.GetFramePart(f, n);
    }
    sprite.DrawFrame(f, 10, 10, kSpriteFlipX | kSpriteFlipY);
  }
  for (int32_t a = -1; a <= sprite.GetAnimCount(); ++a)
    for (int32_t n = -1; n <= sprite.GetAnimFrameCount(a); ++n) {
      sprite.GetAnimFrameIndex(a, n);
      sprite.GetAnimFrameDuration(a, n);
      sprite.DrawAnimFrame(a, n, 0, 0, 0, 0, 0);
    }
  return 0;
}
