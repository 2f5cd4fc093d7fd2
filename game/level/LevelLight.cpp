// Light definitions and light objects: reading, the shining rule and timed copies.
#include "game/level/LevelLight.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/LightMgr.h"
#include "game/level/PlacementBlock.h"

// Turns level records into lights and controls when they shine. LightDef::Load fills the
// parameters, LevelLight::Load attaches them with the placement, and Start, which must come after,
// copies both into m_light and hands it to LightMgr. From then on m_managerIndex decides how the
// destructor disposes of m_light. Enabling, visibility and cell hiding all pass through
// ApplyShiningRule, while a template is kept out of the manager and can still serve SpawnCopy.
uint32_t LightDef::ScaleColour(uint32_t argb, float intensity) {
  uint32_t out = 0;
  // All four bytes are scaled, alpha included. With intensity 1.5 a byte of 100 becomes 150, and
  // 200 gives 300, which is capped at 255; negative products become 0.
  for (int shift = 0; shift < 32; shift += 8) {
    const float v = static_cast<float>((argb >> shift) & 0xFFu) * intensity;
    int32_t c = v > 0.0f ? static_cast<int32_t>(v) : 0;
    if (c > 255) c = 255;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

void LightDef::Load(const LevelNode& record) {
  static const InternedString kType("Type"), kConstant("Constant_Attenuation"), kLinear("Linear_Attenuation"),
      kQuadratic("Quadratic_Attenuation"), kRadius("Radius"), kFadeIn("FadeInTime"), kFadeOut("FadeOutTime");
  static const InternedString kColour[3] = {InternedString("Ambient_Color"), InternedString("Diffuse_Color"),
                                            InternedString("Specular_Color")};
  static const InternedString kIntensity[3] = {InternedString("Ambient_Intensity"),
                                               InternedString("Diffuse_Intensity"),
                                               InternedString("Specular_Intensity")};
  record.GetPropertyInt(kType, m_params.m_kind);
  // The counter goes up after each group of parameters, six times per load, so a change can be
  // noticed by comparing counts.
  ++m_params.m_changeCounter;
  float constant = 0.0f, linear = 0.0f, quadratic = 0.0f;
  record.GetPropertyFloat(kConstant, constant);
  record.GetPropertyFloat(kLinear, linear);
  record.GetPropertyFloat(kQuadratic, quadratic);
  // The file's constant and quadratic terms use another scale than the light: 0.5 is stored as 5
  // for the constant term and as 0.05 for the quadratic one, while the linear term is taken as it
  // is.
  m_params.m_constantAttenuation = constant * 10.0f;
  m_params.m_linearAttenuation = linear;
  m_params.m_quadraticAttenuation = quadratic * 0.1f;
  ++m_params.m_changeCounter;
  record.GetPropertyFloat(kRadius, m_params.m_range);
  ++m_params.m_changeCounter;
  uint32_t* colours[3] = {&m_params.m_ambient, &m_params.m_diffuse, &m_params.m_specular};
  for (int i = 0; i < 3; ++i) {
    uint32_t colour = *colours[i];
    // Without a colour key the present colour stays and the intensity key is not read; with a
    // colour but no intensity, the factor starts at 1.
    if (record.GetPropertyColor(kColour[i], colour)) {
      float intensity = 1.0f;
      record.GetPropertyFloat(kIntensity[i], intensity);
      *colours[i] = ScaleColour(colour, intensity);
    }
    ++m_params.m_changeCounter;
  }
  // Reset first so that times from an earlier load cannot carry over.
  m_fadeInTime = 0;
  m_fadeOutTime = 0;
  record.GetPropertyInt(kFadeIn, m_fadeInTime);
  record.GetPropertyInt(kFadeOut, m_fadeOutTime);
}

// Allocation may fail without throwing, which leaves m_light null; that is why the other methods
// test it before use. The new light starts switched off.
LevelLight::LevelLight() : m_light(new (std::nothrow) DynamicLight()) {
  m_ownsModelBlock = false;
  m_model.SetHooks(this);
  if (!m_light) {
    Log("light object: out of memory for its light");
    return;
  }
  if (Light* engine = m_light->GetEngineLight()) engine->SetQueueType(0);
  m_light->SwitchWithTime(false, 0);
}

LevelLight::~LevelLight() {
  // Unhooked first so that the model cannot call back into an object that is being destroyed.
  m_model.SetHooks(nullptr);
  // A negative index means the manager never took the light, as with a template, so it is freed
  // here.
  if (m_managerIndex < 0) {
    delete m_light;
  } else if (LightMgr* manager = LightMgr::Peek()) {
    // Removed only while the manager's slot still holds this light: once the manager was
    // destroyed (or cleared) the light went with it, and must not be freed a second time.
    if (manager->GetLight(m_managerIndex) == m_light) manager->Remove(m_light);
  }
  m_light = nullptr;
  m_managerIndex = -1;
  delete m_def;
  m_def = nullptr;
}

void LevelLight::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    LevelLight* light = new (std::nothrow) LevelLight();
    if (!light) return nullptr;
    light->Load(&record);
    return light;
  });
}

void LevelLight::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kTemplate("IsTemplate"), kPosition("Position"), kParams("Params");
  record->GetPropertyBool(kTemplate, m_isTemplate);
  // Both blocks are created once and reused, so a second Load refills them instead of allocating
  // again.
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (m_placement) {
    record->LoadBlock(kPosition, *m_placement);
    AttachBlock(m_placement);
  }
  if (!m_def) m_def = new (std::nothrow) LightDef();
  if (m_def) {
    record->LoadBlock(kParams, *m_def);
    AttachBlock(m_def);
  }
  // Switched on here for ordinary lights; Start turns a template off again.
  if (m_light) m_light->Switch(true);
}

void LevelLight::Start() {
  LevelObject::Start();
  if (!m_light) return;
  if (m_def) {
    m_light->SetParams(m_def->m_params);
    m_light->m_fadeInTime = m_def->m_fadeInTime;
    m_light->m_fadeOutTime = m_def->m_fadeOutTime;
  }
  if (m_placement) {
    m_light->SetPosition(m_placement->m_position);
    m_light->SetRotation(m_placement->m_rotation);
  }
  // Drops any fade in progress, so the light starts without a leftover transition.
  m_light->m_fadeLeft = 0;
  // Returning here leaves m_managerIndex at -1, so the template's own light remains owned by this
  // object.
  if (m_isTemplate) {
    SetEnabled(false);
    m_wantsUpdate = false;
    return;
  }
  // The index check keeps a repeated Start from adding the same light twice.
  if (m_managerIndex < 0) {
    LightMgr* manager = LightMgr::Get();
    if (manager) m_managerIndex = manager->Add(m_light);
  }
}

void LevelLight::Update(int32_t dtMs) {
  if (!m_placement) return;
  const bool bound = m_placement->m_attachType != PlacementBlock::kFree;
  // A free placement with no running path cannot move the light, so there is nothing to do.
  if (!bound && !m_placement->m_runPath) return;
  const bool moved = m_placement->UpdatePosition(dtMs);
  // A bound light is repositioned on each update, even when UpdatePosition reports no movement.
  // Rotation is not refreshed here.
  if (moved || bound) SetPosition(m_placement->m_position);
}

bool LevelLight::SaveState(Stream& out) {
  // The light's transform is brought up to date before the base class writes the state.
  if (m_light) m_light->UpdateTransform();
  return ModelObject::SaveState(out);
}

Vector3 LevelLight::GetLightPosition() const {
  const Light* engine = m_light ? m_light->GetEngineLight() : nullptr;
  return engine ? engine->GetPosition() : Vector3();
}

Quaternion LevelLight::GetLightRotation() const {
  const Light* engine = m_light ? m_light->GetEngineLight() : nullptr;
  return engine ? engine->GetRotation() : Quaternion();
}

void LevelLight::StartFade(bool on, int32_t timeMs) {
  m_model.SetVisibleFlag(true);
  // The base version is called on purpose: this class's SetEnabled would switch the light at once
  // through the shining rule and bypass the timed fade. The object is marked enabled and visible
  // even when fading out.
  LevelObject::SetEnabled(true);
  // A request to turn on while the cell is hidden becomes a fade to off.
  if (m_light) m_light->SwitchWithTime(on && !m_model.IsHiddenByCell(), timeMs);
}

void LevelLight::ApplyShiningRule() {
  // All three conditions must hold: an enabled, visible light in a hidden cell stays off and
  // returns when the cell is shown.
  if (m_light) m_light->Switch(m_model.IsVisible() && m_enabled && !m_model.IsHiddenByCell());
}

void LevelLight::SetEnabled(bool enabled) {
  // A template cannot be enabled; a request for true still leaves it off.
  if (m_isTemplate) {
    m_enabled = false;
    if (m_light) m_light->SwitchWithTime(false, 0);
    return;
  }
  m_enabled = enabled;
  ApplyShiningRule();
}

void LevelLight::SetVisible(bool visible) {
  m_model.SetVisibleFlag(visible);
  ApplyShiningRule();
}

void LevelLight::SetHiddenByCell(bool hidden) {
  m_model.SetHiddenByCellFlag(hidden);
  ApplyShiningRule();
}

void LevelLight::SetPosition(const Vector3& position) {
  if (m_light) m_light->SetPosition(position);
}

void LevelLight::SetRotation(const Quaternion& rotation) {
  if (m_light) m_light->SetRotation(rotation);
}

int32_t LevelLight::SpawnCopy(const Vector3& position, int32_t lifetime) {
  if (!m_light) return -1;
  LightMgr* manager = LightMgr::Get();
  if (!manager) return -1;
  DynamicLight* copy = m_light->Clone();
  if (!copy) {
    Log("light object %d: out of memory for a spawned copy", m_id);
    return -1;
  }
  // Copies use queue type 2, whereas the light made in the constructor uses 0.
  if (Light* engine = copy->GetEngineLight()) engine->SetQueueType(2);
  // The lifetime is set on the copy alone, so the source light is unaffected.
  copy->m_lifetime = lifetime;
  copy->SetPosition(position);
  // Switched on explicitly because the source may be dark, as a template is.
  copy->Switch(true);
  return manager->Add(copy);
}

int32_t LevelLight::SpawnCopyRotated(const Vector3& position, const Quaternion& rotation, int32_t lifetime) {
  const int32_t index = SpawnCopy(position, lifetime);
  if (index < 0) return -1;
  // A non-negative index proves the manager exists, but the slot is still checked before the copy
  // is turned.
  if (DynamicLight* copy = LightMgr::Get()->GetLight(index)) copy->SetRotation(rotation);
  return index;
}
