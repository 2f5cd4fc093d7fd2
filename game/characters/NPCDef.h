// NPCDef: the definition of an ordinary enemy or a boss (record type 167): the brain type and
// steering values of the AI, defensive blocking, hit reactions and weapon-set switching, orb
// drops, finishing-move and mount values, warts, a second shadow and up to four level-script
// hooks.
#pragma once
#include <cstdint>
#include <memory>

#include "game/characters/CharacterDef.h"

class ImpactDef;
class LevelObject;
class ScriptHost;
class ScriptInstance;
class SoundDef;

class NPCDef final : public CharacterDef {
 public:
  // The script events, in key order: "FatalityScript", "OnInit", "OnHurt", "WhileIs".
  enum ScriptEvent : int32_t { kFatalityScript, kOnInit, kOnHurt, kWhileIs, kScriptEventCount };

  explicit NPCDef(ScriptHost* host);
  ~NPCDef() override;

  // The common keys, then the NPC's; the script instance is made when any hook is enabled.
  void Load(const LevelNode* record) override;
  // The common links, then the wart, weapon-switch and invulnerable references.
  void Link() override;
  int32_t GetMountHurtDamage() const override { return m_mountHurtDamage; }
  int32_t GetDefinitionKind() const override { return 1; }
  void MarkDependenciesUsed() override;
  int32_t GetRightClaw() const override { return m_rightClaw; }
  int32_t GetLeftClaw() const override { return m_leftClaw; }
  bool GetDieAfterMount() const override { return m_dieAfterMount; }
  ImpactDef* GetInvulnerableImpact() const override { return m_impactedInvulnerable; }
  SoundDef* GetInvulnerableImpactSound() const override { return m_impactedSoundInvulnerable; }

  // Each runs its event with "this" = npc when its switch is on and a function is bound.
  void CallFatalityScript(LevelObject* npc) { CallScript(m_enableFatality, kFatalityScript, npc); }
  void CallOnInitScript(LevelObject* npc) { CallScript(m_enableOnInitScript, kOnInit, npc); }
  void CallOnHurtScript(LevelObject* npc) { CallScript(m_enableOnHurtScript, kOnHurt, npc); }
  void CallWhileIsScript(LevelObject* npc) { CallScript(m_enableWhileIsScript, kWhileIs, npc); }

  ScriptInstance* GetScript() const { return m_script.get(); }
  const NodeList& GetOrbs() const { return m_orbs; }
  CharacterDef* GetWartNpc() const { return m_wartNpc; }
  ImpactDef* GetWartImpact() const { return m_wartImpact; }
  ImpactDef* GetChangeWeaponSetImpact() const { return m_changeWeaponSetImpact; }

  int32_t m_deadMaterial = -1;
  int32_t m_icon = 0;
  int32_t m_rightClaw = 0;
  int32_t m_leftClaw = 0;
  int32_t m_aiType = 0;
  float m_turnSpeed = 0.0f;  // radians per second
  int32_t m_hpp = 0;
  bool m_moveInCooldown = false;
  bool m_chainAttacks = false;
  bool m_autoTarget = true;
  bool m_flying = false;
  float m_flyingDistance = 0.0f;
  bool m_enablePushLift = false;
  bool m_changeWeaponSetWithHits = false;
  int32_t m_changeWeaponSetImpactId = -1;
  bool m_enableImpactIfInvulnerable = false;
  int32_t m_impactedInvulnerableId = -1;
  int32_t m_impactedSoundInvulnerableId = -1;
  float m_runDistanceSq = 0.0f;
  float m_walkDistanceSq = 0.0f;
  bool m_enableBlock = false;
  float m_blockRangeSq = 0.0f;
  int32_t m_blockTime = 0;
  int32_t m_blockKeepTime = 0;
  float m_blockHP1 = 0.0f;
  float m_blockHP2 = 0.0f;
  float m_blockHP3 = 0.0f;
  int32_t m_weaponSwitch1 = 0;
  int32_t m_weaponSwitch2 = 0;
  Vector3 m_orbSpawnOffset;
  bool m_enableFatality = false;
  float m_enableFatalityPct = 0.0f;
  float m_disableFatalityPct = 0.0f;
  float m_minDistanceSq = 0.0f;
  float m_maxDistanceSq = 0.0f;
  int32_t m_mountHurtDamage = 0;
  float m_mountDamage = 0.0f;
  bool m_dieAfterMount = false;
  float m_runRotateSpeed = 0.0f;     // radians
  float m_runCollisionAngle = 0.0f;  // radians
  bool m_invulnerableFat = false;
  bool m_hideMcShadow = false;
  bool m_checkGround = false;
  bool m_skipRotation = false;
  bool m_enableOnInitScript = false;
  bool m_enableOnHurtScript = false;
  bool m_enableWhileIsScript = false;
  bool m_enableReactionAttack = false;
  int32_t m_reactionAttackNumHits = 0;
  int32_t m_reactionAttackTime = 0;
  bool m_enableWarts = false;
  std::unique_ptr<ModelBlock> m_wartModel;
  int32_t m_wartNpcId = -1;
  int32_t m_wartImpactId = -1;
  int32_t m_wartAttackLabel = 0;
  int32_t m_fShadowModel = 0;
  int32_t m_fShadowMaterial = 0;
  Vector3 m_fShadowScale;

 private:
  void CallScript(bool enabled, int32_t event, LevelObject* npc);

  ScriptHost* m_scriptHost = nullptr;  // not owned
  std::unique_ptr<ScriptInstance> m_script;
  NodeList m_orbs;
  CharacterDef* m_wartNpc = nullptr;                  // not owned
  ImpactDef* m_wartImpact = nullptr;                  // not owned
  ImpactDef* m_changeWeaponSetImpact = nullptr;       // not owned
  ImpactDef* m_impactedInvulnerable = nullptr;        // not owned
  SoundDef* m_impactedSoundInvulnerable = nullptr;    // not owned
};
