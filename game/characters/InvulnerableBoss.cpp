// The invulnerable boss: its keys, the five states, the shock-wave ring and its hurt bands.
#include "game/characters/InvulnerableBoss.h"

#include <algorithm>
#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelNode.h"
#include "game/script/ScriptInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Runs a boss fight of five states driven by the distance to the hero. Loading reads keys and ids
// and Start turns the ids into pointers, so Start has to come after the load and before the first
// Update. An Update measures the squared distance, advances the current state, then the ring, then
// the model and shadows; the vulnerable state hands its step to the NPC code instead. State
// changes go through SetState, which pairs m_state with a state machine label. The ring has its
// own clock, m_waveElapsed against m_waveDuration, and a negative duration means that no ring
// runs.
constexpr int32_t kRetryMs = 1000;
constexpr int32_t kLabelApproach = 1;
constexpr int32_t kLabelAttack = 77;
constexpr int32_t kLabelFarAttack = 78;
constexpr int32_t kLabelMove = 79;
constexpr int32_t kLabelVulnerable = 80;
constexpr int32_t kMoveEasePercent = 5;
constexpr uint32_t kAttackStateFlag = 0x4;

Vector3 PositionOf(const LevelObject& object) {
  float p[3];
  object.GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}

// The live invulnerable bosses: the script finds them among the NPCs they count as.
std::vector<InvulnerableBoss*>& LiveBosses() {
  // A function-local static is built on first use, so the list exists before the first constructor
  // adds itself to it.
  static std::vector<InvulnerableBoss*> bosses;
  return bosses;
}

}  // namespace

InvulnerableBoss::InvulnerableBoss() { LiveBosses().push_back(this); }

InvulnerableBoss::~InvulnerableBoss() {
  std::vector<InvulnerableBoss*>& bosses = LiveBosses();
  bosses.erase(std::remove(bosses.begin(), bosses.end(), this), bosses.end());
}

InvulnerableBoss* InvulnerableBoss::FromObject(LevelObject* object) {
  if (!object) return nullptr;
  for (InvulnerableBoss* boss : LiveBosses()) {
    // Only addresses are compared, so the object itself is not read. The cast matters: it turns
    // the boss into the same base pointer type before the comparison.
    if (static_cast<LevelObject*>(boss) == object) return boss;
  }
  return nullptr;
}

void InvulnerableBoss::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  Npc::LoadWithLibrary(record, library);
  m_classId = Npc::kRecordType;
  if (!record) return;
  static const InternedString kDistance("attackMinDistance"), kClose("hurtRefuseState"),
      kMiddle("hurtRefuseStateMiddle"), kFar("hurtRefuseStateLow"), kCloseDamage("hurtRefuseStateDamage"),
      kMiddleDamage("hurtRefuseStateMiddleDamage"), kFarDamage("hurtRefuseStateLowDamage"),
      kMovePoint("invulnerablePD"), kWave("waveProp"), kScript("onStartVulnerable");
  record->GetPropertyFloat(kDistance, m_attackDistance);
  // Kept squared so that the range tests in Update need no square root: a distance of 3 is
  // compared as 9. Both values have to change together.
  m_attackDistanceSq = m_attackDistance * m_attackDistance;
  record->GetPropertyInt(kClose, m_hurtLabels[kBandClose]);
  record->GetPropertyInt(kMiddle, m_hurtLabels[kBandMiddle]);
  record->GetPropertyInt(kFar, m_hurtLabels[kBandFar]);
  const InternedString* damageKeys[3] = {&kCloseDamage, &kMiddleDamage, &kFarDamage};
  for (int32_t band = 0; band < 3; ++band) {
    int32_t damage = 0;
    // Damage is an integer in the record and a float here. A missing key leaves the band's earlier
    // value, 0 by default.
    if (record->GetPropertyInt(*damageKeys[band], damage)) m_hurtDamage[band] = static_cast<float>(damage);
  }
  record->GetPropertyInt(kMovePoint, m_movePointId);
  record->GetPropertyInt(kWave, m_waveImpactId);
  record->GetPropertyInt(kScript, m_vulnerableScriptId);
}

void InvulnerableBoss::MarkStateMachineUsed(StateMachineLibrary* library) const {
  ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = defs && m_definitionId >= 0 ? defs->Find(m_definitionId) : nullptr;
  if (library && def) library->MarkUsed(def->GetStateMachineId());
}

void InvulnerableBoss::Start() {
  Npc::Start();
  m_target = g_hero;
  Character::m_target = g_hero;
  m_moveTarget = GetLevelObjectById(m_movePointId);
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  m_waveImpact = impacts ? impacts->Find(m_waveImpactId) : nullptr;
  ObjectTable<ScriptInstance>* scripts = ObjectTable<ScriptInstance>::Get();
  m_vulnerableScript = scripts ? scripts->Find(m_vulnerableScriptId) : nullptr;
  // A negative id means that the record named nothing, so only an id that was given and not found
  // is logged. The pointers may stay null, and their users here allow for that or pass them on.
  if (m_movePointId >= 0 && !m_moveTarget) Log("invulnerable boss %d: \"invulnerablePD\" %d names no object", GetId(), m_movePointId);
  if (m_waveImpactId >= 0 && !m_waveImpact) Log("invulnerable boss %d: \"waveProp\" %d names no impact", GetId(), m_waveImpactId);
  if (m_vulnerableScriptId >= 0 && !m_vulnerableScript)
    Log("invulnerable boss %d: \"onStartVulnerable\" %d names no script", GetId(), m_vulnerableScriptId);
  m_waveDuration = -1;
  m_wave.Reset();
  SetState(kApproach);
}

bool InvulnerableBoss::LoadState(Stream& in) {
  if (!Npc::LoadState(in)) return false;
  SetState(kApproach);
  StopWave();
  return true;
}

void InvulnerableBoss::OnAttackBlocked() {
  if (m_state != kVulnerable) SetState(kVulnerable);
}

// Sets m_state first, then the matching label and whatever the state needs on entry. An unknown
// number is still stored, but changes neither label nor timer.
void InvulnerableBoss::SetState(int32_t state) {
  m_state = state;
  switch (state) {
    case kApproach:
      SetStateByLabel(kLabelApproach, kStateLabelTable);
      m_timer = kRetryMs;
      break;
    case kAttack:
      SetStateByLabel(kLabelAttack, kStateLabelTable);
      m_timer = 0;
      break;
    case kFarAttack:
      SetStateByLabel(kLabelFarAttack, kStateLabelTable);
      m_timer = kRetryMs;
      break;
    case kVulnerable:
      SetStateByLabel(kLabelVulnerable, kStateLabelTable);
      // Event 0 is raised on each entry, after m_state and the label are set, so the script finds
      // the boss already vulnerable. Nothing in Update leaves this state by itself.
      if (m_vulnerableScript && m_vulnerableScript->IsEventBound(0)) m_vulnerableScript->CallEvent(0, this);
      break;
    case kMove:
      SetStateByLabel(kLabelMove, kStateLabelTable);
      if (m_moveTarget) {
        Vector3 from;
        GetCharacterPosition(from);
        // The move takes as long as the model's current animation, so the label has to be set
        // before the length is read. Without a move target no move is started, and Update goes
        // back to approaching once m_moveMode is kMoveNone.
        StartMove(from, PositionOf(*m_moveTarget), m_model.GetAnimationLength(), kMoveEasePercent, kMoveEasePercent);
      }
      break;
    default:
      break;
  }
}

float InvulnerableBoss::HeroDistanceSq() const {
  // Without a hero the distance reads as 0, which is inside any nonzero attack distance.
  if (!g_hero) return 0.0f;
  Vector3 boss, hero;
  GetCharacterPosition(boss);
  g_hero->GetCharacterPosition(hero);
  return (hero - boss).LengthSquared();
}

void InvulnerableBoss::Update(int32_t dtMs) {
  const float d2 = HeroDistanceSq();
  // Remembers the state the step began in, because the switch may change m_state. A step that only
  // enters kAttack therefore does not start a ring; the next one may.
  const int32_t stepState = m_state;
  switch (m_state) {
    case kApproach: {
      if (g_hero) {
        Vector3 hero;
        g_hero->GetCharacterPosition(hero);
        Character::FaceTowards(hero);
      }
      m_timer -= dtMs;
      // Both tests run in one step. If the hero is near, SetState(kAttack) zeroes the timer, the
      // next test sees 0 and refills it to 1000, and the distance check there keeps kFarAttack
      // from replacing the attack. A hero out of range for 1000 ms brings on the far attack.
      if (d2 < m_attackDistanceSq) SetState(kAttack);
      if (m_timer < 1) {
        m_timer = kRetryMs;
        if (d2 >= m_attackDistanceSq) SetState(kFarAttack);
      }
      break;
    }
    case kAttack:
      UpdateStateMachine(dtMs);
      if (m_model.IsAnimationFinished()) SetState(kApproach);
      break;
    case kFarAttack: {
      UpdateStateMachine(dtMs);
      const CharacterStateInfo* state = GetCurrentStateInfo();
      if (!state || !(state->flags & kAttackStateFlag)) SetState(kApproach);
      // Tested after the flag check so that a hero who comes near wins: even if the line above has
      // just gone back to approaching, the step ends in kAttack.
      if (d2 < m_attackDistanceSq) SetState(kAttack);
      break;
    }
    case kVulnerable:
      // A running ring goes on growing, but no new one starts. The NPC step replaces the shared
      // ending below, hence the return.
      UpdateWave(dtMs, false);
      Npc::Update(dtMs);
      return;
    case kMove:
      if (m_moveTarget) Character::FaceTowards(PositionOf(*m_moveTarget));
      if (m_moveMode == kMoveNone) SetState(kApproach);
      break;
    default:
      break;
  }
  UpdateWave(dtMs, stepState == kAttack);
  ModelObject::Update(dtMs);
  Vector3 position, ground;
  GetCharacterPosition(position);
  // If the probe finds no ground, the shadow stays where it was last placed.
  if (m_movement.ProbeGround(position, ground, false)) m_shadows.Place(ground, &position);
  m_shadows.Update(dtMs);
}

void InvulnerableBoss::UpdateWave(int32_t dtMs, bool mayStart) {
  if (m_waveDuration >= 0) {
    m_waveElapsed += dtMs;
    if (m_waveElapsed < m_waveDuration) {
      // Grows evenly from 1 to the attack distance: with a distance of 4 and a duration of 600,
      // 300 ms gives 1 + 3 * 0.5 = 2.5. A duration of 0 does not reach this division, since the
      // elapsed time is then not below it.
      const float s = 1.0f + (m_attackDistance - 1.0f) * static_cast<float>(m_waveElapsed) /
                                 static_cast<float>(m_waveDuration);
      // Only while the slot still holds the ring: a stopped slot may be someone else's by now.
      DinamicModelMgr* models = DinamicModelMgr::Peek();
      ModelInstance* ring = models && m_wave.modelSlot >= 0 ? models->GetModel(m_wave.modelSlot) : nullptr;
      AnimatedModel* model = ring && ring == m_wave.model ? ring->GetModel() : nullptr;
      if (SceneNode* node = model ? model->GetNode(0) : nullptr) node->SetScale(s, s, 1.0f);
      const float d2 = HeroDistanceSq();
      // The ring's scale serves as its radius, compared squared with the hero's distance. The test
      // does not need the model, so a ring without one can still hit. The flag limits each ring to
      // one hit.
      if (!m_waveHit && g_hero && s * s >= d2) {
        m_waveHit = true;
        Vector3 boss;
        GetCharacterPosition(boss);
        g_hero->FaceTowards(boss);
        // The way from 1 to the attack distance is cut in three. With a distance of 7, third is 2
        // and b is 4: a squared distance up to 4 is close, up to 16 (4 * b) middle, and beyond
        // that far.
        const float third = (m_attackDistance - 1.0f) / 3.0f;
        const float b = third * third;
        const int32_t band = d2 <= b ? kBandClose : (d2 <= 4.0f * b ? kBandMiddle : kBandFar);
        g_hero->SetStateByLabel(m_hurtLabels[band], kHurtLabelTable);
        g_hero->TakeHit(this, m_hurtDamage[band], true);
      }
    } else {
      StopWave();
    }
    // Also taken in the step that ends a ring, so the next one can start in a later step at the
    // earliest.
    return;
  }
  if (!mayStart) return;
  const CharacterState* state = GetStateMachine()->GetState(-1);
  StateRecord* record = state ? state->GetRecord() : nullptr;
  if (!record) return;
  for (const AttackMarker& marker : state->m_attacks) {
    const EventTrack* track = record->GetTrack(0, marker.trackIndex);
    // Looks for an event between the previous and the current animation time. The first marker
    // with one starts the ring, and the event's length becomes the ring's duration.
    const int32_t e = track ? track->FindEvent(GetPreviousAnimTime(), GetAnimTime()) : -1;
    if (e < 0) continue;
    m_waveElapsed = 0;
    m_waveDuration = track->events[static_cast<size_t>(e)].length;
    StartWave();
    return;
  }
}

void InvulnerableBoss::StartWave() {
  Vector3 position;
  Quaternion rotation;
  GetCharacterPosition(position);
  GetRotation(rotation);
  ImpactDef::Spawn(m_waveImpact, position, rotation, true);
  // Fetches the result of the latest spawn, so no other spawn may come between these two calls.
  GetLastImpactSpawn(m_wave);
  if (m_wave.model) {
    // The ring keeps animating for as long as it grows.
    m_wave.model->m_staticPose = false;
    if (AnimatedModel* model = m_wave.model->GetModel()) model->m_looping = 1;
  }
  m_waveHit = false;
}

void InvulnerableBoss::StopWave() {
  m_waveDuration = -1;
  if (m_wave.modelSlot >= 0) {
    if (DinamicModelMgr* models = DinamicModelMgr::Peek()) models->Stop(m_wave.modelSlot);
  }
  m_wave.Reset();
}
