// Sprite: a drawable sprite bank: SpriteData plus up to 20 images, a colour, an optional
// rotation and scale, and the code that turns frames into textured quads. All sprites share
// one batch of 5000 vertices (1250 quads): BeginDraw opens it, module draws append quads (a
// full batch is drawn and reopened), and the outermost EndDraw draws them as one render item through the render driver, with the
// sprite's current image, its colour (reset to white afterwards) and the global blend mode.
// Coordinates are logical pixels of the 480 x 320 landscape screen.
#pragma once
#include <cstdint>

#include "game/interface/sprites/SpriteData.h"

class ResourcePack;
class Texture;

class Sprite : public SpriteData {
 public:
  static constexpr int32_t kMaxImages = 20;
  static constexpr int32_t kBatchVertices = 5000;
  static constexpr int32_t kBatchQuads = 1250;
  static constexpr int32_t kBatchIndices = 30000;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  enum BlendMode : int32_t { kBlendAlpha = 0, kBlendAdditive = 1 };

  Sprite();
  ~Sprite() override;

  // Appends an image the sprite then owns, with its texture-coordinate scales (one over the
  // image's width and height). False (the caller keeps the texture) when 20 are held.
  bool AddImage(Texture* texture, float uScale, float vScale);
  int32_t GetImageCount() const { return m_imageCount; }
  Texture* GetImage(int32_t index) const;
  // The image the next draws use (0 by default); out of range draws nothing.
  void SetCurrentImage(int32_t index) { m_currentImage = index; }
  int32_t GetCurrentImage() const { return m_currentImage; }

  // ARGB; applies to the next flush only (then white again).
  void SetColor(uint32_t argb) { m_color = argb; }
  uint32_t GetColor() const { return m_color; }
  // Scale on unless all three are 1; rotation (radians about x, y, z) on unless all are 0.
  void SetScale(float x, float y, float z);
  void SetRotation(float x, float y, float z);
  bool IsScaleOn() const { return m_scaleOn != 0; }
  bool IsRotationOn() const { return m_rotationOn != 0; }

  // One frame at a point (its own batch, one draw).
  void DrawFrame(int32_t frame, int32_t x, int32_t y, uint32_t flags);
  void DrawFrameF(int32_t frame, float x, float y, uint32_t flags);
  // One part of a frame into the open batch (a nested frame with all its parts). The part is
  // counted from the frame's first frame-module and bounded by the bank's frame-module list,
  // not by the frame's part count (fonts address every glyph through frame 0 this way).
  void DrawFrameModule(int32_t frame, int32_t part, int32_t x, int32_t y, uint32_t flags);
  void DrawFrameModuleF(int32_t frame, int32_t part, float x, float y, uint32_t flags);
  // The frame of an animation's n-th animation frame at (x - ox, y - oy) plus its offset
  // (mirrored with the flips).
  void DrawAnimFrame(int32_t anim, int32_t n, int32_t x, int32_t y, uint32_t flags, int32_t ox,
                     int32_t oy);

  void DrawModuleAt(int32_t module, int32_t x, int32_t y, uint32_t flags) override;
  // Appends the module's quad to the open batch; a full batch is drawn first and reopened.
  void DrawModule(int32_t module, float x, float y, uint32_t flags) override;
  // Calls nest: only the outermost BeginDraw empties the batch and only the outermost EndDraw
  // draws it, so a frame with nested frames is one draw.
  void BeginDraw() override;
  void EndDraw() override;

  // Global 2D state, shared by every sprite.
  static void SetBlendMode(int32_t mode);
  static int32_t GetBlendMode();
  // The mode of the last flush.
  static int32_t GetLastFlushBlendMode();
  // Clip on: left x, top y, right x + width, bottom y + height.
  static void SetClipRect(float x, float y, float width, float height);
  static void ClearClipRect();
  static bool IsClipOn();
  // The clip rectangle as left, top, right, bottom.
  static void GetClipRect(float* left, float* top, float* right, float* bottom);

  // Creates the shared batch through the platform's render driver; false (logged) without a
  // driver. Calling it again rebuilds the batch.
  static bool InitBatch();
  static bool IsBatchReady();
  // Vertices appended since the batch was opened (tests, tools).
  static int32_t GetBatchVertexCount();
  // Draw calls made since the batch was created (tests, tools).
  static uint32_t GetBatchDrawCount();

 private:
  struct Image {
    Texture* texture = nullptr;
    float uScale = 0.0f;
    float vScale = 0.0f;
  };
  void DrawPart(int32_t frame, int32_t part, float x, float y, uint32_t flags, bool integer,
                int depth);
  // Draws the batch's quads with this sprite's current image and empties it; the sprite's
  // colour goes back to white only at the end of a draw, not when a full batch is flushed.
  void FlushBatch(bool resetColor);

  int32_t m_imageCount = 0;
  Image m_images[kMaxImages] = {};
  int32_t m_currentImage = 0;
  uint32_t m_color = kWhite;
  uint8_t m_rotationOn = 0;
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  uint8_t m_scaleOn = 0;
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
};

// Frees the shared batch (application shutdown).
void FreeSpriteScratchBuffers();

// Loads the sprite banks of pack entries [first, end) into table[0 .. tableSize): an entry
// that begins with the sprite-data signature becomes a Sprite at its own index (replacing the
// one there), the image entries (PVR) after it become its images. end < first means to the
// pack's last entry. Missing, empty and refused entries are skipped (logged). Returns the
// number of load steps (one per bank, and one per entry skipped outside a bank).
int32_t LoadSpritesFromPack(ResourcePack* pack, Sprite** table, int32_t tableSize, int32_t first,
                            int32_t end);
