// Sprite: frame and module drawing into the shared batch, the batch's flush through the render
// driver, and the global blend mode and clip rectangle.
#include "game/interface/sprites/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Platform.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/VertexData.h"

namespace {

// Blend factors of the render state: 1 one, 6 source alpha, 7 one minus source alpha.
constexpr int32_t kFactorOne = 1;
constexpr int32_t kFactorSrcAlpha = 6;
constexpr int32_t kFactorOneMinusSrcAlpha = 7;
// Texture binding filters: 0 nearest, 1 linear.
constexpr int32_t kFilterNearest = 0;
constexpr int32_t kFilterLinear = 1;

// The vertex data points straight into these arrays, so the struct must stay at one address while
// the batch lives. Quads of whichever sprite is drawing are appended here until a flush.
struct SpriteBatch {
  float positions[Sprite::kBatchVertices * 3] = {};
  float uvs[Sprite::kBatchVertices * 2] = {};
  uint32_t colors[Sprite::kBatchVertices] = {};
  uint16_t indices[Sprite::kBatchIndices] = {};
  VertexData* vertexData = nullptr;
  RenderItem* item = nullptr;
  Material material;
  int32_t vertexCount = 0;
  // Every quad so far covers whole pixels with one texel each, axis-aligned (mirrored or not).
  bool texelExact = true;
  int32_t depth = 0;  // open BeginDraw calls
  uint32_t drawCount = 0;
};

// Null until InitBatch succeeds; the drawing calls then do nothing.
SpriteBatch* s_batch = nullptr;
// Read at flush time for the whole batch: a change between BeginDraw and EndDraw also affects
// quads already added.
int32_t s_blendMode = Sprite::kBlendAlpha;
int32_t s_lastFlushBlendMode = Sprite::kBlendAlpha;
bool s_clipOn = false;
float s_clipLeft = 0.0f;
float s_clipTop = 0.0f;
float s_clipRight = 0.0f;
float s_clipBottom = 0.0f;

// ARGB to the vertex colour's bytes red, green, blue, alpha.
uint32_t VertexColor(uint32_t argb) {
  // Built byte by byte so the order in memory is the same on either endianness: 0x80FF4020 is
  // stored as FF 40 20 80.
  const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                           static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  uint32_t word = 0;
  std::memcpy(&word, rgba, 4);
  return word;
}

// A quad edge pair from a0 to a1 on screen showing texture coordinates t0 to t1 of a texture
// size texels wide: whole-pixel edges, one texel a pixel, starting on a texel boundary. Linear
// filtering of such a quad samples every texel at its centre, so it gives what nearest does.
bool TexelExact(float a0, float a1, float t0, float t1, int32_t size) {
  constexpr float kSlack = 1.0f / 1024.0f;
  if (size <= 0 || a0 != std::floor(a0) || a1 != std::floor(a1)) return false;
  const float s0 = t0 * static_cast<float>(size), s1 = t1 * static_cast<float>(size);
  // Edges 10 to 42 showing 0.25 to 0.375 of 256 texels give s0 = 64 and s1 = 96: 32 texels on 32
  // pixels, so exact. The inner fabs lets a mirrored quad (t1 below t0) pass too; a0 must not
  // exceed a1, which DrawModule ensures by swapping.
  return std::fabs(std::fabs(s1 - s0) - (a1 - a0)) <= kSlack && std::fabs(s0 - std::round(s0)) <= kSlack;
}

// True when every vertex of the batch has alpha 255.
bool OpaqueColors(const uint32_t* colors, int32_t count) {
  // ANDing the words keeps alpha at 0xFF only if each vertex has it: 255 & 128 leaves 128.
  uint32_t all = 0xFFFFFFFFu;
  for (int32_t i = 0; i < count; ++i) all &= colors[i];
  uint8_t rgba[4];
  std::memcpy(rgba, &all, 4);
  return rgba[3] == 0xFF;
}

}  // namespace

Sprite::Sprite() {
  // The first sprite made before any clip rectangle takes the viewport as the rectangle
  // (clipping stays off until SetClipRect).
  if (s_clipRight <= s_clipLeft || s_clipBottom <= s_clipTop) {
    if (RenderDriver* driver = GetRenderDriver()) {
      ScreenRect v = driver->GetViewport();
      s_clipLeft = 0.0f;
      s_clipTop = 0.0f;
      s_clipRight = static_cast<float>(v.right - v.left);
      s_clipBottom = static_cast<float>(v.bottom - v.top);
    }
  }
}

Sprite::~Sprite() {
  for (int32_t i = 0; i < m_imageCount; ++i) {
    // The sprite owns the textures passed to AddImage, so one texture must not be added to two
    // sprites.
    delete m_images[i].texture;
    m_images[i] = Image();
  }
  m_imageCount = 0;
}

// Ownership passes to the sprite only on true; after false the caller still holds the texture. The
// scales turn texels into texture coordinates: with 1/256, texel 64 becomes 0.25.
bool Sprite::AddImage(Texture* texture, float uScale, float vScale) {
  if (!texture) return false;
  if (m_imageCount >= kMaxImages) {
    Log("sprite: a bank holds at most %d images; image %d is refused", kMaxImages, m_imageCount + 1);
    return false;
  }
  m_images[m_imageCount].texture = texture;
  m_images[m_imageCount].uScale = uScale;
  m_images[m_imageCount].vScale = vScale;
  ++m_imageCount;
  return true;
}

Texture* Sprite::GetImage(int32_t index) const {
  return index >= 0 && index < m_imageCount ? m_images[index].texture : nullptr;
}

void Sprite::SetScale(float x, float y, float z) {
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
  // At exactly 1, 1, 1 DrawModule takes its plain path. kSpriteCentred has an effect there only
  // while a scale or rotation is on.
  m_scaleOn = (x == 1.0f && y == 1.0f && z == 1.0f) ? 0 : 1;
}

void Sprite::SetRotation(float x, float y, float z) {
  m_rotation[0] = x;
  m_rotation[1] = y;
  m_rotation[2] = z;
  m_rotationOn = (x == 0.0f && y == 0.0f && z == 0.0f) ? 0 : 1;
}

// ---- Frames ----

void Sprite::DrawFrame(int32_t frame, int32_t x, int32_t y, uint32_t flags) {
  // The outer pair puts all parts in one batch. Inside a caller's own pair it only adds to that
  // batch, and the caller's EndDraw draws it.
  BeginDraw();
  const int32_t parts = GetFramePartCount(frame);
  for (int32_t i = 0; i < parts; ++i) DrawFrameModule(frame, i, x, y, flags);
  EndDraw();
}

void Sprite::DrawFrameF(int32_t frame, float x, float y, uint32_t flags) {
  BeginDraw();
  const int32_t parts = GetFramePartCount(frame);
  for (int32_t i = 0; i < parts; ++i) DrawFrameModuleF(frame, i, x, y, flags);
  EndDraw();
}

void Sprite::DrawFrameModule(int32_t frame, int32_t part, int32_t x, int32_t y, uint32_t flags) {
  // The integer path honours kSpriteNoOffsets and places modules on whole pixels; DrawFrameModuleF
  // does neither.
  DrawPart(frame, part, static_cast<float>(x), static_cast<float>(y), flags, true, 0);
}

void Sprite::DrawFrameModuleF(int32_t frame, int32_t part, float x, float y, uint32_t flags) {
  DrawPart(frame, part, x, y, flags, false, 0);
}

// Draws one part of a frame: either a module, placed here, or another frame, whose parts are drawn
// by recursion with the same origin rules. Both public callers start at depth 0.
void Sprite::DrawPart(int32_t frame, int32_t part, float x, float y, uint32_t flags, bool integer,
                      int depth) {
  const SpriteFramePart* p = GetFrameModuleFromFrame(frame, part);
  if (!p) return;
  const bool isFrame = (p->flags & kSpritePartIsFrame) != 0;
  const SpriteModule* module = isFrame ? nullptr : GetModule(p->part);
  if (module && (module->kind == kSpriteModuleMarker || module->kind == kSpriteModuleHidden)) return;
  if (!(integer && (flags & kSpriteNoOffsets))) {
    x += (flags & kSpriteFlipX) ? -p->x : p->x;
    y += (flags & kSpriteFlipY) ? -p->y : p->y;
  }
  if (isFrame) {
    // The depth limit also ends the recursion for a frame that contains itself, directly or
    // through others.
    if (depth >= kSpriteMaxNesting || GetExpandedPartCount(p->part) > kSpriteMaxExpandedParts) {
      Log("sprite: frame %d nests frame %u too deep or too large for one batch; it is not drawn", frame, p->part);
      return;
    }
    // XOR makes two flips cancel: a mirrored frame that nests a mirrored frame shows it
    // unmirrored.
    const uint32_t nestedFlags = flags ^ (p->flags & 0x0Fu);
    BeginDraw();
    const int32_t parts = GetFramePartCount(p->part);
    for (int32_t i = 0; i < parts; ++i) DrawPart(p->part, i, x, y, nestedFlags, integer, depth + 1);
    EndDraw();
    return;
  }
  if (!module) return;
  // A flip mirrors about the origin, so the module's far edge becomes its near one. With origin
  // 100, offset 10 and width 32 the plain module covers 110 to 142; flipped, x is 100 - 10 - 32 =
  // 58 and it covers 58 to 90.
  if (flags & kSpriteFlipX) x -= module->fwidth;
  if (flags & kSpriteFlipY) y -= module->fheight;
  const uint32_t moduleFlags = flags ^ (static_cast<uint32_t>(p->flags & 0x0Fu) << 4);
  // The cast drops a fraction toward zero, so 58.5 draws at 58 and -0.5 at 0.
  if (integer) DrawModuleAt(p->part, static_cast<int32_t>(x), static_cast<int32_t>(y), moduleFlags);
  else DrawModule(p->part, x, y, moduleFlags);
}

void Sprite::DrawAnimFrame(int32_t anim, int32_t n, int32_t x, int32_t y, uint32_t flags,
                           int32_t ox, int32_t oy) {
  const SpriteAnimFrame* a = GetAnimFrame(anim, n);
  if (!a) return;
  // Only the animation frame's own offset is mirrored; ox and oy are subtracted unchanged whatever
  // the flags.
  const int32_t dx = (flags & kSpriteFlipX) ? -a->x : a->x;
  const int32_t dy = (flags & kSpriteFlipY) ? -a->y : a->y;
  BeginDraw();
  DrawFrame(a->frame, x - ox + dx, y - oy + dy, flags ^ (a->flags & 0x0Fu));
  EndDraw();
}

// ---- Modules ----

void Sprite::DrawModuleAt(int32_t module, int32_t x, int32_t y, uint32_t flags) {
  DrawModule(module, static_cast<float>(x), static_cast<float>(y), flags);
}

void Sprite::DrawModule(int32_t module, float x, float y, uint32_t flags) {
  const SpriteModule* m = GetModule(module);
  SpriteBatch* b = s_batch;
  if (!m || !b) return;
  // A full batch is drawn and reopened, so a long text or a big frame is never cut short.
  if (b->vertexCount + 4 > kBatchVertices) FlushBatch(false);
  // Without a valid current image the scales are 0 and the quad is still added, but FlushBatch
  // finds no texture and draws nothing.
  const Image* image = (m_currentImage >= 0 && m_currentImage < m_imageCount) ? &m_images[m_currentImage] : nullptr;
  const float uScale = image ? image->uScale : 0.0f, vScale = image ? image->vScale : 0.0f;
  float u0 = m->fx * uScale, v0 = m->fy * vScale;
  float u1 = (m->fx + m->fwidth) * uScale, v1 = (m->fy + m->fheight) * vScale;
  const bool flipX = (flags & kSpriteFlipX) != 0, flipY = (flags & kSpriteFlipY) != 0;
  const bool transformed = m_rotationOn || m_scaleOn;

  float left = x, top = y;
  // With a transform on, the corners are relative to (x, y), which is added after scaling and
  // rotating. That makes (x, y) the pivot: the quad's top-left corner, or its middle when centred.
  if (transformed) {
    left = (flags & kSpriteCentred) ? -m->fwidth * 0.5f : 0.0f;
    top = (flags & kSpriteCentred) ? -m->fheight * 0.5f : 0.0f;
  }
  float right = left + m->fwidth, bottom = top + m->fheight;
  // Texture coordinates at the quad's screen-left/right and top/bottom edges.
  float uL = flipX ? u1 : u0, uR = flipX ? u0 : u1;
  float vT = flipY ? v1 : v0, vB = flipY ? v0 : v1;

  // Taken after the possible flush above, which sets vertexCount back to 0.
  float* pos = b->positions + b->vertexCount * 3;
  float* uv = b->uvs + b->vertexCount * 2;
  const float cornerU[4] = {uL, uR, uL, uR};
  const float cornerV[4] = {vT, vT, vB, vB};

  if (!m_rotationOn) {
    // Axis-aligned on screen: place, then clip in screen space so a scaled or mirrored quad
    // loses exactly the part outside the rectangle.
    if (transformed) {
      float l = x + left * m_scale[0], r = x + right * m_scale[0];
      float t = y + top * m_scale[1], bt = y + bottom * m_scale[1];
      // A negative scale reverses the edges: x 100, width 32 and scale -1 give l = 100 and r = 68.
      // Swapping edges and texture coordinates together leaves 68 to 100 with the picture
      // mirrored, and the clipping below relies on left not exceeding right.
      if (l > r) std::swap(l, r), std::swap(uL, uR);
      if (t > bt) std::swap(t, bt), std::swap(vT, vB);
      left = l, right = r, top = t, bottom = bt;
    }
    if (s_clipOn) {
      // Texture coordinates shrink in proportion to the part cut off. A quad from 0 to 100 showing
      // 0 to 1, clipped to 25 to 80, has du = 0.01, so uL becomes 0.25 and uR becomes 1 - 20 *
      // 0.01 = 0.8.
      const float w = right - left, h = bottom - top;
      const float cl = std::max(s_clipLeft, left), cr = std::min(s_clipRight, right);
      const float ct = std::max(s_clipTop, top), cb = std::min(s_clipBottom, bottom);
      // A quad wholly outside collapses to zero width or height instead of inverting: 300 to 400
      // against a right clip edge of 200 becomes 200 to 200. Its four vertices are still added.
      const float nl = std::min(cl, cr), nt = std::min(ct, cb);
      if (w > 0.0f) {
        const float du = (uR - uL) / w;
        const float newUL = uL + (nl - left) * du, newUR = uR - (right - cr) * du;
        uL = newUL, uR = (cr < nl) ? newUL : newUR;
      }
      if (h > 0.0f) {
        const float dv = (vB - vT) / h;
        const float newVT = vT + (nt - top) * dv, newVB = vB - (bottom - cb) * dv;
        vT = newVT, vB = (cb < nt) ? newVT : newVB;
      }
      left = nl, right = std::max(nl, cr), top = nt, bottom = std::max(nt, cb);
    }
    // The filter is chosen once for the whole batch, so the first quad resets the flag and a
    // single inexact quad clears it for the rest.
    if (b->vertexCount == 0) b->texelExact = true;
    if (b->texelExact) {
      Texture* texture = GetImage(m_currentImage);
      // Tested on the clipped edges, so a clip edge at a fraction of a pixel makes the quad
      // inexact.
      b->texelExact = texture && TexelExact(left, right, uL, uR, texture->TexelWidth()) &&
                      TexelExact(top, bottom, vT, vB, texture->TexelHeight());
    }
    const float px[4] = {left, right, left, right};
    const float py[4] = {top, top, bottom, bottom};
    const float su[4] = {uL, uR, uL, uR};
    const float sv[4] = {vT, vT, vB, vB};
    // Corner order is top-left, top-right, bottom-left, bottom-right; the index pattern written in
    // InitBatch depends on it.
    for (int i = 0; i < 4; ++i) {
      pos[i * 3] = px[i];
      pos[i * 3 + 1] = py[i];
      pos[i * 3 + 2] = 0.0f;
      uv[i * 2] = su[i];
      uv[i * 2 + 1] = sv[i];
    }
  } else {
    // Rotated quads are not clipped: a clip can only trim axis-aligned quads.
    b->texelExact = false;
    // Angles are in radians. The three rotations are combined and the depth result is dropped,
    // leaving a flat projection. With only c set to a quarter turn, r1 is (0, 1) and r2 is (-1,
    // 0), so a corner 10 to the right lands 10 below the pivot: clockwise on screen.
    const float a = m_rotation[0], bb = m_rotation[1], c = m_rotation[2];
    const float r1x = std::cos(bb) * std::cos(c), r1y = std::cos(bb) * std::sin(c);
    const float r2x = std::sin(a) * std::sin(bb) * std::cos(c) - std::cos(a) * std::sin(c);
    const float r2y = std::sin(a) * std::sin(bb) * std::sin(c) + std::cos(a) * std::cos(c);
    const float sx = m_scaleOn ? m_scale[0] : 1.0f, sy = m_scaleOn ? m_scale[1] : 1.0f;
    const float px[4] = {left, right, left, right};
    const float py[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
      // Scaling comes before rotation, so it acts along the module's own axes and not the
      // screen's.
      const float lx = px[i] * sx, ly = py[i] * sy;
      pos[i * 3] = x + r1x * lx + r2x * ly;
      pos[i * 3 + 1] = y + r1y * lx + r2y * ly;
      pos[i * 3 + 2] = 0.0f;
      uv[i * 2] = cornerU[i];
      uv[i * 2 + 1] = cornerV[i];
    }
  }
  // Colour is stored per vertex, so it may change between modules of one batch, unlike the image
  // and blend mode, which are read at the flush.
  const uint32_t color = VertexColor(m_color);
  for (int i = 0; i < 4; ++i) b->colors[b->vertexCount + i] = color;
  b->vertexCount += 4;
}

// ---- Batch ----

void Sprite::BeginDraw() {
  SpriteBatch* b = s_batch;
  if (!b) return;
  // Only the outermost call empties the batch. Quads added by DrawModule outside a pair are
  // therefore dropped here, so such calls belong between BeginDraw and EndDraw.
  if (b->depth++ == 0) b->vertexCount = 0;
}

void Sprite::EndDraw() {
  SpriteBatch* b = s_batch;
  // An EndDraw without a matching BeginDraw is ignored, so the depth cannot go below 0.
  if (!b || b->depth == 0) return;
  if (--b->depth > 0 || b->vertexCount == 0) return;
  // The sprite that closes the outermost pair supplies the texture for the whole batch, so one
  // pair should hold quads of one sprite and one image.
  FlushBatch(true);
}

void Sprite::FlushBatch(bool resetColor) {
  SpriteBatch* b = s_batch;
  if (!b || b->vertexCount == 0) return;
  const int32_t count = b->vertexCount;
  // Emptied before the early return below, so quads that cannot be drawn do not leak into the next
  // batch.
  b->vertexCount = 0;
  Texture* texture = GetImage(m_currentImage);
  RenderDriver* driver = GetRenderDriver();
  // The tint lasts until the end of a draw. A flush forced by a full batch passes false, so the
  // remaining quads keep their colour.
  if (resetColor) m_color = kWhite;
  if (!texture || !driver) return;
  s_lastFlushBlendMode = s_blendMode;
  Material& material = b->material;
  if (!material.renderStates.empty() && material.renderStates[0]) {
    RenderState* state = material.renderStates[0];
    // Alpha blending of an opaque source gives the source itself: such a batch is drawn
    // without it, which spares the rasteriser reading the frame back (the loading screen's
    // full-screen picture, each step).
    const bool opaque = s_blendMode == kBlendAlpha && texture->IsOpaque() && OpaqueColors(b->colors, count);
    state->SetFlags(opaque ? state->flags & ~kStateBlend : state->flags | kStateBlend);
    state->srcFactor = kFactorSrcAlpha;
    // Additive keeps the whole background: 60 at alpha 128 over 100 gives about 130, where normal
    // blending gives about 80.
    state->dstFactor = s_blendMode == kBlendAdditive ? kFactorOne : kFactorOneMinusSrcAlpha;
  }
  if (!material.textureBindings.empty() && !material.textureBindings[0].empty()) {
    TextureBinding& binding = material.textureBindings[0][0];
    binding.SetTexture(texture);
    // Nearest sampling is cheaper for a software rasteriser and gives the same pixels for a
    // texel-exact batch, while the drawable has one pixel a screen unit.
    binding.filter = b->texelExact && GetRenderScreenScale() == 1.0f ? kFilterNearest : kFilterLinear;
  }
  material.id = -1;
  driver->SetActiveMaterial(&material);
  b->vertexData->vertexCount = count;
  // Six indices for each four vertices: 12 vertices give 18.
  b->vertexData->elementCount = count / 2 * 3;
  b->vertexData->ClearLockMarks();
  b->item->Invalidate();
  const bool entered = driver->Begin2D();
  driver->QueueRenderItem(b->item);
  // Flushed at once because the next batch overwrites the same arrays from the start and the
  // texture is unbound below.
  driver->Flush();
  // End2D is called only when this call's Begin2D returned true, so a 2D section that was already
  // open is left open.
  if (entered) driver->End2D();
  ++b->drawCount;
  driver->SetActiveMaterial(nullptr);
  // The binding lets go of the texture, which the sprite's destructor may delete before the next
  // flush.
  if (!material.textureBindings.empty() && !material.textureBindings[0].empty())
    material.textureBindings[0][0].SetTexture(nullptr);
}

bool Sprite::InitBatch() {
  // A repeated call starts over, and on failure there is no batch at all, even if one existed
  // before. Pairs still open on the old batch are forgotten with its depth.
  FreeSpriteScratchBuffers();
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !driver->GetTextured2DTechnique()) {
    Log("sprite: no render driver with a textured 2D technique; sprites will not draw");
    return false;
  }
  SpriteBatch* b = new SpriteBatch;
  // The indices never change afterwards, since each quad uses four consecutive vertices. Quad 2
  // has base 8 and gets 8, 11, 9 and 8, 10, 11: two triangles sharing the diagonal from top-left
  // to bottom-right.
  for (int32_t q = 0; q < kBatchIndices / 6; ++q) {
    const uint16_t base = static_cast<uint16_t>(4 * q);
    uint16_t* at = b->indices + 6 * q;
    at[0] = base;
    at[1] = static_cast<uint16_t>(base + 3);
    at[2] = static_cast<uint16_t>(base + 1);
    at[3] = base;
    at[4] = static_cast<uint16_t>(base + 2);
    at[5] = static_cast<uint16_t>(base + 3);
  }
  b->vertexData = driver->NewVertexData(kVertexClient, kVertexClient, kVertexClient, kVertexClient, kVertexClient);
  b->item = driver->NewRenderItem();
  if (!b->vertexData || !b->item) {
    Log("sprite: the render driver made no vertex data or render item for the batch");
    delete b->item;
    delete b->vertexData;
    delete b;
    return false;
  }
  VertexData* v = b->vertexData;
  v->formatFlags = kVertexPositions | kVertexColors | kVertexUV0;
  // The full capacity is committed here; FlushBatch sets the real vertex and element counts before
  // each draw.
  v->vertexCount = kBatchVertices;
  v->primitiveType = kPrimitiveTriangles;
  v->SetPositions(b->positions);
  v->SetColors(b->colors);
  v->SetUVs(0, b->uvs);
  v->SetIndices(b->indices);
  v->elementCount = 0;
  v->Commit();
  b->material.SetTechnique(driver->GetTextured2DTechnique());
  b->material.SetTextureBindingCount(0, 1);
  if (!b->material.textureBindings.empty() && !b->material.textureBindings[0].empty()) {
    TextureBinding& binding = b->material.textureBindings[0][0];
    binding.wrapS = 1;
    binding.wrapT = 1;
    binding.useMipmaps = 0;
  }
  b->item->SetVertexData(v);
  b->item->SetMaterial(&b->material);
  b->item->SetWorldMatrix(nullptr);
  b->item->SetBatchable(false);
  // Published last, so s_batch is either null or completely set up.
  s_batch = b;
  return true;
}

bool Sprite::IsBatchReady() { return s_batch != nullptr; }
int32_t Sprite::GetBatchVertexCount() { return s_batch ? s_batch->vertexCount : 0; }
uint32_t Sprite::GetBatchDrawCount() { return s_batch ? s_batch->drawCount : 0; }

void FreeSpriteScratchBuffers() {
  SpriteBatch* b = s_batch;
  if (!b) return;
  // Cleared first, so a drawing call from here on finds no batch rather than one half deleted.
  s_batch = nullptr;
  if (RenderDriver* driver = GetRenderDriver()) {
    // The material is a member of the batch and dies with it, so the driver must not keep it as
    // the active one.
    if (driver->m_activeMaterial == &b->material) driver->SetActiveMaterial(nullptr);
  }
  delete b->item;
  delete b->vertexData;
  delete b;
}

// ---- Global 2D state ----

void Sprite::SetBlendMode(int32_t mode) { s_blendMode = mode; }
int32_t Sprite::GetBlendMode() { return s_blendMode; }
int32_t Sprite::GetLastFlushBlendMode() { return s_lastFlushBlendMode; }

// The edges are stored, not the size: (10, 20, 100, 50) gives right 110 and bottom 70. Clipping
// happens as each quad is added, so a change in mid-batch affects later quads only.
void Sprite::SetClipRect(float x, float y, float width, float height) {
  s_clipOn = true;
  s_clipLeft = x;
  s_clipTop = y;
  s_clipRight = x + width;
  s_clipBottom = y + height;
}

// The edges are kept, so GetClipRect still reports the last rectangle; IsClipOn tells whether it
// applies.
void Sprite::ClearClipRect() { s_clipOn = false; }
bool Sprite::IsClipOn() { return s_clipOn; }

void Sprite::GetClipRect(float* left, float* top, float* right, float* bottom) {
  if (left) *left = s_clipLeft;
  if (top) *top = s_clipTop;
  if (right) *right = s_clipRight;
  if (bottom) *bottom = s_clipBottom;
}
