// Character basics: making and starting one, its step, drawing and visibility, the props it
// carries, the weapon set the profile keeps, and saves.
#include "game/characters/Character.h"

#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MiniGame.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/HitBitPool.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PropDef.h"
#include "game/level/PropInstance.h"
#include "game/level/PropMgr.h"
#include "scene/AnimatedModel.h"

namespace {

// Runs the life of a character from construction to saving. Start takes the values of the
// definition, then builds movement, state machine and weapons from them in that order. Each Update
// follows the placement first, then steps the state machine, whose new state decides whether
// weapons and movement run, and places the props last. Hit bits come from a pool shared by all
// characters, so each owner must give its bit back.
constexpr float kGroundPropRaise = 0.05f;
constexpr float kDismountRideSpeed = 2.0f;
constexpr float kDismountRampMs = 1000.0f;

}  // namespace

uint32_t Character::s_mountChanges = 0;

// Records the chosen set even when it is already current, but switches only on a real change. An
// invalid index leaves both untouched.
void Character::SetWeaponSet(int32_t index) {
  if (!m_weaponSets.IsValidSet(index)) return;
  m_weaponSet = index;
  if (index != m_weaponSets.GetCurrentSet()) m_weaponSets.SwitchSet(index, true);
}

// Forces a switch to the set already in use, which SetWeaponSet would skip. Nothing happens
// without an active weapon, on a mount or during a prompt.
void Character::ReequipWeaponSet() {
  if (!m_weaponSets.HasActiveWeapon() || m_mount || MiniGame::IsPromptShown()) return;
  m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
}

Character::Character() {
  // The character step moves the model along its placement; the model-object step must not
  // move it a second time (a hero on a flight path would fly twice as fast).
  m_model.m_placementDrivesModel = false;
  m_model.SetHooks(this);
  m_weaponSets.SetOwner(this);
  m_hitBy.Init(kHitBits);
}

Character::~Character() {
  // Both sides of a ride are undone: this character leaves its mount, and its rider is taken off
  // it, so neither is left pointing to a destroyed object.
  if (m_mount) Mount(nullptr, 0, 0, nullptr, kDismountRideSpeed, kDismountRampMs);
  if (m_rider) m_rider->Mount(nullptr, 0, 0, nullptr, kDismountRideSpeed, kDismountRampMs);
  m_clawPathMover.reset();
  for (int32_t slot = 0; slot < kPropSlots; ++slot) RemoveProp(slot);
  // A bit kept past its owner would stay taken in the shared pool for good.
  ReleaseHitBit();
  // The sources of parasites refer to this character as their host and must forget it before it
  // goes.
  for (const Parasite& parasite : m_parasites) {
    if (parasite.source) parasite.source->ForgetHost(this);
  }
  // The model instance outlives this part of the object.
  m_model.SetHooks(nullptr);
}

SlotBitset& Character::HitBitPool() { return ::GetHitBitPool(); }

// Empties the pool only; a character that still holds a bit keeps its number until it releases it.
void Character::ClearHitBitPool() {
  SlotBitset& pool = HitBitPool();
  for (int32_t i = 0; i < pool.wordCount; ++i) pool.words[i] = 0;
  pool.cursor = 0;
}

void Character::ReleaseHitBit() {
  if (m_hitBit < 0) return;
  SlotBitset& pool = HitBitPool();
  // The upper part of the number picks the word and the low five bits the place in it: bit 37 is
  // bit 5 of word 1. A number beyond the pool is dropped without touching any word.
  if (m_hitBit < pool.bitCount) pool.words[m_hitBit >> 5] &= ~(1u << (m_hitBit & 31));
  m_hitBit = -1;
}

float Character::GetMaxHealth() const { return m_definition ? m_definition->m_health : m_maxHealth; }

float Character::GetMaxMana() const {
  return m_definition ? static_cast<float>(m_definition->m_mana) : m_maxMana;
}

void Character::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  m_library = library;
  // With this flag off, Start points the model block at the definition's.
  m_ownsModelBlock = false;
  ModelObject::Load(record);
}

void Character::Start() {
  m_flying = false;
  if (m_definition) {
    // One material for the whole model takes precedence; the list for single nodes serves only
    // when the id is negative.
    if (m_definition->m_material >= 0) m_model.SetMaterial(m_definition->m_material);
    else m_model.SetNodeMaterials(m_definition->m_nodeMaterials);
    if (!m_ownsModelBlock) m_modelBlock = &m_definition->m_model;
    m_collisionSize = m_definition->m_collision.m_size;
    m_damageBox = m_definition->m_damageBox.m_size;
    m_rollingBoxHeight = m_definition->m_rollingBoxHeight;
    m_weight = m_definition->m_weight;
  }
  ModelObject::Start();
  // The movement body takes its size from m_collisionSize, so the definition's values must be
  // copied before this.
  m_movement.Init(this, m_collisionSize, &m_motion);
  Quaternion rotation;
  GetRotation(rotation);
  m_motion.SetFacing(&rotation);
  if (m_definition) {
    // A definition marked in use before its first character starts (the hero resolves its own)
    // still needs its graph; the build is skipped once the graph exists.
    m_definition->m_inUse = true;
    m_definition->BuildStateMachines(m_library);
    m_stateMachine.InitWithGraph(this, m_library, m_definition->GetGraph());
    SetStateMachine(nullptr);
    SetStateByLabel(m_definition->m_defaultState, kStateLabelTable);
  }
  for (int32_t i = 0; i < m_hitBy.wordCount; ++i) m_hitBy.words[i] = 0;
  ReleaseHitBit();
  m_dead = false;
  // Set after the definition is known, since its maximum takes precedence over the character's own
  // field.
  m_health = GetMaxHealth();
  m_mana = GetMaxMana();
  if (m_definition) m_weaponSets.Build(this, m_definition->GetWeaponRecords(), m_library);
  m_weaponSets.SwitchSet(0, true);
  // The old mover is dropped first, so a restarted character that no longer supports one ends up
  // without it.
  m_clawPathMover.reset();
  if (ClawPathMover::IsSupported(*this)) {
    m_clawPathMover = std::make_unique<ClawPathMover>();
    m_clawPathMover->Init(this);
    m_clawPathMover->Setup();
  }
  m_movementSuspended = false;
  m_parasiteTimer = 0;
  m_externalVelocityActive = false;
  m_aiPaused = false;
  m_stunTime = 0;
  for (int32_t slot = 0; slot < kPropSlots; ++slot) RemoveProp(slot);
  m_currentAttack = nullptr;
  m_coralEffect.Reset();
  m_coralState = -1;
  m_propsVisible = true;
  if (AnimatedModel* model = m_model.GetModel()) model->m_noFinestDetail = IsSupportedOnDevice(2) ? 0 : 1;
}

void Character::Update(int32_t dtMs) {
  // A timed run (the claw move's pull) advances here too: without it the run never moves on.
  if (m_placement &&
      (m_placement->m_attachType != PlacementBlock::kFree || m_placement->m_boundObject || m_placement->m_runPath)) {
    // Position follows every kind of placement admitted above, while rotation follows only an
    // object, a node or a path.
    if (m_placement->UpdatePosition(dtMs)) m_model.SetPosition(m_placement->m_position);
    const int32_t attach = m_placement->m_attachType;
    if ((attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
         attach == PlacementBlock::kOnPath) &&
        m_placement->UpdateRotation())
      SetRotation(m_placement->m_rotation);
  }
  // Runs after the placement has moved the model.
  if (m_clawPathMover) m_clawPathMover->Update(dtMs);
  // Burn and frost belong to the derived steps, which take them before anything else so that
  // frost slows the whole step.
  UpdateWeaponLink(dtMs);
  // Bits of swings that have ended are forgotten.
  ForgetReleasedHitBits();
  HandleStateFlags();
  UpdateStateMachine(dtMs);
  const CharacterStateInfo* state = GetCurrentStateInfo();
  // Read after the state machine has stepped, so a state entered in this step already counts.
  // Freezing stops weapons and movement but not the machine itself, which can therefore still
  // leave the state.
  const bool frozen = state && (state->flags & MovementController::kStateFrozen);
  if (!frozen) m_weaponSets.UpdateWeapons(dtMs);
  if (!frozen && !m_mount) {
    // On a path the placement has already moved the character, so only its colliders are brought
    // along.
    if (m_placement && m_placement->IsOnPath()) {
      m_movement.PlaceColliders();
    } else {
      // Suspension or a stun stops the movement, the lift and the parasites; shadows, hazard
      // surfaces and target events carry on.
      if (!m_movementSuspended && m_stunTime <= 0) {
        m_movement.Update(dtMs);
        UpdateLift();
        // The factor is reset once the move has used it, so a slowdown lasts only if it is set
        // again for each step.
        m_motion.m_speedFactor = 1.0f;
        UpdateParasites(dtMs);
      }
      m_shadows.Update(dtMs);
      m_movement.CheckHazardSurfaces(dtMs);
      UpdateTargetEvents();
    }
  }
  // Counted down after the movement test, so the step in which a stun ends still does not move.
  // With 50 ms left and steps of 33 it goes to 17, then to -16, which counts as over.
  if (m_stunTime >= 1) m_stunTime -= dtMs;
  if (m_model.GetModel() && m_model.IsDrawable()) m_model.Update(dtMs);
  if (m_lockTimer > 0) m_lockClock += dtMs;
  TakeAnimationRestart();
  UpdateProps();
}

// Handles a restart of the animation once by clearing its flag. The pose is applied at once only
// for a visible skinned model, but the root motion reference is stored in either case, after the
// pose.
void Character::TakeAnimationRestart() {
  AnimatedModel* model = m_model.GetModel();
  if (!model || !model->m_restarted) return;
  model->m_restarted = 0;
  if (model->GetAnimation() && model->IsSkinned() && model->IsVisible()) model->ApplyAnimation(true);
  StoreRootMotionReference();
}

void Character::PrefetchPrepare(int stage) const {
  ModelObject::PrefetchPrepare(stage);
  const int32_t weapons = m_weaponSets.GetCurrentWeaponCount();
  if (stage == 1) m_shadows.PrefetchShadows();
  if (stage == 2) m_shadows.PrefetchModels();
  // Each stage fetches what the next one has to read: the weapon, then its model instance, then
  // the model.
  for (int32_t i = 0; i < weapons; ++i) {
    WeaponInstance* weapon = m_weaponSets.GetWeapon(i);
    if (!weapon) continue;
    if (stage == 1) __builtin_prefetch(weapon);
    if (stage == 2) weapon->GetModel().PrefetchInstance();
    if (stage == 3) weapon->GetModel().PrefetchModel();
  }
}

void Character::PrepareRender() {
  m_shadows.PrepareRender();
  ModelObject::PrepareRender();
  m_weaponSets.PrepareRender();
  if (m_clawPathMover) m_clawPathMover->Draw();
}

void Character::SetVisible(bool visible) {
  m_model.SetVisibleFlag(visible);
  m_weaponSets.SetWeaponsVisible(visible);
  if (!visible && m_clawPathMover) m_clawPathMover->HideChains();
  // On a mount the shadows are left alone, both their visibility and their hold.
  if (!m_mount) {
    m_shadows.SetVisible(visible);
    // Hidden shadows stay hidden whatever the movement finds below.
    m_shadows.m_held = !visible;
  }
  for (PropInstance* prop : m_props) {
    if (!prop) continue;
    if (visible) prop->Show();
    else prop->Hide();
  }
}

// ---- Props ----

void Character::AttachProp(int32_t propDefId, int32_t slot) {
  if (slot < 0 || slot >= kPropSlots) return;
  // The slot is emptied before the lookup, so an unknown id removes the old prop and leaves
  // nothing in its place.
  RemoveProp(slot);
  ObjectTable<PropDef>* defs = ObjectTable<PropDef>::Get();
  PropDef* def = defs ? defs->Find(propDefId) : nullptr;
  if (!def) return;
  Vector3 position;
  GetCharacterPosition(position);
  Quaternion rotation;
  GetRotation(rotation);
  m_props[slot] = PropMgr::Get()->Add(*def, position, rotation);
  if (m_props[slot] && !m_propsVisible) m_props[slot]->Hide();
}

void Character::RemoveProp(int32_t slot) {
  if (slot < 0 || slot >= kPropSlots || !m_props[slot]) return;
  // The slot is cleared below even when the prop manager no longer exists.
  if (PropMgr* props = PropMgr::Peek()) props->Remove(m_props[slot]);
  m_props[slot] = nullptr;
}

void Character::SetPropsVisible(bool visible) {
  m_propsVisible = visible;
  // Showing only sets the flag, because UpdateProps chooses which props appear according to
  // whether the character is on the ground.
  if (visible) return;
  for (PropInstance* prop : m_props) {
    if (prop) prop->Hide();
  }
}

// Chooses the visible props and moves them with the character. While props are switched off it
// returns early and leaves the shadow setting as it was.
void Character::UpdateProps() {
  if (!m_propsVisible) return;
  const bool grounded = m_movement.IsGrounded();
  auto show = [](PropInstance* prop, bool shown) {
    if (!prop) return;
    if (shown) prop->Show();
    else prop->Hide();
  };
  // Slots 1 and 4 show on the ground, 2 and 5 in the air, so each pair swaps when the character
  // takes off or lands.
  show(m_props[1], grounded);
  show(m_props[4], grounded);
  show(m_props[2], !grounded);
  show(m_props[5], !grounded);
  Vector3 position;
  GetCharacterPosition(position);
  Quaternion rotation;
  GetRotation(rotation);
  bool anyShown = false;
  for (int32_t slot = 0; slot < kPropSlots; ++slot) {
    PropInstance* prop = m_props[slot];
    if (!prop) continue;
    if (slot == 0) {
      // The prop in slot 0 needs an active weapon or a set above 0.
      const bool drawn = m_weaponSets.HasActiveWeapon() || m_weaponSets.GetCurrentSet() > 0;
      if (!drawn) {
        // Hiding it ends this step's placing; once hidden the later slots are placed again.
        if (prop->IsShown()) {
          prop->Hide();
          break;
        }
        continue;
      }
      // This prop lies at the ground point instead of the character's position, raised by 0.05 to
      // keep it just above the floor.
      Vector3 ground = m_movement.GetGroundPoint();
      ground.z += kGroundPropRaise;
      prop->SetPosition(ground);
      prop->SetRotation(rotation);
      prop->Show();
      anyShown = true;
      continue;
    }
    prop->SetPosition(position);
    prop->SetRotation(rotation);
    anyShown = anyShown || prop->IsShown();
  }
  // A shown prop (a glow on the ground) stands in for the shadows.
  m_shadows.m_show = !anyShown;
}

// ---- Saves ----

bool Character::SaveState(Stream& out) {
  bool ok = ModelObject::SaveState(out);
  // Each write stands before the && so that it still runs after an earlier failure; the result is
  // true only if all succeeded. LoadState must read the same fields in the same order.
  ok = WriteF32(out, m_health) && ok;
  ok = WriteF32(out, m_mana) && ok;
  ok = WriteU8(out, m_dead ? 1 : 0) && ok;
  return WriteS32(out, GetWeaponSet()) && ok;
}

bool Character::LoadState(Stream& in) {
  if (!ModelObject::LoadState(in)) return false;
  // Values go into locals first, so a short read leaves health, mana and the weapon set unchanged,
  // although the model object's part has been loaded by then.
  float health = 0.0f, mana = 0.0f;
  uint8_t dead = 0;
  int32_t set = 0;
  if (!ReadF32(in, health) || !ReadF32(in, mana) || !ReadU8(in, dead) || !ReadS32(in, set)) return false;
  m_health = health;
  m_mana = mana;
  // Die and Revive bring the character into line with the saved flag; a living character that was
  // saved alive needs neither.
  if (dead) Die(1);
  else if (m_dead) Revive();
  if (!m_dead) {
    m_movement.Reset();
    // An NPC is switched directly and by force, while other characters go through SetWeaponSet,
    // which also records the choice.
    if (GetKind() == kKindNpc) {
      if (m_weaponSets.IsValidSet(set)) m_weaponSets.SwitchSet(set, true);
    } else {
      SetWeaponSet(set);
    }
    m_weaponSets.RefreshWeapons();
  }
  // The step starts from the loaded position, so the jump caused by loading does not remain in it.
  m_stepStartPosition = m_model.GetPosition();
  // The running emitter is stopped through its index before the effect is reset.
  if (m_coralEffect.emitterIndex >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_coralEffect.emitterIndex);
  }
  m_coralEffect.Reset();
  m_coralState = -1;
  GetStateMachine()->m_flags = kFlagNothingNew;
  return true;
}
