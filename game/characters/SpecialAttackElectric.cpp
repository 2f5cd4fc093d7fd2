// The electric chain (type 10): at each CUSTOM_ event of the hero's special state one more
// character joins the chain (at most 24) and the whole chain is struck; flickering beam models
// join the links. Strikes never kill: those left at zero die when the attack stops.
#include <cmath>

#include "core/InternedString.h"
#include "core/Random.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/characters/SpecialAttackShared.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelInstance.h"

namespace {
// Grows a chain of victims outward from the hero and strikes it again at each animation event.
// m_chain, m_beamSlots and m_count move together: beam i runs from link i - 1, or from the hero
// for i = 0, to m_chain[i]. Start empties the chain, Update redraws the beams and then extends and
// strikes, and Stop finishes the victims and empties it again. Load has to precede SetOwner, which
// looks up the impact by the loaded id.
constexpr float kFarAway = 1e9f;
constexpr float kBeamWidth = 2.0f;
}  // namespace

ElectricAttack::ElectricAttack() {
  // -1 marks a slot without a model. StopBeams runs from Start and the destructor, perhaps before
  // any beam exists, and would otherwise stop model 0.
  for (int32_t& slot : m_beamSlots) slot = -1;
}

ElectricAttack::~ElectricAttack() { StopBeams(); }

void ElectricAttack::Load(LevelNode& record) {
  SpecialAttack::Load(record);
  static const InternedString kHit("elektraHitState"), kHurt("elektraHurtState"), kImpact("electraProp"),
      kDummy("elektraStartDummy");
  record.GetPropertyInt(kHit, m_hitState);
  record.GetPropertyInt(kHurt, m_hurtState);
  record.GetPropertyInt(kImpact, m_impactId);
  record.GetPropertyInt(kDummy, m_startDummy);
}

void ElectricAttack::SetOwner(Character* owner) {
  SpecialAttack::SetOwner(owner);
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  m_impact = impacts ? impacts->Find(m_impactId) : nullptr;
}

int32_t ElectricAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  StopBeams();
  m_active = 1;
  return 1;
}

// There is no release phase here, because each strike has already paid in Update.
void ElectricAttack::Stop() {
  m_active = 0;
  // The strikes could not kill: whoever they left at zero dies now.
  for (LevelObject* object : CharacterList) {
    Character* c = static_cast<Character*>(object);
    if (!c || !c->IsEnabled() || c->m_dead) continue;
    // The kill context is global: it is set just around the hit so that a death is credited to
    // this attack, then reset to -1 so later kills are not.
    g_killKind = kKillKindSpecial;
    g_killSpecialAttack = kElectric;
    c->TakeHit(nullptr, 0.0f, true);
    g_killKind = -1;
    g_killSpecialAttack = -1;
    // Survivors still held in the hit state are moved on to the hurt state; the dead are passed
    // over so their state is not replaced.
    const CharacterState* state = c->m_dead ? nullptr : c->GetStateMachine()->GetState(-1);
    if (state && state->m_stateLabel == m_hitState) c->SetStateByLabel(m_hurtState, Character::kHurtLabelTable);
  }
  StopBeams();
}

void ElectricAttack::Update(int32_t dtMs) {
  ConsumeMana(kPhaseTick, dtMs);
  // Redraws the links that exist so far; a victim added below gets its first placement from
  // CreateBeam.
  UpdateBeams();
  if (!special_attacks::CustomEventInStep(m_owner) || !OwnerHasMana()) return;
  // The result is ignored on purpose of the flow: with a full chain or nobody new in range, the
  // present victims are still struck.
  AddVictim();
  if (m_count == 0) return;
  const float damage = static_cast<float>(GetCurrentLevel().m_minDamage);
  for (int32_t i = 0; i < m_count; ++i) {
    // Earlier victims suffer more: with damage 10 and one victim joining per event, after three
    // events the first has taken 30, the second 20 and the third 10.
    if (m_chain[i]) m_chain[i]->TakeHit(nullptr, damage, false);
  }
  // Each strike pays the charge set at Start, so a fixed cost of 5 comes to 15 after three
  // strikes.
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) {
    m_owner->OnSpecialAttackStopped(this);
    m_owner->OnHitLanded(nullptr, nullptr);
  }
}

Character* ElectricAttack::AddVictim() {
  // Index 23 is the last one filled, which keeps writes inside the 25 slots.
  if (!m_owner || m_count > kMaxVictims - 1) return nullptr;
  Character* link = m_count == 0 ? m_owner : m_chain[m_count - 1];
  if (!link) return nullptr;
  Vector3 from;
  link->GetCharacterPosition(from);
  std::vector<Character*> around;
  // The range is measured from the hero but closeness from the chain's end, so the chain cannot
  // wander beyond m_maxRange of him when it picks a victim.
  special_attacks::CharactersInRadius(*m_owner, m_maxRange, around);
  float best = kFarAway;
  Character* found = nullptr;
  for (Character* c : around) {
    if (!c->IsEnabled() || c->m_dead || !c->CanBeHit(-1)) continue;
    bool chained = false;
    for (int32_t i = 0; i < m_count; ++i) chained = chained || m_chain[i] == c;
    if (chained) continue;
    Vector3 q;
    c->GetCharacterPosition(q);
    // Squared distances order the same way and save a root; kFarAway is therefore squared too,
    // about 31,600 units.
    const float d = (q - from).LengthSquared();
    if (d < best) {
      best = d;
      found = c;
    }
  }
  if (!found) return nullptr;
  m_chain[m_count] = found;
  found->SetStateByLabel(m_hitState, Character::kStateLabelTable);
  // CreateBeam stores its slot at m_count, so the count may rise only afterwards.
  CreateBeam(link, found);
  ++m_count;
  return found;
}

void ElectricAttack::CreateBeam(Character* from, Character* to) {
  Vector3 position;
  Quaternion rotation;
  from->GetCharacterPosition(position);
  from->GetRotation(rotation);
  const int32_t slot = ImpactDef::Spawn(m_impact, position, rotation, true);
  m_beamSlots[m_count] = slot;
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ModelInstance* model = models ? models->GetModel(slot) : nullptr;
  if (model && m_impact && m_impact->m_model.m_animationId > 0) {
    model->PlayAnimation(m_impact->m_model.m_animationId, true, false, 0);
  }
  UpdateBeam(m_count, from, to);
}

bool ElectricAttack::UpdateBeam(int32_t index, Character* from, Character* to) {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ModelInstance* model = models ? models->GetModel(m_beamSlots[index]) : nullptr;
  if (!model || !from || !to || !from->GetModelInstance().GetModel() || !to->GetModelInstance().GetModel()) {
    return false;
  }
  // Rolled separately for each beam and step, hiding it about half the time; this is the flicker.
  if (Random::RangeInt(0, 100) > 49) {
    model->SetVisible(false);
    return false;
  }
  Vector3 start;
  if (from == m_owner) {
    Quaternion unused;
    special_attacks::DummyPlace(*m_owner, m_startDummy, start, unused);
  } else {
    start = special_attacks::BoundsCentre(*from);
  }
  const Vector3 end = special_attacks::BoundsCentre(*to);
  const float t = (end - start).Length();
  // Two links at one point give the beam no direction: it is skipped.
  if (!(t > 0.0f)) {
    model->SetVisible(false);
    return false;
  }
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, (end - start) * (1.0f / t), Vector3(0.0f, 0.0f, 1.0f));
  model->SetPosition(start);
  model->SetRotation(rotation);
  // The y scale carries the length: links 6 units apart give a scale of (2, 6, 2).
  special_attacks::ScaleModel(model, Vector3(kBeamWidth, t, kBeamWidth));
  model->SetVisible(true);
  return true;
}

void ElectricAttack::UpdateBeams() {
  if (!m_owner || m_count == 0) return;
  bool firstShown = false, lastShown = false;
  for (int32_t i = 0; i < m_count; ++i) {
    const bool shown = UpdateBeam(i, i == 0 ? m_owner : m_chain[i - 1], m_chain[i]);
    if (i == 0) firstShown = shown;
    lastShown = shown;
  }
  // The sparks follow the flicker: at the hand with the first beam, at the last victim with the last.
  if (firstShown) {
    Vector3 position;
    Quaternion unused, rotation;
    special_attacks::DummyPlace(*m_owner, m_startDummy, position, unused);
    m_owner->GetRotation(rotation);
    ImpactDef::Spawn(m_impact, position, rotation, false);
  }
  Character* last = m_chain[m_count - 1];
  // With a single victim the first beam is also the last, and only the sparks at the hand appear.
  if (m_count >= 2 && lastShown && last) {
    Quaternion rotation;
    last->GetRotation(rotation);
    ImpactDef::Spawn(m_impact, special_attacks::BoundsCentre(*last), rotation, false);
  }
}

void ElectricAttack::StopBeams() {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  // Clears all 25 slots whatever m_count says, so no old slot or character pointer stays behind;
  // the slots are reset even when the model manager is gone.
  for (int32_t i = 0; i < kChainSlots; ++i) {
    if (models && m_beamSlots[i] >= 0) models->Stop(m_beamSlots[i]);
    m_beamSlots[i] = -1;
    m_chain[i] = nullptr;
  }
  m_count = 0;
}
