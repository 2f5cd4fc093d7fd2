// The weapon screen's orb investment: orbs spent on damage or magic while their button is held.
#include "game/interface/menus/WeaponScreen.h"

#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/sound/SoundMgr.h"

// Spends orbs on the current set's magic or damage while the matching button is held, keeping a
// separate fraction and loop sound for each, and stops the sound and drops the fraction once the
// button is released or the hero is missing.
void WeaponScreen::UpdateSpend(int32_t dtMs, bool magic) {
  GuiManager* gui = GuiManager::GetInstance();
  SpriteButton* button = gui->FindButtonByRow(m_layout, m_buttons, m_buttonCount, magic ? kMagicRow : kDamageRow);
  float& fraction = magic ? m_magicSpendFraction : m_damageSpendFraction;
  int32_t& loop = magic ? m_magicLoopSound : m_damageLoopSound;
  if (!button || !button->IsTouching() || !g_hero) {
    StopLoop(&loop);
    fraction = 0.0f;
    return;
  }
  WeaponSets& sets = g_hero->GetWeaponSets();
  const int32_t level = magic ? sets.GetMagicOrbLevel(m_currentSet) : sets.GetDamageOrbLevel(m_currentSet);
  if (level > kTopLevel || g_hero->GetOrbs() < 1) {
    StopLoop(&loop);
  } else if (loop < 0) {
    // A negative handle means that no loop is playing, so the sound starts once and not on every
    // update.
    SoundMgr* sound = SoundMgr::PeekInstance();
    if (sound) loop = sound->Play(kSpendLoopSound, SoundMgr::kEffectsGroup, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  }
  fraction += static_cast<float>(dtMs) * kSpendRate;
  if (fraction < 1.0f) return;
  // Only whole orbs are spent and the rest carries over: 2.4 spends 2 and keeps 0.4, so short
  // updates lose nothing.
  const int32_t whole = static_cast<int32_t>(fraction);
  if (magic) g_hero->SpendOrbsOnMagic(m_currentSet, whole);
  else g_hero->SpendOrbsOnDamage(m_currentSet, whole);
  fraction -= static_cast<float>(whole);
}
