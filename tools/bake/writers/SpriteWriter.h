// Writes sprite-data entries (signature 0xDF 0x05, flags, modules, frame-modules, frame
// rectangles, frames with their bounds, animation frames, animations; little-endian, no gaps),
// and reads the baker's text description of a sprite bank:
//   image FILE.png            an image of the bank (paths relative to the description)
//   module X Y W H            an image rectangle      marker X Y       a named point
//   hidden X Y W H            a rectangle never drawn
//   frame                     starts a frame; then:   part MODULE X Y [FLAGS]
//     subframe FRAME X Y [FLAGS]   rect X Y W H
//   anim                      starts an animation; then: show FRAME TICKS X Y [FLAGS]
//   norects                   writes no frame-rectangle section
// '#' starts a comment. A description without modules and frames gets one whole-image frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

struct SpriteModuleDesc {
  uint8_t kind = 0;  // 0xFD marker (x, y only), 0xFE hidden, anything else an image rectangle
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

struct SpritePartDesc {
  uint16_t part = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t flags = 0;  // 0x10: part is a frame; low four bits: flips
};

struct SpriteRectDesc {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

struct SpriteFrameDesc {
  std::vector<SpritePartDesc> parts;
  std::vector<SpriteRectDesc> rects;
};

struct SpriteAnimFrameDesc {
  uint8_t frame = 0;
  uint8_t duration = 1;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t flags = 0;
};

struct SpriteAnimDesc {
  std::vector<SpriteAnimFrameDesc> frames;
};

class SpriteWriter {
 public:
  // The frame rectangles section (flag 0x8000) is written unless switched off.
  bool withRects = true;
  std::vector<SpriteModuleDesc> modules;
  std::vector<SpriteFrameDesc> frames;
  std::vector<SpriteAnimDesc> anims;

  // Module 0 the whole image, frame 0 showing it with rectangle 0 its size.
  void SetWholeImage(uint16_t width, uint16_t height);
  // The entry's bytes; empty with a reason when a count or index passes the format's limits.
  std::string Build(std::string* error) const;

  // Reads a text description; image paths are returned as written.
  static bool Parse(const std::string& text, SpriteWriter* out, std::vector<std::string>* images,
                    std::string* error);
};

// A bank's pack entries from a description file: the sprite data, then each image as an
// RGBA8888 PVR read from its PNG. False with a reason.
bool BuildSpriteBank(const std::string& descriptionPath, std::vector<std::string>* entries,
                     std::string* error);

// The demo's "achievements" pack: the locked icon (a grey medal with a keyhole) at entries 0 and
// 1, then for achievement i = 0..51 its bank: sprite data at 2i+2 (one whole-image frame with its
// rectangle) and at 2i+3 its 32 x 32 RGBA8888 icon (AchievementIcons.h). Empty with a reason on
// failure, also when the icons fail their checks.
std::string BuildAchievementsPack(std::string* error);

}  // namespace bake
