// The cheat state: its tap code and the effects of its flags.
#include "game/interface/menus/CheatState.h"

#include <cstdlib>
#include <cstring>

#include "core/Kernel.h"
#include "game/application/Achievements.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/input/TouchRect.h"
#include "game/level/OrbMgr.h"
#include "render/RenderDriver.h"

namespace {
// Recognises a secret sequence of corner taps and turns numbered flags into effects on the hero,
// the orb signs, the completion masks and the achievements. SetupTapZones gives the zones their
// rectangles, then UpdateTapCode is called step by step and reports a finished sequence. Apply
// stores a flag and runs its effect, while SetFlag only stores. All of it lives in one lazily
// created object, so flags last until DestroyInstance.
CheatState* s_instance = nullptr;
constexpr int32_t kZoneSize = 100;
constexpr int32_t kOrbsGift = 20000;
}  // namespace

CheatState* CheatState::GetInstance() {
  if (!s_instance) s_instance = new CheatState;
  return s_instance;
}

// Null until GetInstance has been called, so a caller can look without creating the state.
CheatState* CheatState::PeekInstance() { return s_instance; }

void CheatState::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CheatState::CheatState() {
  for (auto& zone : m_zones) zone = std::make_unique<TouchButton>();
  if (const char* code = std::getenv("SS_CHEAT_TAP_CODE")) {
    if (!SetTapCode(code)) Log("cheats: SS_CHEAT_TAP_CODE \"%s\" is not seven zones 0 to 2; the built-in code stays", code);
  }
}

// Parses into a local array and copies only after exactly seven digits, so a bad string leaves the
// old code whole. Commas and spaces are merely skipped: "2001020" equals "2,0,0,1,0,2,0". Null
// counts as no digits and fails.
bool CheatState::SetTapCode(const char* text) {
  int32_t code[kCodeLength] = {};
  int32_t n = 0;
  for (const char* p = text; p && *p; ++p) {
    if (*p == ',' || *p == ' ') continue;
    if (*p < '0' || *p > '2' || n == kCodeLength) return false;
    code[n++] = *p - '0';
  }
  if (n != kCodeLength) return false;
  std::memcpy(m_tapCode, code, sizeof code);
  return true;
}

void CheatState::SetupTapZones(TouchManager* touches) {
  RenderDriver* driver = GetRenderDriver();
  // Without a driver the view is 480 x 320, which puts zone 1 at x 380 and zone 2 at y 220.
  const ScreenRect view = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  const int32_t width = view.right - view.left, height = view.bottom - view.top;
  m_zones[0]->Init(touches, new TouchRect(0, 0, kZoneSize, kZoneSize));
  m_zones[1]->Init(touches, new TouchRect(width - kZoneSize, 0, kZoneSize, kZoneSize));
  m_zones[2]->Init(touches, new TouchRect(0, height - kZoneSize, kZoneSize, kZoneSize));
  m_tapIndex = 0;
  m_tapTimer = kTapWindowMs;
}

int32_t CheatState::UpdateTapCode(int32_t dtMs) {
  for (int32_t zone = 0; zone < 3; ++zone) {
    m_zones[zone]->Update(dtMs, TouchButton::kGlowFollow);
    if (m_zones[zone]->GetEvents() != TouchButton::kPressBegan) continue;
    // The index is tested first so that the code array is never read past its end.
    if (m_tapIndex >= kCodeLength || m_tapCode[m_tapIndex] != zone) {
      // A wrong zone is not a new first tap.
      m_tapIndex = 0;
      m_tapTimer = kTapWindowMs;
      continue;
    }
    ++m_tapIndex;
    m_tapTimer = kTapWindowMs;
    if (m_tapIndex >= kCodeLength) {
      m_tapIndex = 0;
      return 1;
    }
  }
  // Runs after the zones, so a correct tap in a 16 ms step leaves 1984 ms for the next one.
  m_tapTimer -= dtMs;
  if (m_tapTimer <= 0) {
    m_tapIndex = 0;
    m_tapTimer = kTapWindowMs;
  }
  return 0;
}

uint8_t CheatState::GetFlag(int32_t flag) const { return flag >= 0 && flag < kFlagCount ? m_flags[flag] : 0; }

void CheatState::SetFlag(int32_t flag, uint8_t value) {
  if (flag >= 0 && flag < kFlagCount) m_flags[flag] = value;
}

// Only flag 6 passes the value on; the other effects run even for value 0. Without a hero the hero
// effects are skipped, but the flag is still stored. Flags 9 and 10 have no effect here and are
// just kept for readers.
void CheatState::Apply(int32_t flag, uint8_t value) {
  if (flag < 0 || flag >= kFlagCount) return;
  m_flags[flag] = value;
  MainCharacter* hero = g_hero;
  switch (flag) {
    case 0:
      // Every set of the hero becomes available (the count of sets, so the last one too).
      if (hero) g_weaponSetsAvailable = std::max(1, hero->GetWeaponSets().GetSetCount());
      break;
    case 1:
      for (int32_t which = 0; which < 4; ++which) SetCompletionMask(which, 0xFFFFFFFFu);
      SaveAchievements();
      break;
    case 2:
      if (hero) hero->AddOrbs(kOrbsGift);
      // Cleared so that the flag does not stay set after a one-time gift.
      m_flags[flag] = 0;
      break;
    case 3:
      if (hero) hero->m_health = hero->GetMaxHealth();
      break;
    case 4:
      if (hero) hero->m_mana = hero->GetMaxMana();
      break;
    case 5:
      // Only signs still at 0 are raised to 1; a sign with another value keeps it.
      if (OrbMgr* orbs = OrbMgr::Get())
        for (int32_t sign = 0; sign < OrbMgr::kSignCount; ++sign)
          if (orbs->GetSignValue(sign) == 0) orbs->SetSignValue(sign, 1);
      break;
    case 6:
      g_debugNoDamage = value;
      break;
    case 7:
      if (hero) hero->TakeHit(nullptr, hero->GetMaxHealth(), true);
      m_flags[flag] = 0;
      break;
    case 8:
      m_flags[flag] = 0;
      break;
    case 11:
      CompleteAllAchievements();
      break;
    default:
      break;
  }
}
