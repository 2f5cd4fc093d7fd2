// Destructibles: hits, health, the destroyed model, the collider and the orbs they drop.
#include "game/level/Destructible.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/HitBitPool.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"
#include "game/level/OrbMgr.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"

namespace {

// Runs a breakable prop as a small state machine around m_state. Load copies the keys from the
// record and Start then builds what needs models and tables: the destroyed model, the box collider
// and the sounds. ApplyHit only takes health and enters kHit; Update waits for the hit animation,
// then goes back to kIdle or on to kDestroyed and, for props that vanish, kRemoved. SetState does
// the entry work of a state, such as swapping models and dropping orbs, and LoadState goes through
// it too.
constexpr int32_t kBlendMs = 100;
constexpr uint32_t kElasticNoGrab = 0xA0;
constexpr uint32_t kElastic = 0x80;
// Attacker bits run from 0 to 127. A hit with a bit outside that range still does its damage, but
// the mask does not remember it.
constexpr int32_t kHitMaskBits = 128;
const char* const kDestructEvents[] = {"OnDestruct"};

// Copies the definition of that id into the sound; false when the table has none.
bool CopySound(int32_t id, SoundDef& sound) {
  const ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::GetOrCreate();
  const SoundDef* definition = table ? table->Find(id) : nullptr;
  // On a miss the sound is left as it was, so callers keep the returned flag and test it before
  // they play.
  if (definition) sound.CopyFrom(*definition);
  return definition != nullptr;
}

}  // namespace

Destructible::Destructible(ScriptHost* host) : m_host(host) {
  m_destructible = true;
  m_hitMask.Init(kHitMaskBits);
}

// Defined here because the header only forward-declares types held by unique_ptr. The world keeps
// a raw pointer to the collider, so it must let go in this body, before the member itself is
// destroyed.
Destructible::~Destructible() {
  if (m_collider) {
    if (CollisionWorld* world = CollisionWorld::Peek()) world->RemoveCollider(m_collider.get());
  }
}

void Destructible::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, 1, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    Destructible* object = new (std::nothrow) Destructible(context.scriptHost);
    if (object) object->Load(&record);
    return object;
  });
}

void Destructible::Load(LevelNode* record) {
  LevelProp::Load(record);
  if (!record) return;
  int32_t health = 0;
  record->GetPropertyInt(InternedString("health"), health);
  // Health is an integer in the record but a float here, so damage may be fractional: 10 with hits
  // of 2.5 goes 7.5, 5, 2.5, 0 and breaks on the fourth.
  m_health = static_cast<float>(health);
  record->GetPropertyInt(InternedString("HitAnim"), m_hitAnimation);
  m_destroyBlock.reset(new ModelBlock());
  record->LoadBlock(InternedString("DestroyModel"), *m_destroyBlock);
  m_destroyedModel.SetMaterial(m_model.GetMaterialId());
  if (m_model.GetMaterialId() < 0) {
    IdList nodeMaterials;
    nodeMaterials.header = -1;
    if (record->GetIdList(InternedString("NodeMaterials"), nodeMaterials)) m_destroyedModel.SetNodeMaterials(nodeMaterials);
  }
  NodeList orbs;
  if (record->GetNodeList(InternedString("Orbs"), orbs)) {
    for (int32_t i = 0; i < orbs.GetCount(); ++i) {
      const LevelNode* entry = orbs.GetNode(i);
      if (!entry) continue;
      int32_t type = 0, quantity = 0;
      entry->GetPropertyInt(InternedString("Type"), type);
      entry->GetPropertyInt(InternedString("Quantity"), quantity);
      // Both lists grow together, and a null entry is skipped for both, because SpawnOrbs pairs
      // them by index.
      m_orbTypes.push_back(type);
      m_orbQuantities.push_back(quantity);
    }
  }
  record->GetPropertyInt(InternedString("Impacted"), m_impactId);
  record->GetPropertyInt(InternedString("destructSound"), m_destructSoundId);
  record->GetPropertyBool(InternedString("stopDefaultSound"), m_stopDefaultSound);
  record->GetPropertyBool(InternedString("removeObjectAfterDestroy"), m_removeAfterDestroy);
  record->GetPropertyBool(InternedString("OnlyDestructibleWithMount"), m_onlyWithMount);
  record->GetPropertyInt(InternedString("ImpactedSound"), m_impactedSoundId);
  record->GetPropertyBool(InternedString("autoTarget"), m_autoTarget);
  record->GetPropertyBool(InternedString("HideOriginal"), m_hideOriginal);
  m_script.reset(new ScriptInstance(m_host, g_hero));
  m_script->LoadScripts(*record, 1, kDestructEvents);
  const InternedString name = GetName();
  m_script->BindFunctions(name.IsNull() ? "" : name.c_str(), 1, kDestructEvents);
}

Vector3 Destructible::ObjectPosition() const { return m_model.GetPosition(); }

Vector3 Destructible::BoundsCentre() const {
  const AnimatedModel* model = m_model.GetModel();
  return model ? (model->GetBoxMin() + model->GetBoxMax()) * 0.5f : Vector3();
}

void Destructible::LoadDestroyedModel() {
  if (!m_destroyBlock || m_destroyBlock->m_modelId < 1) return;
  if (!m_destroyedModel.LoadModel(m_destroyBlock->m_modelId)) return;
  m_destroyedModel.SetPosition(ObjectPosition());
  m_destroyedModel.ApplyMaterial();
  m_destroyedModel.SetVisible(false);
  if (m_destroyBlock->m_animationId > 0) {
    m_destroyedModel.PlayAnimation(m_destroyBlock->m_animationId, true, false, kBlendMs);
    if (AnimatedModel* model = m_destroyedModel.GetModel()) model->m_looping = m_destroyBlock->m_loop ? 1 : 0;
  }
}

void Destructible::Start() {
  LevelProp::Start();
  if (m_hitAnimation > 0) AnimationCache::GetByIndex(m_hitAnimation);
  LoadDestroyedModel();
  const PlacementBlock* placement = m_placement;
  const AnimatedModel* model = m_model.GetModel();
  // Without a placement or a model there is no collider, which is why later code tests m_collider
  // first.
  if (placement && model) {
    const Vector3 lo = model->GetBoxMin(), hi = model->GetBoxMax(), s = placement->m_scale;
    // Scale applies along the model's own axes, so it comes before the rotation. With a box from
    // (-1, -1, 0) to (1, 1, 4), scale 2 and no rotation at position (10, 0, 0), the size is (4, 4,
    // 8) and the centre (10, 0, 4).
    const Vector3 size((hi.x - lo.x) * s.x, (hi.y - lo.y) * s.y, (hi.z - lo.z) * s.z);
    const Vector3 c = (lo + hi) * 0.5f;
    const Vector3 centre =
        placement->m_position + LocalToWorldDir(placement->m_rotation, Vector3(c.x * s.x, c.y * s.y, c.z * s.z));
    bool addCollision = true;
    if (m_record) m_record->GetPropertyBool(InternedString("addCollision"), addCollision);
    m_collider.reset(new BoxCollider(0, addCollision ? kElasticNoGrab : kElastic));
    m_collider->SetPosition(centre);
    m_collider->SetRotation(placement->m_rotation);
    m_collider->SetSize(size, false);
    m_collider->Build();
    // The owner is set before the world gets the collider, so no query can meet this box without
    // one.
    m_collider->m_owner = this;
    if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(m_collider.get());
  }
  m_hitMask.Init(kHitMaskBits);
  const ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  m_impact = impacts ? impacts->Find(m_impactId) : nullptr;
  m_hasDestructSound = CopySound(m_destructSoundId, m_destructSound);
  m_hasImpactedSound = CopySound(m_impactedSoundId, m_impactedSound);
}

bool Destructible::HasHitBit(int32_t bit) const {
  if (bit < 0 || bit >= m_hitMask.bitCount || !m_hitMask.words) return false;
  // Bit 37 is bit 5 of word 1: 37 >> 5 is 1 and 37 & 31 is 5.
  return (m_hitMask.words[bit >> 5] & (1u << (bit & 31))) != 0;
}

void Destructible::ApplyHit(Character* attacker, float damage, int32_t attackerBit) {
  // A hit that lands while the last one still plays is dropped whole: no damage, no mask bit, no
  // sound.
  if (m_state != kIdle || !m_hitsEnabled) return;
  if (attackerBit >= 0 && attackerBit < m_hitMask.bitCount && m_hitMask.words)
    m_hitMask.words[attackerBit >> 5] |= 1u << (attackerBit & 31);
  // Health may fall below zero here; nothing breaks until Update sees the hit animation end.
  m_health -= damage;
  SetState(kHit);
  if (m_hasImpactedSound) {
    GetDefaultSound().Stop(0.0f);
    const Vector3 point = ObjectPosition() + BoundsCentre();
    m_impactedSound.Play(&point.x);
  }
  // A target the hero aims at counts as a landed hit: the hit chain goes on.
  if (m_autoTarget && attacker) attacker->OnHitLanded(nullptr, nullptr);
}

void Destructible::DeactivateCollider() {
  if (!m_collider || !m_collider->m_active) return;
  m_collider->m_active = 0;
  // Called for static colliders too: queries that remember answers must hear of the switch.
  m_collider->UpdateWorldMembership();
}

void Destructible::SpawnOrbs() {
  OrbMgr* orbs = OrbMgr::Get();
  if (!orbs) return;
  const Vector3 p = ObjectPosition();
  const float at[3] = {p.x, p.y, p.z + 1.0f};
  for (size_t i = 0; i < m_orbTypes.size(); ++i) {
    // Types {3, 5} with quantities {2, 0} give two orbs of type 3 and none of type 5.
    for (int32_t n = 0; n < m_orbQuantities[i]; ++n) orbs->Spawn(m_orbTypes[i], at);
  }
}

void Destructible::SetState(int32_t state) {
  m_state = state;
  switch (state) {
    case kIdle:
      m_model.SetVisibleFlag(true);
      if (m_modelBlock && m_modelBlock->m_animationId > 0)
        m_model.PlayAnimation(m_modelBlock->m_animationId, true, false, kBlendMs);
      m_destroyedModel.SetVisible(false);
      break;
    case kHit:
      if (m_hitAnimation > 0) m_model.PlayAnimation(m_hitAnimation, false, true, kBlendMs);
      break;
    case kDestroyed: {
      // Both switches hang on this flag: without it the original stays in view and the destroyed
      // model is not shown here.
      if (m_hideOriginal) {
        m_model.SetVisibleFlag(false);
        m_destroyedModel.SetVisible(true);
      }
      // Start set only the position, and the prop may have moved since, so position and rotation
      // are taken afresh.
      m_destroyedModel.SetPosition(ObjectPosition());
      m_destroyedModel.SetRotation(m_model.GetRotation());
      if (m_destroyBlock && m_destroyBlock->m_animationId > 0) {
        AnimatedModel* model = m_destroyedModel.GetModel();
        const int32_t mode = model ? model->m_updateMode : 0;
        // The mode changes for this one call and is then put back, so later updates run as before.
        if (model) model->m_updateMode = AnimatedModel::kUpdateImmediate;
        m_destroyedModel.PlayAnimation(m_destroyBlock->m_animationId, m_destroyBlock->m_loop, true, kBlendMs);
        if (model) model->m_updateMode = mode;
      }
      if (m_removeAfterDestroy) DeactivateCollider();
      SpawnOrbs();
      break;
    }
    case kRemoved:
      if (m_hideOriginal) m_model.SetVisibleFlag(false);
      m_destroyedModel.SetVisible(false);
      DeactivateCollider();
      break;
    default:
      break;
  }
}

void Destructible::Update(int32_t dtMs) {
  LevelProp::Update(dtMs);
  const SlotBitset& pool = GetHitBitPool();
  const int32_t words = m_hitMask.wordCount < pool.wordCount ? m_hitMask.wordCount : pool.wordCount;
  // A bit the pool has released is cleared here too, so its next holder does not look like the old
  // swing: mask 0x28 with pool 0x20 leaves 0x20.
  for (int32_t i = 0; i < words; ++i) m_hitMask.words[i] &= pool.words[i];
  if (m_collider && m_collider->m_dirty) m_collider->Update();
  if (m_state == kHit) {
    const AnimatedModel* model = m_model.GetModel();
    // Without an animation or a model there is nothing to wait for, so the hit ends on this
    // update; otherwise the prop would stay in kHit and refuse hits for good.
    if (m_hitAnimation <= 0 || !model || model->m_finished) {
      if (m_health > 0.0f) {
        SetState(kIdle);
      } else {
        // The event fires before the state changes, so a script still finds kHit and the intact
        // model.
        if (m_script && m_script->IsEventBound(0)) m_script->CallEvent(0, this);
        SetState(kDestroyed);
        if (m_hasDestructSound) {
          const Vector3 point = ObjectPosition() + BoundsCentre();
          m_destructSound.Play(&point.x);
        }
      }
    }
  }
  // Not an else: a prop broken just above gets its first destroyed step now, and with removal on
  // and no animation it reaches kRemoved in the same call.
  if (m_state == kDestroyed) {
    if (m_destroyedModel.IsDrawable()) m_destroyedModel.Update(dtMs);
    if (m_removeAfterDestroy) {
      const AnimatedModel* model = m_destroyedModel.GetModel();
      const bool animated = m_destroyBlock && m_destroyBlock->m_animationId > 0;
      if (!animated || !model || model->m_finished) SetState(kRemoved);
      if (m_stopDefaultSound && HasSound()) GetDefaultSound().Stop(0.0f);
    }
  }
}

void Destructible::PrepareRender() {
  LevelProp::PrepareRender();
  if (m_destroyedModel.IsVisible()) m_destroyedModel.PrepareRender();
}

void Destructible::SetVisible(bool visible) {
  if (m_state == kDestroyed) {
    m_destroyedModel.SetVisible(visible);
    m_model.SetVisibleFlag(false);
  } else if (m_state == kRemoved) {
    m_model.SetVisibleFlag(false);
  } else {
    m_model.SetVisibleFlag(visible);
  }
  m_wantsUpdate = true;
}

void Destructible::SetPosition(const Vector3& position) {
  LevelProp::SetPosition(position);
  if (m_collider && GetParent()) {
    m_collider->SetPosition(position);
    m_collider->RemoveFromStaticTree();
  }
  // SetState copies the transform only on entering kDestroyed; a prop moved after that brings its
  // destroyed model along through here.
  if (m_destroyedModel.GetModel()) m_destroyedModel.SetPosition(position);
}

void Destructible::SetRotation(const Quaternion& rotation) {
  LevelProp::SetRotation(rotation);
  if (m_collider && GetParent()) {
    m_collider->SetRotation(rotation);
    m_collider->RemoveFromStaticTree();
  }
  if (m_destroyedModel.GetModel()) m_destroyedModel.SetRotation(rotation);
}

void Destructible::SetEnabled(bool enabled) {
  LevelProp::SetEnabled(enabled);
  if (m_collider && (m_collider->m_active != 0) != enabled) {
    m_collider->m_active = enabled ? 1 : 0;
    // Called for static colliders too: queries that remember answers must hear of the switch.
    m_collider->UpdateWorldMembership();
  }
  if (m_state == kDestroyed || m_state == kRemoved) {
    m_destroyedModel.SetVisible(enabled);
  } else {
    SetVisible(enabled);
  }
}

bool Destructible::SaveState(Stream& out) {
  bool ok = ModelObject::SaveState(out);
  // The write stands left of &&, so it runs even after an earlier failure and the field order that
  // LoadState expects is kept.
  ok = WriteS32(out, m_state) && ok;
  return WriteF32(out, m_health) && ok;
}

bool Destructible::LoadState(Stream& in) {
  if (!ModelObject::LoadState(in)) return false;
  int32_t state = 0;
  float health = 0.0f;
  if (!ReadS32(in, state) || !ReadF32(in, health)) return false;
  // The base data and both fields are already read, so the stream stands past this object's data;
  // state and health stay as they were.
  if (state < kIdle || state > kRemoved) {
    Log("destructible %d: saved state %d out of range; not applied", m_id, state);
    return true;
  }
  m_health = health;
  SetState(state);
  return true;
}
