// Dynamic lights: fades, lifetimes and the manager's list.
#include "game/level/LightMgr.h"

#include <cstddef>
#include <new>

#include "core/Platform.h"
#include "game/application/GameApp.h"

namespace {

// Each 8-bit channel, alpha included, is scaled on its own, cut to whole numbers and clamped to
// 0..255: a channel of 200 gives 100 at f = 0.5 and 255 at f = 2.
uint32_t ScaleColour(uint32_t argb, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float v = static_cast<float>((argb >> shift) & 0xFFu) * f;
    // A negative value cast to uint32_t and shifted would set bits in the channels above it, so it
    // becomes 0 first.
    int32_t c = v > 0.0f ? static_cast<int32_t>(v) : 0;
    if (c > 255) c = 255;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

// Copies field by field because a whole-struct assignment would also overwrite the target's change
// counter, which has to go on counting its own changes.
void CopyDescription(LightParams& to, const LightParams& from) {
  to.m_kind = from.m_kind;
  to.m_position = from.m_position;
  to.m_direction = from.m_direction;
  to.m_range = from.m_range;
  to.m_ambient = from.m_ambient;
  to.m_diffuse = from.m_diffuse;
  to.m_specular = from.m_specular;
  to.m_constantAttenuation = from.m_constantAttenuation;
  to.m_linearAttenuation = from.m_linearAttenuation;
  to.m_quadraticAttenuation = from.m_quadraticAttenuation;
  ++to.m_changeCounter;
}

}  // namespace

// The allocation may fail and leave m_light null, so the other methods test it before use and
// Clone gives up on such a copy.
DynamicLight::DynamicLight() : m_light(new (std::nothrow) Light()) {
  if (!m_light) Log("dynamic light: out of memory for its engine light");
}

DynamicLight::~DynamicLight() {
  delete m_light;
  m_light = nullptr;
}

DynamicLight* DynamicLight::Clone() const {
  DynamicLight* copy = new (std::nothrow) DynamicLight();
  if (!copy) return nullptr;
  if (!copy->m_light) {
    delete copy;
    return nullptr;
  }
  // During a fade the engine colours are the scaled ones, so a clone taken then has them as its
  // full brightness.
  const LightParams& source = m_light ? m_light->Params() : m_template;
  CopyDescription(copy->m_template, source);
  CopyDescription(copy->m_light->Params(), source);
  copy->m_fadeInTime = m_fadeInTime;
  copy->m_fadeOutTime = m_fadeOutTime;
  return copy;
}

void DynamicLight::SetParams(const LightParams& params) {
  CopyDescription(m_template, params);
  if (m_light) CopyDescription(m_light->Params(), params);
}

void DynamicLight::SetEngineEnabled(bool lit) {
  if (m_light && m_light->IsActive() != lit) m_light->SetActive(lit);
}

void DynamicLight::Switch(bool on) { SwitchWithTime(on, on ? m_fadeInTime : m_fadeOutTime); }

void DynamicLight::SwitchWithTime(bool on, int32_t fadeMs) {
  m_on = on;
  m_fadeLeft = fadeMs;
  m_fadeTotal = fadeMs;
  // Without a fade the engine light switches here; with one, the following Step calls do it. A new
  // call restarts the fade from its full time.
  if (fadeMs <= 0) SetEngineEnabled(on);
}

void DynamicLight::Step(int32_t dtMs) {
  bool lit = m_on;
  if (m_fadeLeft > 0) {
    // Clamping at 0 makes the last step's ratio exactly 0, so the fade ends on exactly f = 1 or f
    // = 0.
    m_fadeLeft = m_fadeLeft - dtMs > 0 ? m_fadeLeft - dtMs : 0;
    const float ratio = m_fadeTotal > 0 ? static_cast<float>(m_fadeLeft) / static_cast<float>(m_fadeTotal) : 0.0f;
    // An expired light fades out even while m_on is set. Fading in over 400 ms with 300 left gives
    // ratio 0.75 and f = 0.25, so a channel of 200 is written as 50.
    const float f = (!m_on || m_expired) ? ratio : 1.0f - ratio;
    if (m_light) {
      LightParams& p = m_light->Params();
      p.m_kind = m_template.m_kind;
      p.m_position = m_template.m_position;
      p.m_direction = m_template.m_direction;
      p.m_range = m_template.m_range;
      // Scaling starts from the template each time; scaling the engine's own colours would
      // compound from step to step.
      p.m_ambient = ScaleColour(m_template.m_ambient, f);
      p.m_diffuse = ScaleColour(m_template.m_diffuse, f);
      p.m_specular = ScaleColour(m_template.m_specular, f);
      p.m_constantAttenuation = m_template.m_constantAttenuation;
      p.m_linearAttenuation = m_template.m_linearAttenuation;
      p.m_quadraticAttenuation = m_template.m_quadraticAttenuation;
      ++p.m_changeCounter;
    }
    // A light switched off stays lit until its fade reaches 0.
    lit = f != 0.0f;
  }
  SetEngineEnabled(lit);
  if (m_expired) return;
  if (m_lifetime > 0) {
    // With 40 ms steps a lifetime of 100 goes 60, 20, -20 and expires on the third step. The
    // negative rest is never taken for a step count, because m_expired returns earlier.
    m_lifetime -= dtMs;
    if (m_lifetime > 0) return;
  } else if (m_lifetime < 0) {
    // A negative lifetime counts steps up to 0: -3 expires on the third step.
    if (++m_lifetime != 0) return;
  } else {
    return;
  }
  m_expired = true;
  // The fade-out begins with the next Step, since this step's fade part has already run.
  m_fadeLeft = m_fadeOutTime;
  m_fadeTotal = m_fadeOutTime;
}

void DynamicLight::SetPosition(const Vector3& position) {
  if (m_light) m_light->SetPosition(position);
}

void DynamicLight::SetRotation(const Quaternion& rotation) {
  if (m_light) m_light->SetRotation(rotation);
}

void DynamicLight::UpdateTransform() {
  if (m_light) m_light->UpdateWorldTransformRecursive();
}

LightMgr* LightMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) LightMgr();
  return s_instance;
}

void LightMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

int32_t LightMgr::Add(DynamicLight* light) { return Store(light, true); }

int32_t LightMgr::AddListed(DynamicLight* light) { return Store(light, false); }

int32_t LightMgr::Store(DynamicLight* light, bool owned) {
  if (!light) return -1;
  if (Light* engine = light->GetEngineLight()) {
    GameApp* app = GameApp::GetInstance();
    engine->SetScene(app ? app->GetScene() : nullptr);
  }
  // Reusing a free slot leaves the other lights' indices unchanged: with slots {A, null, C} a new
  // light gets 1. Both vectors grow together, one entry per slot.
  for (size_t i = 0; i < m_lights.size(); ++i) {
    if (!m_lights[i]) {
      m_lights[i] = light;
      m_owned[i] = owned ? 1 : 0;
      return static_cast<int32_t>(i);
    }
  }
  m_lights.push_back(light);
  m_owned.push_back(owned ? 1 : 0);
  return static_cast<int32_t>(m_lights.size() - 1);
}

void LightMgr::FreeSlot(size_t slot) {
  if (m_owned[slot]) delete m_lights[slot];
  m_lights[slot] = nullptr;
  m_owned[slot] = 0;
}

DynamicLight* LightMgr::GetLight(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_lights.size()) return nullptr;
  return m_lights[static_cast<size_t>(index)];
}

void LightMgr::Release(int32_t index) {
  if (DynamicLight* light = GetLight(index)) light->m_expired = true;
}

void LightMgr::Remove(DynamicLight* light) {
  if (!light) return;
  for (size_t i = 0; i < m_lights.size(); ++i) {
    if (m_lights[i] == light) {
      FreeSlot(i);
      return;
    }
  }
}

void LightMgr::Update(int32_t dtMs) {
  // FreeSlot empties a slot without shrinking the vectors, so the count and the indices hold
  // throughout the loop.
  const size_t count = m_lights.size();
  for (size_t i = 0; i < count; ++i) {
    DynamicLight* light = m_lights[i];
    if (!light) continue;
    light->Step(dtMs);
    // Waiting for m_shown lets a very short light be seen: with a lifetime of -1 it expires in its
    // first Update but stays until Render has marked it.
    if (light->m_expired && light->m_shown && light->m_fadeLeft < 1) FreeSlot(i);
  }
}

void LightMgr::Render() {
  for (DynamicLight* light : m_lights) {
    if (light) light->m_shown = true;
  }
}

void LightMgr::Clear() {
  for (size_t i = 0; i < m_lights.size(); ++i) FreeSlot(i);
  // Swapping with empty vectors also gives back their memory. Both must be emptied together, and
  // GetLight then returns null for old indices.
  std::vector<DynamicLight*>().swap(m_lights);
  std::vector<uint8_t>().swap(m_owned);
}
