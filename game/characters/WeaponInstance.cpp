// A weapon of a set: models, attachment, per-state tables, trails, sweeps and marker effects.
#include "game/characters/WeaponInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/application/DebugDraw.h"
#include "game/characters/Character.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/WeaponDef.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "game/level/TrailPool.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {
// Runs one weapon of a character: its main model in the hand, the put-away model shown while it is
// hidden, and the trails, effects and sweep boxes tied to the owner's states. Init loads the
// models; Show, Hide, Place and DetachFor then move them between the owner's dummies and the
// world, with m_owner telling Update whom to reattach to. The per-state tables are sized first,
// then bound to dummies by name, and the trail slots are allocated last from the sizes.
// UpdateTrail marks the slots in use, and Update hands the unmarked ones back to the pool.
constexpr int32_t kIdleBlendMs = 100;

// Leaves the model empty when the block has no id or loading fails, which is why the callers'
// later steps test for a model. The model starts hidden until an attach or show call.
void LoadWeaponModel(ModelInstance& model, const ModelBlock& block, const WeaponDef& def) {
  if (block.m_modelId <= 0 || !model.LoadModel(block.m_modelId)) return;
  model.SetMaterial(def.m_material);
  if (def.m_material < 0) model.SetNodeMaterials(def.m_nodeMaterials);
  model.ApplyMaterial();
  if (block.m_animationId > 0) {
    model.PlayAnimation(block.m_animationId, true, false, kIdleBlendMs);
    // Written after the animation is started, so that the block's own loop choice is the one that
    // stands.
    if (AnimatedModel* engine = model.GetModel()) engine->m_looping = block.m_loop ? 1 : 0;
  }
  model.SetVisible(false);
}
}  // namespace

WeaponInstance::~WeaponInstance() { ReleaseTrails(); }

// Resets the attachment flags without detaching anything, so a weapon still on an owner must be
// detached first. The state tables and trail slots are not touched.
void WeaponInstance::Init(WeaponDef* definition) {
  m_definition = definition;
  if (definition) {
    LoadWeaponModel(m_model, definition->m_model, *definition);
    LoadWeaponModel(m_hideModel, definition->m_hideModel, *definition);
  }
  m_hasHideModel = m_hideModel.GetModel() != nullptr;
  m_detachTimer = 0;
  m_owner = nullptr;
  m_hidden = false;
  m_warning = false;
  m_modelAttached = m_modelVisible = false;
  m_hideModelAttached = m_hideModelVisible = false;
}

// An unknown id passes a null definition on; GetWeaponId then gives -1.
void WeaponInstance::Init(int32_t weaponId, int32_t dummy, int32_t hideDummy) {
  Init(WeaponDef::Find(weaponId));
  SetDummies(dummy, hideDummy);
}

int32_t WeaponInstance::GetWeaponId() const { return m_definition ? m_definition->m_id : -1; }

// The wish is stored even without a model, since AddToRenderList and the other methods go by the
// flag.
void WeaponInstance::ShowModel(bool visible) {
  m_modelVisible = visible;
  if (HasModel()) m_model.SetVisible(visible);
}

void WeaponInstance::ShowHideModel(bool visible) {
  m_hideModelVisible = visible;
  if (HasHideModel()) m_hideModel.SetVisible(visible);
}

// A null owner or a negative dummy group changes nothing, not even the stored owner. Without a
// model the weapon still counts as attached and keeps its owner.
void WeaponInstance::AttachToOwner(Character* owner, int32_t dummyGroup) {
  if (!owner || dummyGroup < 0) return;
  if (HasModel()) owner->GetModelInstance().AttachModelToDummy(dummyGroup, 0, m_model);
  m_modelAttached = true;
  ShowModel(true);
  m_owner = owner;
}

// Takes both models off, returns the trails and forgets the owner, so a running detach timer can
// no longer reattach the weapon. With a null owner nothing happens at all.
void WeaponInstance::Detach(Character* owner) {
  if (!owner) return;
  if (HasModel()) owner->GetModelInstance().DetachModel(m_model);
  m_modelAttached = false;
  ShowModel(false);
  if (HasHideModel()) owner->GetModelInstance().DetachModel(m_hideModel);
  m_hideModelAttached = false;
  ShowHideModel(false);
  ReleaseTrails();
  m_owner = nullptr;
}

// Detach comes first because it also removes the put-away model, which is then attached afresh to
// its own dummy. m_owner stays null while the weapon is hidden.
void WeaponInstance::Hide(Character* owner, bool ownerVisible) {
  m_hidden = true;
  Detach(owner);
  if (owner && m_hideDummy >= 0) {
    if (HasHideModel()) owner->GetModelInstance().AttachModelToDummy(m_hideDummy, 0, m_hideModel);
    m_hideModelAttached = true;
    const ModelInstance& body = owner->GetModelInstance();
    // The put-away model follows the body: it shows only if the owner is visible and its body
    // model, where there is one, is visible too.
    ShowHideModel(ownerVisible && (!body.GetModel() || body.IsVisible()));
  }
  // Needed for a null owner, where Detach returned before it could hide the main model.
  ShowModel(false);
}

void WeaponInstance::Show(Character* owner) {
  m_hidden = false;
  if (m_hideDummy >= 0 && owner && HasHideModel()) owner->GetModelInstance().DetachModel(m_hideModel);
  m_hideModelAttached = false;
  ShowHideModel(false);
  // With a negative dummy the weapon is no longer hidden but stays unattached, and its main model
  // is not shown.
  if (m_dummy >= 0) AttachToOwner(owner, m_dummy);
}

// With both position and rotation the model stands free in the world, while m_owner is kept. If
// either is missing it goes back to the hand dummy.
void WeaponInstance::Place(Character* owner, const Vector3* position, const Quaternion* rotation) {
  if (position && rotation) {
    if (owner && HasModel()) owner->GetModelInstance().DetachModel(m_model);
    m_modelAttached = false;
    if (HasModel()) {
      m_model.SetPosition(*position);
      m_model.SetRotation(*rotation);
    }
    return;
  }
  AttachToOwner(owner, m_dummy);
}

void WeaponInstance::SetVisible(bool visible) {
  // Only the model that matches the current mode is switched. The put-away model can appear only
  // while it is attached.
  if (m_hidden)
    ShowHideModel(visible && m_hideModelAttached);
  else
    ShowModel(visible);
}

void WeaponInstance::AddToRenderList() {
  // At most one of the two models is drawn, and the main one wins when both are flagged visible.
  if (m_modelVisible && HasModel())
    m_model.AddToRenderList();
  else if (m_hideModelVisible && HasHideModel())
    m_hideModel.AddToRenderList();
}

// One switch shared by all weapons: when set, PrepareRender draws the blade's collision line with
// a sphere at each end.
uint8_t WeaponInstance::s_drawCollision = 0;

void WeaponInstance::PrepareRender() {
  if (HasModel()) m_model.PrepareRender();
  if (HasHideModel() && m_hideModelVisible) m_hideModel.PrepareRender();
  if (!s_drawCollision || !m_owner || !m_owner->GetDefinition() || !m_definition) return;
  constexpr uint32_t kMagenta = 0xFFFF00FFu;
  m_model.GetDummyNode(m_definition->m_colDummy0, 0);
  m_model.GetDummyNode(m_definition->m_colDummy1, 0);
  Vector3 p0 = m_model.GetDummyWorldPosition(m_definition->m_colDummy0, 0);
  const Vector3 p1 = m_model.GetDummyWorldPosition(m_definition->m_colDummy1, 0);
  m_owner->GetClawDummyPosition(GetWeaponId(), p0);
  DrawWorldLine(p0, p1, kMagenta, true);
  DrawDebugSphere(p0, 0.1f, kMagenta, 64);
  DrawDebugSphere(p1, 0.1f, kMagenta, 64);
}

void WeaponInstance::Update(int32_t dtMs) {
  // Counts down a DetachFor. With 100 ms and steps of 33 the timer goes 67, 34, 1, -32, so the
  // model returns on the fourth update. Without an owner the timer runs out and nothing is
  // attached.
  if (m_detachTimer > 0) {
    m_detachTimer -= dtMs;
    if (m_detachTimer < 1 && m_owner) {
      if (HasModel()) m_owner->GetModelInstance().AttachModelToDummy(m_dummy, 0, m_model);
      m_modelAttached = true;
      ShowModel(true);
    }
  }
  // Brings the definition's own animation back, with a short blend, once one started by
  // PlayAnimation has ended.
  if (HasModel() && m_model.IsAnimationFinished() && m_definition && m_definition->m_model.m_animationId > 0)
    m_model.PlayAnimation(m_definition->m_model.m_animationId, true, false, kIdleBlendMs);
  // The main model's animation stands still while it is invisible; the put-away model advances
  // either way.
  if (HasModel() && m_model.IsVisible()) m_model.Update(dtMs);
  if (HasHideModel()) m_hideModel.Update(dtMs);
  if (!m_trailsBusy) return;
  bool held = false;
  for (size_t slot = 0; slot < m_trails.size(); ++slot) {
    // A mark lasts for one update: it is cleared here and UpdateTrail must set it again. A trail
    // last fed before this update survives it and is released by the next one.
    if (m_trailTouched[slot]) {
      m_trailTouched[slot] = 0;
      held = held || m_trails[slot] != nullptr;
    } else if (m_trails[slot]) {
      if (TrailPool* pool = TrailPool::Peek()) pool->Release(m_trails[slot]);
      m_trails[slot] = nullptr;
    }
  }
  // Once no slot holds a trail the scan is skipped, until UpdateTrail raises the flag again.
  m_trailsBusy = held;
}

// Drops the model where the character stands. Unlike Detach it keeps m_owner, which Update needs
// to reattach the weapon. With 0 ms or less the countdown does not start, so the weapon stays off
// until another call attaches it.
void WeaponInstance::DetachFor(int32_t ms) {
  m_detachTimer = ms;
  if (!m_owner) return;
  if (HasModel()) {
    m_owner->GetModelInstance().DetachModel(m_model);
    Vector3 position;
    Quaternion rotation;
    m_owner->GetCharacterPosition(position);
    m_owner->GetRotation(rotation);
    m_model.SetPosition(position);
    m_model.SetRotation(rotation);
  }
  m_modelAttached = false;
}

void WeaponInstance::PlayAnimation(int32_t animation) {
  if (HasModel()) m_model.PlayAnimation(animation, false, true, 0);
}

void WeaponInstance::SetAnimationDuration(int32_t ms) {
  AnimatedModel* engine = m_model.GetModel();
  if (!engine) return;
  if (ms < 1) ms = 1;
  // Scales the speed so that the current animation fills the given time: a length of 800 over 400
  // ms gives 2.0. The length is that of the animation now set, so start the animation first. The
  // clamp above avoids a division by zero.
  engine->m_speed = static_cast<float>(m_model.GetAnimationLength()) / static_cast<float>(ms);
}

void WeaponInstance::SetWarning(bool on) {
  if (!m_definition) return;
  if (on) {
    // The material's animation restarts only when the warning begins; repeated calls while it is
    // on apply the material again but let the animation run on.
    if (!m_warning) {
      if (MaterialMgr* materials = MaterialMgr::Peek()) materials->ResetMaterialAnim(m_definition->m_warningMaterial);
    }
    m_warning = true;
    if (HasModel()) {
      m_model.SetMaterial(m_definition->m_warningMaterial);
      m_model.ApplyMaterial();
    }
    return;
  }
  if (!m_warning) return;
  m_warning = false;
  if (HasModel()) {
    m_model.SetMaterial(m_definition->m_material);
    // Same rule as at loading: a negative material stands for the per-node list, which has to be
    // set again before the materials are applied.
    if (m_definition->m_material < 0) m_model.SetNodeMaterials(m_definition->m_nodeMaterials);
    m_model.ApplyMaterial();
    MaterialMgr* materials = MaterialMgr::Peek();
    // The layer is fetched after ApplyMaterial, so the flag lands on the restored material's state
    // and not on the warning's.
    if (MaterialLayerState* normal = m_model.GetMaterialLayer()) {
      const bool warned = materials && materials->GetMaterial(m_definition->m_warningMaterial);
      normal->m_material.replacesOther = warned ? 1 : 0;
    }
  }
}

// Effect dummies live in the same dummy group as the trail dummies. An event whose name was not
// found holds -1 and spawns nothing.
void WeaponInstance::SpawnPropEffect(int32_t state, int32_t event, ImpactDef* impact) {
  const int32_t dummy = GetPropDummy(state, event);
  if (dummy < 0 || !HasModel()) return;
  const Vector3 position = m_model.GetDummyWorldPosition(kTrailDummyGroup, dummy);
  const Quaternion rotation = m_model.GetDummyWorldRotation(kTrailDummyGroup, dummy);
  ImpactDef::Spawn(impact, position, rotation, true);
}

// The event number is also the slot number, whatever the state. If a new state feeds the same
// event before the trail is released, it goes on with the trail of the state before.
void WeaponInstance::UpdateTrail(int32_t state, int32_t event, TrailDef* definition) {
  if (event < 0 || static_cast<size_t>(event) >= m_trails.size()) return;
  const size_t slot = static_cast<size_t>(event);
  m_trailsBusy = true;
  const int32_t start = GetTrailDummy(state, event, false), end = GetTrailDummy(state, event, true);
  if (!m_trails[slot]) {
    // Starting a trail needs both ends bound. Otherwise, or when the pool has none to give, the
    // slot is only marked and the next call tries again.
    if (start < 0) {
      m_trailTouched[slot] = 1;
      return;
    }
    if (end >= 0) {
      TrailPool* pool = TrailPool::Get();
      m_trails[slot] = pool ? pool->Acquire() : nullptr;
      if (m_trails[slot]) m_trails[slot]->Start(definition);
    }
    if (!m_trails[slot]) {
      m_trailTouched[slot] = 1;
      return;
    }
  }
  const int32_t nodes = m_model.GetDummyCount(kTrailDummyGroup);
  // Both ends must name nodes of the model: a missing one would read before the table.
  if (start >= 0 && end >= 0 && start < nodes && end < nodes) {
    SceneNode* a = m_model.GetDummyNode(kTrailDummyGroup, start);
    SceneNode* b = m_model.GetDummyNode(kTrailDummyGroup, end);
    if (a && b) m_trails[slot]->AddSegment(a->GetWorldPosition(), b->GetWorldPosition());
  }
  // Marked even when no segment was added, so a running trail is kept alive through a state that
  // has no dummies bound for this event.
  m_trailTouched[slot] = 1;
}

void WeaponInstance::ReleaseTrails() {
  TrailPool* pool = TrailPool::Peek();
  // Taken by reference so that the slot itself is cleared. The pool may hand a released trail to
  // another user, so no slot may keep pointing to it.
  for (Trail*& trail : m_trails) {
    if (trail && pool) pool->Release(trail);
    trail = nullptr;
  }
}

// Discards every table of every state, so it has to run before the other tables are sized or
// bound. A negative count gives no states.
void WeaponInstance::AllocStateTables(int32_t stateCount) {
  m_states.assign(static_cast<size_t>(stateCount < 0 ? 0 : stateCount), StateTables());
}

void WeaponInstance::AllocPropTables(int32_t stateCount) {
  // Only ever grows the array: shrinking it or assigning it anew would lose the trail, damage and
  // sweep data already stored for the states.
  if (static_cast<int32_t>(m_states.size()) < stateCount) m_states.resize(static_cast<size_t>(stateCount));
  for (StateTables& s : m_states) s.prop.clear();
}

void WeaponInstance::AllocDamageTracks(int32_t stateCount) {
  if (static_cast<int32_t>(m_states.size()) < stateCount) m_states.resize(static_cast<size_t>(stateCount));
  for (StateTables& s : m_states) s.damageTrack = -1;
}

// Gives both tables the same length, with -1 for unbound. BindTrailDummies relies on this, as it
// checks the event against the start table alone before writing to either.
void WeaponInstance::SetTrailEventCount(int32_t state, int32_t n) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size()) || n < 0) return;
  m_states[static_cast<size_t>(state)].trailStart.assign(static_cast<size_t>(n), -1);
  m_states[static_cast<size_t>(state)].trailEnd.assign(static_cast<size_t>(n), -1);
}

void WeaponInstance::SetPropEventCount(int32_t state, int32_t n) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size()) || n < 0) return;
  m_states[static_cast<size_t>(state)].prop.assign(static_cast<size_t>(n), -1);
}

// The search does not stop at a match, so the last dummy of that name wins; -1 for a null or
// unknown name.
int32_t WeaponInstance::FindTrailDummy(const char* name) const {
  int32_t found = -1;
  if (!name) return found;
  for (int32_t i = 0; i < m_model.GetDummyCount(kTrailDummyGroup); ++i) {
    if (std::strcmp(m_model.GetDummyName(kTrailDummyGroup, i), name) == 0) found = i;
  }
  return found;
}

void WeaponInstance::BindTrailDummies(int32_t state, int32_t event, const char* startName, const char* endName) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return;
  StateTables& s = m_states[static_cast<size_t>(state)];
  if (event < 0 || event >= static_cast<int32_t>(s.trailStart.size())) return;
  // Each node is compared with the start name and, failing that, with the end name.
  for (int32_t i = 0; i < m_model.GetDummyCount(kTrailDummyGroup); ++i) {
    const char* name = m_model.GetDummyName(kTrailDummyGroup, i);
    // When both names are equal the node goes to the start table only; the end stays unbound and
    // no trail is started. A name that is not found leaves its entry as it was.
    if (startName && std::strcmp(name, startName) == 0)
      s.trailStart[static_cast<size_t>(event)] = i;
    else if (endName && std::strcmp(name, endName) == 0)
      s.trailEnd[static_cast<size_t>(event)] = i;
  }
}

void WeaponInstance::BindPropDummy(int32_t state, int32_t event, const char* name) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return;
  StateTables& s = m_states[static_cast<size_t>(state)];
  if (event < 0 || event >= static_cast<int32_t>(s.prop.size())) return;
  // Unlike the trail tables, an unknown name overwrites the entry with -1 and so unbinds the
  // event.
  s.prop[static_cast<size_t>(event)] = FindTrailDummy(name);
}

void WeaponInstance::SetDamageTrack(int32_t state, int32_t track) {
  if (state >= 0 && state < static_cast<int32_t>(m_states.size())) m_states[static_cast<size_t>(state)].damageTrack = track;
}

int32_t WeaponInstance::GetDamageTrack(int32_t state) const {
  return state >= 0 && state < static_cast<int32_t>(m_states.size()) ? m_states[static_cast<size_t>(state)].damageTrack
                                                                     : -1;
}

// An unknown state or event gives -1, the same as an unbound entry, so callers need only one test.
int32_t WeaponInstance::GetTrailDummy(int32_t state, int32_t event, bool end) const {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return -1;
  const std::vector<int32_t>& table = end ? m_states[static_cast<size_t>(state)].trailEnd
                                          : m_states[static_cast<size_t>(state)].trailStart;
  return event >= 0 && event < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(event)] : -1;
}

int32_t WeaponInstance::GetPropDummy(int32_t state, int32_t event) const {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return -1;
  const std::vector<int32_t>& table = m_states[static_cast<size_t>(state)].prop;
  return event >= 0 && event < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(event)] : -1;
}

void WeaponInstance::AllocTrailSlots() {
  // Must come before the assign below, which would drop the pointers without giving the trails
  // back to the pool.
  ReleaseTrails();
  size_t slots = 0;
  // The state with the most trail events sets the size: 2, 0 and 3 events give 3 slots. The event
  // counts must therefore be set before this call.
  for (const StateTables& s : m_states) slots = std::max(slots, s.trailStart.size());
  m_trails.assign(slots, nullptr);
  m_trailTouched.assign(slots, 0);
}

Trail* WeaponInstance::GetTrail(int32_t slot) const {
  return slot >= 0 && slot < GetTrailSlotCount() ? m_trails[static_cast<size_t>(slot)] : nullptr;
}

// Clears the sweeps of the existing states but does not size the array. The old box may stay,
// since the next first point overwrites it.
void WeaponInstance::AllocSweeps() {
  for (StateTables& s : m_states) {
    s.hasSweep = false;
    s.sweepRadius = 0.0f;
  }
}

void WeaponInstance::AddSweepPoint(int32_t state, const Vector3& p) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return;
  StateTables& s = m_states[static_cast<size_t>(state)];
  // The first point becomes both corners; merging it with the old corners would stretch the box to
  // places the blade never was.
  if (!s.hasSweep) {
    s.hasSweep = true;
    s.sweepMin = s.sweepMax = p;
    return;
  }
  s.sweepMin = Vector3(std::min(s.sweepMin.x, p.x), std::min(s.sweepMin.y, p.y), std::min(s.sweepMin.z, p.z));
  s.sweepMax = Vector3(std::max(s.sweepMax.x, p.x), std::max(s.sweepMax.y, p.y), std::max(s.sweepMax.z, p.z));
}

void WeaponInstance::FinishSweep(int32_t state) {
  if (state < 0 || state >= static_cast<int32_t>(m_states.size())) return;
  StateTables& s = m_states[static_cast<size_t>(state)];
  if (!s.hasSweep) return;
  const double cx = (static_cast<double>(s.sweepMin.x) + s.sweepMax.x) / 2,
               cy = (static_cast<double>(s.sweepMin.y) + s.sweepMax.y) / 2,
               cz = (static_cast<double>(s.sweepMin.z) + s.sweepMax.z) / 2;
  const double ex = static_cast<double>(s.sweepMax.x) - s.sweepMin.x, ey = static_cast<double>(s.sweepMax.y) - s.sweepMin.y,
               ez = static_cast<double>(s.sweepMax.z) - s.sweepMin.z;
  // Radius around the origin that encloses the whole box: distance to its centre plus half its
  // diagonal. A box from (0,0,0) to (6,8,0) has its centre 5 away and half a diagonal of 5, so the
  // radius is 10, just reaching the far corner.
  s.sweepRadius = static_cast<float>(std::sqrt(cx * cx + cy * cy + cz * cz) + std::sqrt(ex * ex + ey * ey + ez * ez) * 0.5);
}

bool WeaponInstance::HasSweep(int32_t state) const {
  return state >= 0 && state < static_cast<int32_t>(m_states.size()) && m_states[static_cast<size_t>(state)].hasSweep;
}

// Leaves min and max untouched when the state has no sweep, so the caller should test HasSweep or
// preset them.
void WeaponInstance::GetSweepBox(int32_t state, Vector3& min, Vector3& max) const {
  if (!HasSweep(state)) return;
  min = m_states[static_cast<size_t>(state)].sweepMin;
  max = m_states[static_cast<size_t>(state)].sweepMax;
}

// Stays 0 until FinishSweep has run for the state; points added later count only after another
// FinishSweep.
float WeaponInstance::GetSweepRadius(int32_t state) const {
  return state >= 0 && state < static_cast<int32_t>(m_states.size()) ? m_states[static_cast<size_t>(state)].sweepRadius
                                                                     : 0.0f;
}
