// The sprite-data reader on entries written byte by byte from the format: record sizes with
// and without frame rectangles, rectangle and marker lookups, bounds, animations, and clean
// refusals of truncated entries and indices that point outside their sections. The baker's
// writer is checked against the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/Stream.h"
#include "game/interface/sprites/SpriteData.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace {

bool LoadBytes(SpriteData* s, std::string bytes) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  return s->Load(stream);
}

// With rectangles: modules {image 2,3 20x10; marker 7,8; hidden 0,0 4x4; image 0,0 5x5};
// frame 0: module 0 at (1,2), marker at (5,6), module 3 at (-4,0) flags 1, marker at (9,9);
// frame 1: no parts; frame 2: frame 0 at (10,20) (flag 0x10), module 0 at (0,0).
// Rectangle counts 2, 0, 3. Animation 0: frame 2 for 3 ticks at (4,-5), frame 0 for 1 tick.
std::string WithRects() {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0x8000);
  w.U16(4);
  w.U8(0).U16(2).U16(3).U16(20).U16(10);
  w.U8(0xFD).U16(7).U16(8);
  w.U8(0xFE).U16(0).U16(0).U16(4).U16(4);
  w.U8(3).U16(0).U16(0).U16(5).U16(5);
  w.U16(6);  // frame-modules
  w.U16(0).S16(1).S16(2).U8(0);
  w.U16(1).S16(5).S16(6).U8(0);
  w.U16(3).S16(-4).S16(0).U8(1);
  w.U16(1).S16(9).S16(9).U8(0);
  w.U16(0).S16(10).S16(20).U8(0x10);
  w.U16(0).S16(0).S16(0).U8(0);
  w.U16(5);  // rectangles
  w.S16(0).S16(0).U16(21).U16(12);
  w.S16(-1).S16(-2).U16(3).U16(4);
  w.S16(10).S16(11).U16(12).U16(13);
  w.S16(20).S16(21).U16(22).U16(23);
  w.S16(30).S16(31).U16(32).U16(33);
  w.U16(3);  // frames: parts, unused, first part, rect count
  w.U8(4).U8(0).U16(0).U8(2);
  w.U8(0).U8(0).U16(4).U8(0);
  w.U8(2).U8(0).U16(4).U8(3);
  w.Zeros(3 * 8);  // frame bounds
  w.U16(2);  // animation frames
  w.U8(2).U8(3).S16(4).S16(-5).U8(0);
  w.U8(0).U8(1).S16(0).S16(0).U8(2);
  w.U16(1);  // animations
  w.U8(2).U8(0).U16(0);
  return w.AsString();
}

// Without the rectangle flag: 4-byte frame records, no rectangle section.
std::string WithoutRects() {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0);
  w.U16(1).U8(0).U16(0).U16(0).U16(8).U16(8);
  w.U16(2).U16(0).S16(0).S16(0).U8(0).U16(0).S16(8).S16(0).U8(0);
  w.U16(2);
  w.U8(1).U8(0).U16(0);
  w.U8(2).U8(0).U16(0);
  w.Zeros(16);
  w.U16(0).U16(0);
  return w.AsString();
}

TEST(SpriteDataTest, ReadsEverySectionWithRectangles) {
  SpriteData s;
  ASSERT_TRUE(LoadBytes(&s, WithRects()));
  EXPECT_EQ(s.GetModuleCount(), 4);
  EXPECT_EQ(s.GetFrameCount(), 3);
  EXPECT_EQ(s.GetAnimCount(), 1);
  EXPECT_EQ(s.GetModule(1)->kind, kSpriteModuleMarker);
  EXPECT_EQ(s.GetModule(1)->width, 0);
  EXPECT_EQ(s.GetModule(3)->fwidth, 5.0f);
  // Rectangle counts 2, 0, 3: first rectangles 0, 2, 2.
  const int counts[3] = {2, 0, 3};
  const int firsts[3] = {0, 2, 2};
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(s.GetFrameRectCount(f), counts[f]);
    EXPECT_EQ(s.GetFrame(f)->firstRect, static_cast<uint32_t>(firsts[f]));
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(s.GetFrameRect(0, 1, &x, &y, &w, &h));
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-1, -2, 3, 4}));
  ASSERT_TRUE(s.GetFrameRect(2, 2, &x, &y, &w, &h));
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 31, 32, 33}));
  EXPECT_FALSE(s.GetFrameRect(0, 2, &x, &y, &w, &h));
  EXPECT_FALSE(s.GetFrameRect(1, 0, &x, &y, &w, &h));
  EXPECT_FALSE(s.GetFrameRect(3, 0, &x, &y, &w, &h));
  EXPECT_FALSE(s.GetFrameRect(-1, 0, &x, &y, &w, &h));
  EXPECT_EQ(s.GetFrameRectCount(3), 0);

  // Markers are counted alone: the second one skips the image parts between.
  ASSERT_TRUE(s.GetMarkerPosition(0, 0, &x, &y));
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{5, 6}));
  ASSERT_TRUE(s.GetMarkerPosition(0, 1, &x, &y));
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{9, 9}));
  EXPECT_FALSE(s.GetMarkerPosition(0, 2, &x, &y));
  EXPECT_FALSE(s.GetMarkerPosition(2, 0, &x, &y));

  EXPECT_EQ(s.GetAnimFrameCount(0), 2);
  EXPECT_EQ(s.GetAnimFrameIndex(0, 0), 2);
  EXPECT_EQ(s.GetAnimFrameDuration(0, 0), 3);
  EXPECT_EQ(s.GetAnimFrame(0, 0)->y, -5);
  EXPECT_EQ(s.GetAnimFrameIndex(0, 1), 0);
  EXPECT_EQ(s.GetAnimFrameIndex(0, 2), -1);
  EXPECT_EQ(s.GetAnimFrameIndex(1, 0), -1);
}

TEST(SpriteDataTest, FrameBoundsCoverEveryPartAndNestedFrames) {
  SpriteData s;
  ASSERT_TRUE(LoadBytes(&s, WithRects()));
  SpriteBounds b;
  // Frame 0: module 0 at (1,2) to (21,12), markers as points, module 3 at (-4,0) to (1,5).
  ASSERT_TRUE(s.GetFrameBounds(0, &b));
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{-4, 0, 21, 12}));
  // Frame 2: frame 0 moved by (10,20) and module 0 at the origin.
  ASSERT_TRUE(s.GetFrameBounds(2, &b));
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{0, 0, 31, 32}));
  EXPECT_FALSE(s.GetFrameBounds(1, &b));
  EXPECT_FALSE(s.GetFrameBounds(9, &b));
}

TEST(SpriteDataTest, WithoutTheRectangleFlagFramesTakeFourBytesAndHaveNoRectangles) {
  SpriteData s;
  ASSERT_TRUE(LoadBytes(&s, WithoutRects()));
  ASSERT_EQ(s.GetFrameCount(), 2);
  EXPECT_EQ(s.GetFramePartCount(0), 1);
  EXPECT_EQ(s.GetFramePartCount(1), 2);
  EXPECT_EQ(s.GetFramePart(1, 1)->x, 8);
  int32_t x = 0, y = 0, w = 0, h = 0;
  for (int f = 0; f < 2; ++f) EXPECT_FALSE(s.GetFrameRect(f, 0, &x, &y, &w, &h));
}

TEST(SpriteDataTest, EveryTruncationIsRefusedCleanly) {
  for (const std::string& full : {WithRects(), WithoutRects()}) {
    for (size_t n = 0; n < full.size(); ++n) {
      SpriteData s;
      EXPECT_FALSE(LoadBytes(&s, full.substr(0, n))) << "cut at " << n;
      EXPECT_EQ(s.GetFrameCount(), 0);
      EXPECT_EQ(s.GetModuleCount(), 0);
    }
  }
}

// Byte offsets of fields in WithRects() that carry indices, and a value out of range.
TEST(SpriteDataTest, IndicesOutsideTheirSectionsAreRefused) {
  const size_t modules = 2 + 4 + 2 + 9 + 5 + 9 + 9;  // start of the frame-module count
  const size_t parts = modules + 2;                   // first frame-module record
  const size_t rects = parts + 6 * 7;                 // rectangle count
  const size_t frames = rects + 2 + 5 * 8 + 2;        // first frame record
  const size_t animFrames = frames + 3 * 5 + 3 * 8 + 2;
  const size_t anims = animFrames + 2 * 7 + 2;
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"part names module 4 of 4", parts, {4, 0}},
      {"nested part names frame 3 of 3", parts + 4 * 7, {3, 0}},
      {"frame 0 has 7 parts from 0 of 6", frames, {7}},
      {"frame 2 starts at part 5 with 2 parts", frames + 2 * 5 + 2, {5, 0}},
      {"frame 2 has 4 rectangles (6 in all of 5)", frames + 2 * 5 + 4, {4}},
      {"animation frame shows frame 3", animFrames, {3}},
      {"animation has 3 frames of 2", anims, {3}},
  };
  for (const Case& c : cases) {
    std::string bytes = WithRects();
    for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = static_cast<char>(c.bytes[i]);
    SpriteData s;
    EXPECT_FALSE(LoadBytes(&s, bytes)) << c.what;
    EXPECT_EQ(s.GetFrameCount(), 0) << c.what;
  }
  SpriteData s;
  EXPECT_TRUE(LoadBytes(&s, WithRects())) << "the unchanged fixture loads";
}

// One 1 x 1 module; frame k (k = 0..count-1) holds `parts` parts naming frame `ref(k)`, or
// the module when ref(k) is negative.
template <typename Ref>
std::string Nesting(int count, int parts, Ref ref) {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0).U16(1).U8(0).U16(0).U16(0).U16(1).U16(1);
  w.U16(static_cast<uint32_t>(count * parts));
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < parts; ++i) {
      const int r = ref(k);
      w.U16(static_cast<uint32_t>(r < 0 ? 0 : r)).S16(i).S16(0).U8(r < 0 ? 0 : 0x10);
    }
  w.U16(static_cast<uint32_t>(count));
  for (int k = 0; k < count; ++k) w.U8(static_cast<uint32_t>(parts)).U8(0).U16(static_cast<uint32_t>(k * parts));
  w.Zeros(static_cast<size_t>(count) * 8).U16(0).U16(0);
  return w.AsString();
}

TEST(SpriteDataTest, NestingThatLoopsIsRefusedAndHugeNestingIsBounded) {
  SpriteData s;
  EXPECT_FALSE(LoadBytes(&s, Nesting(1, 1, [](int) { return 0; }))) << "a frame inside itself";
  EXPECT_FALSE(LoadBytes(&s, Nesting(3, 1, [](int k) { return (k + 1) % 3; }))) << "a loop of three";
  // Eight levels of 255 copies of the level below: 255^8 module parts if followed.
  ASSERT_TRUE(LoadBytes(&s, Nesting(8, 255, [](int k) { return k - 1; })));
  EXPECT_EQ(s.GetExpandedPartCount(0), 255u);
  EXPECT_EQ(s.GetExpandedPartCount(1), 255u * 255u);
  EXPECT_EQ(s.GetExpandedPartCount(7), UINT32_MAX);
  SpriteBounds b;
  ASSERT_TRUE(s.GetFrameBounds(1, &b));
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{0, 0, 509, 1}));
  EXPECT_FALSE(s.GetFrameBounds(7, &b)) << "frames too large to draw are not followed";
}

TEST(SpriteDataTest, FrameModulesCountFromAFrameUpToTheEndOfTheList) {
  // Two frames of 300 parts in one list: frame 1 starts at 300. The part count byte holds 44
  // (300 & 0xFF); a font's glyph lookup goes on through the whole list.
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0).U16(1).U8(0).U16(0).U16(0).U16(1).U16(1);
  w.U16(600);
  for (int i = 0; i < 600; ++i) w.U16(0).S16(static_cast<int16_t>(i)).S16(0).U8(0);
  w.U16(2).U8(44).U8(0).U16(0).U8(44).U8(0).U16(300).Zeros(16).U16(0).U16(0);
  SpriteData s;
  ASSERT_TRUE(LoadBytes(&s, w.AsString()));
  EXPECT_EQ(s.GetFramePartCount(0), 44);
  EXPECT_EQ(s.GetFramePart(0, 44), nullptr) << "a frame's own parts stop at its count";
  ASSERT_NE(s.GetFrameModuleFromFrame(0, 299), nullptr);
  EXPECT_EQ(s.GetFrameModuleFromFrame(0, 299)->x, 299);
  EXPECT_EQ(s.GetFrameModuleFromFrame(1, 299)->x, 599);
  EXPECT_EQ(s.GetFrameModuleFromFrame(0, 599)->x, 599);
  EXPECT_EQ(s.GetFrameModuleFromFrame(1, 300), nullptr) << "the end of the list";
  EXPECT_EQ(s.GetFrameModuleFromFrame(0, -1), nullptr);
  EXPECT_EQ(s.GetFrameModuleFromFrame(2, 0), nullptr) << "no such frame";
  EXPECT_EQ(s.GetFrameModuleListSize(), 600);
}

TEST(SpriteDataTest, WriterProducesTheDescribedBytes) {
  bake::SpriteWriter w;
  w.modules = {{0, 2, 3, 20, 10}, {0xFD, 7, 8, 0, 0}, {0xFE, 0, 0, 4, 4}, {3, 0, 0, 5, 5}};
  w.frames.resize(3);
  w.frames[0].parts = {{0, 1, 2, 0}, {1, 5, 6, 0}, {3, -4, 0, 1}, {1, 9, 9, 0}};
  w.frames[0].rects = {{0, 0, 21, 12}, {-1, -2, 3, 4}};
  w.frames[2].parts = {{0, 10, 20, 0x10}, {0, 0, 0, 0}};
  w.frames[2].rects = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};
  w.anims.resize(1);
  w.anims[0].frames = {{2, 3, 4, -5, 0}, {0, 1, 0, 0, 2}};
  std::string error;
  std::string built = w.Build(&error);
  ASSERT_FALSE(built.empty()) << error;
  std::string expected = WithRects();
  ASSERT_EQ(built.size(), expected.size());
  // The writer fills the frame bounds the reader skips; everything else is byte for byte.
  const size_t boundsAt = expected.size() - (2 + 2 * 7 + 2 + 4) - 3 * 8;
  EXPECT_EQ(built.substr(0, boundsAt), expected.substr(0, boundsAt));
  EXPECT_EQ(built.substr(boundsAt + 24), expected.substr(boundsAt + 24));
  bake::ByteWriter bounds;
  bounds.S16(-4).S16(0).S16(21).S16(12).S16(0).S16(0).S16(0).S16(0).S16(0).S16(0).S16(31).S16(32);
  EXPECT_EQ(built.substr(boundsAt, 24), bounds.AsString());

  w.frames[0].parts[0].part = 4;
  EXPECT_TRUE(w.Build(&error).empty());
  EXPECT_NE(error.find("module"), std::string::npos);
}

TEST(SpriteDataTest, DescriptionTextBuildsTheSameBank) {
  const char* text = R"(# two frames and an animation
image a.png
module 0 0 16 16
marker 4 4
frame
  part 0 0 0
  part 1 3 3
  rect 0 0 16 16
frame
  subframe 0 2 2 0x1   # mirrored copy
anim
  show 1 2 0 0
)";
  bake::SpriteWriter w;
  std::vector<std::string> images;
  std::string error;
  ASSERT_TRUE(bake::SpriteWriter::Parse(text, &w, &images, &error)) << error;
  EXPECT_EQ(images, std::vector<std::string>{"a.png"});
  SpriteData s;
  ASSERT_TRUE(LoadBytes(&s, w.Build(&error))) << error;
  EXPECT_EQ(s.GetFramePart(1, 0)->flags, 0x11);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(s.GetMarkerPosition(0, 0, &x, &y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(s.GetAnimFrameDuration(0, 0), 2);

  for (const char* bad : {"part 0 0 0", "module 1 2 3", "frame\n part 0 0 0 16", "show 0 1 0 0", "sprocket 1",
                          "module 0 0 70000 1", "frame\n rect 0 0 1 1 extra"}) {
    EXPECT_FALSE(bake::SpriteWriter::Parse(bad, &w, &images, &error)) << bad;
    EXPECT_NE(error.find("line"), std::string::npos) << bad;
  }
}

}  // namespace
