// SpecialAttack: the hero's special (magic) attacks, level records of type 197. Each record
// becomes the class its "specialAttackType" names and is kept in the level's special-attack table
// under that type number (the first of two with one type is the one found). A state with
// "IsSpecialAttack" names by its "SpecialAttack" the type it runs: entering it starts the attack,
// leaving it stops it (MainCharacter::SwitchSpecialAttack). While active the hero updates it each
// step and it spends mana by the level block of the current magic level (0 to 4).
#pragma once
#include <cstdint>

#include "game/application/ObjectTable.h"
#include "game/characters/ManaPoolDef.h"

class Character;
class LevelNode;

class SpecialAttack {
 public:
  static constexpr int32_t kRecordType = 197;
  static constexpr int32_t kLevelCount = 5;
  // ConsumeMana phases.
  static constexpr int32_t kPhaseStart = 0;
  static constexpr int32_t kPhaseTick = 1;
  static constexpr int32_t kPhaseRelease = 2;
  // The state-machine event sent when a mana computation leaves the owner with none.
  static constexpr int32_t kOutOfManaEvent = 15;
  // The kill kind a special attack's damage reports.
  static constexpr int32_t kKillKindSpecial = 2;
  // The types that have classes of their own; every other builds a DefaultSpecialAttack.
  static constexpr int32_t kImplodeExplode = 0;
  static constexpr int32_t kFlapManeuver = 3;
  static constexpr int32_t kMegaMeteor = 7;
  static constexpr int32_t kMeteorRain = 8;
  static constexpr int32_t kElectric = 10;

  SpecialAttack() = default;
  virtual ~SpecialAttack() = default;
  SpecialAttack(const SpecialAttack&) = delete;
  SpecialAttack& operator=(const SpecialAttack&) = delete;

  // The class of the record's "specialAttackType", loaded from the record; null only when out of
  // memory.
  static SpecialAttack* Create(LevelNode& record);
  // The factory's creator for record type 197: the attack goes into the table under its type.
  static void RegisterLevelKind();
  // The level's table; null before the first attack.
  static ObjectTable<SpecialAttack>* Table() { return ObjectTable<SpecialAttack>::Get(); }
  // The attack registered under the type; null when none.
  static SpecialAttack* Find(int32_t type);

  // "specialAttackType", "minRange", "maxRange", then "Level1" to "Level5".
  virtual void Load(LevelNode& record);
  virtual void SetOwner(Character* owner) { m_owner = owner; }
  // The base spends the start phase; the kinds also set active. 1 when started.
  virtual int32_t Start();
  // The release phase, then the owner's OnSpecialAttackStopped.
  virtual void Stop();
  virtual void Update(int32_t dtMs);
  // Called each step while the attack is not active.
  virtual void UpdateIdle(int32_t dtMs) { (void)dtMs; }

  // Mana of one phase at the current magic level: the start fixes the charge of fixed and
  // charged costs, a tick drains (continuous) or charges (charged), the release pays the charge.
  // Event 15 goes to the owner's machine whenever it is left without mana.
  void ConsumeMana(int32_t phase, int32_t dtMs);

  bool IsActive() const { return m_active != 0; }
  int32_t GetActive() const { return m_active; }
  int32_t GetType() const { return m_specialAttackType; }
  float GetMinRange() const { return m_minRange; }
  float GetMaxRange() const { return m_maxRange; }
  float GetCharge() const { return m_charge; }
  Character* GetOwner() const { return m_owner; }
  // The level block a mana computation last used (0 to 4).
  int32_t GetLevelIndex() const { return m_levelIndex; }
  void SetLevelIndex(int32_t index);
  const ManaConsumptionLevel& GetLevel(int32_t index) const;
  const ManaConsumptionLevel& GetCurrentLevel() const { return GetLevel(m_levelIndex); }
  // The owner's current magic level, 0 when it has none (no magic orbs, no owner).
  int32_t GetMagicLevel() const;

 protected:
  // True when the owner exists and has mana left.
  bool OwnerHasMana() const;
  void SendOutOfMana();

  // Non-zero while the attack runs; the implode attack counts its phases in it.
  int32_t m_active = 0;
  int32_t m_specialAttackType = -1;
  float m_minRange = 0.0f;
  float m_maxRange = 0.0f;
  ManaConsumptionLevel m_levels[kLevelCount];
  float m_charge = 0.0f;
  Character* m_owner = nullptr;  // the hero; not owned
  int32_t m_levelIndex = 0;
};

// Every type without a class of its own: mana only; the states' tracks show the rest.
class DefaultSpecialAttack final : public SpecialAttack {
 public:
  int32_t Start() override;
  void Stop() override;
  void Update(int32_t dtMs) override;
};
