// Reading particle definitions and emitter objects, starting them, and spawning clones.
#include "game/level/ParticleEmitterObject.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PropertyAnimation.h"

namespace {

constexpr int32_t kKeyStepMs = 50;
constexpr float kDegreesToRadians = 0.017453333f;

// Keys one table of the record asks for: its length over 50 ms, at least one. A missing or
// malformed table gives one key.
int32_t KeyCountOf(const LevelNode& record, const InternedString& key) {
  PropertyAnimation animation(nullptr);
  if (!record.GetTypedTable(key, animation)) return 1;
  return animation.m_length >= kKeyStepMs ? animation.m_length / kKeyStepMs : 1;
}

Vector3 ReadVector(const LevelNode& record, const InternedString& key, const Vector3& fallback) {
  float v[3] = {fallback.x, fallback.y, fallback.z};
  record.GetPropertyVector3(key, v);
  return Vector3(v[0], v[1], v[2]);
}

int32_t QuarterCount(int32_t n) { return n >= 2 ? n / 4 : n; }

}  // namespace

void ParticleDef::Load(const LevelNode& record) {
  static const InternedString kMaterial("Material"), kGround("OnGroundTime"), kBorn("BornOnGround"),
      kLife("LifeTime"), kFace("FaceCamera"), kLine("IsLine"), kDirectional("UseDirectionalAngle"),
      kModulate("ModulateAlpha"), kAnim("particleAnimation"), kTexAnim("particleAnimTexture"), kAlpha("Alpha"),
      kSize("Size"), kForces("Forces"), kTexPos("TexturePosition"), kTexSize("TextureSize");
  record.GetPropertyInt(kMaterial, m_materialId);
  float groundTime = static_cast<float>(m_template.groundTimeLeft);
  record.GetPropertyFloat(kGround, groundTime);
  m_template.groundTimeLeft = static_cast<int32_t>(groundTime);
  record.GetPropertyBool(kBorn, m_template.bornOnGround);
  float life = static_cast<float>(m_template.life);
  record.GetPropertyFloat(kLife, life);
  m_template.life = static_cast<int32_t>(life);
  record.GetPropertyBool(kFace, m_template.faceCamera);
  record.GetPropertyBool(kLine, m_template.isLine);
  record.GetPropertyBool(kDirectional, m_template.useDirectionalAngle);
  record.GetPropertyBool(kModulate, m_template.modulateAlpha);

  ParticleKey first;
  float alpha = 1.0f;
  record.GetPropertyFloat(kAlpha, alpha);
  const float scaled = alpha * 2.55f;
  const int32_t truncated = static_cast<int32_t>(scaled);
  first.alpha = static_cast<float>(static_cast<uint8_t>(truncated));
  record.GetPropertyFloat(kSize, first.size);
  first.forces = ReadVector(record, kForces, Vector3());
  m_keys.assign(static_cast<size_t>(KeyCountOf(record, kAnim)), first);

  ParticleTextureKey texture;
  float position[2] = {0.0f, 0.0f}, size[2] = {0.0f, 0.0f};
  record.GetPropertyVector2(kTexPos, position);
  record.GetPropertyVector2(kTexSize, size);
  texture.u = position[0];
  texture.v = position[1];
  texture.w = size[0];
  texture.h = size[1];
  m_textureKeys.assign(static_cast<size_t>(KeyCountOf(record, kTexAnim)), texture);
}

ParticleEmitterObject::ParticleEmitterObject() : m_emitter(new (std::nothrow) ParticleEmitter()) {
  m_ownsModelBlock = false;
  if (!m_emitter) Log("particle emitter object: out of memory for its emitter");
}

ParticleEmitterObject::~ParticleEmitterObject() {
  if (m_registered) {
    // The manager owns a registered emitter; when it is gone, so is the emitter.
    if (EmmiterMgr* manager = EmmiterMgr::Peek()) manager->Remove(m_emitter);
  } else if (m_emitter) {
    m_emitter->ReleaseParticles();
    delete m_emitter;
  }
  m_emitter = nullptr;
  for (ParticleDef*& def : m_defs) {
    delete def;
    def = nullptr;
  }
}

void ParticleEmitterObject::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    ParticleEmitterObject* object = new (std::nothrow) ParticleEmitterObject();
    if (!object) return nullptr;
    object->Load(&record);
    return object;
  });
}

void ParticleEmitterObject::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!record) return;
  static const InternedString kTemplate("IsTemplate"), kLod("UseLod"), kPosition("Position"),
      kCount("NumParticles"), kTime("DistributionTime"), kDirection("direction"), kRandomDirection("randomDirection"),
      kForces("forces"), kAngle("InitialAngle"), kSpeed("AngleSpeed"), kOffset("randomOffset"),
      kList("particleList"), kSize("EmmiterSize"), kOption("DeviceOptin"), kAnim("emmisorAnimation");
  static const InternedString kParticle[3] = {InternedString("Particle1"), InternedString("Particle2"),
                                              InternedString("Particle3")};
  static const InternedString kPercent[3] = {InternedString("Percent1"), InternedString("Percent2"),
                                             InternedString("Percent3")};
  record->GetPropertyBool(kTemplate, m_isTemplate);
  bool useLod = true;
  record->GetPropertyBool(kLod, useLod);
  if (m_emitter) m_emitter->m_lodEnabled = useLod;
  if (m_placement) {
    record->LoadBlock(kPosition, *m_placement);
    AttachBlock(m_placement);
  }

  EmitterKey first;
  record->GetPropertyInt(kCount, first.count);
  first.count = QuarterCount(first.count);
  record->GetPropertyFloat(kTime, first.distributionTime);
  first.direction = ReadVector(*record, kDirection, Vector3());
  first.randomDirection = ReadVector(*record, kRandomDirection, Vector3());
  first.forces = ReadVector(*record, kForces, Vector3());
  record->GetPropertyFloat(kAngle, first.initialAngle);
  record->GetPropertyFloat(kSpeed, first.angleSpeed);
  first.randomOffset = ReadVector(*record, kOffset, Vector3());
  int32_t typeCount = 0;
  record->GetPropertyInt(kList, typeCount);
  const Vector3 size = ReadVector(*record, kSize, Vector3());
  int32_t option = 0;
  record->GetPropertyInt(kOption, option);
  first.initialAngle *= kDegreesToRadians;
  first.angleSpeed *= kDegreesToRadians;
  m_keys.assign(static_cast<size_t>(KeyCountOf(*record, kAnim)), first);

  for (int i = 0; i < 3; ++i) {
    if (!m_defs[i]) m_defs[i] = new (std::nothrow) ParticleDef();
    if (m_defs[i]) record->LoadBlock(kParticle[i], *m_defs[i]);
    record->GetPropertyFloat(kPercent[i], m_percents[i]);
  }
  // Kinds in use share 100; beyond three kinds there are no definitions.
  if (typeCount < 0) typeCount = 0;
  if (typeCount > 3) typeCount = 3;
  float total = 0.0f;
  for (int i = 0; i < typeCount; ++i) total += 0.01f * m_percents[i];
  if (!(total > 0.0f)) total = 1.0f;
  for (float& percent : m_percents) percent /= total;

  if (m_emitter) {
    m_emitter->SetSize(size);
    m_emitter->SetTypeCount(typeCount);
    m_emitter->m_owner = this;
    m_emitter->SetDeviceOption(option, g_deviceClass);
  }
}

void ParticleEmitterObject::Start() {
  LevelObject::Start();
  if (!m_emitter) return;
  m_emitter->SetKeys(static_cast<int32_t>(m_keys.size()), m_keys.data());
  const int32_t types = m_emitter->GetTypeCount();
  for (int i = 0; i < types && i < 3; ++i) {
    const ParticleDef* def = m_defs[i];
    if (!def) continue;
    m_emitter->SetTypeDefinition(i, &def->m_template, static_cast<int32_t>(m_percents[i]));
    m_emitter->SetTypeKeys(i, static_cast<int32_t>(def->m_keys.size()), def->m_keys.data());
    m_emitter->SetTypeTextureKeys(i, static_cast<int32_t>(def->m_textureKeys.size()), def->m_textureKeys.data());
  }
  if (m_placement) {
    m_emitter->SetPosition(m_placement->m_position);
    m_emitter->SetRotation(m_placement->m_rotation);
  }
  m_emitter->SetEmitting(true);
  if (!m_isTemplate && !m_registered) {
    EmmiterMgr* manager = EmmiterMgr::Get();
    if (manager && manager->Add(m_emitter) >= 0) m_registered = true;
  }
  SetEnabled(true);
}

void ParticleEmitterObject::ApplyEmitRule() {
  if (m_emitter) m_emitter->SetEmitting(m_model.IsVisible() && m_enabled && !m_model.IsHiddenByCell());
}

void ParticleEmitterObject::SetEnabled(bool enabled) {
  m_enabled = enabled;
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterVisible(bool visible) {
  m_model.SetVisible(visible);
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterHidden(bool hidden) {
  m_model.SetHiddenByCell(hidden);
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterPosition(const Vector3& position) {
  if (m_emitter) m_emitter->SetPosition(position);
}

void ParticleEmitterObject::SetEmitterRotation(const Quaternion& rotation) {
  if (m_emitter) m_emitter->SetRotation(rotation);
}

int32_t ParticleEmitterObject::Spawn(const Vector3& position, int32_t loopCount) {
  if (!m_emitter) return -1;
  EmmiterMgr* manager = EmmiterMgr::Get();
  if (!manager) return -1;
  ParticleEmitter* clone = m_emitter->Clone();
  if (!clone) {
    Log("particle emitter %d: out of memory for a spawned copy", m_id);
    return -1;
  }
  clone->m_deleteWhenFinished = true;
  clone->m_loopCounter = loopCount;
  clone->m_finished = false;
  clone->SetPosition(position);
  clone->SetEmitting(true);
  const int32_t index = manager->Add(clone);
  if (index < 0) delete clone;
  return index;
}

int32_t ParticleEmitterObject::SpawnOriented(const Vector3& position, const Quaternion& rotation, int32_t loopCount) {
  const int32_t index = Spawn(position, loopCount);
  if (ParticleEmitter* clone = EmmiterMgr::Get() ? EmmiterMgr::Get()->GetEmitter(index) : nullptr)
    clone->SetRotation(rotation);
  return index;
}
