// The NPC definition keys, its links and its level-script hooks.
#include "game/characters/NPCDef.h"

#include <new>
#include <string>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundDef.h"

namespace {

// Fills an NPC definition from its level record, turns the ids it names into pointers and runs its
// script hooks. Load stores plain values and ids, and Link later looks those ids up in the object
// tables, so Load must come first and the tables must be filled before Link. Several switches read
// by Load gate the keys that depend on them, and Link and MarkDependenciesUsed test some of the
// same switches. The script instance made in Load is shared by the four hooks, which go through
// CallScript.
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// The position of a name is its event number, so the order must match the ScriptEvent enum:
// "OnHurt" at index 2 is kOnHurt.
const char* const kScriptKeys[NPCDef::kScriptEventCount] = {"FatalityScript", "OnInit", "OnHurt", "WhileIs"};

// Reads a float stored squared or in radians; a missing key leaves the field.
void ReadSquared(const LevelNode& record, const char* key, float& out) {
  // Stored squared so that it can be compared with a squared length without a root: 5 in the
  // record becomes 25.
  float value = 0.0f;
  if (record.GetPropertyFloat(InternedString(key), value)) out = value * value;
}

void ReadRadians(const LevelNode& record, const char* key, float& out) {
  // The record holds degrees: 90 is stored as about 1.5708.
  float value = 0.0f;
  if (record.GetPropertyFloat(InternedString(key), value)) out = value * kDegreesToRadians;
}

// A missing table and an unknown id both give null, so users of the linked impacts must allow for
// null.
ImpactDef* FindImpact(int32_t id) {
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  return impacts ? impacts->Find(id) : nullptr;
}

}  // namespace

NPCDef::NPCDef(ScriptHost* host) : CharacterDef(kNPCDefType), m_scriptHost(host) {}

NPCDef::~NPCDef() = default;

void NPCDef::Load(const LevelNode* record) {
  // The base class is given the record before the null test, so a null record still reaches it and
  // stops just the NPC keys.
  CharacterDef::Load(record);
  if (!record) return;
  const LevelNode& r = *record;
  auto readInt = [&r](const char* key, int32_t& out) { r.GetPropertyInt(InternedString(key), out); };
  auto readBool = [&r](const char* key, bool& out) { r.GetPropertyBool(InternedString(key), out); };
  auto readFloat = [&r](const char* key, float& out) { r.GetPropertyFloat(InternedString(key), out); };

  readInt("DeadMaterial", m_deadMaterial);
  readInt("Icon", m_icon);
  readInt("RightClaw", m_rightClaw);
  readInt("LeftClaw", m_leftClaw);
  readInt("AIType", m_aiType);
  ReadRadians(r, "TurnSpeed", m_turnSpeed);
  readInt("HPP", m_hpp);
  readBool("MoveInCooldown", m_moveInCooldown);
  readBool("ChainAttacks", m_chainAttacks);
  readBool("autoTarget", m_autoTarget);
  readBool("Flying", m_flying);
  readFloat("FlyingDistance", m_flyingDistance);
  readBool("EnablePushLift", m_enablePushLift);
  readBool("ChangeWeaponSetWithHits", m_changeWeaponSetWithHits);
  // The switch must be read first, since it decides whether the id is read here and looked up in
  // Link.
  if (m_changeWeaponSetWithHits) readInt("ChangeWeaponSetImpact", m_changeWeaponSetImpactId);
  readBool("EnableImpactIfInvulnerable", m_enableImpactIfInvulnerable);
  if (m_enableImpactIfInvulnerable) {
    readInt("ImpactedInvulnerable", m_impactedInvulnerableId);
    readInt("ImpactedSoundInvulnerable", m_impactedSoundInvulnerableId);
  }
  ReadSquared(r, "distanceToRun", m_runDistanceSq);
  ReadSquared(r, "distanceToWalk", m_walkDistanceSq);
  readBool("enableBlock", m_enableBlock);
  if (m_enableBlock) {
    ReadSquared(r, "blockRange", m_blockRangeSq);
    readInt("blockTime", m_blockTime);
    readInt("blockKeepTime", m_blockKeepTime);
    // The record has whole numbers where the definition has floats, so each goes through hp and is
    // stored when its key is found.
    int32_t hp = 0;
    if (r.GetPropertyInt(InternedString("blockHP1"), hp)) m_blockHP1 = static_cast<float>(hp);
    hp = 0;
    if (r.GetPropertyInt(InternedString("blockHP2"), hp)) m_blockHP2 = static_cast<float>(hp);
    hp = 0;
    if (r.GetPropertyInt(InternedString("blockHP3"), hp)) m_blockHP3 = static_cast<float>(hp);
    readInt("weaponSwitch1", m_weaponSwitch1);
    readInt("weaponSwitch2", m_weaponSwitch2);
  } else {
    // Npc::ApplyDefinition copies this value as the first block threshold, so an NPC that cannot
    // block starts at 0.
    m_blockHP1 = 0.0f;
  }
  r.GetNodeList(InternedString("Orbs"), m_orbs);
  float offset[3] = {m_orbSpawnOffset.x, m_orbSpawnOffset.y, m_orbSpawnOffset.z};
  if (r.GetPropertyVector3(InternedString("orbSpawnOffset"), offset)) m_orbSpawnOffset = Vector3(offset[0], offset[1], offset[2]);
  readBool("EnableFatality", m_enableFatality);
  if (m_enableFatality) {
    readFloat("EnableFatalityPtg", m_enableFatalityPct);
    readFloat("DisableFatalityPtg", m_disableFatalityPct);
    ReadSquared(r, "MinDistance", m_minDistanceSq);
    ReadSquared(r, "MaxDistance", m_maxDistanceSq);
    readInt("MountHurtDamage", m_mountHurtDamage);
    readFloat("MountDamage", m_mountDamage);
    readBool("DieAfterMount", m_dieAfterMount);
    ReadRadians(r, "RunRotateSpeed", m_runRotateSpeed);
    ReadRadians(r, "RunCollisionAngle", m_runCollisionAngle);
    readBool("InvulnerableFat", m_invulnerableFat);
    readBool("HideMcShadow", m_hideMcShadow);
    readBool("CheckGround", m_checkGround);
    readBool("SkipRotation", m_skipRotation);
  }
  readBool("EnableOnInitScript", m_enableOnInitScript);
  readBool("EnableOnHurtScript", m_enableOnHurtScript);
  readBool("EnableWhileIsScript", m_enableWhileIsScript);
  readBool("EnableReactionAttack", m_enableReactionAttack);
  if (m_enableReactionAttack) {
    readInt("ReactionAttackNumHits", m_reactionAttackNumHits);
    readInt("ReactionAttackTime", m_reactionAttackTime);
  }
  readBool("EnableWarts", m_enableWarts);
  if (m_enableWarts) {
    // A second Load reuses the model block already made; a failed allocation leaves it null and
    // skips the nested read.
    if (!m_wartModel) m_wartModel.reset(new (std::nothrow) ModelBlock());
    if (m_wartModel) LoadNested(r, "WartModel", *m_wartModel);
    readInt("WartNpc", m_wartNpcId);
    readInt("WartImpactRef", m_wartImpactId);
    readInt("WartAttackLavel", m_wartAttackLabel);
  }
  readInt("FShadowModel", m_fShadowModel);
  readInt("FShadowMaterial", m_fShadowMaterial);
  float scale[3] = {m_fShadowScale.x, m_fShadowScale.y, m_fShadowScale.z};
  if (r.GetPropertyVector3(InternedString("FShadowScale"), scale)) m_fShadowScale = Vector3(scale[0], scale[1], scale[2]);

  // The fatality hook has no script switch of its own: m_enableFatality turns on both its values
  // and its script.
  if (m_enableFatality || m_enableOnInitScript || m_enableOnHurtScript || m_enableWhileIsScript) {
    if (!m_script) m_script.reset(new (std::nothrow) ScriptInstance(m_scriptHost, g_hero));
    if (!m_script) {
      Log("NPC definition %d: out of memory for its script", r.m_id);
      // The other keys are read by now, and CallScript tests m_script, so the definition stays
      // usable without hooks.
      return;
    }
    m_script->LoadScripts(r, kScriptEventCount, kScriptKeys);
    // Building a std::string from a null pointer is undefined, so a record without a name gives an
    // empty prefix.
    const std::string prefix = r.m_name.c_str() ? r.m_name.c_str() : "";
    m_script->BindFunctions(prefix.c_str(), kScriptEventCount, kScriptKeys);
  }
}

void NPCDef::Link() {
  CharacterDef::Link();
  if (m_enableWarts) {
    if (m_wartModel) m_wartModel->Start();
    ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
    m_wartNpc = defs ? defs->Find(m_wartNpcId) : nullptr;
    m_wartImpact = FindImpact(m_wartImpactId);
  }
  if (m_changeWeaponSetWithHits) m_changeWeaponSetImpact = FindImpact(m_changeWeaponSetImpactId);
  if (m_enableImpactIfInvulnerable) {
    m_impactedInvulnerable = FindImpact(m_impactedInvulnerableId);
    ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
    m_impactedSoundInvulnerable = sounds ? sounds->Find(m_impactedSoundInvulnerableId) : nullptr;
  }
}

void NPCDef::MarkDependenciesUsed() {
  // Needs Link to have set m_wartNpc. A wart definition that has warts itself must pass the mark
  // on in its own call.
  if (m_enableWarts && m_inUse && m_wartNpc) m_wartNpc->m_inUse = true;
}

void NPCDef::CallScript(bool enabled, int32_t event, LevelObject* npc) {
  // The instance is tested before it is asked for the event, as it is null when no hook was
  // enabled at load.
  if (!enabled || !m_script || !m_script->IsEventBound(event)) return;
  m_script->CallEvent(event, npc);
}
