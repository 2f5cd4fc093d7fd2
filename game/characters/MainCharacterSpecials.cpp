// The hero's side of the special attacks: starting and stopping them with the state machine's
// special states, updating them each step and refilling mana when none runs.
#include "game/characters/MainCharacter.h"

#include "game/characters/CharacterState.h"
#include "game/characters/MCDef.h"
#include "game/characters/SpecialAttack.h"
#include "game/level/GameplayData.h"

namespace {
// The element whose upgrades in all three slots make mana refill.
constexpr int32_t kManaElement = 0;
}  // namespace

void MainCharacter::SwitchSpecialAttack(CharacterState* oldState, CharacterState* newState) {
  if (newState && newState->m_isSpecialAttack) {
    SpecialAttack* attack = SpecialAttack::Find(newState->m_specialAttack);
    if (attack && !attack->IsActive()) attack->Start();
  } else if (oldState && oldState->m_isSpecialAttack) {
    SpecialAttack* attack = SpecialAttack::Find(oldState->m_specialAttack);
    if (attack && attack->IsActive()) attack->Stop();
  }
}

void MainCharacter::OnSpecialAttackStopped(void* specialAttack) {
  SpecialAttack* attack = static_cast<SpecialAttack*>(specialAttack);
  if (!attack) return;
  attack->SetLevelIndex(attack->GetMagicLevel());
  m_manaRestoreDelay = attack->GetCurrentLevel().m_manaRestoreDelay;
}

void MainCharacter::UpdateMana(int32_t dtMs) {
  bool anyActive = false;
  if (ObjectTable<SpecialAttack>* table = SpecialAttack::Table()) {
    for (SpecialAttack* attack : table->Items()) {
      if (!attack) continue;
      if (attack->IsActive()) {
        anyActive = true;
        attack->Update(dtMs);
      } else {
        attack->UpdateIdle(dtMs);
      }
    }
  }
  if (anyActive) return;
  if (m_manaRestoreDelay > 0) {
    m_manaRestoreDelay -= dtMs;
    return;
  }
  if (!m_weaponSets.HasElement(kManaElement)) return;
  const CharacterDef* def = GetDefinition();
  if (!def || def->GetDefinitionKind() != 2) return;
  int32_t level = m_weaponSets.GetMagicOrbLevel(-1);
  if (level < 0) level = 0;
  if (level >= MCDef::kManaLevels) level = MCDef::kManaLevels - 1;
  const ManaPoolDef& pool = static_cast<const MCDef*>(def)->m_manaPools[level];
  // A restore time of 0 would divide by zero: such a pool does not refill.
  if (pool.m_manaRestoreTime <= 0) return;
  GameplayData* gameplay = GameplayData::Peek();
  const float fill = gameplay ? gameplay->GetCurrentDifficultyModifier().manaFillrateMod : 1.0f;
  const float rate = static_cast<float>(pool.m_maxManaValue) / static_cast<float>(pool.m_manaRestoreTime);
  const float mana = m_mana + static_cast<float>(dtMs) * rate * fill;
  const float maximum = GetMaxMana();
  m_mana = mana < maximum ? mana : maximum;
}

void MainCharacter::SetUpSpecialAttacks() {
  ObjectTable<SpecialAttack>* table = SpecialAttack::Table();
  if (!table) return;
  for (SpecialAttack* attack : table->Items()) {
    if (attack) attack->SetOwner(this);
  }
}
