// SpriteWriter: sprite-data bytes, the bank description reader, and banks built from PNGs.
#include "tools/bake/writers/SpriteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/Surface.h"
#include "tools/bake/writers/AchievementIcons.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/DescriptionLines.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

// Turns sprite descriptions into packed bytes: Parse fills the writer's lists from text, Build
// checks their indices and counts and lays them out section by section, and BuildSpriteBank joins
// both with PNGs converted to PVR data. Parse checks only syntax and number ranges; links between
// records wait for Build, so a line may name a frame that comes later. Frame bounds are not kept
// in the lists, since Build works them out from the modules and nested frames. The achievements
// pack uses no text: it builds one whole-image sprite and repeats its bytes for each icon.
constexpr uint8_t kMarker = 0xFD;
constexpr uint8_t kHidden = 0xFE;
constexpr uint8_t kPartIsFrame = 0x10;

// The union of part rectangles, with right and bottom as left plus width and top plus height.
// Without the any flag the zero defaults would count as a rectangle, and a lone part at 10,10
// would get bounds that start at 0,0.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
};

// Offsets add up on the way down: a module at 3,4 inside a frame that is itself placed at 10,0
// counts at 13,4.
void AddFrameBox(const SpriteWriter& w, size_t frame, int32_t x, int32_t y, int depth, Box* box) {
  // The top call has depth 0, so nine levels are walked and deeper parts add nothing. This also
  // ends the walk when a frame contains itself, directly or through other frames.
  if (frame >= w.frames.size() || depth > 8) return;
  for (const SpritePartDesc& p : w.frames[frame].parts) {
    const int32_t px = x + p.x, py = y + p.y;
    if (p.flags & kPartIsFrame) {
      AddFrameBox(w, p.part, px, py, depth + 1, box);
      continue;
    }
    if (p.part >= w.modules.size()) continue;
    const SpriteModuleDesc& m = w.modules[p.part];
    // A marker has no size and counts as a point, while a hidden module takes up its full
    // rectangle even though it is not drawn.
    const int32_t r = px + (m.kind == kMarker ? 0 : m.width), b = py + (m.kind == kMarker ? 0 : m.height);
    if (!box->any) {
      *box = Box{px, py, r, b, true};
    } else {
      // A 10 x 4 module at -5,2 gives -5,2,5,6; adding an 8 x 3 one at 3,-1 widens that to
      // -5,-1,11,6.
      box->left = std::min(box->left, px);
      box->top = std::min(box->top, py);
      box->right = std::max(box->right, r);
      box->bottom = std::max(box->bottom, b);
    }
  }
}

// The constant false result lets a caller store the reason and leave in one statement; a null
// error is accepted.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Integers in decimal or 0x hex, within [lo, hi].
bool ReadInt(std::istringstream& in, long lo, long hi, long* out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // Base 0 picks the base from the prefix, so a leading zero means octal and 010 reads as 8.
  long v = std::strtol(word.c_str(), &end, 0);
  // The end test refuses tails as in 12px. A number too big for long comes back as the largest or
  // smallest long, which the range test then refuses.
  if (!end || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// An optional last number 0..15; true when absent.
bool OptionalFlags(std::istringstream& in, long* out) {
  std::string word;
  // An absent number leaves *out alone, so the caller must set its default first.
  if (!(in >> word)) return true;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 0);
  // The limit of 15 keeps bit 0x10 out of the text's reach; only the word subframe can set it.
  if (!end || *end != '\0' || v < 0 || v > 15) return false;
  *out = v;
  return true;
}

constexpr int kAchievementCount = kAchievementIconCount;
// Two entries for the locked icon plus two for each of the 52 achievements; the last index is 2 *
// 51 + 3 = 105.
constexpr int kAchievementEntries = 106;
constexpr int kMedalSize = kAchievementIconSize;

// The reason for a failure is dropped here, so the caller has to test for an empty string and word
// its own message.
std::string MedalPvr(const std::string& rgba) {
  PvrWriter pvr(18, kMedalSize, kMedalSize);
  std::string error;
  if (!pvr.AddSurfaceRGBA(rgba, false, &error)) return std::string();
  return pvr.Build();
}

}  // namespace

// Replaces the modules and frames but leaves the animations and withRects as they are.
void SpriteWriter::SetWholeImage(uint16_t width, uint16_t height) {
  modules.assign(1, SpriteModuleDesc{0, 0, 0, width, height});
  SpriteFrameDesc frame;
  frame.parts.push_back(SpritePartDesc{0, 0, 0, 0});
  frame.rects.push_back(SpriteRectDesc{0, 0, width, height});
  frames.assign(1, frame);
}

std::string SpriteWriter::Build(std::string* error) const {
  // An empty string is the sign of failure. It cannot be mistaken for a result, because a finished
  // entry holds at least its signature.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::string();
  };
  size_t partTotal = 0, rectTotal = 0, animFrameTotal = 0;
  for (const SpriteFrameDesc& f : frames) {
    // The count of parts is written as one byte in the frame record, as are the counts of
    // rectangles and of animation frames.
    if (f.parts.size() > 255) return fail("a frame has more than 255 parts");
    if (withRects && f.rects.size() > 255) return fail("a frame has more than 255 rectangles");
    for (const SpritePartDesc& p : f.parts) {
      // One index field serves two lists: with 3 modules and 5 frames, index 4 is good for a
      // subframe and refused for a module.
      const size_t limit = (p.flags & kPartIsFrame) ? frames.size() : modules.size();
      if (p.part >= limit) return fail("a part names a missing " + std::string((p.flags & kPartIsFrame) ? "frame" : "module"));
    }
    partTotal += f.parts.size();
    rectTotal += withRects ? f.rects.size() : 0;
  }
  for (const SpriteAnimDesc& a : anims) {
    if (a.frames.size() > 255) return fail("an animation has more than 255 frames");
    for (const SpriteAnimFrameDesc& af : a.frames)
      if (af.frame >= frames.size()) return fail("an animation shows a missing frame");
    animFrameTotal += a.frames.size();
  }
  // The section counts are 16-bit. Limiting the totals also keeps the start indices below in
  // range, as none can exceed its total.
  if (modules.size() > 65535 || frames.size() > 65535 || anims.size() > 65535 || partTotal > 65535 ||
      rectTotal > 65535 || animFrameTotal > 65535)
    return fail("more than 65535 records of one kind");

  ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(withRects ? 0x8000u : 0u);
  w.U16(static_cast<uint32_t>(modules.size()));
  for (const SpriteModuleDesc& m : modules) {
    // A marker record takes 5 bytes and the others 9, so a module's offset depends on the kinds of
    // those before it.
    w.U8(m.kind).U16(m.x).U16(m.y);
    if (m.kind != kMarker) w.U16(m.width).U16(m.height);
  }
  // The parts of all frames form one run in frame order. The frame records find theirs by start
  // index, so both loops must go through the frames in the same order.
  w.U16(static_cast<uint32_t>(partTotal));
  for (const SpriteFrameDesc& f : frames)
    for (const SpritePartDesc& p : f.parts) w.U16(p.part).S16(p.x).S16(p.y).U8(p.flags);
  // This section, the count in each frame record and the flag in the header depend on the same
  // switch and must change together.
  if (withRects) {
    w.U16(static_cast<uint32_t>(rectTotal));
    for (const SpriteFrameDesc& f : frames)
      for (const SpriteRectDesc& r : f.rects) w.S16(r.x).S16(r.y).U16(r.width).U16(r.height);
  }
  w.U16(static_cast<uint32_t>(frames.size()));
  // Running start into the part run: frames with 2, 0 and 3 parts start at 0, 2 and 2. Rectangles
  // get a count but no start index.
  size_t firstPart = 0;
  for (const SpriteFrameDesc& f : frames) {
    w.U8(static_cast<uint32_t>(f.parts.size())).U8(0).U16(static_cast<uint32_t>(firstPart));
    if (withRects) w.U8(static_cast<uint32_t>(f.rects.size()));
    firstPart += f.parts.size();
  }
  // The bounds form a run of their own after the last frame record. A frame without parts gets
  // four zeros.
  for (size_t i = 0; i < frames.size(); ++i) {
    Box box;
    AddFrameBox(*this, i, 0, 0, 0, &box);
    w.S16(box.left).S16(box.top).S16(box.right).S16(box.bottom);
  }
  w.U16(static_cast<uint32_t>(animFrameTotal));
  for (const SpriteAnimDesc& a : anims)
    for (const SpriteAnimFrameDesc& af : a.frames) w.U8(af.frame).U8(af.duration).S16(af.x).S16(af.y).U8(af.flags);
  w.U16(static_cast<uint32_t>(anims.size()));
  size_t firstAnimFrame = 0;
  for (const SpriteAnimDesc& a : anims) {
    w.U8(static_cast<uint32_t>(a.frames.size())).U8(0).U16(static_cast<uint32_t>(firstAnimFrame));
    firstAnimFrame += a.frames.size();
  }
  return w.AsString();
}

// The writer is reset first, but images is only appended to. After a failure both hold what was
// read up to the bad line.
bool SpriteWriter::Parse(const std::string& text, SpriteWriter* out, std::vector<std::string>* images,
                         std::string* error) {
  *out = SpriteWriter();
  DescriptionLines source(text);
  std::istringstream in;
  std::string word;
  // The block that part, rect and show lines belong to. Checking it also guarantees that back() is
  // called on a list with an element; module lines leave it unchanged.
  enum { kNone, kFrame, kAnim } open = kNone;
  while (source.Next(&word, &in)) {
    const std::string at = "line " + std::to_string(source.Number()) + ": ";
    long v[5] = {0, 0, 0, 0, 0};
    // Reads n numbers into v, each against its own row of the range table, and stops at the first
    // bad or absent one.
    auto ints = [&](int n, const long (*range)[2]) {
      for (int i = 0; i < n; ++i)
        if (!ReadInt(in, range[i][0], range[i][1], &v[i])) return false;
      return true;
    };
    static const long kU16[4][2] = {{0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}};
    static const long kPart[3][2] = {{0, 65535}, {-32768, 32767}, {-32768, 32767}};
    static const long kRect[4][2] = {{-32768, 32767}, {-32768, 32767}, {0, 65535}, {0, 65535}};
    static const long kShow[4][2] = {{0, 255}, {0, 255}, {-32768, 32767}, {-32768, 32767}};
    if (word == "image") {
      std::string path;
      if (!(in >> path)) return Fail(error, at + "image needs a file");
      images->push_back(path);
    } else if (word == "norects") {
      out->withRects = false;
    } else if (word == "module" || word == "hidden") {
      if (!ints(4, kU16)) return Fail(error, at + word + " needs X Y W H (0..65535)");
      out->modules.push_back(SpriteModuleDesc{static_cast<uint8_t>(word == "hidden" ? kHidden : 0),
                                              static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                              static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3])});
    } else if (word == "marker") {
      if (!ints(2, kU16)) return Fail(error, at + "marker needs X Y (0..65535)");
      out->modules.push_back(SpriteModuleDesc{kMarker, static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), 0, 0});
    } else if (word == "frame") {
      out->frames.emplace_back();
      open = kFrame;
    } else if (word == "anim") {
      out->anims.emplace_back();
      open = kAnim;
    } else if (word == "part" || word == "subframe") {
      if (open != kFrame) return Fail(error, at + word + " outside a frame");
      if (!ints(3, kPart)) return Fail(error, at + word + " needs INDEX X Y [FLAGS]");
      long flags = 0;
      if (!OptionalFlags(in, &flags)) return Fail(error, at + "flags are 0..15");
      out->frames.back().parts.push_back(SpritePartDesc{
          static_cast<uint16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
          static_cast<uint8_t>(flags | (word == "subframe" ? kPartIsFrame : 0))});
    } else if (word == "rect") {
      if (open != kFrame) return Fail(error, at + "rect outside a frame");
      if (!ints(4, kRect)) return Fail(error, at + "rect needs X Y W H");
      out->frames.back().rects.push_back(SpriteRectDesc{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                                                        static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3])});
    } else if (word == "show") {
      if (open != kAnim) return Fail(error, at + "show outside an anim");
      if (!ints(4, kShow)) return Fail(error, at + "show needs FRAME TICKS X Y [FLAGS]");
      long flags = 0;
      if (!OptionalFlags(in, &flags)) return Fail(error, at + "flags are 0..15");
      out->anims.back().frames.push_back(SpriteAnimFrameDesc{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                                             static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3]),
                                                             static_cast<uint8_t>(flags)});
    } else {
      return Fail(error, at + "unknown word '" + word + "'");
    }
    // Catches a surplus number, as in module 0 0 8 8 1, and also words after frame, anim or
    // norects, which take none.
    std::string rest;
    if (in >> rest) return Fail(error, at + "unexpected '" + rest + "'");
  }
  return true;
}

// The caller's entries are replaced only once every image and the sprite data have been built, so
// a failure leaves them untouched.
bool BuildSpriteBank(const std::string& descriptionPath, std::vector<std::string>* entries, std::string* error) {
  std::ifstream file(descriptionPath, std::ios::binary);
  if (!file) return Fail(error, "cannot read " + descriptionPath);
  std::stringstream text;
  text << file.rdbuf();
  SpriteWriter writer;
  std::vector<std::string> images;
  std::string why;
  if (!SpriteWriter::Parse(text.str(), &writer, &images, &why)) return Fail(error, descriptionPath + ": " + why);
  const size_t slash = descriptionPath.rfind('/');
  // The slash is kept, so art/bank.txt gives art/. Without a slash the images are looked up from
  // the working directory.
  const std::string folder = slash == std::string::npos ? "" : descriptionPath.substr(0, slash + 1);
  std::vector<std::string> pvrs;
  int firstWidth = 0, firstHeight = 0;
  for (const std::string& image : images) {
    const std::string path = (!image.empty() && image[0] == '/') ? image : folder + image;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // The upper bound lets the size fit the 16-bit width and height of a whole-image module.
    if (!host::ReadPng(path, &w, &h, &rgba) || w <= 0 || h <= 0 || w > 65535 || h > 65535)
      return Fail(error, "cannot read the PNG " + path);
    if (pvrs.empty()) firstWidth = w, firstHeight = h;
    PvrWriter pvr(18, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (!pvr.AddSurfaceRGBA(std::string(rgba.begin(), rgba.end()), false, &why)) return Fail(error, path + ": " + why);
    pvrs.push_back(pvr.Build());
  }
  if (pvrs.size() > 20) return Fail(error, descriptionPath + ": a bank holds at most 20 images");
  // A description with only animations also comes through here, and its show lines can then name
  // just frame 0.
  if (writer.modules.empty() && writer.frames.empty()) {
    if (pvrs.empty()) return Fail(error, descriptionPath + ": no image and no modules");
    writer.SetWholeImage(static_cast<uint16_t>(firstWidth), static_cast<uint16_t>(firstHeight));
  }
  std::string data = writer.Build(&why);
  if (data.empty()) return Fail(error, descriptionPath + ": " + why);
  entries->clear();
  entries->push_back(std::move(data));
  for (std::string& p : pvrs) entries->push_back(std::move(p));
  return true;
}

// The icon of an achievement still to be earned: a grey disc with a dark keyhole.
std::string LockedMedalPvr() {
  // Pixels outside the disc keep these zeros and so stay fully transparent.
  std::string rgba(kMedalSize * kMedalSize * 4, '\0');
  // For 32 pixels the centre is 15.5, between two pixels, which makes the disc symmetrical.
  const float c = (kMedalSize - 1) * 0.5f;
  for (int y = 0; y < kMedalSize; ++y)
    for (int x = 0; x < kMedalSize; ++x) {
      const float d = std::hypot(x - c, y - c);
      if (d > 15.0f) continue;
      // A circle of radius 3.5 set 3 above the centre, joined to a slot over columns 14 to 17 and
      // rows 16 to 23.
      const bool hole = std::hypot(x - c, y - (c - 3.0f)) <= 3.5f || (std::fabs(x - c) <= 1.5f && y > c && y < c + 8.0f);
      // The hole is tested first, then a darker rim from 12.5 out to the edge at 15.
      const uint8_t v = hole ? 30 : d > 12.5f ? 70 : 120;
      for (int k = 0; k < 3; ++k) rgba[(static_cast<size_t>(y) * kMedalSize + x) * 4 + k] = static_cast<char>(v);
      rgba[(static_cast<size_t>(y) * kMedalSize + x) * 4 + 3] = static_cast<char>(255);
    }
  PvrWriter pvr(18, kMedalSize, kMedalSize);
  std::string error;
  if (!pvr.AddSurfaceRGBA(rgba, false, &error)) return std::string();
  return pvr.Build();
}

std::string BuildAchievementsPack(std::string* error) {
  std::vector<AchievementIcon> icons;
  std::vector<std::string> pictures;
  for (int i = 0; i < kAchievementCount; ++i) {
    icons.push_back(DemoAchievementIcon(i));
    pictures.push_back(DrawAchievementIcon(icons.back()));
  }
  std::string why;
  // The whole set is checked before any entry is made, so a bad icon never leads to a partial
  // pack.
  if (!CheckAchievementIcons(icons, pictures, &why)) {
    if (error) *error = why;
    return std::string();
  }
  std::vector<std::string> entries(kAchievementEntries);
  SpriteWriter medal;
  medal.SetWholeImage(kMedalSize, kMedalSize);
  const std::string data = medal.Build(error);
  entries[0] = data;
  entries[1] = LockedMedalPvr();
  for (int i = 0; i < kAchievementCount; ++i) {
    entries[static_cast<size_t>(2 * i + 2)] = data;
    entries[static_cast<size_t>(2 * i + 3)] = MedalPvr(pictures[static_cast<size_t>(i)]);
    // Data is tested here too, so a failed Build ends in the first round; the reason it stored is
    // kept over the general message.
    if (data.empty() || entries[static_cast<size_t>(2 * i + 3)].empty()) {
      if (error && error->empty()) *error = "medal " + std::to_string(i) + " could not be made";
      return std::string();
    }
  }
  return PackWriter::BuildIndexed(entries);
}

}  // namespace bake
