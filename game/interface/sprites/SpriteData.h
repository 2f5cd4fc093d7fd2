// SpriteData: the description of a sprite bank as read from its sprite-data entry: modules
// (rectangles cut from the bank's images, or markers), frames built from placed parts
// (frame-modules, each a module or a nested frame), optional rectangles per frame, and
// animations that play frames with offsets and durations. Sprite adds the images and drawing.
// Every index in the data is checked when it is loaded, so the queries and drawing trust it.
#pragma once
#include <cstdint>
#include <vector>

class Stream;

// Draw flags passed to every frame and module draw.
enum SpriteDrawFlags : uint32_t {
  kSpriteFlipX = 0x010,      // part offsets subtracted, module mirrored
  kSpriteFlipY = 0x020,
  kSpriteCentred = 0x080,    // with rotation or scale on, the module's centre is on the point
  kSpriteNoOffsets = 0x100,  // integer drawing only: every part at the frame's origin
};

struct SpriteModule {
  uint8_t kind = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;  // 0 for markers
  int32_t height = 0;
  float fx = 0.0f;
  float fy = 0.0f;
  float fwidth = 0.0f;
  float fheight = 0.0f;
};

struct SpriteFramePart {
  uint16_t part = 0;  // a module, or a frame with kSpritePartIsFrame
  int16_t x = 0;
  int16_t y = 0;
  uint8_t flags = 0;
};

struct SpriteRect {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

struct SpriteFrame {
  uint8_t partCount = 0;
  uint16_t firstPart = 0;
  uint8_t rectCount = 0;
  uint32_t firstRect = 0;
};

struct SpriteAnimFrame {
  uint8_t frame = 0;
  uint8_t duration = 0;  // animation ticks
  int16_t x = 0;
  int16_t y = 0;
  uint8_t flags = 0;
};

struct SpriteAnim {
  uint8_t frameCount = 0;
  uint16_t firstFrame = 0;
};

// A frame's extent: the smallest box holding every part.
struct SpriteBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

constexpr uint8_t kSpriteMagic0 = 0xDF;
constexpr uint8_t kSpriteMagic1 = 0x05;
constexpr uint32_t kSpriteHasFrameRects = 0x8000;
constexpr uint8_t kSpriteModuleMarker = 0xFD;
constexpr uint8_t kSpriteModuleHidden = 0xFE;
constexpr uint8_t kSpritePartIsFrame = 0x10;
// Frames nested deeper than this are not followed.
constexpr int kSpriteMaxNesting = 8;
// A nested frame that expands to more module parts than this is not followed: it bounds the
// work of one draw on hostile data (the batch itself flushes whenever it fills).
constexpr uint32_t kSpriteMaxExpandedParts = 20000;

// True when the bytes begin with the sprite-data signature.
bool IsSpriteData(const uint8_t* data, int32_t size);

class SpriteData {
 public:
  SpriteData() = default;
  virtual ~SpriteData() = default;
  SpriteData(const SpriteData&) = delete;
  SpriteData& operator=(const SpriteData&) = delete;

  // Reads a sprite-data entry (signature included, not compared). False with a logged reason
  // when the entry is cut short or an index points outside its section; nothing is kept then.
  virtual bool Load(Stream& stream);
  // The drawing operations; SpriteData itself draws nothing.
  virtual void DrawModuleAt(int32_t module, int32_t x, int32_t y, uint32_t flags);
  virtual void DrawModule(int32_t module, float x, float y, uint32_t flags);
  virtual void BeginDraw() {}
  virtual void EndDraw() {}

  void Clear();

  int32_t GetModuleCount() const { return static_cast<int32_t>(m_modules.size()); }
  int32_t GetFrameCount() const { return static_cast<int32_t>(m_frames.size()); }
  int32_t GetAnimCount() const { return static_cast<int32_t>(m_anims.size()); }
  uint32_t GetFlags() const { return m_flags; }
  // Null when out of range.
  const SpriteModule* GetModule(int32_t module) const;
  const SpriteFrame* GetFrame(int32_t frame) const;
  // The part-th frame-module of the frame; null when out of range.
  const SpriteFramePart* GetFramePart(int32_t frame, int32_t part) const;
  // The n-th frame-module counted from the frame's first one, bounded by the bank's whole
  // frame-module list rather than the frame's one-byte part count: a font's frame 0 reaches
  // every glyph this way. Null when out of range.
  const SpriteFramePart* GetFrameModuleFromFrame(int32_t frame, int32_t n) const;
  int32_t GetFrameModuleListSize() const { return static_cast<int32_t>(m_parts.size()); }
  // Parts of a frame, 0 when out of range.
  int32_t GetFramePartCount(int32_t frame) const;
  // Module parts of a frame with its nested frames expanded (saturating); 0 when out of range.
  uint32_t GetExpandedPartCount(int32_t frame) const;

  // The frame's rectangle count, 0 when out of range.
  int32_t GetFrameRectCount(int32_t frame) const;
  // Rectangle n of the frame, relative to its origin; false when frame or n is out of range.
  bool GetFrameRect(int32_t frame, int32_t n, int32_t* x, int32_t* y, int32_t* width,
                    int32_t* height) const;
  // The box of every part (nested frames by their own parts); false (all 0) for a frame out
  // of range or without parts.
  bool GetFrameBounds(int32_t frame, SpriteBounds* out) const;
  // Offset of the n-th marker part of the frame; false when it has fewer markers.
  bool GetMarkerPosition(int32_t frame, int32_t n, int32_t* x, int32_t* y) const;
  // Animation frames of an animation, 0 when out of range.
  int32_t GetAnimFrameCount(int32_t anim) const;
  // The n-th animation frame of an animation; null when out of range.
  const SpriteAnimFrame* GetAnimFrame(int32_t anim, int32_t n) const;
  // Its frame and duration; -1 / 0 when out of range.
  int32_t GetAnimFrameIndex(int32_t anim, int32_t n) const;
  int32_t GetAnimFrameDuration(int32_t anim, int32_t n) const;

 protected:
  uint32_t m_flags = 0;
  std::vector<SpriteModule> m_modules;
  std::vector<SpriteFramePart> m_parts;
  std::vector<SpriteRect> m_rects;
  std::vector<SpriteFrame> m_frames;
  std::vector<SpriteAnimFrame> m_animFrames;
  std::vector<SpriteAnim> m_anims;
  std::vector<uint32_t> m_expandedParts;  // per frame

 private:
  bool Validate();
  bool ExpandNesting();
  void AddBounds(int32_t frame, int32_t x, int32_t y, int depth, SpriteBounds* box, bool* any) const;
};
