// The collectable showcase: the states of both kinds, the reward, and the two pictures.
#include "game/interface/hud/CollectableShowcase.h"

#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/sound/SoundMgr.h"
#include "render/RenderDriver.h"

namespace {

// Runs a timed full-screen picture for one collectable and hands out its reward when the picture
// ends. Start stores which collectable it is and sets the state to 0; Update moves the state on
// through 4 to -1, and Draw reads the alphas, offsets and state that Update left behind. The
// collectable is held by id and looked up again at each use. The reward is given as the state
// becomes -1, so until then the drawing still sees the new item as not yet taken.
constexpr uint32_t kCentred = 384;

// Ring, outline and fill frames and the in-progress and completing texts, by stat.
struct StatArt {
  int32_t ring, outline, fill, text, completeText;
};
// Row 0 is health and row 1 is mana, matching the m_stat == 1 test in GiveUpgrade. DrawUpgrade
// returns on any other stat before it indexes this table.
constexpr StatArt kStatArt[2] = {{113, 110, 109, 134, 136}, {112, 108, 107, 135, 137}};

// White with the opacity in the top byte: 0.5 gives 127, so 0x7FFFFFFF. The clamp matters because
// fades step past their ends and m_flashAlpha climbs to about 5; a negative float converted to
// unsigned is undefined, and a value above 255 would lose its high bits in the shift.
uint32_t AlphaColor(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  return static_cast<uint32_t>(a * 255.0f) << 24 | 0xFFFFFFu;
}

// Half the width and height, without left and top, so the point is relative to the viewport's own
// corner. With no driver the result is 240, 160.
void ViewportCentre(int32_t* cx, int32_t* cy) {
  RenderDriver* driver = GetRenderDriver();
  const ScreenRect view = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  *cx = (view.right - view.left) >> 1;
  *cy = (view.bottom - view.top) >> 1;
}

}  // namespace

// Without an application or a bank table both banks are null, and Draw then returns at once.
void CollectableShowcase::Init() {
  GameApp* app = GameApp::GetInstance();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  Init(banks ? banks[kArtBank] : nullptr, banks ? banks[kPanelBank] : nullptr);
}

void CollectableShowcase::Init(Sprite* artBank, Sprite* panelBank) {
  m_artBank = artBank;
  m_panelBank = panelBank;
  m_flashPlayer = std::make_unique<SpriteAnimPlayer>(artBank);
}

// What the hero already has is visible from the start, so m_fillAlpha and m_ownedAlpha begin at 1,
// while the ring and the new item fade in from 0. The id must be stored before ReportBadData,
// which finds the definition through it.
void CollectableShowcase::Start(int32_t kind, int32_t stat, int32_t definitionId) {
  m_state = 0;
  m_kind = kind;
  m_stat = stat;
  m_definitionId = definitionId;
  m_itemAlpha = 0.0f;
  m_ringAlpha = 0.0f;
  m_fillAlpha = 1.0f;
  m_time = 0;
  m_segmentCount = 0;
  m_ownedAlpha = 1.0f;
  m_weaponScreen = false;
  ReportBadData();
}

// Changes nothing but the log, so a showcase with bad data still runs through its states.
void CollectableShowcase::ReportBadData() const {
  const CollectableDef* def = Definition();
  if (!def) {
    Log("showcase: no collectable %d; nothing is shown and nothing given", m_definitionId);
    return;
  }
  if (m_kind == kUpgrade && def->m_gemsUpgrade <= 0)
    Log("showcase: collectable %d has GemsUpgrade %d; no segment is drawn and no set completes", def->m_id,
        def->m_gemsUpgrade);
  if (m_kind != kSign) return;
  if (def->m_sign < 0 || def->m_sign >= OrbMgr::kSignCount)
    Log("showcase: collectable %d has Sign %d, outside 0 to 11; it is not drawn and counts for no sign", def->m_id,
        def->m_sign);
  OrbMgr* orbs = OrbMgr::Peek();
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
  int32_t counts[4] = {};
  for (int32_t i = 0; orbs && defs && i < OrbMgr::kSignCount; ++i) {
    const CollectableDef* sign = defs->Find(orbs->GetSignDefId(i));
    if (!sign) continue;
    // The range check has to come first because the group indexes counts. The count rises before
    // it is compared, so the first three signs of a group pass and the fourth is logged.
    if (sign->m_signGroup < 0 || sign->m_signGroup > 3)
      Log("showcase: sign %d has SignGroup %d, outside 0 to 3; it is left off the ring", i, sign->m_signGroup);
    else if (++counts[sign->m_signGroup] > kSignsPerGroup)
      Log("showcase: sign %d is the fourth of group %d; it is left off the ring", i, sign->m_signGroup);
  }
}

const CollectableDef* CollectableShowcase::Definition() const {
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
  return defs ? defs->Find(m_definitionId) : nullptr;
}

int32_t CollectableShowcase::Update(int32_t dtMs) {
  if (m_state == -1) return 0;
  if (m_kind == kUpgrade) UpdateUpgrade(dtMs);
  else if (m_kind == kSign) UpdateSign(dtMs);
  else m_state = -1;
  if (m_state != -1) return 1;
  // UpdateSign has already counted the new sign here, so exactly one owned sign means it was the
  // first. This call then returns 1 once more with m_weaponScreen set, and the next returns 0 at
  // the top because the state is -1.
  if (m_kind == kSign && g_difficulty != 2) {
    OrbMgr* orbs = OrbMgr::Peek();
    int32_t owned = 0;
    for (int32_t i = 0; orbs && i < OrbMgr::kSignCount; ++i) owned += orbs->GetSignValue(i) != 0;
    if (owned == 1 && !m_weaponScreen) {
      m_weaponScreen = true;
      return 1;
    }
  }
  return 0;
}

// An upgrade calls this on every step of its closing fade and a sign once, so anything added here
// must stand being repeated.
void CollectableShowcase::CloseCinematic() {
  if (GameplayState* state = GetCurrentGameplayState()) state->SetPickupCinematic(false);
  GamePlayUI::GetInstance()->SetCinematicEnabled(false, false, true);
  if (SoundMgr* sounds = SoundMgr::PeekInstance()) sounds->StopSound(kPickupSound, 0.1f);
}

// Unskipped, the states last 500 ms for the slide, 1000 ms for the ring to appear, 5000 ms with
// the panel, 250 ms for the ring to go and about 333 ms for the rest. A call leaves at most one
// state, so a long step cannot jump over one.
void CollectableShowcase::UpdateUpgrade(int32_t dt) {
  const float t = static_cast<float>(dt);
  switch (m_state) {
    case 0: {
      const CollectableDef* def = Definition();
      m_segmentCount = def ? def->m_gemsUpgrade : 0;
      m_time += dt;
      // At 0.002 per millisecond the way takes 500 ms, so 250 ms gives an offset of 200. The last
      // step can overshoot, which is why the exact 0 is set below.
      m_ringOffset = Lerp(400.0f, 0.0f, static_cast<float>(m_time) * 0.002f);
      if (m_time >= 500) {
        m_time = 0;
        m_ringOffset = 0.0f;
        m_state = 1;
      }
      break;
    }
    case 1:
      m_ringAlpha += t * 0.001f;
      if (m_ringAlpha >= 1.0f) {
        m_ringAlpha = 1.0f;
        m_time = 0;
        m_state = 2;
      }
      break;
    case 2:
      m_itemAlpha = std::min(m_itemAlpha + t * 0.001f, 1.0f);
      m_time += dt;
      if (m_time >= 5000) m_state = 3;
      break;
    case 3:
      m_ringAlpha -= t * 0.004f;
      if (m_ringAlpha <= 0.0f) {
        m_ringAlpha = 0.0f;
        m_state = 4;
      }
      break;
    // Skip lands here from whatever state was running. If the item had not begun to show,
    // m_itemAlpha is 0 and the first step already ends the fade and gives the reward. The state is
    // -1 by then, so GiveUpgrade is not reached again until another Start.
    case 4:
      CloseCinematic();
      m_itemAlpha -= t * 0.003f;
      m_fillAlpha -= t * 0.003f;
      if (m_itemAlpha <= 0.0f) {
        m_itemAlpha = 0.0f;
        m_fillAlpha = 0.0f;
        m_state = -1;
        GiveUpgrade();
      }
      break;
    default:
      break;
  }
}

// Counts the gem, then raises the stat's bonus if that gem completes a set. With five to a set the
// tenth gem gives 10 % 5 == 0 and adds m_valueUpgrade; the eleventh leaves the bonus alone.
void CollectableShowcase::GiveUpgrade() {
  const CollectableDef* def = Definition();
  OrbMgr* orbs = OrbMgr::Get();
  if (!def) return;
  const bool mana = m_stat == 1;
  const int32_t counter = mana ? OrbMgr::kManaGems : OrbMgr::kHealthGems;
  const int32_t taken = orbs->GetCounter(counter) + 1;
  orbs->SetCounter(counter, taken);
  CheckPurchaseAchievements(*def);
  // A definition without segments completes nothing (the modulo would divide by zero).
  if (def->m_gemsUpgrade > 0 && taken % def->m_gemsUpgrade == 0) {
    const int32_t bonus = mana ? OrbMgr::kMaxManaBonus : OrbMgr::kMaxHealthBonus;
    orbs->SetCounter(bonus, orbs->GetCounter(bonus) + def->m_valueUpgrade);
  }
  // Each gem refills its own stat, whether or not it completed a set: 30 of 100 becomes min(130,
  // 100) = 100. This follows the bonus update so that a maximum which counts the bonus is already
  // the larger one.
  if (MainCharacter* hero = g_hero) {
    if (mana) hero->m_mana = std::min(hero->m_mana + hero->GetMaxMana(), hero->GetMaxMana());
    else hero->m_health = std::min(hero->m_health + hero->GetMaxHealth(), hero->GetMaxHealth());
  }
  // The gauges show the new size at once.
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SnapGauges();
}

// Unskipped, the ring takes 1000 ms, the icon 500 ms, the flash and panel 5000 ms and the fade
// 1000 ms. Unlike an upgrade, the close is a single step without a fade of its own.
void CollectableShowcase::UpdateSign(int32_t dt) {
  const float t = static_cast<float>(dt);
  switch (m_state) {
    case 0:
      m_ringAlpha += t * 0.001f;
      if (m_ringAlpha >= 1.0f) {
        m_ringAlpha = 1.0f;
        m_itemAlpha = 0.0f;
        m_time = 0;
        m_state = 1;
      }
      break;
    case 1:
      m_itemAlpha += t * 0.002f;
      if (m_itemAlpha >= 1.0f) {
        m_itemAlpha = 1.0f;
        m_state = 2;
        if (m_flashPlayer) {
          m_flashPlayer->SetAnimation(kFlashAnimation, false);
          m_flashPlayer->SetBlendMode(Sprite::kBlendAdditive);
        }
        m_flashAlpha = 0.0f;
        m_time = 0;
      }
      break;
    case 2:
      if (m_flashPlayer) m_flashPlayer->Update(dt);
      m_time += dt;
      m_flashAlpha += t * 0.001f;
      if (m_time >= 5000) m_state = 3;
      break;
    case 3:
      m_ringAlpha -= t * 0.001f;
      m_itemAlpha -= t * 0.001f;
      m_ownedAlpha -= t * 0.001f;
      if (m_ringAlpha <= 0.0f) {
        m_ringAlpha = 0.0f;
        m_state = 4;
      }
      break;
    case 4: {
      CloseCinematic();
      // The state ends before the definition is checked, so a missing one still closes the
      // showcase, just without a reward.
      m_state = -1;
      const CollectableDef* def = Definition();
      if (!def) break;
      OrbMgr* orbs = OrbMgr::Get();
      orbs->SetSignValue(def->m_sign, orbs->GetSignValue(def->m_sign) + 1);
      CheckPurchaseAchievements(*def);
      break;
    }
    default:
      break;
  }
}

void CollectableShowcase::Draw(int32_t dx, int32_t dy) {
  if (m_state == -1 || !m_artBank) return;
  if (m_kind == kUpgrade) DrawUpgrade(dx, dy);
  else if (m_kind == kSign) DrawSign(dx, dy);
}

// A negative signText leaves out the second text. The scale stays set on the bank, so it goes back
// to 1 straight after the frame.
void CollectableShowcase::DrawPanel(int32_t textId, int32_t signText, int32_t dx, int32_t dy) {
  int32_t cx = 0, cy = 0;
  ViewportCentre(&cx, &cy);
  if (m_panelBank) {
    m_panelBank->SetScale(1.7f, 1.5f, 1.0f);
    m_panelBank->DrawFrame(kPanelFrame, cx, cy, kCentred);
    m_panelBank->SetScale(1.0f, 1.0f, 1.0f);
  }
  GuiManager* gui = GuiManager::PeekInstance();
  if (!gui) return;
  gui->DrawRowTextBoxById(textId, kTextLayout, 1, dx, dy);
  if (signText >= 0) gui->DrawRowTextBoxById(signText, kTextLayout, 2, dx, dy);
}

void CollectableShowcase::DrawUpgrade(int32_t dx, int32_t dy) {
  const CollectableDef* def = Definition();
  OrbMgr* orbs = OrbMgr::Peek();
  if (!def || m_stat < 0 || m_stat > 1) return;
  const StatArt& art = kStatArt[m_stat];
  const int32_t n = def->m_gemsUpgrade;
  const int32_t taken = orbs ? orbs->GetCounter(m_stat == 1 ? OrbMgr::kManaGems : OrbMgr::kHealthGems) : 0;
  // The gem is not counted yet, so the remainder is the index of the new segment. With n = 5 and 7
  // taken, c is 2: segments 0 and 1 are filled, 2 lights up, 3 and 4 stay outlines.
  const int32_t c = n > 0 ? taken % n : 0;
  int32_t cx = 0, cy = 0;
  ViewportCentre(&cx, &cy);
  Sprite& bank = *m_artBank;
  auto at = [&](float radius, float angle, int32_t* x, int32_t* y) {
    *x = static_cast<int32_t>(CosOffset(static_cast<float>(cx), radius, angle));
    *y = static_cast<int32_t>(SinOffset(static_cast<float>(cy), radius, angle));
  };
  for (int32_t i = 0; n >= 1 && i < n; ++i) {
    const float h = static_cast<float>(i) * (2.0f * kPi / static_cast<float>(n)) + 0.0001f;
    int32_t x, y;
    at(m_ringOffset + 75.0f, h + kPi / 2.0f, &x, &y);
    bank.SetRotation(0.0f, 0.0f, h);
    bank.SetColor(AlphaColor(m_ringAlpha));
    bank.DrawFrame(art.ring, x, y, kCentred);
    bank.SetRotation(0.0f, 0.0f, 0.0f);
  }
  for (int32_t i = 0; n >= 1 && i < m_segmentCount; ++i) {
    // Segments start half a turn away from the ring pieces and share their spacing, 72 degrees for
    // n = 5. The quarter turn added to the position, but not to the rotation, sets each picture
    // across its radius.
    const float l = static_cast<float>(i) * (2.0f * kPi / static_cast<float>(n)) + 3.1416926f;
    int32_t x, y;
    at(m_ringOffset + 80.0f, l + kPi / 2.0f, &x, &y);
    bank.SetRotation(0.0f, 0.0f, l);
    for (int32_t frame : {kSegmentBaseFrame, art.outline}) {
      bank.SetColor(AlphaColor(m_fillAlpha));
      bank.DrawFrame(frame, x, y, kCentred);
    }
    if (i < c || i == c) {
      bank.SetColor(AlphaColor(i < c ? m_fillAlpha : m_itemAlpha));
      bank.DrawFrame(art.fill, x, y, kCentred);
    }
    bank.SetRotation(0.0f, 0.0f, 0.0f);
  }
  // The last open place, such as c = 4 of 5, means this gem completes the set, which selects the
  // other text.
  if (m_state == 2) DrawPanel(c == n - 1 ? art.completeText : art.text, -1, dx, dy);
}

void CollectableShowcase::DrawSign(int32_t dx, int32_t dy) {
  const CollectableDef* def = Definition();
  OrbMgr* orbs = OrbMgr::Peek();
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
  if (!def || !orbs || !defs) return;
  int32_t cx = 0, cy = 0;
  ViewportCentre(&cx, &cy);
  Sprite& bank = *m_artBank;
  // The ring shrinks from about full size to 0.56 as it fades in. From state 3 on the scale is
  // fixed, since m_ringAlpha falls again and would make the ring grow back.
  const float s = m_state > 2 ? 0.56f : Lerp(1.001f, 0.56f, m_ringAlpha);
  bank.SetScale(s, s, 1.0f);
  bank.SetColor(AlphaColor(m_ringAlpha));
  bank.DrawFrame(kSignRingFrame, cx, cy, kCentred);
  bank.SetScale(1.0f, 1.0f, 1.0f);
  const float radius = s * 176.78572f;
  for (int32_t& count : m_groupCounts) count = 0;
  for (int32_t i = 0; i < OrbMgr::kSignCount; ++i) {
    const CollectableDef* sign = defs->Find(orbs->GetSignDefId(i));
    // Groups outside 0 to 3, and a fourth sign of a group (which would take the next group's
    // place), are left off the ring (Start said so).
    if (!sign || sign->m_signGroup < 0 || sign->m_signGroup > 3) continue;
    const int32_t g = sign->m_signGroup;
    const int32_t k = m_groupCounts[g]++;
    if (k >= kSignsPerGroup) continue;
    // Twelve places 30 degrees apart, three to a group: the second sign of group 1 has 3 * 1 + 1 =
    // 4 and stands at 120 degrees. The full turn added does not move it.
    const float theta = static_cast<float>(3 * g + k) * (kPi / 6.0f) + 2.0f * kPi;
    const int32_t x = static_cast<int32_t>(CosOffset(static_cast<float>(cx), radius, theta));
    const int32_t y = static_cast<int32_t>(SinOffset(static_cast<float>(cy), radius, theta));
    const int32_t frame = bank.GetAnimFrameIndex(i + 2, 0);
    // Ownership is tested first, so a sign the hero already has is drawn as owned even when it is
    // the one being shown, without growing or flashing.
    if (orbs->GetSignValue(i) != 0) {
      bank.SetScale(s, s, 1.0f);
      bank.SetColor(AlphaColor(m_ownedAlpha));
      bank.DrawFrame(frame, x, y, kCentred);
    } else if (i == def->m_sign) {
      const float s2 = m_state > 2 ? 0.56f : Lerp(2.001f, 0.56f, m_itemAlpha);
      bank.SetScale(s2, s2, 1.0f);
      bank.SetColor(AlphaColor(m_itemAlpha));
      bank.DrawFrame(frame, x, y, kCentred);
      bank.SetScale(1.0f, 1.0f, 1.0f);
      if (m_state == 2) {
        bank.SetColor(AlphaColor(m_flashAlpha));
        Sprite::SetBlendMode(Sprite::kBlendAdditive);
        bank.DrawFrame(kSignFlashFrame, x, y, 0);
        // The blend mode is set on the class rather than on this bank, so it has to go back to
        // alpha before anything else is drawn.
        Sprite::SetBlendMode(Sprite::kBlendAlpha);
        if (m_flashPlayer && !m_flashPlayer->IsFinished()) m_flashPlayer->DrawAt(x, y);
      }
    }
  }
  const bool validSign = def->m_sign >= 0 && def->m_sign < OrbMgr::kSignCount;
  if (m_state == 2) DrawPanel(244, validSign ? 245 + def->m_sign : -1, dx, dy);
  // Owned signs leave the bank at scale s, so it is put back here.
  bank.SetScale(1.0f, 1.0f, 1.0f);
}
