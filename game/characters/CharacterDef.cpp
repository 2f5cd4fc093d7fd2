// The common part of the character definitions: keys, link and the shared state graphs.
#include "game/characters/CharacterDef.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/level/GameplayData.h"
#include "game/level/ModelInstance.h"
#include "game/sound/SoundDef.h"
#include "scene/AnimationCache.h"

// The definition owns its own machine's graph and the graphs of the weapon sets. Set slots without
// a graph hold null, which delete accepts.
CharacterDef::~CharacterDef() {
  delete m_graph;
  for (CharacterStateGraph* graph : m_setGraphs) delete graph;
}

void CharacterDef::LoadNested(const LevelNode& record, const char* key, DefinitionBlock& block) {
  record.LoadBlock(InternedString(key), block);
}

// Reads plain values and ids only; Link later turns the impact and sound ids into pointers, and
// BuildStateMachines turns the machine ids into graphs. A null record leaves the definition as it
// was.
void CharacterDef::Load(const LevelNode* record) {
  if (!record) return;
  static const InternedString kMaterial("Material"), kNodeMaterials("NodeMaterials"), kStateMachine("StateMachine"),
      kDefaultState("DefaultState"), kHP("HP"), kMana("Mana"), kWeight("Weight"), kImpacted("Impacted"),
      kImpactedSound("ImpactedSound"), kRollingBoxHeight("RollingBoxHeight"), kWeapons("Weapons"), kHurt("Hurt"),
      kShadowModel("ShadowModel"), kShadowMaterial("ShadowMaterial"), kShadowScale("ShadowScale"),
      kLiftHeight("LiftHeight"), kLiftCenit("LiftCenitHeightPgt"), kLiftCenitTime("LiftCenitTime"),
      kLiftPushUpTime("LiftPushUpTime"), kFrost("IsAffectedByFrost"), kFire("IsAffectedByFire"), kSet("Set");
  LoadNested(*record, "Model", m_model);
  record->GetPropertyInt(kMaterial, m_material);
  // The per-node list matters only without a single material; BuildStateMachines makes the same
  // choice by the sign of m_material.
  if (m_material < 0) record->GetIdList(kNodeMaterials, m_nodeMaterials);
  record->GetPropertyInt(kStateMachine, m_stateMachine);
  record->GetPropertyInt(kDefaultState, m_defaultState);
  int32_t hp = 0;
  if (record->GetPropertyInt(kHP, hp)) m_health = static_cast<float>(hp);
  record->GetPropertyInt(kMana, m_mana);
  record->GetPropertyFloat(kWeight, m_weight);
  record->GetPropertyInt(kImpacted, m_impactedId);
  record->GetPropertyInt(kImpactedSound, m_impactedSoundId);
  LoadNested(*record, "Collision", m_collision);
  LoadNested(*record, "DamageBox", m_damageBox);
  record->GetPropertyFloat(kRollingBoxHeight, m_rollingBoxHeight);

  // Emptied first so that loading again does not append to the earlier entries. Null nodes are
  // skipped below, so an index into m_weapons need not match one into m_weaponRecords.
  m_weapons.clear();
  if (record->GetNodeList(kWeapons, m_weaponRecords)) {
    for (int32_t i = 0; i < m_weaponRecords.GetCount(); ++i) {
      WeaponEntry entry;
      entry.record = m_weaponRecords.GetNode(i);
      if (!entry.record) continue;
      entry.record->GetPropertyInt(kSet, entry.set);
      entry.record->GetPropertyInt(kStateMachine, entry.stateMachine);
      m_weapons.push_back(entry);
    }
  }
  m_hurtLabels.clear();
  NodeList hurt;
  if (record->GetNodeList(kHurt, hurt)) {
    for (int32_t i = 0; i < hurt.GetCount(); ++i) {
      // Unlike the weapons, a null node still adds an entry, with label 0, so the positions in
      // m_hurtLabels match those of the record's list: with the second of three nodes null, the
      // third label stays at index 2.
      int32_t label = 0;
      if (LevelNode* node = hurt.GetNode(i)) node->GetPropertyInt(kHurt, label);
      m_hurtLabels.push_back(label);
    }
  }
  record->GetPropertyInt(kShadowModel, m_shadowModel);
  record->GetPropertyInt(kShadowMaterial, m_shadowMaterial);
  float scale[3] = {m_shadowScale.x, m_shadowScale.y, m_shadowScale.z};
  if (record->GetPropertyVector3(kShadowScale, scale)) m_shadowScale = Vector3(scale[0], scale[1], scale[2]);
  record->GetPropertyFloat(kLiftHeight, m_liftHeight);
  float percent = 0.0f;
  // The record holds a percentage and the member a fraction: 150 becomes 1.5.
  if (record->GetPropertyFloat(kLiftCenit, percent)) m_liftCenitHeight = percent * 0.01f;
  int32_t ms = 0;
  if (record->GetPropertyInt(kLiftCenitTime, ms)) m_liftCenitTime = static_cast<float>(ms);
  ms = 0;
  if (record->GetPropertyInt(kLiftPushUpTime, ms)) m_liftPushUpTime = static_cast<float>(ms);
  record->GetPropertyBool(kFrost, m_affectedByFrost);
  record->GetPropertyBool(kFire, m_affectedByFire);
}

// The impact and sound tables must be filled before this runs, since an id is looked up only here.
// Without a table the pointer becomes null, so users of either pointer have to allow for that.
void CharacterDef::Link() {
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  m_impacted = impacts ? impacts->Find(m_impactedId) : nullptr;
  ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
  m_impactedSound = sounds ? sounds->Find(m_impactedSoundId) : nullptr;
}

void CharacterDef::LinkAll() {
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  if (!table) return;
  for (CharacterDef* def : table->Items()) {
    if (def) def->Link();
  }
}

int32_t CharacterDef::GetRightClaw() const {
  const GameplayData* data = GameplayData::Peek();
  return data ? data->m_rightClaw : 0;
}

int32_t CharacterDef::GetLeftClaw() const {
  const GameplayData* data = GameplayData::Peek();
  return data ? data->m_leftClaw : 0;
}

// Either claw is enough. The ids come from the shared gameplay data, not from this definition's
// weapon list, so the answer does not depend on which definition is asked.
bool CharacterDef::HasClaws() const {
  return WeaponDef::Find(GetRightClaw()) != nullptr || WeaponDef::Find(GetLeftClaw()) != nullptr;
}

// Null stands both for an index out of range and for a set that has no graph of its own.
CharacterStateGraph* CharacterDef::GetSetGraph(int32_t set) const {
  return set >= 0 && set < GetSetGraphCount() ? m_setGraphs[static_cast<size_t>(set)] : nullptr;
}

// Uses the same m_inUse test as BuildStateMachines and marks at least each weapon machine that one
// may build; entries with a negative set are marked too, though they get no graph.
void CharacterDef::MarkStateMachinesUsed(StateMachineLibrary* library) const {
  if (!library || !m_inUse) return;
  library->MarkUsed(m_stateMachine);
  for (const WeaponEntry& entry : m_weapons) {
    if (entry.stateMachine >= 0) library->MarkUsed(entry.stateMachine);
  }
}

// The caller owns the returned graph. Null comes back without a library, for an unknown id or when
// memory runs out. BuildStateMachines passes a local model, so a graph must not use that pointer
// once building is over.
CharacterStateGraph* CharacterDef::NewGraph(StateMachineLibrary* library, int32_t id, ModelInstance* model) const {
  StateMachineRecord* record = library ? library->Find(id) : nullptr;
  if (!record) return nullptr;
  CharacterStateGraph* graph = new (std::nothrow) CharacterStateGraph(record, model);
  if (!graph) {
    Log("character definition: out of memory for the state graph of machine %d", id);
    return nullptr;
  }
  if (s_preloadAnimations) {
    for (int32_t i = 0; i < graph->GetStateCount(); ++i) {
      const CharacterState* state = graph->GetStateAt(i);
      const StateRecord* stateRecord = state ? state->GetRecord() : nullptr;
      if (!stateRecord) continue;
      for (const StateAnimation* animation : stateRecord->animations) {
        // The result is dropped: the call is made only to have the cache fetch the animation ahead
        // of its first use.
        if (animation) AnimationCache::GetByIndex(animation->animationIndex);
      }
    }
  }
  return graph;
}

// Does nothing once the main graph exists, so repeated calls do not build it twice.
void CharacterDef::BuildStateMachines(StateMachineLibrary* library) {
  if (!m_inUse || m_graph) return;
  // The graphs resolve animation and dummy names against the definition's own model.
  ModelInstance model;
  if (m_material >= 0) model.SetMaterial(m_material);
  else model.SetNodeMaterials(m_nodeMaterials);
  if (m_model.m_modelId > 0) model.LoadModel(m_model.m_modelId);
  if (m_model.m_animationId > 0) model.PlayAnimation(m_model.m_animationId, m_model.m_loop, false, 0);
  m_graph = NewGraph(library, m_stateMachine, &model);

  int32_t largest = -1;
  for (const WeaponEntry& entry : m_weapons) largest = entry.set > largest ? entry.set : largest;
  // One slot per set index up to the highest used: sets 0 and 2 give three slots, with slot 1 left
  // null. Without weapons, or with negative sets only, largest stays -1 and a single null slot is
  // made.
  m_setGraphs.assign(static_cast<size_t>(largest + 1 > 0 ? largest + 1 : 1), nullptr);
  for (const WeaponEntry& entry : m_weapons) {
    // A negative set has no slot.
    if (entry.set < 0 || entry.stateMachine < 0) continue;
    CharacterStateGraph*& slot = m_setGraphs[static_cast<size_t>(entry.set)];
    // The first entry of a set that yields a graph decides it. If two entries of set 1 name
    // machines 7 and 9, the graph of 7 stays and 9 is tried only when 7 gave null.
    if (!slot) slot = NewGraph(library, entry.stateMachine, &model);
  }
  // Released only after the last NewGraph call, as each of them is handed this model.
  model.ReleaseModel();
}
