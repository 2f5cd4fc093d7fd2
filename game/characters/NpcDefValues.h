// NpcDefValues: the keys of an NPC definition ("NPCDef", record type 167) that the NPC, its brain
// and its behaviours read, kept beside the definition (the definition record itself keeps only
// its state machine). The attack rows stand in for the weapon sets' attack list the chooser picks
// from. Values of a definition without a record of its own are the defaults below.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class CharacterDef;
class LevelNode;

// One attack the chooser may pick.
struct NpcAttack {
  int32_t weight = 1;
  float range = 3.0f;     // "AttackRange": the target is nearer than this
  float rangeMin = 0.0f;  // "AttackRangeMin": and at least this far
  float angle = 360.0f;   // "AttackAngle", degrees: the target within half of it of the facing
  int32_t lockTimer = 0;  // "LockTimer", ms
  int32_t cooldown = 0;   // "Cooldown", ms
  bool onlyIfAttackedBefore = false;
  int32_t stateLabel = -1;  // "AttackLabel": the attack state's label
  float damage = 10.0f;     // "Damage" dealt when the attack lands
};

struct NpcOrbDrop {
  int32_t type = 0;
  int32_t quantity = 0;
};

struct NpcDefValues {
  int32_t id = -1;
  int32_t aiType = 1;
  float health = 100.0f;
  int32_t modelId = 0;
  Vector3 collision = Vector3(0.8f, 0.8f, 2.0f);
  float turnSpeed = 3.14159265f;  // radians per second
  float distanceToRun = 8.0f;
  float distanceToWalk = 6.0f;
  bool enableReactionAttack = false;
  int32_t reactionAttackNumHits = 3;
  int32_t reactionAttackTime = 1000;
  bool enableWarts = false;
  int32_t wartNpc = -1;
  int32_t wartModel = 0;
  int32_t wartImpactRef = -1;
  bool flying = false;
  float flyingDistance = 0.0f;
  bool invulnerableFat = false;
  bool chainAttacks = false;
  bool moveInCooldown = false;
  bool enableBlock = false;
  float blockRange = 0.0f;
  int32_t blockTime = 0;
  int32_t blockKeepTime = 0;
  float blockHP1 = 0.0f;
  float mountDamage = 0.0f;
  bool enablePushLift = false;
  bool enableImpactIfInvulnerable = false;
  Vector3 orbSpawnOffset;
  int32_t shadowModel = 0, shadowMaterial = 0;
  float shadowScale = 1.0f;
  int32_t fShadowModel = 0, fShadowMaterial = 0;
  float fShadowScale = 1.0f;
  int32_t material = 0;
  int32_t deadMaterial = 0;
  std::vector<NpcOrbDrop> orbs;
  std::vector<NpcAttack> attacks;

  void Load(const LevelNode& record);
  // The largest "AttackRange" and smallest "AttackRangeMin" of the attacks (3 and 0 without any).
  float MaxAttackRange() const;
  float MinAttackRange() const;

  // The values kept for a definition; the defaults for one never registered or null.
  static const NpcDefValues& For(const CharacterDef* def);
  static void Register(const CharacterDef* def, const LevelNode& record);
  static void Set(const CharacterDef* def, const NpcDefValues& values);
  static void Clear();
};
