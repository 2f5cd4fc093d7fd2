// The level carousel.
#include "game/interface/menus/CarouselScreen.h"

#include <cmath>

#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/LevelProp.h"
#include "game/level/LevelSettings.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"

namespace {
// Runs a vertical rail of level models that a horizontal drag scrolls, and starts the level that
// is tapped. SetState fetches the models and their base heights from the level settings; while
// active, UpdateActive handles the buttons and then StepRail moves the rail, picks the entry
// nearest the centre and recognises the tap. m_scroll is the logical position and m_smoothScroll
// trails it for display. A tap on an allowed level sets m_launching, which stops button and touch
// input while a countdown runs to the state change. Draw lays the badge, texts, buttons and
// loading image over the models.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// The level's props: the settings name them by id, and only a prop can ride the rail.
LevelProp* AsProp(LevelObject* object) {
  return object && object->GetClassId() == LevelProp::kRecordType && object->HasModel() ? static_cast<LevelProp*>(object)
                                                                                         : nullptr;
}
}  // namespace

CarouselScreen::CarouselScreen() : MenuScreen(kLayout) {}

void CarouselScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  m_velocity = 0.0f;
  m_tapCandidate = 0;
  m_launching = 0;
  m_dragging = 0;
}

bool CarouselScreen::IsThirdDifficultyAvailable() {
  return g_levelSettings && IsLevelCompleted(g_levelSettings->GetEntryLevel(kUnlockEntry)) != 0;
}

float CarouselScreen::GetBasePosition(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_basePositions[entry] : 0.0f;
}

LevelProp* CarouselScreen::GetSelectedModel(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_selectedModels[entry] : nullptr;
}

LevelProp* CarouselScreen::GetUnselectedModel(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_unselectedModels[entry] : nullptr;
}

int32_t CarouselScreen::GetSelectedLevel() const {
  return g_levelSettings ? g_levelSettings->GetEntryLevel(m_selected) : 0;
}

void CarouselScreen::HideAllModels() {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (m_selectedModels[i]) m_selectedModels[i]->SetVisible(false);
    if (m_unselectedModels[i]) m_unselectedModels[i]->SetVisible(false);
  }
}

void CarouselScreen::SetState(int32_t code) {
  MenuScreen::SetState(code);
  switch (code) {
    case kEnter:
      if (g_levelSettings) g_levelSettings->ShowSelectLevelCamera();
      for (int32_t i = 0; i < kEntryCount; ++i) {
        // The models belong to the level and are only borrowed here. An entry without a usable
        // prop stays null and is passed over when the rail is stepped.
        m_selectedModels[i] = g_levelSettings ? AsProp(g_levelSettings->GetEntryObject(i)) : nullptr;
        m_unselectedModels[i] = g_levelSettings ? AsProp(g_levelSettings->GetUnselectedObject(i)) : nullptr;
        m_basePositions[i] = g_levelSettings ? g_levelSettings->GetEntryHeight(i) : 0.0f;
      }
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromLeft);
      m_tapCandidate = 0;
      // Only the displayed scroll is reset; m_scroll keeps its value, so the rail eases from -100
      // to where it was left. The gap between the two also holds the badge back until the rail
      // settles.
      m_smoothScroll = -100.0f;
      m_launching = 0;
      m_launchCountdown = kLaunchMs;
      m_badgeHidden = 1;
      m_badgePhase = 0.0f;
      m_badgeAlpha = 0.0f;
      // The arrows change this copy only. Leaving with the back button discards the pick, since
      // SetDifficulty is called only when a launch completes.
      m_difficulty = g_difficulty;
      break;
    case kActive:
      m_state = kActive;
      break;
    case kCovered:
    case kExit:
      m_state = code;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    default:
      break;
  }
  // Applies to every code, kActive included: StepRail then finds the models invisible and shows
  // the right look for each. During the slides they stay hidden, as StepRail runs only while
  // active.
  HideAllModels();
}

int32_t CarouselScreen::Update(int32_t dtMs) {
  if (!m_launching) MenuScreen::Update(dtMs);
  switch (m_state) {
    case kEnter:
    case kCovered:
    case kExit:
      return m_slide.Step(dtMs);
    case kActive:
      UpdateActive(dtMs);
      return 0;
    default:
      return 0;
  }
}

void CarouselScreen::UpdateActive(int32_t dtMs) {
  GuiManager* gui = GuiManager::GetInstance();
  // While launching the buttons are not stepped: their last events must not act again.
  m_clickedRows = m_launching ? 0 : gui->GetClickedRows(m_layout, m_buttons, m_buttonCount);
  const bool third = IsThirdDifficultyAvailable();
  if (m_clickedRows & kRowBack) {
    // The warning dialog the main menu opened under the carousel leaves with it.
    if (SaveGameExists()) gui->RemoveCoveredScreen();
    gui->PopScreen();
  } else if (m_clickedRows & kRowDifficultyDown) {
    // Going down from 0 wraps to 2 when the third difficulty is open, otherwise to 1.
    if (--m_difficulty < 0) m_difficulty = third ? 2 : 1;
    PlayUiSound(kSoundChange);
  } else if (m_clickedRows & kRowDifficultyUp) {
    m_difficulty = (m_difficulty + 1) % (third ? 3 : 2);
    PlayUiSound(kSoundChange);
  }

  // Follows the button handling, so a tap finishing in this step is judged by the difficulty just
  // chosen.
  StepRail(dtMs);

  if (m_dragging || m_launching || std::fabs(m_scroll - m_smoothScroll) >= 0.5f) {
    if (!m_badgeHidden) {
      // Fades at 0.005 per millisecond, so a fully opaque badge is gone after 200 ms. Resetting
      // the phase then makes the next appearance start from transparent.
      m_badgeAlpha -= static_cast<float>(dtMs) * 0.005f;
      if (!(m_badgeAlpha > 0.0f)) {
        m_badgeHidden = 1;
        m_badgePhase = 0.0f;
        m_badgeAlpha = 0.0f;
      }
    }
  } else {
    m_badgeHidden = 0;
    // Draw uses |sin(phase)| as alpha. The phase reaches 1 in about 200 ms for a quick appearance,
    // then slows to a pulse of roughly 3.1 seconds.
    m_badgePhase += static_cast<float>(dtMs) * (m_badgePhase < 1.0f ? 0.005f : 0.001f);
  }
}

void CarouselScreen::ShowLook(LevelProp* shown, LevelProp* hidden) {
  MaterialMgr* materials = MaterialMgr::Get();
  // Both materials are rewound, then only the shown one is played, so each change of look starts
  // its animation afresh.
  for (LevelProp* prop : {shown, hidden})
    if (prop) materials->ResetMaterialAnim(prop->GetModelInstance().GetMaterialId());
  if (shown) {
    if (MaterialDef* material = materials->Find(shown->GetModelInstance().GetMaterialId()))
      material->PlayAnimations(-1, 0);
    shown->SetVisible(true);
  }
  if (hidden) hidden->SetVisible(false);
}

void CarouselScreen::StepRail(int32_t dtMs) {
  GameApp* app = GameApp::GetInstance();
  TouchManager* touches = GuiManager::GetInstance()->GetScreenTouchManager();
  int count = 0;
  const TouchManager::TouchPoint* down = touches ? touches->GetDownTouches(&count) : nullptr;
  // Only the first finger in the list steers the rail, and leaving the band vertically counts as
  // lifting it. Launching takes this branch too, so no drag can begin.
  if (count <= 0 || !down || down[0].y < kBandTop || down[0].y > kBandBottom || m_launching) {
    m_dragging = 0;
    m_touchX = -1;
    m_lastTouchX = -1;
    // The rail coasts with half the speed each step: 10 becomes 5, 2.5, then 1.25, which is under
    // 2 and snaps. The snap picks the scroll at which the selected entry's height plus m_scroll /
    // kScrollPerUnit equals entry 0's base height, the centre.
    m_velocity *= 0.5f;
    if (std::fabs(m_velocity) < 2.0f) m_scroll = (m_basePositions[0] - m_basePositions[m_selected]) * kScrollPerUnit;
    // The candidate survives only if the finger never moved more than kTapSlop in one step. The
    // tap launches the selected entry, wherever in the band it landed.
    if (m_tapCandidate && !m_launching) {
      const int32_t level = GetSelectedLevel();
      if (IsLevelCompletedOnDifficulty(level, m_difficulty)) {
        PlayUiSound(kSoundCovered);
        m_launching = 1;
        if (g_levelSettings) g_levelSettings->ShowLevelSelectedCamera();
        // The level's loading image, faded in before the level starts.
        Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
        // Level 3 maps to bank 6, the one Draw reads for the fade. Banks already loaded are left
        // alone, and if loading is not possible the launch goes on without the image.
        const int32_t bank = 2 * level;
        ResourcePack pack;
        if (banks && bank >= 0 && bank + 2 <= GameApp::kSpriteBankCount && !banks[bank] && pack.Open("sprites")) {
          LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, bank, bank + 2);
          pack.Close();
        }
      } else {
        m_tapCandidate = 0;
      }
    }
  } else {
    m_touchX = down[0].x;
    // -1 marks a finger that has just landed. It has no previous x yet, so no velocity is taken
    // from it and the rail does not jump.
    if (m_lastTouchX == -1) {
      m_tapCandidate = 1;
    } else {
      // Moving left from 200 to 190 gives +10, which raises m_scroll and with it the models.
      m_velocity = static_cast<float>(m_lastTouchX - m_touchX);
      if (std::fabs(m_velocity) > kTapSlop) m_tapCandidate = 0;
    }
    m_dragging = 1;
  }

  m_scroll += m_velocity;

  const int32_t previous = m_selected;
  float nearest = 9999.0f;
  for (int32_t i = 0; i < kEntryCount; ++i) {
    LevelProp* model = m_selectedModels[i];
    if (!model) continue;
    // Ends up as the highest entry that has a model; Draw uses it to recognise the end of the
    // rail.
    m_lastEntry = i;
    Vector3 at = model->GetModelInstance().GetPosition();
    // The models follow the smoothed scroll while the selection below uses m_scroll, so the
    // selection can change before the models arrive.
    at.y = m_basePositions[i] + m_smoothScroll / kScrollPerUnit;
    model->SetPosition(at);
    // Both looks share one position, so swapping them causes no jump.
    if (m_unselectedModels[i]) m_unselectedModels[i]->SetPosition(at);
    // With entry 0 based at 10, an entry based at 4 and a scroll worth 5 units, the distance is |4
    // + 5 - 10| = 1. On a tie the lower entry wins.
    const float distance = std::fabs(m_basePositions[i] + m_scroll / kScrollPerUnit - m_basePositions[0]);
    if (distance < nearest) {
      nearest = distance;
      m_selected = i;
    }
  }
  if (m_selected != previous) PlayUiSound(kSoundSelect);

  // Moves 30 percent of the way to its target each step, whatever dtMs is: from 0 towards 10 it
  // goes to 3, then 5.1. The target is m_scroll plus five times the selected entry's remaining
  // offset from the centre, which pulls the entry in; once it is centred that term is 0.
  m_smoothScroll += (m_scroll + (m_basePositions[0] - m_scroll / kScrollPerUnit - m_basePositions[m_selected]) * 5.0f -
                     m_smoothScroll) *
                    0.3f;

  for (int32_t i = 0; i < kEntryCount; ++i) {
    LevelProp* selectedModel = m_selectedModels[i];
    if (!selectedModel) continue;
    LevelProp* unselectedModel = m_unselectedModels[i];
    if (i == m_selected) {
      // The visibility test limits ShowLook to real changes; calling it each step would keep
      // rewinding the material animation.
      if (!selectedModel->GetModelInstance().IsVisible()) ShowLook(selectedModel, unselectedModel);
    } else if (unselectedModel && !unselectedModel->GetModelInstance().IsVisible()) {
      ShowLook(unselectedModel, selectedModel);
    }
  }

  if (m_launching) {
    m_launchCountdown -= dtMs;
    if (m_launchCountdown <= 0) {
      RefillMainCharacter();
      SaveProfile();
      DeleteCheckpointBackup();
      StateManager::SetNextStateClearHistory(new GameplayState(GetSelectedLevel(), false, false));
      m_launchCountdown = 0;
      SetDifficulty(m_difficulty, true);
    }
  }
  // Stored last, as the velocity above needs the previous step's x. After a lift it stores -1,
  // which marks the next touch as new.
  m_lastTouchX = m_touchX;
}

void CarouselScreen::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered) {
    dx += static_cast<int32_t>(m_slide.GetOffset());
    // The flag makes the shell calls happen once per change instead of on each drawn frame of the
    // slide.
    if (!m_adsHidden) {
      GetShellBridge()->HideAds();
      GetShellBridge()->HideVButton();
      m_adsHidden = 1;
    }
  } else if (m_state == kExit) {
    dx += static_cast<int32_t>(m_slide.GetOffset());
    if (m_adsHidden) {
      GetShellBridge()->ShowVButton();
      GetShellBridge()->ReshowAds(24, 170);
      m_adsHidden = 0;
    }
  }
  GuiManager* gui = GuiManager::GetInstance();
  // The band and the texts take -dx, so they slide in from the side opposite to the badge and the
  // buttons.
  gui->DrawRowSprite(m_layout, kBandRow, -dx, dy);

  const int32_t level = GetSelectedLevel();
  if (!m_badgeHidden && (m_state == kEnter || m_state == kActive)) {
    const int32_t row = IsLevelCompletedOnDifficulty(level, m_difficulty) ? kCompletedBadgeRow : kLockedBadgeRow;
    // During a drag or a launch the alpha is left to the fade in UpdateActive; writing the sine
    // here would undo it.
    if (!m_dragging && !m_launching) m_badgeAlpha = std::fabs(std::sin(m_badgePhase));
    int32_t x = 0, y = 0, bank = 0, frame = 0;
    if (gui->GetRowSprite(m_layout, row, &x, &y, &bank, &frame)) {
      if (Sprite* sprite = gui->GetSpriteBank(bank)) {
        // Clamped before the conversion so that the value fits the top byte of the colour: 0.5
        // becomes 127.
        const uint32_t alpha = static_cast<uint32_t>(std::fmin(std::fmax(m_badgeAlpha, 0.0f), 1.0f) * 255.0f);
        sprite->SetColor(alpha << 24 | 0xFFFFFFu);
        sprite->DrawFrame(frame, x + dx, y + dy, 0);
        // The bank's sprite is shared, so the tint must not stay on it.
        sprite->SetColor(kOpaqueWhite);
      }
    }
  }

  gui->DrawTextInRow(kLevelNameText + level, m_layout, kLevelNameRow, -dx, dy);
  gui->DrawTextInRow(kDifficultyText + m_difficulty, m_layout, kDifficultyRow, -dx, dy);
  gui->DrawRowText(m_layout, kHintRow, -dx, dy);

  int32_t hidden = -1;
  // No entry lies beyond either end of the rail, so the matching button is left out there. If the
  // first entry is also the last, only kHiddenFirst applies.
  if (m_selected == 0) hidden = kHiddenFirst;
  else if (m_selected == m_lastEntry) hidden = kHiddenLast;
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, dx, dy, -1, hidden);

  if (m_launching) {
    Sprite* image = gui->GetSpriteBank(2 * level);
    if (image) {
      // Opacity rises by 0.255 per millisecond: 500 ms into the launch it is 127.5, and from 1000
      // ms on it is full. Drawn last, the image covers the rest of the screen's sprites.
      const float alpha = std::fmin(std::fmax((kLaunchMs - m_launchCountdown) * 0.255f, 0.0f), 255.0f);
      image->SetColor(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
      image->DrawFrame(0, 0, 0, 0);
      image->SetColor(kOpaqueWhite);
    }
  }
}
