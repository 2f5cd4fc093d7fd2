// Reading particle definitions and emitter objects, starting them, and spawning clones.
#include "game/level/ParticleEmitterObject.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SpatialCellMgr.h"
#include "game/level/PropertyAnimation.h"

namespace {

// Loads particle and emitter settings from level records, samples their animation tables into key
// arrays and lends those arrays to an emitter. Load fills the arrays first; Start then passes
// their addresses on, resolves materials and registers a non-template emitter with the manager.
// The arrays must not be resized afterwards without another Start, or the emitter would read freed
// memory. While sampling, m_currentKey tells SetAnimatedParameter which key to write. Update later
// carries placement movement to the emitter, and Spawn gives the manager clones that borrow the
// same arrays.
constexpr int32_t kKeyStepMs = 50;
// Ten minutes of keys: a longer table is a damaged one, sampled only that far.
constexpr int32_t kMaxKeys = 12000;
constexpr float kDegreesToRadians = 0.017453333f;
// The animated angles use a slightly different factor than the static ones.
constexpr float kAnimatedDegreesToRadians = 0.017452778f;

Vector3 ReadVector(const LevelNode& record, const InternedString& key, const Vector3& fallback) {
  // The fallback is loaded first, so a component the property read does not write keeps it.
  float v[3] = {fallback.x, fallback.y, fallback.z};
  record.GetPropertyVector3(key, v);
  return Vector3(v[0], v[1], v[2]);
}

// Integer division applies from two upwards: 40 gives 10 and 3 gives 0, while 1, 0 and negative
// counts pass unchanged. Static and animated counts both go through it, so their keys stay on the
// same scale.
int32_t QuarterCount(int32_t n) { return n >= 2 ? n / 4 : n; }

// One number of a sampled value: integer tracks are widened, float tracks read as they stand.
float TrackNumber(const PropertyAnimationTrack& track, const void* value) {
  if (track.type == 2) {
    int32_t n = 0;
    // Copying the bytes avoids assuming that the untyped value is aligned for an integer.
    std::memcpy(&n, value, sizeof n);
    return static_cast<float>(n);
  }
  float f = 0.0f;
  std::memcpy(&f, value, sizeof f);
  return f;
}

// Three floats of a sampled vector (a two-float track holds a zero third).
Vector3 TrackVector(const void* value) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  // Twelve bytes are copied whatever the track type, so the caller must supply storage for three
  // floats even for a two-float track.
  std::memcpy(v, value, sizeof v);
  return Vector3(v[0], v[1], v[2]);
}

bool IsVectorTrack(const PropertyAnimationTrack& track) { return track.type == 32 || track.type == 64; }
bool IsNumberTrack(const PropertyAnimationTrack& track) { return track.type == 2 || track.type == 4; }

// The part of a "ParticleN/Name" track name after the slash; null for another prefix.
const char* ParticleTrackField(const std::string& name) {
  // In "Particle1/Size" the prefix fills positions 0 to 7, one character follows, and the slash is
  // at 9, so the result is "Size". That ninth character is not checked here. The size test comes
  // first and keeps the index in range.
  if (name.size() < 10 || strncasecmp(name.c_str(), "Particle", 8) != 0 || name[9] != '/') return nullptr;
  return name.c_str() + 10;
}

// Fills an animation from the record's typed table and samples it into `count` keys 50 ms apart:
// each key starts as a copy of key 0 and the animation, advanced by 50 ms, writes over it through
// the target (`current` names the key being written). Returns the key count.
template <typename Key>
int32_t SampleKeys(const LevelNode& record, const InternedString& table, PropertyAnimationTarget* target,
                   std::vector<Key>& keys, const Key& first, int32_t& current) {
  PropertyAnimation animation(target);
  record.GetTypedTable(table, animation);
  // A 500 ms table gives 10 keys and a 120 ms one gives 2; anything shorter than one step still
  // gives a single key, so key 0 exists.
  int32_t count = animation.m_length >= kKeyStepMs ? animation.m_length / kKeyStepMs : 1;
  if (count > kMaxKeys) {
    Log("particles: table %s of record %d is %d ms long; only its first %d keys are sampled", table.c_str(),
        record.m_id, animation.m_length, kMaxKeys);
    count = kMaxKeys;
  }
  // The array gets its full size before sampling because the targets check their index against it
  // and write nothing beyond its end.
  keys.assign(static_cast<size_t>(count), Key());
  keys[0] = first;
  for (int32_t k = 0; k < count; ++k) {
    // Must be set before Advance, whose callback reads it to find the key to write.
    current = k;
    // Key 0 has been through its own Advance by now, so later keys inherit its animated values,
    // not the plain starting ones. With an empty table every key ends up equal to `first`.
    if (k > 0) keys[static_cast<size_t>(k)] = keys[0];
    if (animation.GetKeyCount() > 0 && animation.m_playing && animation.m_target) animation.Advance(kKeyStepMs);
  }
  return count;
}

}  // namespace

// Gives null for a negative id, a missing manager or an unknown material. The result points inside
// the manager's layer, so callers must not delete it.
Material* LookupParticleMaterial(int32_t materialId) {
  MaterialMgr* materials = MaterialMgr::Peek();
  MaterialLayerState* layer = materials && materialId >= 0 ? materials->GetMaterial(materialId) : nullptr;
  return layer ? &layer->m_material : nullptr;
}

// Returns true for a recognised field even when the track type does not fit or the key is absent;
// false means the name is not one of this definition's fields.
bool ParticleDef::SetAnimatedParameter(const PropertyAnimationTrack& track, const void* value) {
  const char* field = ParticleTrackField(track.name);
  if (!field || !value) return false;
  // A negative index turns into a huge unsigned value and so fails both size checks below.
  const size_t key = static_cast<size_t>(m_currentKey);
  // A track of the other table writes nothing where that table has no key yet.
  ParticleKey* particle = key < m_keys.size() ? &m_keys[key] : nullptr;
  ParticleTextureKey* texture = key < m_textureKeys.size() ? &m_textureKeys[key] : nullptr;
  if (strcasecmp(field, "Alpha") == 0) {
    // Alpha arrives as a percentage and is cut to a whole byte value before it is stored as a
    // float: 50 gives 127.5 and is kept as 127.
    if (particle && IsNumberTrack(track))
      particle->alpha = static_cast<float>(static_cast<uint8_t>(static_cast<int32_t>(TrackNumber(track, value) * 2.55f)));
    return true;
  }
  if (strcasecmp(field, "Size") == 0) {
    if (particle && IsNumberTrack(track)) particle->size = TrackNumber(track, value);
    return true;
  }
  if (strcasecmp(field, "Forces") == 0) {
    if (particle && IsVectorTrack(track)) particle->forces = TrackVector(value);
    return true;
  }
  if (strcasecmp(field, "TexturePosition") == 0) {
    // Texture coordinates use only the first two components, which is why two-float tracks fit
    // here.
    if (texture && IsVectorTrack(track)) {
      const Vector3 v = TrackVector(value);
      texture->u = v.x;
      texture->v = v.y;
    }
    return true;
  }
  if (strcasecmp(field, "TextureSize") == 0) {
    if (texture && IsVectorTrack(track)) {
      const Vector3 v = TrackVector(value);
      texture->w = v.x;
      texture->h = v.y;
    }
    return true;
  }
  return false;
}

// Unlike the particle definition, this rejects an out-of-range key at once, since all its fields
// live in one table. A known name with an unsuitable track type still counts as handled and leaves
// the key alone.
bool ParticleEmitterObject::SetAnimatedParameter(const PropertyAnimationTrack& track, const void* value) {
  if (!value || m_currentKey < 0 || static_cast<size_t>(m_currentKey) >= m_keys.size()) return false;
  EmitterKey& key = m_keys[static_cast<size_t>(m_currentKey)];
  const char* name = track.name.c_str();
  const bool number = IsNumberTrack(track), vector = IsVectorTrack(track);
  if (strcasecmp(name, "NumParticles") == 0) {
    if (number) key.count = QuarterCount(static_cast<int32_t>(TrackNumber(track, value)));
  } else if (strcasecmp(name, "DistributionTime") == 0) {
    if (number) key.distributionTime = TrackNumber(track, value);
  } else if (strcasecmp(name, "direction") == 0) {
    if (vector) key.direction = TrackVector(value);
  } else if (strcasecmp(name, "randomDirection") == 0) {
    if (vector) key.randomDirection = TrackVector(value);
  } else if (strcasecmp(name, "forces") == 0) {
    if (vector) key.forces = TrackVector(value);
  } else if (strcasecmp(name, "randomOffset") == 0) {
    if (vector) key.randomOffset = TrackVector(value);
  } else if (strcasecmp(name, "InitialAngle") == 0) {
    // Keys hold radians, so animated degrees are converted here while Load converts the static
    // angles itself.
    if (number) key.initialAngle = TrackNumber(track, value) * kAnimatedDegreesToRadians;
  } else if (strcasecmp(name, "AngleSpeed") == 0) {
    if (number) key.angleSpeed = TrackNumber(track, value) * kAnimatedDegreesToRadians;
  } else {
    return false;
  }
  return true;
}

void ParticleDef::Load(const LevelNode& record) {
  static const InternedString kMaterial("Material"), kGround("OnGroundTime"), kBorn("BornOnGround"),
      kLife("LifeTime"), kFace("FaceCamera"), kLine("IsLine"), kDirectional("UseDirectionalAngle"),
      kModulate("ModulateAlpha"), kAnim("particleAnimation"), kTexAnim("particleAnimTexture"), kAlpha("Alpha"),
      kSize("Size"), kForces("Forces"), kTexPos("TexturePosition"), kTexSize("TextureSize");
  record.GetPropertyInt(kMaterial, m_materialId);
  // Times are whole milliseconds in the template but floats in the record. The current value goes
  // in as the default, and the fraction is dropped on the way back, so 12.9 becomes 12.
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
  // Uses the same percentage-to-byte scaling as the animated track, so static and sampled alpha
  // values are comparable.
  const float scaled = alpha * 2.55f;
  const int32_t truncated = static_cast<int32_t>(scaled);
  first.alpha = static_cast<float>(static_cast<uint8_t>(truncated));
  record.GetPropertyFloat(kSize, first.size);
  first.forces = ReadVector(record, kForces, Vector3());
  m_keys.clear();
  // Both tables are emptied before either is sampled, so on a repeated load the first pass cannot
  // write into old texture keys.
  m_textureKeys.clear();
  // m_currentKey is passed by reference: the sampler moves it and this object's
  // SetAnimatedParameter reads it back.
  SampleKeys(record, kAnim, this, m_keys, first, m_currentKey);

  ParticleTextureKey texture;
  float position[2] = {0.0f, 0.0f}, size[2] = {0.0f, 0.0f};
  record.GetPropertyVector2(kTexPos, position);
  record.GetPropertyVector2(kTexSize, size);
  texture.u = position[0];
  texture.v = position[1];
  texture.w = size[0];
  texture.h = size[1];
  SampleKeys(record, kTexAnim, this, m_textureKeys, texture, m_currentKey);
  m_currentKey = 0;
}

// A failed allocation leaves m_emitter null and the object still usable, which is why the other
// methods test the pointer before using it.
ParticleEmitterObject::ParticleEmitterObject() : m_emitter(new (std::nothrow) ParticleEmitter()) {
  m_ownsModelBlock = false;
  m_model.SetRedirect(this);
  if (!m_emitter) Log("particle emitter object: out of memory for its emitter");
}

ParticleEmitterObject::~ParticleEmitterObject() {
  // Ownership follows m_registered: the manager has the emitter after a successful Add, and this
  // object has it otherwise. Deleting a registered one here would free it twice.
  if (m_registered) {
    // The manager owns a registered emitter; when it is gone, so is the emitter.
    if (EmmiterMgr* manager = EmmiterMgr::Peek()) manager->Remove(m_emitter);
  } else if (m_emitter) {
    // Pool particles were allocated in this emitter's name, so they are released while it still
    // exists.
    m_emitter->ReleaseParticles();
    delete m_emitter;
  }
  m_emitter = nullptr;
  // The definitions go last because the emitter's type entries point at their templates and key
  // arrays.
  for (ParticleDef*& def : m_defs) {
    delete def;
    def = nullptr;
  }
}

// The factory callback returns an object that is loaded but not started; Start still has to run
// before it emits. Null is returned when memory runs out.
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
  // The placement is created once and reused by later loads. It is made even without a record.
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
  // Quartered before sampling, because this key is the seed that all the sampled keys are copied
  // from.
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
  // The conversion must precede SampleKeys for the same reason; afterwards it would miss the keys
  // and only change the local seed.
  first.initialAngle *= kDegreesToRadians;
  first.angleSpeed *= kDegreesToRadians;
  SampleKeys(*record, kAnim, this, m_keys, first, m_currentKey);
  m_currentKey = 0;

  // All three definitions and shares are read whatever the type count says; the count only limits
  // which ones are used later.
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
  // A zero, negative or NaN total is replaced by 1, which avoids a bad division and leaves the
  // shares as read.
  if (!(total > 0.0f)) total = 1.0f;
  // Two kinds in use with 30 each give a total of 0.6, so each share becomes about 50.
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
  // Only the address of the vector's storage is passed, so a later Load that refills m_keys must
  // be followed by Start.
  m_emitter->SetKeys(static_cast<int32_t>(m_keys.size()), m_keys.data());
  const int32_t types = m_emitter->GetTypeCount();
  for (int i = 0; i < types && i < 3; ++i) {
    ParticleDef* def = m_defs[i];
    if (!def) continue;
    // A negative id leaves the template's material untouched. The lookup happens here, not in
    // Load.
    if (def->m_materialId >= 0) def->m_template.material = LookupParticleMaterial(def->m_materialId);
    m_emitter->SetTypeDefinition(i, &def->m_template, static_cast<int32_t>(m_percents[i]));
    m_emitter->SetTypeKeys(i, static_cast<int32_t>(def->m_keys.size()), def->m_keys.data());
    m_emitter->SetTypeTextureKeys(i, static_cast<int32_t>(def->m_textureKeys.size()), def->m_textureKeys.data());
  }
  if (m_placement) {
    m_emitter->SetPosition(m_placement->m_position);
    m_emitter->SetRotation(m_placement->m_rotation);
  }
  m_emitter->SetEmitting(true);
  // Templates are kept out of the manager and serve as sources for Spawn. The second test stops a
  // repeated Start from adding the same emitter twice.
  if (!m_isTemplate && !m_registered) {
    EmmiterMgr* manager = EmmiterMgr::Get();
    // If Add fails, the flag stays false and the destructor remains responsible for the emitter.
    if (manager && manager->Add(m_emitter) >= 0) m_registered = true;
  }
  // This runs the emit rule, so a hidden object ends Start with emission off despite the direct
  // call above.
  SetEnabled(true);
}

// Emission needs all three conditions: visible, enabled and not hidden by its cell. Each setter
// below stores its own condition and then calls this, so one condition cannot switch on what
// another holds off. Spawned clones have their own flag and are not affected.
void ParticleEmitterObject::ApplyEmitRule() {
  if (m_emitter) m_emitter->SetEmitting(m_model.IsVisible() && m_enabled && !m_model.IsHiddenByCell());
}

void ParticleEmitterObject::SetEnabled(bool enabled) {
  m_enabled = enabled;
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterVisible(bool visible) {
  m_model.SetVisibleFlag(visible);
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterHidden(bool hidden) {
  m_model.SetHiddenByCellFlag(hidden);
  ApplyEmitRule();
}

void ParticleEmitterObject::SetEmitterPosition(const Vector3& position) {
  if (!m_emitter) return;
  // A moved box may sit in other cells now.
  if (!(m_emitter->GetPosition() == position)) m_model.MarkCellMaskStale();
  m_emitter->SetPosition(position);
}

// Builds the mask from the emitter's unrotated box, so it depends on position and size only.
// Without an emitter the mask is 0.
void ParticleEmitterObject::UpdateEmitterCells() {
  if (!m_emitter) {
    m_model.SetCellMask(0);
    return;
  }
  const Vector3& lo = m_emitter->GetBoxMin();
  const Vector3& hi = m_emitter->GetBoxMax();
  const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  m_model.SetCellMask(SpatialCellMgr::GetOverlapMask(box));
}

// The placement is not changed, so an attached emitter may have this rotation replaced by a later
// Update.
void ParticleEmitterObject::SetEmitterRotation(const Quaternion& rotation) {
  if (m_emitter) m_emitter->SetRotation(rotation);
}

// The loop count uses the emitter's own encoding: 0 runs endlessly, -1 runs one pass and 1500 runs
// for 1500 ms. The result is the manager's index, or -1 if there is no emitter, manager or memory.
int32_t ParticleEmitterObject::Spawn(const Vector3& position, int32_t loopCount) {
  if (!m_emitter) return -1;
  EmmiterMgr* manager = EmmiterMgr::Get();
  if (!manager) return -1;
  ParticleEmitter* clone = m_emitter->Clone();
  if (!clone) {
    Log("particle emitter %d: out of memory for a spawned copy", m_id);
    return -1;
  }
  // No level object keeps a pointer to the clone, so it is marked for removal once it finishes.
  clone->m_deleteWhenFinished = true;
  clone->m_loopCounter = loopCount;
  clone->m_finished = false;
  clone->SetPosition(position);
  clone->SetEmitting(true);
  const int32_t index = manager->Add(clone);
  // A rejected clone still belongs to this method; an accepted one belongs to the manager and must
  // not be deleted here.
  if (index < 0) delete clone;
  return index;
}

int32_t ParticleEmitterObject::SpawnOriented(const Vector3& position, const Quaternion& rotation, int32_t loopCount) {
  const int32_t index = Spawn(position, loopCount);
  // The clone is looked up by index because Spawn does not return its pointer. SetRotation marks
  // its matrix stale, so its next emission uses the new orientation.
  if (ParticleEmitter* clone = EmmiterMgr::Get() ? EmmiterMgr::Get()->GetEmitter(index) : nullptr)
    clone->SetRotation(rotation);
  return index;
}

void ParticleEmitterObject::Update(int32_t dtMs) {
  if (!m_placement || !m_emitter) return;
  PlacementBlock& placement = *m_placement;
  // A free placement with no running path is skipped, so a position set through SetEmitterPosition
  // stays in force.
  if (placement.m_attachType != PlacementBlock::kFree || placement.m_runPath) {
    // Saved before UpdatePosition, which may replace the current position.
    placement.m_previousPosition = placement.m_position;
    if (placement.UpdatePosition(dtMs)) SetEmitterPosition(placement.m_position);
  }
  const int32_t attach = placement.m_attachType;
  // Rotation follows fewer cases than position: objects and nodes pass theirs on, while a path
  // does so only in path state 0.
  if (attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
      (attach == PlacementBlock::kOnPath && placement.m_pathState == 0)) {
    if (placement.UpdateRotation()) SetEmitterRotation(placement.m_rotation);
  }
}

// Reads the emitter and not the placement, so a position set directly on the emitter shows up
// here.
Vector3 ParticleEmitterObject::GetEmitterPosition() const { return m_emitter ? m_emitter->GetPosition() : Vector3(); }

Quaternion ParticleEmitterObject::GetEmitterRotation() const {
  return m_emitter ? m_emitter->GetRotation() : Quaternion();
}
