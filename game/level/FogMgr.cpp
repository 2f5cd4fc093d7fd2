// Fog descriptions and the per-step blend.
#include "game/level/FogMgr.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/level/LevelNode.h"
#include "render/RenderDriver.h"
#include "scene/Scene.h"

// Reads fog blocks and mixes them into one fog setting for the render driver. Load stores the
// radii squared because Update compares them with squared distances. Update weighs the enabled
// local blocks by the camera's distance, leaves the rest to the default block, then sums colour,
// distances and density by share. Without a default block it does nothing and returns false.
void FogParams::Load(const LevelNode& record) {
  static const InternedString kColour("Color"), kType("FogType"), kDensity("Density"), kNear("Near Distance"),
      kFar("Far Distance"), kCutoff("Cutoff Distance"), kInner("Inner Radius"), kOuter("Outer Radius");
  record.GetPropertyColor(kColour, m_colour);
  record.GetPropertyInt(kType, m_fogType);
  // The type decides which keys count: zero reads the near and far distances, other values the
  // density.
  if (m_fogType != 0) {
    record.GetPropertyFloat(kDensity, m_density);
  } else {
    record.GetPropertyFloat(kNear, m_nearDistance);
    record.GetPropertyFloat(kFar, m_farDistance);
  }
  record.GetPropertyFloat(kCutoff, m_cutoffDistance);
  float inner = 0.0f, outer = 0.0f;
  if (record.GetPropertyFloat(kInner, inner)) m_innerRadiusSq = inner * inner;
  if (record.GetPropertyFloat(kOuter, outer)) m_outerRadiusSq = outer * outer;
}

FogMgr* FogMgr::Get() {
  if (!s_instance) {
    s_instance = new (std::nothrow) FogMgr();
    if (!s_instance) Log("fog: out of memory for the fog manager");
  }
  return s_instance;
}

void FogMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void FogMgr::Register(FogParams* block) {
  // Blocks are kept as raw pointers with no duplicate check, so a block must stay alive while
  // listed and be registered once; SetDefault already registers its own.
  if (block) m_blocks.push_back(block);
}

void FogMgr::SetDefault(FogParams* block) {
  m_default = block;
  Register(block);
}

namespace {

// One channel of the blend: this block's share truncated and limited, added to the running sum,
// limited again.
uint32_t AddChannel(uint32_t running, uint32_t channel, float weight) {
  const float scaled = static_cast<float>(channel) * weight;
  // Truncation can lose a step: two blocks of 255 at weight 0.5 give 127 each, so 254.
  int32_t share = scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
  if (share > 255) share = 255;
  const uint32_t sum = running + static_cast<uint32_t>(share);
  return sum > 255u ? 255u : sum;
}

}  // namespace

bool FogMgr::Update(const float (&cameraPosition)[3]) {
  if (!m_default) return false;
  const Vector3 camera(cameraPosition[0], cameraPosition[1], cameraPosition[2]);
  float sum = 0.0f;
  float cutoff = 0.0f;
  for (FogParams* block : m_blocks) {
    if (block == m_default) continue;
    block->m_weight = 0.0f;
    if (!block->m_enabled) continue;
    const Vector3 d = camera - block->m_position;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const float inner2 = block->m_innerRadiusSq;
    const float outer2 = block->m_outerRadiusSq;
    if (d2 > outer2 || inner2 > outer2) continue;
    // inner2 == outer2 with d2 on that radius is caught by the first branch, so the division
    // never sees a zero span.
    const float w = d2 <= inner2 ? 1.0f : 1.0f - (d2 - inner2) / (outer2 - inner2);
    // The fall-off is linear in the squared distance: radii 10 and 20 with the camera at 15 give 1
    // - 125 / 300, about 0.58, not 0.5.
    block->m_weight = w;
    sum += w;
    if (block->m_cutoffDistance > cutoff) cutoff = block->m_cutoffDistance;
  }
  m_default->m_weight = 1.0f - sum < 0.0f ? 0.0f : 1.0f - sum;
  // When no local block in range asks for more than 1, the scene keeps the cutoff it has.
  if (cutoff > 1.0f) {
    GameApp* app = GameApp::GetInstance();
    if (Scene* scene = app ? app->GetScene() : nullptr) scene->SetDistanceCutoff(cutoff);
  }
  // The total cannot be zero: the default fills any gap up to 1, and overlapping blocks bring
  // their own larger sum. Local weights 1 and 0.5 total 1.5 and become about 0.67 and 0.33, with 0
  // for the default.
  const float total = m_default->m_weight + sum;
  FogBlend blend;
  uint32_t channels[4] = {0, 0, 0, 0};
  for (FogParams* block : m_blocks) {
    if (!block->m_enabled) continue;
    block->m_weight /= total;
    for (int c = 0; c < 4; ++c) {
      const uint32_t channel = (block->m_colour >> (24 - 8 * c)) & 0xFFu;
      channels[c] = AddChannel(channels[c], channel, block->m_weight);
    }
    blend.density += block->m_density * block->m_weight;
    blend.nearDistance += block->m_nearDistance * block->m_weight;
    blend.farDistance += block->m_farDistance * block->m_weight;
  }
  blend.colour = channels[0] << 24 | channels[1] << 16 | channels[2] << 8 | channels[3];
  m_lastBlend = blend;
  if (RenderDriver* driver = GetRenderDriver()) {
    driver->SetFogEnabled(true);
    driver->SetFog(blend.colour, true, blend.nearDistance, blend.farDistance, blend.density, true);
  }
  return true;
}
