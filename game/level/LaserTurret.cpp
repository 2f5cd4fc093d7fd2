// The laser turret's loading, start, attack cycle, beams, marker, damage and sounds.
#include "game/level/LaserTurret.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LaserTrigger.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelMaterialKeys.h"
#include "game/level/LightMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundDef.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

constexpr uint32_t kInside = TriggerVolumeBase::kInside;
constexpr uint32_t kNoGrab = 0x20;
constexpr float kRayLength = 999999.0f;
// CharacterOf takes an owner for a Character when its class id is one of these two, so they decide
// whom the beams can hurt.
constexpr int32_t kHeroRecord = 86;
constexpr int32_t kNpcRecord = 88;

// The class id is compared before the cast, because static_cast checks nothing itself. A negative
// id, an unknown id or an object of another type gives null, and the effect concerned is then left
// out.
template <class T>
T* ObjectOfType(int32_t id, int32_t recordType) {
  LevelObject* object = id >= 0 ? GetLevelObjectById(id) : nullptr;
  return object && object->GetClassId() == recordType ? static_cast<T*>(object) : nullptr;
}

ImpactDef* FindImpact(int32_t id) {
  ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::Get();
  return table ? table->Find(id) : nullptr;
}

// The turret plays, updates and stops its own copy and leaves the table's definition alone. Null
// for an unknown id or when out of memory, so each use of a sound tests the pointer.
std::unique_ptr<SoundDef> CopySound(int32_t id) {
  ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::Get();
  const SoundDef* source = table ? table->Find(id) : nullptr;
  if (!source) return nullptr;
  std::unique_ptr<SoundDef> copy(new (std::nothrow) SoundDef());
  if (copy) copy->CopyFrom(*source);
  return copy;
}

// The character a collider belongs to; null for scenery and other objects.
Character* CharacterOf(const Collider* collider) {
  // The owner is read back as a LevelObject pointer, so it must have been stored as one; Start
  // casts explicitly for that reason.
  if (!collider || !collider->m_owner) return nullptr;
  LevelObject* owner = static_cast<LevelObject*>(collider->m_owner);
  const int32_t type = owner->GetClassId();
  return type == kHeroRecord || type == kNpcRecord ? static_cast<Character*>(owner) : nullptr;
}

// A zero vector comes back unchanged, which avoids a division by zero when two points coincide.
Vector3 Normalised(const Vector3& v) {
  const float length = v.Length();
  return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

LaserTurret::LaserTurret(ScriptHost* host) : m_host(host) {
  m_model.SetHooks(this);
  m_query.m_surfaceMask = kQuerySurfaceMask;
  m_query.m_typeMask = 0xFFFF;
  m_query.m_length = kRayLength;
}

LaserTurret::~LaserTurret() {
  // The collision world holds a plain pointer to the collider, so it must be removed before the
  // unique_ptr frees it.
  if (m_collider) {
    if (CollisionWorld* world = CollisionWorld::Peek()) world->RemoveCollider(m_collider.get());
  }
}

void LaserTurret::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    LaserTurret* turret = new (std::nothrow) LaserTurret(context.scriptHost);
    if (turret) turret->Load(&record);
    return turret;
  });
}

void LaserTurret::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kMaterial("Material"), kNodeMaterials("NodeMaterials"), kCollision("Collision"),
      kVisuals("LaserVisualsComp");
  // The turret's own material is kept as the default for the beams.
  const int32_t material = LoadModelMaterialKeys(*record, m_model);
  record->LoadBlock(kCollision, m_collision);
  // Both beams load from this one sub-record, so they look alike. Without it they load nothing,
  // but Start and the attack still run on them.
  m_beamRecord = record->NewSubNode(kVisuals);
  if (m_beamRecord) {
    int32_t beamMaterial = material;
    m_beamRecord->GetPropertyInt(kMaterial, beamMaterial);
    IdList beamNodes;
    beamNodes.header = -1;
    const bool hasNodes = m_beamRecord->GetIdList(kNodeMaterials, beamNodes);
    for (ModelObject* beam : {&m_beam1, &m_beam2}) {
      beam->Load(m_beamRecord.get());
      beam->GetModelInstance().SetMaterial(beamMaterial);
      // As on the turret, the list only takes effect while the material is negative.
      if (hasNodes && beamMaterial < 0) beam->GetModelInstance().SetNodeMaterials(beamNodes);
    }
  }
  static const InternedString kMax("AttackRangeMax"), kMin("AttackRangeMin"), kWidth("AttackRangeWidth"),
      kLock("LockTimer"), kSpeed("LaserSpeed"), kHome("TargetHomeSpeed"), kDamage("Damage"), kSplash("SplashRadius");
  record->GetPropertyFloat(kMax, m_rangeMax);
  record->GetPropertyFloat(kMin, m_rangeMin);
  record->GetPropertyFloat(kWidth, m_rangeWidth);
  record->GetPropertyInt(kLock, m_lockTime);
  // The file's speed is per second while steps are in milliseconds: 10000 becomes 10 units per
  // millisecond. Scaling happens only when the key was read, so a default is not scaled.
  if (record->GetPropertyFloat(kSpeed, m_laserSpeed)) m_laserSpeed *= 0.001f;
  if (record->GetPropertyFloat(kHome, m_targetHomeSpeed)) m_targetHomeSpeed *= 0.001f;
  record->GetPropertyInt(kDamage, m_damage);
  record->GetPropertyFloat(kSplash, m_splashRadius);
  m_script = std::make_unique<ScriptInstance>(m_host, nullptr);
  m_script->Load(*record);
}

Quaternion LaserTurret::WorldRotation() const { return m_model.GetRotation(); }

Vector3 LaserTurret::GetAttackAreaCentre() const {
  // The area's centre lies midway between the two ranges, on the opposite side of the computed
  // forward axis. With no rotation forward is (0, 1, 0), so ranges of 200 and 1000 put the centre
  // 600 units from the turret towards negative Y.
  const float m = (m_rangeMin + m_rangeMax) * 0.5f;
  const Quaternion q = WorldRotation();
  const Vector3 forward(2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
                        2.0f * (q.y * q.z - q.x * q.w));
  return m_model.GetPosition() - forward * m;
}

// The area does not follow the model by itself, so whatever moves or turns the turret has to call
// this afterwards.
void LaserTurret::PlaceAttackArea() {
  m_attackArea.SetPosition(GetAttackAreaCentre());
  m_attackArea.SetRotation(WorldRotation());
}

// Model, collider and attack area are moved together; the collider needs its own Update after the
// change.
void LaserTurret::SetPosition(const Vector3& position) {
  m_model.SetPosition(position);
  if (m_collider) {
    m_collider->SetPosition(position);
    m_collider->Update();
  }
  PlaceAttackArea();
}

void LaserTurret::SetRotation(const Quaternion& rotation) {
  m_model.SetRotation(rotation);
  if (m_collider) {
    m_collider->SetRotation(rotation);
    m_collider->Update();
  }
  PlaceAttackArea();
}

// Builds the area and collider from the placement, resolves the record's ids to objects and
// impacts, and leaves the turret at rest with hidden beams. The script gets the hero as context
// and the turret as owner last.
void LaserTurret::Start() {
  const Vector3 position = m_placement ? m_placement->m_position : Vector3();
  const Quaternion rotation = m_placement ? m_placement->m_rotation : Quaternion();
  const Vector3 scale = m_placement ? m_placement->m_scale : Vector3(1.0f, 1.0f, 1.0f);
  // The position passed here is the turret's own; SetPosition and PlaceAttackArea below shift the
  // area to its real centre. Ranges of 200 and 1000 give a length of 800.
  m_attackArea.Setup(g_hero, kInside, position, rotation, Vector3(m_rangeWidth, m_rangeMax - m_rangeMin, 100.0f));
  // The collider is made once, so a second Start does not add another to the world or to the
  // ignore list.
  if (!m_collider) {
    const Vector3 size(m_collision.m_size.x * scale.x, m_collision.m_size.y * scale.y, m_collision.m_size.z * scale.z);
    m_collider.reset(new (std::nothrow) BoxCollider(0, kNoGrab, position, rotation, size));
    if (m_collider) {
      m_collider->m_owner = static_cast<LevelObject*>(this);
      if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(m_collider.get());
      // The rays start at the turret's eyes, so its own collider must be ignored or it could stop
      // them at once.
      m_query.m_ignore.push_back(m_collider.get());
    }
  }
  m_query.m_surfaceMask = kQuerySurfaceMask;
  ModelObject::Start();
  SetPosition(position);
  for (ModelObject* beam : {&m_beam1, &m_beam2}) {
    beam->Start();
    beam->GetModelInstance().SetVisible(false);
  }
  // An index of -1 means that no light is held. Index 0 is valid, so releases test for 0 or more.
  for (int i = 0; i < 2; ++i) {
    m_eyeLightIndex[i] = m_travelLight[i] = -1;
    m_travelEmitter[i].Reset();
  }
  // A missing key leaves its id at -1, which ObjectOfType turns into null.
  int32_t eyeLight = -1, travelEmitter = -1, travelLight = -1, marker = -1, laser = -1, decal = -1;
  int32_t startSound = -1, loopSound = -1, stopSound = -1;
  if (m_record) {
    static const InternedString kEyes("EyesLight"), kTravelEmitter("TravelEmmiter"), kTravelLight("TravelLight"),
        kMarker("MarkerImpactRef"), kLaser("LaserImpactRef"), kDecal("DecalImpactRef"), kStart("StartLaserSoundDef"),
        kLoop("LoopLaserSoundDef"), kStop("StopLaserSoundDef");
    m_record->GetPropertyInt(kEyes, eyeLight);
    m_record->GetPropertyInt(kTravelEmitter, travelEmitter);
    m_record->GetPropertyInt(kTravelLight, travelLight);
    m_record->GetPropertyInt(kMarker, marker);
    m_record->GetPropertyInt(kLaser, laser);
    m_record->GetPropertyInt(kDecal, decal);
    m_record->GetPropertyInt(kStart, startSound);
    m_record->GetPropertyInt(kLoop, loopSound);
    m_record->GetPropertyInt(kStop, stopSound);
  }
  m_eyeLight = ObjectOfType<LevelLight>(eyeLight, LevelLight::kRecordType);
  m_travelEmitterObject = ObjectOfType<ParticleEmitterObject>(travelEmitter, ParticleEmitterObject::kRecordType);
  m_travelLightObject = ObjectOfType<LevelLight>(travelLight, LevelLight::kRecordType);
  m_markerImpact = FindImpact(marker);
  m_laserImpact = FindImpact(laser);
  m_decalImpact = FindImpact(decal);
  m_startSound = CopySound(startSound);
  m_loopSound = CopySound(loopSound);
  m_stopSound = CopySound(stopSound);
  m_lastRotation = WorldRotation();
  PlaceAttackArea();
  m_forceTime = 0;
  m_state = kRest;
  if (m_script) {
    m_script->SetContext(g_hero);
    m_script->SetOwner(this);
  }
}

void LaserTurret::SetEnabled(bool enabled) {
  ModelObject::SetEnabled(enabled);
  // Enabling needs only the base class, because disabling has already dropped the attack and its
  // effects. The turret then begins again from rest.
  if (enabled) return;
  m_forceTime = 0;
  m_state = kRest;
  StopBeams();
  ReleaseMarker();
}

// The attack's progress is not restored: the turret goes back to rest and gives up its marker,
// lights and emitters. The result is that of the base class.
bool LaserTurret::LoadState(Stream& in) {
  const bool ok = ModelObject::LoadState(in);
  m_state = kRest;
  ReleaseMarker();
  StopBeams();
  return ok;
}

void LaserTurret::PrepareRender() {
  ModelObject::PrepareRender();
  // The range test depends on the order of the states: the firing state must lie between growing
  // and retracting, or its beams would not be drawn. Update uses the same test.
  if (m_state >= kGrowing && m_state <= kRetracting) {
    m_beam1.PrepareRender();
    m_beam2.PrepareRender();
  }
}

Vector3 LaserTurret::EyePosition(int eye) const { return m_model.GetDummyWorldPosition(0, eye); }

// Casts a ray from the first eye towards the hero and returns the first point it meets, so an
// obstacle in between becomes the target. Without a world or a hit the hero's position itself is
// returned.
Vector3 LaserTurret::GetAimPoint() {
  Vector3 hero;
  if (g_hero) g_hero->GetCharacterPosition(hero);
  const Vector3 eye = EyePosition(0);
  CollisionWorld* world = CollisionWorld::Peek();
  if (!world) return hero;
  // UpdateBeams uses the same query with other masks and lengths, so each field is set again here.
  m_query.m_surfaceMask = kQuerySurfaceMask;
  m_query.m_typeMask = 0xFFFF;
  m_query.m_centre = eye;
  m_query.m_direction = Normalised(hero - eye);
  m_query.m_length = kRayLength;
  m_result.Clear();
  return world->RayCast(m_query, m_result) ? m_result.m_hitPoint : hero;
}

void LaserTurret::SpawnMarker() {
  // The old marker must go first, because m_marker holds just one set of handles and the new spawn
  // overwrites it.
  ReleaseMarker();
  if (!m_markerImpact) return;
  ImpactDef::Spawn(m_markerImpact, m_targetPoint, WorldRotation(), true);
  // The call is not told which impact is meant, so it has to come straight after the spawn it
  // reports on.
  GetLastImpactSpawn(m_marker);
  // The marker stays until it is released.
  if (m_marker.model) {
    if (AnimatedModel* model = m_marker.model->GetModel()) model->m_looping = 1;
  }
  if (ParticleEmitter* emitter = m_marker.emitter.Get()) emitter->m_loopCounter = 0;
  if (m_marker.light) m_marker.light->m_lifetime = 0;
}

void LaserTurret::MoveMarker() {
  // A marker may lack a model, an emitter or a light, so each part is tested by itself.
  if (m_marker.model) m_marker.model->SetPosition(m_targetPoint);
  if (ParticleEmitter* emitter = m_marker.emitter.Get()) emitter->SetPosition(m_targetPoint);
  if (m_marker.light) m_marker.light->SetPosition(m_targetPoint);
}

// Each part is released only if held and the handles are reset last, so calling this without a
// marker, or twice, releases nothing extra.
void LaserTurret::ReleaseMarker() {
  if (m_marker.modelSlot >= 0) {
    if (DinamicModelMgr* models = DinamicModelMgr::Get()) models->Stop(m_marker.modelSlot);
  }
  // A marker whose emitter ended (a burst) has nothing left to kill; its slot may be another's.
  if (m_marker.emitter.Get()) EmmiterMgr::Peek()->Kill(m_marker.emitter.GetIndex());
  if (m_marker.lightIndex >= 0) {
    if (LightMgr* lights = LightMgr::Peek()) lights->Release(m_marker.lightIndex);
  }
  m_marker.Reset();
}

// Shows the beams, lights the eyes and lays out the first frame, then runs "OnEnter" and the start
// sound. m_targetPoint must already be set, which Update does when locking begins.
void LaserTurret::StartBeams() {
  for (int eye = 0; eye < 2; ++eye) {
    ModelObject& beam = GetBeam(eye);
    beam.GetModelInstance().SetVisible(true);
    if (m_eyeLight) m_eyeLightIndex[eye] = m_eyeLight->SpawnCopy(EyePosition(eye), 0);
  }
  m_beamTime = 0;
  // A step of 0 places the beams at zero length before they are drawn. The result is ignored,
  // because a beam time of 0 counts as complete and would end the growth before it began.
  UpdateBeams(kGrow, 0);
  if (m_script && m_script->IsEventBound(ScriptInstance::kOnEnter)) m_script->CallEvent(ScriptInstance::kOnEnter);
  const float at[3] = {m_targetPoint.x, m_targetPoint.y, m_targetPoint.z};
  if (m_startSound) m_startSound->Play(at);
}

void LaserTurret::ReleaseTravelEffects(int eye) {
  // Only a live emitter is killed, since the index of one that has ended may have passed to
  // another.
  if (m_travelEmitter[eye].Get()) EmmiterMgr::Peek()->Kill(m_travelEmitter[eye].GetIndex());
  m_travelEmitter[eye].Reset();
  if (m_travelLight[eye] >= 0) {
    if (LightMgr* lights = LightMgr::Peek()) lights->Release(m_travelLight[eye]);
    m_travelLight[eye] = -1;
  }
}

// Hides the beams and gives back eye lights and travel effects, then runs "OnExit" and changes the
// sounds. It is reached at the end of a retraction, on disabling and on LoadState.
void LaserTurret::StopBeams() {
  for (int eye = 0; eye < 2; ++eye) {
    GetBeam(eye).GetModelInstance().SetVisible(false);
    if (m_eyeLightIndex[eye] >= 0) {
      if (LightMgr* lights = LightMgr::Peek()) lights->Release(m_eyeLightIndex[eye]);
      m_eyeLightIndex[eye] = -1;
    }
    ReleaseTravelEffects(eye);
  }
  if (m_script && m_script->IsEventBound(ScriptInstance::kOnExit)) m_script->CallEvent(ScriptInstance::kOnExit);
  const float at[3] = {m_targetPoint.x, m_targetPoint.y, m_targetPoint.z};
  if (m_stopSound) m_stopSound->Play(at);
  if (m_loopSound) m_loopSound->Stop(0.0f);
  m_loopSoundPlaying = 0;
}

// Does not ask whether the character can be hit; both callers in UpdateBeams test CanBeHit first.
void LaserTurret::Damage(Character& character) {
  character.TakeHit(nullptr, static_cast<float>(m_damage), true);
  if (character.GetKind() == Character::kKindHero) ClearNoDamageFlags();
}

// Moves the beam time on or back, lays out both beams for it, and applies hits, splash, trigger
// marks and sounds. The result tells Update when to leave the growing or retracting state; while
// firing, the time stands still and the result is always true.
bool LaserTurret::UpdateBeams(BeamMode mode, int32_t dtMs) {
  if (mode == kGrow) m_beamTime += dtMs;
  else if (mode == kRetract) m_beamTime -= dtMs;
  bool complete = mode == kFire;
  CollisionWorld* world = CollisionWorld::Peek();
  Character* hit = nullptr;
  for (int eye = 0; eye < 2; ++eye) {
    const Vector3 eyePosition = EyePosition(eye);
    const Vector3 d = m_targetPoint - eyePosition;
    const float distance = d.Length();
    // At 10 units per millisecond, a target 1000 away and steps of 16 ms, the sixth step gives 960
    // and is not complete. The seventh gives 1120, which is cut to 1000 and completes. One beam
    // getting there is enough for both.
    const float t = m_laserSpeed * static_cast<float>(m_beamTime);
    float length = 0.0f;
    if (t > distance) {
      length = distance;
      complete = true;
    } else if (t > 0.0f) {
      length = t;
    } else {
      complete = true;
    }
    const Vector3 u = distance > 0.0f ? d * (1.0f / distance) : d;
    // A retracting beam keeps its far end on the target while its near end leaves the eye: with
    // 300 of 1000 units left, it starts 700 units from the eye.
    const Vector3 start = mode == kRetract ? m_targetPoint - u * length : eyePosition;
    bool struck = false;
    if (world) {
      m_query.m_surfaceMask = 0xFFFF;
      m_query.m_typeMask = 0xFFFF;
      m_query.m_centre = start;
      m_query.m_direction = u;
      // While firing, the ray runs 100 times further than the beam's length, so a beam whose
      // target point hangs in the air continues to whatever lies behind it.
      m_query.m_length = mode == kFire ? length * 100.0f : length;
      m_result.Clear();
      struck = world->RayCast(m_query, m_result);
    }
    if (struck) {
      const Vector3 p = m_result.m_hitPoint;
      Quaternion facing;
      RotationFromDirection(facing, m_result.m_hitDetail.m_normal, Vector3(0.0f, 0.0f, 1.0f));
      // The beam ends where it struck, which may be nearer than the target or, while firing,
      // beyond it.
      length = (p - start).Length();
      Character* character = CharacterOf(m_result.m_nearest);
      if (character) {
        // At the second eye, hit holds the character struck by the first, so two beams on one
        // character hurt it once per call. The impact effect still appears for each beam.
        if (character->CanBeHit(-1) && character != hit) Damage(*character);
        if (m_laserImpact) ImpactDef::Spawn(m_laserImpact, p, facing, true);
      } else {
        if (m_laserImpact) ImpactDef::Spawn(m_laserImpact, p, facing, true);
        // Decals are left on scenery and other objects, not on characters.
        if (m_decalImpact) ImpactDef::Spawn(m_decalImpact, p, facing, true);
      }
      // The travel effects mark a beam's free end, so they end once it strikes something.
      ReleaseTravelEffects(eye);
      hit = character;
    } else {
      const Vector3 end = start + u * length;
      // A live emitter is moved along; one that has ended or was never made is replaced by a new
      // spawn. The light is handled the same way.
      if (ParticleEmitter* emitter = m_travelEmitter[eye].Get()) emitter->SetPosition(end);
      else if (m_travelEmitterObject) m_travelEmitter[eye] = EmitterHandle::FromIndex(m_travelEmitterObject->Spawn(end, 0));
      LightMgr* lights = LightMgr::Peek();
      DynamicLight* light = lights ? lights->GetLight(m_travelLight[eye]) : nullptr;
      if (light) light->SetPosition(end);
      else if (m_travelLightObject) m_travelLight[eye] = m_travelLightObject->SpawnCopy(end, 0);
    }
    ModelInstance& model = GetBeam(eye).GetModelInstance();
    model.SetPosition(start);
    // With the target exactly at the eye there is no direction, and the beam keeps its earlier
    // rotation.
    if (u.LengthSquared() > 0.0f) {
      Quaternion along;
      RotationFromDirection(along, u, Vector3(0.0f, 0.0f, 1.0f));
      model.SetRotation(along);
    }
    if (AnimatedModel* beamModel = model.GetModel()) {
      // The length is used directly as the Y scale, which suits a beam model one unit long on that
      // axis.
      if (SceneNode* root = beamModel->GetNode(0)) root->SetScale(Vector3(2.0f, length, 2.0f));
    }
  }
  // Splash damage belongs to firing alone, centred on the target point and not on where the beams
  // struck. The turret's own collider is ignored here too.
  if (mode == kFire && world && m_splashRadius > 0.0f) {
    CollisionQuery splash;
    splash.m_surfaceMask = kSplashSurfaceMask;
    splash.m_centre = m_targetPoint;
    splash.m_radius = m_splashRadius;
    splash.m_ignore = m_query.m_ignore;
    CollisionResult found;
    world->OverlapSphere(splash, found);
    // A character found through more than one of its colliders is hurt once.
    std::vector<Character*> splashed;
    for (const CollisionCandidate& candidate : found.m_candidates) {
      Character* character = CharacterOf(candidate.collider);
      // The character left in hit has already been dealt with by a beam and is passed over.
      if (!character || !character->CanBeHit(-1) || character == hit) continue;
      if (std::find(splashed.begin(), splashed.end(), character) != splashed.end()) continue;
      splashed.push_back(character);
      Damage(*character);
    }
  }
  // The call from StartBeams has a beam time of 0 and marks nothing. The marks are turned into
  // events later by LaserTrigger::UpdateAll.
  if (m_beamTime > 0) {
    const float point[3] = {m_targetPoint.x, m_targetPoint.y, m_targetPoint.z};
    LaserTrigger::MarkHit(point);
  }
  const float at[3] = {m_targetPoint.x, m_targetPoint.y, m_targetPoint.z};
  // Started on the first firing step only; the flag stays set until StopBeams clears it.
  if (mode == kFire && !m_loopSoundPlaying && m_loopSound) {
    m_loopSound->Play(at);
    m_loopSoundPlaying = 1;
  }
  if (m_startSound) m_startSound->Update(dtMs, nullptr);
  if (m_stopSound) m_stopSound->Update(dtMs, nullptr);
  if (m_loopSound) m_loopSound->Update(dtMs, at);
  return complete;
}

// Runs the attack as a cycle: rest, locking, growing, firing, retracting and back to rest. The
// hero's presence in the area starts it, and his absence breaks off locking or firing.
void LaserTurret::Update(int32_t dtMs) {
  ModelObject::Update(dtMs);
  if (!g_hero) return;
  const Quaternion rotation = WorldRotation();
  // The rotation is compared every step, so that a turn made directly on the model also carries
  // the area along.
  if (rotation != m_lastRotation) {
    m_lastRotation = rotation;
    PlaceAttackArea();
  }
  const uint32_t result = m_attackArea.Test();
  bool present = false;
  // A forced attack counts the hero as present wherever he is. The step that uses up the time is
  // still forced: 20 ms lasts for two steps of 16 ms, and the third goes by the area again.
  if (m_forceTime > 0) {
    present = true;
    m_forceTime -= dtMs;
  } else {
    present = (result & kInside) != 0;
  }
  if (m_state >= kGrowing && m_state <= kRetracting) {
    m_beam1.Update(dtMs);
    m_beam2.Update(dtMs);
  }
  switch (m_state) {
    case kRest:
      if (present) {
        m_state = kLocking;
        m_lockTimer = 0;
        // The target is fixed here and not updated while locking, so the hero can move away from
        // the marked spot before the beams arrive.
        m_targetPoint = GetAimPoint();
        SpawnMarker();
      }
      break;
    case kLocking:
      if (present) {
        m_lockTimer += dtMs;
        // A lock time of 1500 with 16 ms steps is reached on the 94th step, at 1504. Leaving
        // earlier returns to rest, and the next lock starts again from 0.
        if (m_lockTimer >= m_lockTime) {
          m_state = kGrowing;
          StartBeams();
        }
      } else {
        m_state = kRest;
        ReleaseMarker();
      }
      break;
    case kGrowing:
      // Presence is not looked at while growing, so beams once started reach firing even if the
      // hero has left.
      if (UpdateBeams(kGrow, dtMs)) m_state = kFiring;
      break;
    case kFiring:
      if (present) {
        // The target slides towards the aim point at a fixed speed: a "TargetHomeSpeed" of 300
        // gives 0.3 per millisecond, or 4.8 units in a 16 ms step.
        const Vector3 aim = GetAimPoint();
        // The step is not clamped at the aim point: a fast slide overshoots and comes back.
        m_targetPoint = m_targetPoint + Normalised(aim - m_targetPoint) * (m_targetHomeSpeed * static_cast<float>(dtMs));
        MoveMarker();
        UpdateBeams(kFire, dtMs);
      } else {
        // The marker goes at once, but m_targetPoint stays, because the retracting beams still end
        // there.
        m_state = kRetracting;
        ReleaseMarker();
      }
      break;
    case kRetracting:
      // A hero who returns during the retraction is noticed only once the turret is back at rest,
      // and must be locked on again.
      if (UpdateBeams(kRetract, dtMs)) {
        m_state = kRest;
        StopBeams();
      }
      break;
    default:
      break;
  }
}
