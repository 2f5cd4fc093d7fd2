// Drawing the HUD: its rows, its controls and their groups.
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

// Draws one frame of the HUD from the layout rows and the state the updates left behind. Draw
// turns the slide fraction into a pixel offset e and hands it down through DrawControls to the
// groups and panels; right-hand parts add it to x and left-hand parts subtract it, so the HUD
// parts in the middle. Later calls cover earlier ones, which fixes the order of bars, controls,
// fade and popups. Blend mode, colour and rotation are shared drawing state, so whoever changes
// them puts them back before the next part is drawn.
void GamePlayUI::DrawRowFrame(int32_t row, int32_t frame, int32_t dx, int32_t dy, bool additive) {
  const RowSprite r = ReadRow(row);
  // A negative frame stands for the row's own frame; when that is negative too, nothing is drawn.
  const int32_t f = frame >= 0 ? frame : r.frame;
  if (!r.sprite || f < 0) return;
  if (additive) DrawAdditive(r.sprite, f, r.x + dx, r.y + dy);
  else r.sprite->DrawFrame(f, r.x + dx, r.y + dy, 0);
}

// Hiding the HUD or ending the level removes only the controls and panels. The bars lie under the
// fade, while the achievement popup, the sliding notice and the checkpoint effect come after it
// and stay visible on a black screen.
void GamePlayUI::Draw() {
  DrawCinematicBars();
  GameplayState* state = GetCurrentGameplayState();
  const bool ending = state && state->GetSubState() == GameplayState::kSubLevelEnd;
  if (!m_hidden && !ending) {
    // A mini-game's prompt takes the place of all controls, gauges and panels while it is shown.
    if (MiniGame::IsPromptShown()) {
      MiniGame::Peek()->Draw();
    } else if (RenderDriver* driver = GetRenderDriver()) {
      const ScreenRect view = driver->GetViewport();
      // Half the viewport's width is the full slide: 480 pixels wide with a fraction of 0.25 gives
      // e = 60.
      const int32_t e = static_cast<int32_t>(static_cast<float>((view.right - view.left) / 2) * GetSlideFraction());
      DrawControls(e, m_hero ? m_hero : g_hero);
    }
  }
  DrawFade();
  m_achievementPopup.Draw(0, 0);
  m_slidingPanel.Draw(0, 0);
  if (m_checkpointPlaying && m_checkpointEffect) {
    const RowSprite corner = ReadRow(kCornerRow);
    m_checkpointEffect->DrawAt(corner.x, corner.y);
  }
  // The icons drawn before the HUD set the sign for this frame only.
  m_fatalitySign = false;
}

void GamePlayUI::DrawControls(int32_t e, MainCharacter* hero) {
  const bool menuLevel = IsMenuLevel();
  // Right-hand controls.
  if (m_swipeOnly) {
    // The swipe-only flag is tested before the hero's state, so it wins over riding and paths and
    // also works without a hero.
    DrawSwipeGroup(e);
  } else if (hero && (hero->IsRidingMount() || hero->IsOnPath())) {
    // On a mount or a path the swipe area shows only its glow, and the matching effect is drawn in
    // place of its usual picture. The mount keeps the action button, the path does not.
    m_swipe->DrawGlow(e, 0, false);
    if (hero->IsRidingMount()) {
      if (m_ridingEffect) m_ridingEffect->DrawOffset(e, 0);
      for (int32_t f : {kActionFrames[2][0], kActionFrames[2][1]}) m_actionButton->Draw(e, 0, true, f);
      m_actionButton->DrawGlow(e, 0, false);
    } else if (m_pathEffect) {
      m_pathEffect->DrawOffset(e, 0);
    }
  } else {
    DrawSwipeGroup(e);
    DrawButtonsGroup(e, hero);
  }
  // The stick on the left.
  if (m_stick->GetState() != TouchButton::kIdle)
    DrawAdditive(m_hudSprite, kHeldGlowFrame, m_stick->GetCenterX() - e, m_stick->GetCenterY());
  m_stick->Draw(-e, 0, true, -1);
  // Gauges and the selector.
  if (menuLevel) {
    // A menu level has no gauges, portrait or corner button; just the selector remains, and only
    // while the hero is in normal control.
    if (hero && hero->IsInNormalControl()) m_selector.Draw(-e, 0, m_fatalitySign);
  } else if (m_gaugeMode == 1) {
    // The target's gauge stands in for both hero gauges and the selector. It takes e on both axes
    // and so leaves diagonally; the icon below repeats the same shift of e - 60 to stay attached
    // to it.
    m_targetGauge.Draw(e - 60, e);
    const RowSprite icon = ReadRow(kTargetIconRow);
    if (icon.sprite) icon.sprite->DrawFrame(m_targetIcon + kTargetIconBase, icon.x + e - 60, icon.y + e, 0);
  } else {
    m_healthGauge.Draw(-e, 0);
    m_magicGauge.Draw(-e, 0);
    m_selector.Draw(-e, 0, m_fatalitySign);
  }
  if (!menuLevel) {
    // The value -1 keeps the row's own portrait; with a target the frame is replaced but the
    // position still comes from the row.
    DrawRowFrame(kPortraitRow, m_gaugeMode == 1 ? kTargetPortraitFrame : -1, -e, 0, false);
    const bool pressed = m_cornerButton->GetState() != TouchButton::kIdle;
    DrawRowFrame(kCornerRow, pressed ? kCornerPressedFrame : -1, -e, 0, false);
    m_cornerButton->DrawGlow(-e, 0, m_checkpointPlaying);
  }
  DrawPanels(e, hero);
}

void GamePlayUI::DrawSwipeGroup(int32_t e) {
  m_swipe->Draw(e, 0, true, -1);
  if (m_swipe->GetState() != TouchButton::kIdle)
    DrawAdditive(m_hudSprite, kHeldGlowFrame, m_swipe->GetCenterX() + e, m_swipe->GetCenterY());
  Sprite* effects = Gui()->GetSpriteBank(kEffectsBank);
  int32_t mx = 0, my = 0;
  if (m_flightMarkerSet >= 0 && m_flightEffect && effects &&
      effects->GetMarkerPosition(kFlightMarkerFrame, m_flightMarkerSet, &mx, &my)) {
    // The effect travels from the centre of the swipe area to the marker: for a marker at (40,
    // -20) and progress 0.5 it is drawn at (20, -10) from the centre. Progress above 1 stays at
    // the marker.
    const float p = std::min(m_flightProgress, 1.0f);
    m_flightEffect->DrawAt(m_swipe->GetCenterX() + e + static_cast<int32_t>(static_cast<float>(mx) * p),
                           m_swipe->GetCenterY() + static_cast<int32_t>(static_cast<float>(my) * p));
  }
  if (m_directionEffect && !m_directionEffect->IsFinished()) {
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    m_directionEffect->DrawOffset(e, 0);
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }
  if (m_chargeTime >= 1 && m_chargeEffect && m_hudSprite) {
    // Opacity grows with the charge time, reaching 127 at 1000 ms and the full 255 at 2000 ms,
    // where it is capped.
    const float alpha = std::min(static_cast<float>(m_chargeTime) * 0.1275f, 255.0f);
    m_hudSprite->SetColor(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    m_chargeEffect->DrawOffset(e, 0);
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
    // m_hudSprite also draws the held glow and the highlight, so without the return to white these
    // would come out faded.
    m_hudSprite->SetColor(Sprite::kWhite);
  }
}

void GamePlayUI::DrawButtonsGroup(int32_t e, MainCharacter* hero) {
  (void)hero;
  m_button->Draw(e, 0, true, -1);
  // The second pass lays the icon over the button drawn just before.
  m_button->Draw(e, 0, true, kButtonIconFrame);
  m_button->DrawGlow(e, 0, false);
  if (m_interactHighlight) {
    for (int32_t f : kActionFrames[1]) m_actionButton->Draw(e, 0, true, f);
    if (m_hudSprite) {
      // The turn is set on the sprite, not on the frame, and is cleared after this one draw so
      // that other frames of the sprite stay upright.
      m_hudSprite->SetRotation(0.0f, 0.0f, m_highlightSpin / 1000.0f);
      DrawAdditive(m_hudSprite, kHighlightFrame, m_actionButton->GetCenterX() + e, m_actionButton->GetCenterY());
      m_hudSprite->SetRotation(0.0f, 0.0f, 0.0f);
    }
  } else {
    // A leaning stick selects the same set of frames that is used on a mount. The highlight above
    // takes precedence over it.
    const int32_t look = StickLeans(*m_stick) ? 2 : 0;
    for (int32_t f : kActionFrames[look]) m_actionButton->Draw(e, 0, true, f);
  }
  m_actionButton->DrawGlow(e, 0, false);
}
