// The test picture: four filled rectangles (one translucent), a 4 x 4 checker texture on a quad
// drawn through "default3d", and a red and a blue translucent quad that overlap, queued near
// first and drawn far first by the driver. Clip-space geometry: identity view and projection.
#include "support/TestPicture.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "host/Surface.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/VertexData.h"

namespace {

// Builds a fixed picture from one shared quad, three materials and a generated texture, and draws
// it through the current driver. TestPicture::Load sets the ready flag last; both draw methods do
// nothing without it, and Unload clears it. TestPictureApp wraps this in a frame loop: Tick draws
// the 3D part and then the 2D part over it, saves the first frame if a path was given, presents,
// and asks to quit once enough frames were drawn.
void Translation(float* m, float x, float y, float scale) {
  // The offset sits in elements 12 and 13, after the scale: with x -0.45 and scale 0.4 the quad's
  // -1 to 1 becomes -0.85 to -0.05.
  const float t[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
  std::memcpy(m, t, sizeof t);
}

// A 4 x 4 RGBA8888 PVR texture (format 18) of yellow and purple squares.
std::vector<char> CheckerPvr() {
  std::vector<char> bytes;
  auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 52 becomes 34 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // With the tag and the last word the header has 13 words, the 52 bytes its first word states; 64
  // is the texel data, 4 x 4 x 4 bytes.
  u32(52), u32(4), u32(4), u32(0), u32(18), u32(64), u32(32), u32(0), u32(0), u32(0), u32(0);
  for (char c : {'P', 'V', 'R', '!'}) bytes.push_back(c);
  u32(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      bool odd = ((x + y) & 1) != 0;
      const uint8_t rgba[4] = {static_cast<uint8_t>(odd ? 0x80 : 0xFF), static_cast<uint8_t>(odd ? 0x20 : 0xE0),
                               static_cast<uint8_t>(odd ? 0xC0 : 0x20), 0xFF};
      for (uint8_t b : rgba) bytes.push_back(static_cast<char>(b));
    }
  return bytes;
}

Material* BlendedMaterial(uint32_t argb) {
  Material* m = new Material;
  m->SetTechniqueByName(InternedString("default3d"));
  m->color = argb;
  if (!m->renderStates.empty() && m->renderStates[0]) {
    RenderState* s = m->renderStates[0];
    // Without the depth test and depth writes neither translucent quad can hide the other, so both
    // show in the overlap.
    s->SetFlags((s->flags | kStateBlend) & ~static_cast<uint32_t>(kStateDepthTest | kStateDepthWrite));
    s->srcFactor = 6;
    s->dstFactor = 7;
  }
  return m;
}

}  // namespace

bool TestPicture::Load() {
  // Frees what an earlier Load made, so calling it twice leaks nothing.
  Unload();
  RenderDriver* driver = GetRenderDriver();
  if (!driver) {
    Log("test picture: no render driver, nothing will be drawn");
    return false;
  }
  const float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // Both triangles run counter-clockwise: bottom left, top right, top left, then bottom left,
  // bottom right, top right.
  const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  // The vertex data is given pointers, so the arrays are copied to members that outlive this call.
  std::memcpy(m_positions, positions, sizeof positions);
  std::memcpy(m_uvs, uvs, sizeof uvs);
  std::memcpy(m_indices, indices, sizeof indices);
  m_quad = driver->NewVertexData(0, 0, 0, 0, 0);
  m_quad->formatFlags = kVertexPositions | kVertexUV0;
  m_quad->vertexCount = 4;
  m_quad->SetPositions(m_positions);
  m_quad->SetUVs(0, m_uvs);
  m_quad->SetIndices(m_indices);
  m_quad->elementCount = 6;
  m_quad->primitiveType = kPrimitiveTriangles;
  m_quad->Commit();

  std::vector<char> pvr = CheckerPvr();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(pvr.size()), pvr.data());
  m_texture = driver->NewTexture();
  // A refused texture is only logged; the rest of the picture is still built.
  if (m_texture && m_texture->Load(stream, InternedString("testpicture")) == 0) Log("test picture: checker texture refused");

  m_textured = new Material;
  m_textured->SetTechniqueByName(InternedString("default3d"));
  m_textured->SetTextureBindingCount(0, 1);
  if (!m_textured->textureBindings.empty() && !m_textured->textureBindings[0].empty()) {
    TextureBinding& binding = m_textured->textureBindings[0][0];
    binding.SetTexture(m_texture);
    binding.filter = 0;
  }
  m_blendRed = BlendedMaterial(0x99FF2020u);
  m_blendBlue = BlendedMaterial(0x992040FFu);

  Translation(m_texturedWorld, -0.45f, 0.3f, 0.4f);
  Translation(m_nearWorld, 0.3f, 0.1f, 0.35f);
  Translation(m_farWorld, 0.5f, -0.2f, 0.35f);
  // Both quads lie at z 0, so these positions alone tell the driver which is farther. They overlap
  // from x 0.15 to 0.65 and y -0.25 to 0.15, where the order shows in the blended colour.
  const float nearAt[3] = {0, 0, 2}, farAt[3] = {0, 0, 8};
  m_texturedItem = driver->NewRenderItem();
  m_texturedItem->SetVertexData(m_quad);
  m_texturedItem->SetMaterial(m_textured);
  m_texturedItem->SetWorldMatrix(m_texturedWorld);
  m_nearItem = driver->NewRenderItem();
  m_nearItem->SetVertexData(m_quad);
  m_nearItem->SetMaterial(m_blendRed);
  m_nearItem->SetWorldMatrix(m_nearWorld);
  m_nearItem->SetPosition(nearAt);
  m_farItem = driver->NewRenderItem();
  m_farItem->SetVertexData(m_quad);
  m_farItem->SetMaterial(m_blendBlue);
  m_farItem->SetWorldMatrix(m_farWorld);
  m_farItem->SetPosition(farAt);
  m_ready = true;
  return true;
}

void TestPicture::Unload() {
  // The items go first, since they refer to the materials and the quad, and the textured material
  // to the texture. Deleting null is harmless, so this also works before any Load.
  delete m_texturedItem;
  delete m_nearItem;
  delete m_farItem;
  m_texturedItem = m_nearItem = m_farItem = nullptr;
  for (Material** m : {&m_textured, &m_blendRed, &m_blendBlue}) {
    delete *m;
    *m = nullptr;
  }
  delete m_texture;
  m_texture = nullptr;
  delete m_quad;
  m_quad = nullptr;
  m_ready = false;
}

void TestPicture::Draw3D() {
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !m_ready) return;
  // The picture's camera: clip space is world space.
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);
  driver->QueueRenderItem(m_texturedItem);
  driver->QueueRenderItem(m_nearItem);
  driver->QueueRenderItem(m_farItem);
  driver->Flush();
}

void TestPicture::Draw2D() {
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !m_ready) return;
  bool entered = driver->Begin2D();
  driver->FillRect(ScreenRect{16, 16, 136, 76}, 0xFFE04030u);
  driver->FillRect(ScreenRect{16, 244, 136, 304}, 0xFF30C060u);
  driver->FillRect(ScreenRect{344, 244, 464, 304}, 0xFFF0F0F0u);
  // Drawn after the first rectangle because it is translucent and covers that one's corner, from
  // (96, 48) to (136, 76).
  driver->FillRect(ScreenRect{96, 48, 216, 108}, 0x80FFFF00u);
  const float from[2] = {16.0f, 160.5f}, to[2] = {464.0f, 160.5f};
  driver->DrawLine2D(from, to, 0xFFFFFFFFu);
  // End2D is called only if Begin2D reported that this call entered 2D mode.
  if (entered) driver->End2D();
}

TestPictureApp::TestPictureApp(std::string screenshotPath, int quitAfterFrames)
    : m_screenshotPath(std::move(screenshotPath)), m_quitAfterFrames(quitAfterFrames) {}

TestPictureApp::~TestPictureApp() { Shutdown(); }

void TestPictureApp::Init() { m_picture.Load(); }

void TestPictureApp::Shutdown() { m_picture.Unload(); }

void TestPictureApp::DrawFrame() {
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !m_picture.Ready()) return;
  driver->SetClearColor(0xFF203040u);
  if (!driver->BeginFrame()) return;
  m_picture.Draw3D();
  m_picture.Draw2D();
  driver->EndFrame();
  // Counts only frames that were really drawn; the early returns above leave it alone.
  ++m_frames;
}

void TestPictureApp::Tick() {
  DrawFrame();
  if (m_frames == 1 && !m_screenshotPath.empty()) {
    host::Surface* surface = host::CurrentSurface();
    // The landscape picture swaps the sides: a surface 320 wide and 480 high gives a PNG 480 wide
    // and 320 high. It is read before PresentFrame, as the back buffer need not keep its contents
    // after a swap.
    if (!surface || !host::WritePng(m_screenshotPath, surface->Height(), surface->Width(), surface->ReadLandscape()))
      Log("test picture: could not write %s", m_screenshotPath.c_str());
    else
      Log("test picture: wrote %s", m_screenshotPath.c_str());
  }
  if (g_platform) g_platform->PresentFrame();
  // A limit of zero or less means the app never asks to quit by itself.
  if (m_quitAfterFrames > 0 && m_frames >= m_quitAfterFrames) m_quitRequested = 1;
}
