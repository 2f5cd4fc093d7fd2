// The NPC: definition, spawning, the per-step update, hurt reactions, warts and parasites.
#include "game/characters/Npc.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/characters/AISwitch.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/NPCDef.h"
#include "game/characters/NpcBrain.h"
#include "game/level/BoxVolume.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/CollectableDef.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelNode.h"
#include "game/level/MaterialMgr.h"
#include "game/level/ModelBlock.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

namespace {
// Runs an enemy from its level record or the spawn pool through brain, damage, death and removal.
// Start and Spawn lead to ApplyDefinition, which sets up health, shadows, drops, brain and
// movement; a pooled NPC is given its place afterwards by SetSpawnPosition. Update then moves it
// by its brain, or by its host's dummy while it is a parasite, before the common character step.
// Damage comes in through CountHurt, which feeds the reaction counter, the finishing move and the
// wart timer. Parasites share the list s_hostSlows, whose entries must go when an NPC detaches or
// is destroyed.
constexpr float kParasiteDetachDamage = 9999.0f;
constexpr int32_t kWartBurstMs = 2000;
constexpr int32_t kWartShakeMs = 1500;
constexpr int32_t kWartBurstCost = 300;
constexpr int32_t kWartLaunchMs = 1000;

// Lets GetNpcDef return a reference in every case: an NPC without an NPC definition reads the
// field defaults, such as no warts and no blocking.
const NPCDef& EmptyDefinition() {
  static const NPCDef empty(nullptr);
  return empty;
}
}  // namespace

Npc::Npc() { m_fatality.Init(this); }

Npc::~Npc() {
  // The graph is the definition's, which the level may have freed first: forget its state
  // without touching it.
  m_stateMachine.InitWithGraph(this, nullptr, nullptr);
  // Brain, warts and fatality go while the NPC's members still exist, because they were set up
  // with a pointer to it or are reached through its members.
  m_brain.reset();
  ClearWarts();
  m_fatality.Remove();
  if (m_host) m_host->RemoveParasitesOf(this);
  // The shared list outlives this NPC, so entries naming it would dangle. After an erase the next
  // entry moves into position i, hence i advances just when nothing was removed.
  for (size_t i = 0; i < s_hostSlows.size();) {
    if (s_hostSlows[i].source == this) s_hostSlows.erase(s_hostSlows.begin() + static_cast<long>(i));
    else ++i;
  }
}

void Npc::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    Npc* npc = new (std::nothrow) Npc();
    if (!npc) return nullptr;
    npc->SetGravityDirection(nullptr);
    npc->SetGravityStrength(1.0f);
    npc->SetProbeHeight(1.0f);
    npc->LoadWithLibrary(&record, context.library);
    // Must follow LoadWithLibrary, which reads the definition id that is looked up here.
    npc->ResolveDefinition();
    CountSpawnedCharacter();
    return npc;
  });
}

void Npc::CountSpawnedCharacter() { ++g_npcCount; }

AIBlackboard* Npc::GetBlackboard() const { return m_brain ? &m_brain->GetBlackboard() : nullptr; }

const NPCDef& Npc::GetNpcDef() const { return m_npcDef ? *m_npcDef : EmptyDefinition(); }

bool Npc::CanBePushLifted() const { return GetNpcDef().m_enablePushLift; }

float Npc::GetFlyingDistance() const { return GetNpcDef().m_flyingDistance; }

bool Npc::IsImpactedIfInvulnerable() const { return GetNpcDef().m_enableImpactIfInvulnerable; }

void Npc::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  // The model is the definition's: the block is not the NPC's own.
  if (m_ownsModelBlock) {
    delete m_modelBlock;
    m_modelBlock = nullptr;
  }
  Character::LoadWithLibrary(record, library);
  // Without a library the state machine keeps the graph it has.
  if (library) m_stateMachine.Init(this, library, -1);
  // Spawn passes a null record, so a pooled NPC keeps its definition id and script as they were.
  if (record) {
    int32_t defId = -1;
    record->GetPropertyInt(InternedString("NPCDef"), defId);
    m_definitionId = defId;
    ScriptHost* host = GetCurrentScriptHost();
    if (host) {
      // The script has no context yet; ApplyDefinition gives it the hero and this NPC as owner
      // before play.
      m_script.reset(new (std::nothrow) ScriptInstance(host, nullptr));
      if (m_script) m_script->Load(*record);
    }
  }
  // A pooled NPC comes through here on each spawn with a definition, so the search keeps team 0
  // from being added twice.
  if (std::find(m_friendlyTeams.begin(), m_friendlyTeams.end(), 0) == m_friendlyTeams.end())
    m_friendlyTeams.push_back(0);
}

void Npc::ResolveDefinition() {
  // Marked in use before the library is read again, so that it keeps the definition's machines.
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  if (CharacterDef* def = table && m_definitionId >= 0 ? table->Find(m_definitionId) : nullptr) def->m_inUse = true;
}

void Npc::Start() {
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = table && m_definitionId >= 0 ? table->Find(m_definitionId) : nullptr;
  // ApplyDefinition calls Character::Start itself, so the base start runs once on either path.
  // Without a definition no brain is chosen here.
  if (def) {
    ApplyDefinition(def);
  } else {
    Character::Start();
  }
  m_spawnedFromWart = false;
  m_fatalityPending = false;
}

void Npc::Reset() {
  Vector3 ground;
  Vector3 p;
  GetCharacterPosition(p);
  m_movement.ProbeGround(p, ground, true);
}

void Npc::ApplyDefinition(CharacterDef* def) {
  SetDefinition(def);
  // A null definition or one of another class gives null here, and npcDef below is then the empty
  // definition.
  m_npcDef = dynamic_cast<NPCDef*>(def);
  const NPCDef& npcDef = GetNpcDef();
  if (m_script) {
    m_script->SetContext(g_hero);
    m_script->SetOwner(this);
  }
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!m_library) m_library = m_stateMachine.GetLibrary();
  // Read before Character::Start, so that the place from before the start can be put back for a
  // pooled NPC.
  const Vector3 keep = m_model.GetPosition();
  const bool placed = m_model.GetModel() != nullptr;
  Character::Start();
  // A pooled NPC keeps the place it was put at; a placed one starts at its record's.
  if (placed && m_definitionId < 0) m_model.SetPosition(keep);
  GameplayData* data = GameplayData::Peek();
  const DifficultyModifier row = data ? data->GetCurrentDifficultyModifier() : DifficultyModifier::Neutral();
  // With a modifier of 1.5 a health of 100 becomes 150. Without gameplay data the neutral row is
  // used.
  m_health *= row.npcHpMod;
  m_shadows.Allocate(2);
  if (def) {
    m_shadows.SetShadow(0, def->m_shadowModel, def->m_shadowMaterial, def->m_shadowScale, true, true);
    m_shadows.SetShadow(1, npcDef.m_fShadowModel, npcDef.m_fShadowMaterial, npcDef.m_fShadowScale, false, false);
  }
  // Cleared first, or a reused NPC would also drop the orbs of its earlier definition.
  m_drops.clear();
  const NodeList& orbs = npcDef.GetOrbs();
  static const InternedString kType("Type"), kQuantity("Quantity");
  for (int32_t n = 0; n < orbs.GetCount(); ++n) {
    const LevelNode* row = orbs.GetNode(n);
    if (!row) continue;
    NpcOrbDrop drop;
    row->GetPropertyInt(kType, drop.type);
    row->GetPropertyInt(kQuantity, drop.quantity);
    m_drops.push_back(drop);
  }
  m_team = 1;
  ChooseBrain();
  if (m_brain) m_brain->Reset();
  m_movement.m_stepDistance = kStepDistance;
  m_movement.SetSeparationEnabled(true);
  m_target = g_hero;
  m_fatality.Init(this);
  m_onInitDone = false;
  m_wartTimer = 0;
  m_host = nullptr;
  m_hostDummy = -1;
  m_reactionCount = 0;
  m_reactionTimer = 0;
  m_flying = npcDef.m_flying;
  SelectFlyingArea();
  m_blockStage = 0;
  // The first of three block values; Load sets it to 0 when blocking is off.
  m_blockThreshold = npcDef.m_blockHP1;
}

void Npc::ChooseBrain() {
  // Types other than 0 and 1 make no brain here. GetBlackboard returns null for an NPC without
  // one, so callers must test it.
  const int32_t type = GetNpcDef().m_aiType;
  if (type == 0) m_brain.reset(new (std::nothrow) StandAndAttackBrain(this));
  else if (type == 1) m_brain.reset(new (std::nothrow) CombatBrain(this));
}

void Npc::SelectFlyingArea() {
  if (m_flying) {
    m_movement.SetMode(MovementController::kModeFlying);
    Vector3 p;
    GetCharacterPosition(p);
    // Null when no box contains the point; Update then does not confine the flyer.
    m_flyingArea = BoxVolume::FindContaining(p);
  } else {
    m_movement.SetMode(MovementController::kModeGround);
    m_flyingArea = nullptr;
  }
  // Gives the area check in Update a place to return to before the first step has stored one.
  GetCharacterPosition(m_previousPosition);
}

// A null definition wakes the NPC with what it already has: the block below is skipped, and the
// switches and counters after it are still set.
void Npc::Spawn(CharacterDef* def, StateMachineLibrary* library, bool active) {
  m_movement.Reset();
  if (def) {
    SetGravityDirection(nullptr);
    SetGravityStrength(1.0f);
    // Tried in order: the caller's library, the state machine's, then the one ApplyDefinition
    // kept. SpawnWartNpc passes null and relies on this.
    if (!library) library = m_stateMachine.GetLibrary();
    if (!library) library = m_library;
    LoadWithLibrary(nullptr, library);
    ApplyDefinition(def);
    m_shadows.m_held = false;
    m_shadows.m_visible = true;
    m_shadows.SetVisible(m_shadows.m_show);
    m_model.SetHiddenByCell(false);
    m_classId = kRecordType;
  }
  SetEnabled(active);
  // The pool's despawn killed the body; a released NPC must be found by proximity queries again.
  m_movement.SetCollidersActive(active);
  m_model.SetVisible(active);
  m_shadows.m_show = active;
  m_shadows.SetVisible(active);
  m_motion.Reset();
  // Set again here because ApplyDefinition, which clears some of these, is skipped for a null
  // definition. Callers that want the wart flag must set it after Spawn.
  m_spawnedFromWart = false;
  m_onInitDone = false;
  m_reactionCount = 0;
  m_reactionTimer = 0;
  m_flying = GetNpcDef().m_flying;
  SelectFlyingArea();
  SetAIEnabled(true);
  m_targetCycleMark = false;
  m_attacked = false;
}

void Npc::SetSpawnPosition(const Vector3& point) {
  Vector3 at = point;
  if (!m_flying) {
    Vector3 ground;
    // The probe starts m_probeHeight above the point, so a point at or slightly below the floor
    // can still find it. If it finds nothing, the point is used as given.
    if (m_movement.ProbeGround(point + Vector3(0.0f, 0.0f, m_probeHeight), ground, false)) at = ground;
  }
  if (DummyRecord* dummy = m_model.GetDummy(kMovementDummyGroup, 0)) {
    if (dummy->node) at = at + dummy->node->GetPosition();
  }
  m_model.SetPosition(at);
  // The area chosen in Spawn was for the old place, so it is looked up again once the model has
  // moved.
  if (m_flying) SelectFlyingArea();
  // Without this the next area check could send the flyer back to where it was before the spawn.
  m_previousPosition = at;
}

void Npc::Despawn() {
  // Detaching comes first, while the body is still whole: it switches the weapons back on and
  // deals damage, and the steps below undo or follow on from that.
  if (m_host) DetachParasite();
  m_weaponSets.DetachAll(false);
  // The damage from detaching may have killed it already, so the death steps are not run twice.
  if (!m_dead) Die(0);
  if (IsEnabled()) {
    SetEnabled(false);
    Remove();
  }
  m_model.SetVisible(false);
  m_brain.reset();
  m_shadows.SetVisible(false);
  m_shadows.ReleaseModels();
  m_model.ReleaseModel();
  // The block is the definition's: forget it, the next spawn takes its definition's.
  if (m_ownsModelBlock) delete m_modelBlock;
  m_modelBlock = nullptr;
  m_ownsModelBlock = false;
  m_movement.SetSeparationEnabled(false);
}

void Npc::Update(int32_t dtMs) {
  // Runs before the enabled and visible tests, so a hidden NPC still gets its init event at its
  // first update. The flag is set even when there is no script.
  if (!m_onInitDone) {
    if (m_npcDef) m_npcDef->CallOnInitScript(this);
    m_onInitDone = true;
  }
  // An NPC without a model passes the visibility test and goes on updating.
  if (!IsEnabled() || (m_model.GetModel() && !m_model.IsVisible())) return;
  UpdateBurn(dtMs);
  UpdateFrost(dtMs);
  Vector3 p;
  GetCharacterPosition(p);
  // A flyer outside its box returns to the last step's place. If the box ends at x = 10, a move
  // from 9.8 to 10.3 is taken back to 9.8.
  if (m_flying && m_flyingArea && !m_flyingArea->Contains(p)) {
    m_model.SetPosition(m_previousPosition);
    p = m_previousPosition;
  }
  m_previousPosition = p;
  const CharacterStateInfo* state = GetCurrentStateInfo();
  // A missing state counts as not frozen, so the brain still runs.
  if (!state || !(state->flags & kStateFrozenBrain)) {
    if (m_host) {
      Vector3 at;
      Quaternion turn;
      // The parasite is placed anew on its host's dummy each step. If the dummy cannot be found,
      // it stays where it was.
      if (DummyWorld(*m_host, kParasiteDummyGroup, m_hostDummy, at, turn)) {
        m_model.SetPosition(at);
        SetRotation(turn);
      }
    } else {
      m_fatality.UpdateStateWindow();
      m_fatality.UpdateRange();
      // Posted before the brain's update. Being blocked comes first, so one step posts 4 or 2 from
      // here, not both.
      if (m_movement.GetBlockedSteps() > 10) PostAIEvent(4);
      else if (m_movement.GetSlideWeight() > 100) PostAIEvent(2);
      if (m_brain) m_brain->Update(dtMs);
      if (m_rider) {
        // Die reads these globals to credit the kill, so they are set around the hit and the kind
        // goes back to -1, or later deaths would count as mounted kills.
        g_killKind = 1;
        g_killSpecialAttack = -1;
        // m_mountDamage is per second: 50 over a 20 ms step takes 1 health.
        TakeHit(nullptr, static_cast<float>(dtMs) * GetNpcDef().m_mountDamage * 0.001f, true);
        g_killKind = -1;
      }
    }
  }
  Character::Update(dtMs);
  if (m_npcDef) m_npcDef->CallWhileIsScript(this);
  if (GetNpcDef().m_enableWarts) UpdateWarts(dtMs);
  // CountHurt starts this timer at the first hit of a series. When it runs out the hits are
  // forgotten, so a reaction needs them all within the one window.
  m_reactionTimer -= dtMs;
  if (m_reactionTimer < 1) {
    m_reactionCount = 0;
    m_reactionTimer = 0;
  }
  // Timed moves, emission dummies and the hit effects that follow the body.
  if (m_stunTime < 1) UpdateAroundModel(dtMs);
}

void Npc::PrefetchStep(int stage) const {
  constexpr size_t kLine = 64;
  // Steps through the object one 64-byte line at a time: 200 bytes ask for offsets 0, 64, 128 and
  // 192. A null pointer asks for nothing.
  auto ask = [](const void* at, size_t bytes) {
    const char* p = static_cast<const char*>(at);
    for (size_t offset = 0; p && offset < bytes; offset += kLine) __builtin_prefetch(p + offset);
  };
  // Each stage reads only what the stage before brought in, so none of them waits.
  if (stage == 0) {
    ask(this, sizeof(Npc));
    return;
  }
  const int32_t weapons = m_weaponSets.GetCurrentWeaponCount();
  if (stage == 1) {
    ask(m_brain.get(), sizeof(NpcBrain));
    ask(m_placement, sizeof(PlacementBlock));
    ask(m_model.GetModel(), sizeof(AnimatedModel));
    ask(const_cast<Npc*>(this)->GetStateMachine()->GetState(-1), sizeof(CharacterState));
    for (int32_t i = 0; i < weapons; ++i) ask(m_weaponSets.GetWeapon(i), sizeof(WeaponInstance));
    m_shadows.PrefetchShadows();
  } else {
    if (const AnimatedModel* model = m_model.GetModel()) ask(model->GetNode(0), sizeof(SceneNode));
    // The behaviour's virtual call and its first fields.
    if (m_brain) ask(m_brain->GetCurrent(), 2 * kLine);
    m_shadows.PrefetchModels();
    // Goes through the weapon instances, which stage 1 asked for, so the stages must be called in
    // order.
    for (int32_t i = 0; i < weapons; ++i) ask(m_weaponSets.GetWeapon(i)->GetModel().GetModel(), sizeof(AnimatedModel));
  }
}

void Npc::PrepareRender() {
  if (!IsEnabled()) return;
  Character::PrepareRender();
}

bool Npc::SaveState(Stream& out) {
  // The flag follows the character's data, and LoadState must read them in the same order.
  return Character::SaveState(out) && WriteU8(out, m_onInitDone ? 1 : 0);
}

bool Npc::LoadState(Stream& in) {
  if (!Character::LoadState(in)) return false;
  uint8_t done = 0;
  if (!ReadU8(in, done)) return false;
  // Restored so that a loaded NPC does not run its init script a second time.
  m_onInitDone = done != 0;
  // The fatality is not read from the stream here; it is removed and set up afresh.
  m_fatality.Remove();
  m_fatality.Init(this);
  m_targetCycleMark = false;
  return true;
}

void Npc::SetStateByLabel(int32_t label, int32_t table) {
  Character::SetStateByLabel(label, table);
  // The brain is paused after the change, so that it does not at once replace the state that was
  // asked for.
  PauseBrainForState();
}

void Npc::PauseBrainForState() {
  // A brain that is already off is left alone, which keeps the resume flag it was switched off
  // with.
  if (m_brain && m_brain->IsEnabled()) m_brain->SetEnabled(false, true);
}

void Npc::UpdateRootMotion(int32_t dtMs) {
  Character::UpdateRootMotion(dtMs);
  // The base result must be there first, because GetVelocity takes the length of the step from it.
  GetVelocity(dtMs, m_motion.m_stepDisplacement, m_motion.m_stepRotation);
}

void Npc::GetVelocity(int32_t dtMs, Vector3& velocity, Quaternion& rotation) const {
  // The animation gives how far to move, the brain which way: a step of (0, 0.3, 0) with move
  // direction (1, 0, 0) becomes (0.3, 0, 0). With the brain off or no blackboard, the animation's
  // motion stays unchanged.
  const AIBlackboard* b = GetBlackboard();
  if (!m_brain || !m_brain->IsEnabled() || !b || !b->inBlob) return;
  // A stand-and-attack NPC has no move, only its turn on the spot towards the target: without
  // the turn it would never face a hero who walked round it.
  if (b->HasMoveDirection()) velocity = b->moveDirection * velocity.Length();
  else if (m_turnRate == 0.0f) return;
  if (m_turnRate != 0.0f) {
    // A positive rate turns towards the side axis (left of the facing), which the facing's
    // conjugate convention makes a negative turn of the rotation.
    const float half = -m_turnRate * static_cast<float>(dtMs) * 0.001f * 0.5f;
    // A quaternion holds half the angle: a rate of 2 radians per second over 50 ms gives half =
    // -0.05, a turn of 0.1 radians about z.
    rotation = Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
  }
}

bool Npc::CanBeHit(int32_t hitBit) const {
  // Tested before the base class, so an invulnerable fatality refuses the hit whatever its hit
  // bit.
  if (m_fatality.GetId() >= 0 && GetNpcDef().m_invulnerableFat) return false;
  return Character::CanBeHit(hitBit);
}

void Npc::OnHurt(Character* attacker, AttackDef* attack) {
  Character::OnHurt(attacker, attack);
  if (m_brain) m_brain->SetEnabled(false, true);
  PostAIEvent(8);
}

void Npc::CountHurt(Character* attacker, float damage) {
  // Must come before the hurt is counted. DetachParasite clears m_host before its own TakeHit, so
  // coming back here does not detach again.
  if (m_host) DetachParasite();
  Character::CountHurt(attacker, damage);
  m_attacked = true;
  const NPCDef& def = GetNpcDef();
  // Just the first hit of a series starts the window; later hits do not lengthen it.
  if (m_reactionCount == 0 && def.m_enableReactionAttack) m_reactionTimer = def.m_reactionAttackTime;
  ++m_reactionCount;
  if (attacker && !m_rider) {
    Vector3 at;
    attacker->GetCharacterPosition(at);
    FaceTowards(at);
  }
  if (!m_dead) {
    m_fatality.OnDamage(damage);
    // A victim's damage is also passed to the shared fatality manager, beside the NPC's own record
    // of it.
    if (FatalityMgr::IsVictim(this)) FatalityMgr::AddVictimDamage(damage);
    PostAIEvent(8);
  }
  // Being hit restarts the wart cycle, so a burst needs more than 2000 ms without a hit.
  if (def.m_enableWarts) m_wartTimer = 0;
  if (m_npcDef) m_npcDef->CallOnHurtScript(this);
  // The count already includes this hit: with m_reactionAttackNumHits at 3, the third hit in the
  // window triggers the reaction. It waits while a finishing move runs, the NPC is ridden or it is
  // off the ground.
  if (def.m_enableReactionAttack && !m_dead && !FatalityMgr::IsActive() && !m_rider && m_movement.IsGrounded() &&
      m_reactionCount >= def.m_reactionAttackNumHits) {
    SetStateByLabel(kLabelReaction, kStateLabelTable);
    m_reactionCount = 0;
    m_reactionTimer = 0;
  }
}

void Npc::OnHurtEnded() {
  if (m_fatalityPending && !m_dead) {
    m_fatality.Add();
    SetStateByLabel(kLabelFatality, kStateLabelTable);
  }
  // Cleared even when the NPC died meanwhile, so a request does not survive into a later life.
  m_fatalityPending = false;
}

void Npc::Die(int32_t flag) {
  const bool silent = flag != 0;
  // The kill kind is -1 outside a credited kill, and such deaths skip the achievement check.
  if (g_killKind >= 0 && GetDefinition()) {
    ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
    int32_t id = -1;
    // The table is searched by pointer to get the definition's id, stopping at the first match; id
    // stays -1 if there is none.
    for (int32_t i = 0; table && i < table->Count() && id < 0; ++i)
      if (table->At(i) == GetDefinition()) id = table->IdAt(i);
    CheckNpcAchievements(id, g_killKind == 2 ? g_killSpecialAttack : -1, g_killKind == 1);
  }
  Character::Die(flag);
  m_health = 0.0f;
  m_movement.SetSeparationEnabled(false);
  if (m_brain) m_brain->ReleaseAttack();
  m_fatality.Remove();
  const int32_t deadMaterial = GetNpcDef().m_deadMaterial;
  if (deadMaterial >= 0) {
    // The material's animation is restarted before the material is put on, so the death effect
    // begins at its start.
    if (MaterialMgr* materials = MaterialMgr::Peek()) materials->ResetMaterialAnim(deadMaterial);
    m_model.SetMaterial(deadMaterial);
    if (m_model.GetModel()) m_model.ApplyMaterial();
    m_weaponSets.DetachAll(false);
  }
  // A non-zero flag makes the death silent, which here skips just the script event.
  if (!silent && m_script && m_script->IsEventBound(ScriptInstance::kOnEnter)) m_script->CallEvent(ScriptInstance::kOnEnter);
}

void Npc::CallFatalityEndScript() {
  if (m_script && m_script->IsEventBound(ScriptInstance::kOnExit)) m_script->CallEvent(ScriptInstance::kOnExit);
}

void Npc::Revive() {
  Character::Revive();
  // Puts back the definition's own material, since Die may have replaced it with the dead one.
  const CharacterDef* def = GetDefinition();
  if (def && def->m_material >= 0) {
    m_model.SetMaterial(def->m_material);
    if (m_model.GetModel()) m_model.ApplyMaterial();
  }
  m_health = GetMaxHealth();
  SetStateByLabel(kLabelAlive, kStateLabelTable);
  m_movement.SetSeparationEnabled(true);
}

void Npc::Remove() {
  SetEnabled(false);
  m_weaponSets.DetachAll(false);
  m_model.SetVisible(false);
  m_shadows.SetVisible(false);
  StopDummyEmitters();
  // NPCs burst from warts belong to the pool and have to be handed back; others are not queued
  // here.
  if (m_spawnedFromWart) {
    if (NPCSpawnMgr* spawns = NPCSpawnMgr::Peek()) spawns->QueueNpcRelease(this);
  }
  ClearWarts();
}

void Npc::OnKilled() {
  OrbMgr* orbs = OrbMgr::Peek();
  if (!orbs) return;
  Vector3 p;
  GetCharacterPosition(p);
  // The offset is added in world axes and does not turn with the NPC.
  p = p + GetNpcDef().m_orbSpawnOffset;
  const float at[3] = {p.x, p.y, p.z};
  for (const NpcOrbDrop& drop : m_drops) {
    for (int32_t n = 0; n < drop.quantity; ++n) orbs->Spawn(drop.type, at);
  }
  if (!g_hero) return;
  // The hero's hit chain tier pays its extra orbs as the level's third, first and second kinds.
  if (const ObjectTable<CollectableDef>* kinds = ObjectTable<CollectableDef>::Get()) {
    const int32_t counts[3] = {g_hero->GetHitTierRed(), g_hero->GetHitTierGreen(), g_hero->GetHitTierBlue()};
    const int32_t kind[3] = {2, 0, 1};
    for (int32_t i = 0; i < 3; ++i) {
      // The numbers in kind are positions in the table, while Spawn wants ids. Red uses position
      // 2, green 0 and blue 1; a negative id is skipped.
      const int32_t id = kinds->IdAt(kind[i]);
      if (id < 0) continue;
      for (int32_t n = 0; n < counts[i]; ++n) orbs->Spawn(id, at);
    }
  }
  g_hero->GetWeaponSets().DropUpgradeOrbs(p);
}

void Npc::PostAIEvent(uint32_t bits) {
  if (m_brain) m_brain->PostEvent(bits);
}

void Npc::SetBrainEnabled(bool enabled, bool resume) {
  if (m_brain) m_brain->SetEnabled(enabled, resume);
}

void Npc::FaceTowards(const Vector3& point) {
  Vector3 p;
  GetCharacterPosition(p);
  Vector3 direction = point - p;
  // Height is dropped so that the NPC turns about the vertical without tilting. A point straight
  // above or below then has no direction, and the old rotation is kept.
  direction.z = 0.0f;
  if (direction.LengthSquared() <= 0.0f) return;
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
  SetRotation(rotation);
}

bool Npc::IsAnimationDone() const {
  // Without a model or animation nothing can finish, so it counts as done and a waiting caller is
  // not held up.
  return !m_model.GetModel() || !m_model.GetAnimation() || m_model.IsAnimationFinished();
}

bool Npc::DummyWorld(const Character& owner, int group, int32_t index, Vector3& position, Quaternion& rotation) const {
  DummyRecord* dummy = owner.GetModelInstance().GetDummy(group, index);
  // The outputs stay untouched on failure, which lets SpawnWartNpc fill them beforehand and ignore
  // the result.
  if (!dummy) return false;
  Quaternion q;
  owner.GetRotation(q);
  Vector3 base;
  owner.GetCharacterPosition(base);
  // The offset is the posed dummy's place from the root in the world's axes: the owner's turn is
  // in it already.
  position = base + Vector3(dummy->offsetFromRoot[0], dummy->offsetFromRoot[1], dummy->offsetFromRoot[2]);
  rotation = q;
  return true;
}

// ---- warts ----

void Npc::AddWart() {
  // The wart at index i sits on dummy i, so there may not be more warts than dummies.
  if (GetWartCount() >= m_model.GetDummyCount(kWartDummyGroup)) return;
  DinamicModelMgr* models = DinamicModelMgr::Get();
  const ModelBlock* block = GetNpcDef().m_wartModel.get();
  if (!models || !block || block->m_modelId <= 0) return;
  Vector3 p;
  Quaternion q;
  GetCharacterPosition(p);
  GetRotation(q);
  const int32_t slot = models->Spawn(*block, p, q, -1, false);
  if (slot >= 0) m_warts.push_back(slot);
}

void Npc::ClearWarts() {
  if (DinamicModelMgr* models = DinamicModelMgr::Peek()) {
    for (int32_t slot : m_warts) models->Stop(slot);
  }
  m_warts.clear();
}

void Npc::UpdateWarts(int32_t dtMs) {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  for (size_t i = 0; i < m_warts.size(); ++i) {
    Vector3 at;
    Quaternion turn;
    ModelInstance* wart = models ? models->GetModel(m_warts[i]) : nullptr;
    if (wart && DummyWorld(*this, kWartDummyGroup, static_cast<int32_t>(i), at, turn)) {
      wart->SetPosition(at);
      wart->SetRotation(turn);
    }
  }
  m_wartTimer += dtMs;
  if (m_warts.empty() || m_dead || GetStateType() == kWartStateType) return;
  if (m_wartTimer > kWartBurstMs) {
    SpawnWartNpc();
  } else if (m_wartTimer > kWartShakeMs) {
    const CharacterStateInfo* state = GetCurrentStateInfo();
    // The state is set when it is not yet running; setting it each step would keep starting it
    // over.
    if (!state || state->stateLabel != kLabelWartShake) SetStateByLabel(kLabelWartShake, kStateLabelTable);
  }
}

void Npc::SpawnWartNpc() {
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  CharacterDef* def = GetNpcDef().GetWartNpc();
  // Without a free pool NPC (or a wart definition) the burst waits: the timer stays above the
  // burst time and the next step tries again.
  const int32_t slot = spawns && def ? spawns->GetNpcPool().Take() : -1;
  if (slot < 0) return;
  // Takes off 300 instead of clearing the timer, so further warts follow quickly: a burst at 2016
  // leaves 1716, and the next comes once 285 more ms have passed, unless a hit resets it.
  m_wartTimer -= kWartBurstCost;
  Npc* npc = spawns->GetNpcPool().Item(slot);
  npc->Spawn(def, nullptr, true);
  npc->SetStateByLabel(kLabelWartSpawned, kStateLabelTable);
  Vector3 at;
  Quaternion turn;
  GetCharacterPosition(at);
  GetRotation(turn);
  // The body's own place is the fallback when there is no wart or its dummy is missing.
  if (!m_warts.empty()) {
    DummyWorld(*this, kWartDummyGroup, 0, at, turn);
  }
  npc->SetSpawnPosition(at);
  npc->SetRotation(turn);
  if (ImpactDef* impact = GetNpcDef().GetWartImpact()) ImpactDef::Spawn(impact, at, turn, true);
  // Launched along the wart's facing: 4 units in 1000 ms, 2 units high.
  npc->StartArc(kWartLaunchMs, 4.0f, 2.0f, turn);
  if (!m_warts.empty()) {
    if (DinamicModelMgr* models = DinamicModelMgr::Peek()) models->Stop(m_warts.front());
    // The remaining warts move down one dummy: slots 5, 7, 9 become 7, 9 on dummies 0 and 1 at the
    // next update.
    m_warts.erase(m_warts.begin());
  }
  // Has to come after Spawn, which clears the flag; Remove reads it to return the NPC to the pool.
  npc->SetSpawnedFromWart(true);
  spawns->QueueNpcRelease(npc);
  Log("warts: NPC %d burst a wart into a pool NPC (%d left)", GetId(), GetWartCount());
}

// ---- parasites ----

bool Npc::AttachAsParasite(Character* host, float slowPercent, float damagePerSecond) {
  if (!host) return false;
  const int32_t count = host->GetModelInstance().GetDummyCount(kParasiteDummyGroup);
  Vector3 me;
  GetCharacterPosition(me);
  int32_t best = -1;
  float bestD2 = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    bool used = false;
    for (const HostSlow& slow : s_hostSlows) {
      // A dummy is taken when another NPC in the list clings to this host at that index. Testing
      // m_host as well passes over entries whose NPC has since forgotten its host.
      if (slow.source && slow.source != this && slow.source->m_host == host && slow.source->m_hostDummy == i) used = true;
    }
    if (used) continue;
    Vector3 at;
    Quaternion turn;
    if (!DummyWorld(*host, kParasiteDummyGroup, i, at, turn)) continue;
    const float d2 = (at - me).LengthSquared();
    // Keeps the nearest free dummy, comparing squared distances: 4, 1 and 9 pick index 1. On a tie
    // the lower index stays.
    if (best < 0 || d2 < bestD2) {
      best = i;
      bestD2 = d2;
    }
  }
  // Nothing has been changed up to here, so a refusal leaves the NPC as it was.
  if (best < 0) return false;
  m_host = host;
  m_hostDummy = best;
  if (!m_shadows.m_held) m_shadows.SetVisible(false);
  m_weaponSets.DetachAll(false);
  m_movementSuspended = true;
  SetStateByLabel(kLabelParasite, kStateLabelTable);
  // Follows SetStateByLabel, which pauses the brain with the resume flag set; this later call
  // clears the flag, and DetachParasite turns the AI on again.
  if (m_brain) m_brain->SetEnabled(false, false);
  s_hostSlows.push_back({this, slowPercent, damagePerSecond});
  host->AddParasite(this, slowPercent, damagePerSecond);
  m_movement.SetSeparationEnabled(false);
  Log("parasite: NPC %d clings to %d at its parasite dummy %d", GetId(), host->GetId(), best);
  return true;
}

void Npc::DetachParasite(Character* host) {
  // The host named by the caller may differ from m_host, so it is cleared separately.
  if (host) host->RemoveParasitesOf(this);
  if (m_host) DetachParasite();
}

void Npc::ForgetHost(Character* host) {
  // Ignores a host the NPC is not attached to. It just drops the link: no damage is dealt and the
  // state is not changed.
  if (m_host != host) return;
  m_host = nullptr;
  m_hostDummy = -1;
}

void Npc::DetachParasite() {
  if (m_host) Log("parasite: NPC %d lets go of %d", GetId(), m_host->GetId());
  SetAIEnabled(true);
  if (m_host) m_host->RemoveParasitesOf(this);
  for (size_t i = 0; i < s_hostSlows.size();) {
    if (s_hostSlows[i].source == this) s_hostSlows.erase(s_hostSlows.begin() + static_cast<long>(i));
    else ++i;
  }
  // Cleared before the TakeHit below, since CountHurt detaches whenever m_host is set and would
  // otherwise call this method again without end.
  m_host = nullptr;
  m_hostDummy = -1;
  if (!m_shadows.m_held) m_shadows.SetVisible(true);
  m_weaponSets.SwitchSet(-1, true);
  m_movementSuspended = false;
  m_movement.SetSeparationEnabled(true);
  // Letting go costs the parasite 9999 damage with no attacker. It comes last, so that the NPC is
  // hit as a free character with its weapons and movement restored.
  TakeHit(nullptr, kParasiteDetachDamage, true);
}
