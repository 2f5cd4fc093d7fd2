// The HUD's panels and messages: the orb and counter panels, the reward panel, the wave counter
// and the checkpoint effect.
#include "game/interface/hud/GamePlayUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Kernel.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ShellBridge.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/NPCDef.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUIRows.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/ControlClock.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/OrbMgr.h"
#include "game/script/ScriptHost.h"
#include "render/RenderDriver.h"

using namespace hud_rows;

// Draws the panels that show for a limited time and fills the sliding notice. The Show calls only
// store a time and values; DrawPanels, reached through DrawControls, draws each panel whose time
// is still positive, so a hidden HUD hides them as well. The wave texts take another path: they
// are built into m_panelText1 and m_panelText2 and given to m_slidingPanel, which Draw shows even
// when the HUD is hidden. The checkpoint effect is started here by a flag that the drawing code
// reads.
void GamePlayUI::DrawPanels(int32_t e, MainCharacter* hero) {
  FontSet* fonts = FontSet::GetInstance();
  if (m_orbPanelTime > 0) {
    const RowSprite orb = ReadRow(kOrbPanelRow);
    if (orb.sprite) {
      DrawAdditive(orb.sprite, kOrbBoxFrame, orb.x - e, orb.y);
      orb.sprite->DrawFrame(kOrbFrame, orb.x - e, orb.y, 0);
      int32_t mx = 0, my = 0;
      // Marker 0 of the box frame says where the number goes. Without a font, a hero or that
      // marker, the box and the orb still appear, just without a number.
      if (fonts && hero && orb.sprite->GetMarkerPosition(kOrbBoxFrame, 0, &mx, &my)) {
        const GameApp* app = GameApp::GetInstance();
        fonts->DrawString(fonts->FormatNumber(hero->GetOrbs(), app ? app->GetLanguage() : 0), orb.x - e + mx, orb.y + my,
                          kLeftMiddle, kPanelFont, 0, false, false);
      }
    }
  }
  if (m_counterPanelTime > 0) {
    const RowSprite counter = ReadRow(kCounterPanelRow);
    if (counter.sprite && counter.frame >= 0) {
      DrawAdditive(counter.sprite, counter.frame, counter.x + e, counter.y);
      int32_t mx = 0, my = 0;
      if (fonts && counter.sprite->GetMarkerPosition(counter.frame, 0, &mx, &my)) {
        const int32_t x = counter.x + e + mx, y = counter.y + my;
        // The label ends at the marker and the value starts there, so the two meet at the same
        // point however long either of them is.
        fonts->DrawString(Text(kCounterLabelText), x, y, kRightMiddle, kPanelFont, 0, false, false);
        // The longest int32_t, -2147483648, takes 11 characters and the terminator, so 16 are
        // enough.
        char value[16];
        std::snprintf(value, sizeof value, "%d", m_counterValue);
        fonts->DrawString(value, x, y, kLeftMiddle, kValueFont, 0, false, false);
      }
    }
  }
  if (m_rewardPanelTime > 0) DrawRewardPanel(e);
}

void GamePlayUI::DrawRewardPanel(int32_t e) {
  Sprite* bank = Gui()->GetSpriteBank(kRewardBank);
  FontSet* fonts = FontSet::GetInstance();
  if (!bank || !fonts) return;
  // The panel slides with the right-hand side of the HUD; everything centres on x = 400 + e.
  const int32_t cx = 400 + e;
  // Scale belongs to the shared bank, not to one draw, so it is set back to 1 after the plate and
  // after each icon.
  bank->SetScale(0.9f, 0.9f, 1.0f);
  bank->SetColor(0x77FFFFFFu);
  bank->DrawFrame(kRewardPlateFrame, 420 + e, 145, kSpriteCentred | kSpriteNoOffsets);
  bank->SetScale(1.0f, 1.0f, 1.0f);
  fonts->DrawString(Text(m_reward.textId), cx, 118, kCentreBoth, kPanelFont, 0, false, false);
  // Each present amount, then its icon 15 pixels on; the row is centred as a whole.
  static constexpr int32_t kIcons[3] = {38, 36, 37};
  // The texts are built in a first pass because the width of the whole row must be known before
  // its first item can be placed.
  std::string texts[3];
  int32_t widths[3] = {0, 0, 0};
  int32_t rowWidth = 0;
  int32_t present = 0;
  for (int32_t k = 0; k < 3; ++k) {
    if (m_reward.amounts[k] <= 0) continue;
    texts[k] = WithNumbers(Text(kRewardAmountText + k), {m_reward.amounts[k]});
    widths[k] = fonts->GetLineWidth(texts[k].c_str(), -1, kPanelFont);
    // An item takes its text, 15 pixels to the icon's centre and 15 beyond it, plus a gap of 15
    // before each item but the first. Texts 20 and 30 wide give 50 + 75 = 125.
    rowWidth += (present ? kRewardIconGap : 0) + widths[k] + 2 * kRewardIconGap;
    ++present;
  }
  // For that row of 125, x starts at cx - 62; the first icon is centred at cx - 27, the second
  // text starts at cx + 3 and its icon is at cx + 48. The advances in this loop must match the sum
  // above, or the row is no longer centred.
  int32_t x = cx - rowWidth / 2;
  for (int32_t k = 0; k < 3; ++k) {
    // The same test as in the first pass, so an amount of zero or less takes no room and leaves no
    // hole in the row.
    if (m_reward.amounts[k] <= 0) continue;
    fonts->DrawString(texts[k].c_str(), x, kRewardAmountY, kLeftMiddle, kPanelFont, 0, false, false);
    x += widths[k] + kRewardIconGap;
    bank->SetScale(0.5f, 0.5f, 1.0f);
    bank->DrawFrame(kIcons[k], x, kRewardAmountY, kSpriteCentred | kSpriteNoOffsets);
    bank->SetScale(1.0f, 1.0f, 1.0f);
    x += 2 * kRewardIconGap;
  }
  if (m_reward.bonus > 0) {
    const std::string bonus = WithNumbers(Text(kBonusText), {m_reward.bonus}) + " " + Text(kBonusLabelText);
    // The bonus goes below the amounts, or moves up into their line when there are none.
    fonts->DrawString(bonus.c_str(), cx, present ? 164 : kRewardAmountY, kCentreBoth, kPanelFont, 0, false, false);
  }
}

void GamePlayUI::ClearPanels() {
  // Only the times are reset; the counter value and the reward record stay until the next Show
  // call, and the sliding notice is not affected.
  m_orbPanelTime = 0;
  m_counterPanelTime = 0;
  m_rewardPanelTime = 0;
}

void GamePlayUI::ShowCounterMessage(int32_t n) {
  const char* text = Text(kWaveText);
  // An empty text falls back to a bare "%d", so wave 5 is then announced as "5".
  m_panelText1 = WithNumbers(*text ? text : "%d", {n});
  // The second label is cleared so that GetWaveLabel2 does not go on returning the best wave of an
  // earlier notice.
  m_panelText2.clear();
  m_slidingPanel.Show(m_panelText1.c_str(), nullptr);
}

void GamePlayUI::ShowWaveCounter() {
  // One of the two is enough: with current 0 and best 7 both lines are shown, the first with a 0.
  // With both below 1 the labels and the notice stay as they were.
  if (g_arenaWaveCurrent < 1 && g_arenaWaveBest < 1) return;
  // A text table without the lines still shows the numbers.
  const char* current = Text(kCurrentWaveText);
  const char* best = Text(kBestWaveText);
  m_panelText1 = WithNumbers(*current ? current : "%d", {g_arenaWaveCurrent});
  m_panelText2 = WithNumbers(*best ? best : "%d", {g_arenaWaveBest});
  m_slidingPanel.Show(m_panelText1.c_str(), m_panelText2.c_str());
}

void GamePlayUI::StartCheckpointEffect() {
  // Without the effect the flag is not raised, so the corner button's glow is not told of a
  // checkpoint either.
  if (!m_checkpointEffect) return;
  // The animation is set before the flag goes up, and a second checkpoint during the effect sets
  // it again.
  m_checkpointEffect->SetAnimation(kCheckpointAnim, false);
  m_checkpointPlaying = true;
}
