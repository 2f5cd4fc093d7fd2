// The achievement popup's queue, timeline, image bank and drawing.
#include "game/application/AchievementPopup.h"

#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/sound/SoundMgr.h"

// The 64-bit product keeps a large index from overflowing before the range test. Index 3 gives
// entry 8. The initial m_current of -1 gives entry 0, not -1, so GetImageBank must test the state
// as well.
int32_t AchievementPopup::ImageEntry() const {
  int64_t entry = 2 * static_cast<int64_t>(m_current) + 2;
  return entry >= 0 && entry < GameApp::kAchievementImageCount ? static_cast<int32_t>(entry) : -1;
}

Sprite* AchievementPopup::GetImageBank() const {
  GameApp* app = GameApp::GetInstance();
  int32_t entry = ImageEntry();
  if (m_state == kIdle || !app || !app->GetAchievementImages() || entry < 0) return nullptr;
  return app->GetAchievementImages()[entry];
}

// Works from m_current and not through GetImageBank, which returns null once the state is idle,
// and both callers set kIdle first. The reference to the table slot lets the null reach the table,
// so no deleted bank stays in it.
void AchievementPopup::FreeImageBank() {
  GameApp* app = GameApp::GetInstance();
  int32_t entry = ImageEntry();
  if (!app || !app->GetAchievementImages() || entry < 0) return;
  Sprite*& bank = app->GetAchievementImages()[entry];
  delete bank;
  bank = nullptr;
}

void AchievementPopup::Update(int32_t dtMs) {
  float dt = static_cast<float>(dtMs);
  switch (m_state) {
    case kIdle:
      if (m_queue.empty()) return;
      m_current = m_queue.back();
      m_queue.pop_back();
      m_state = kSlidingIn;
      m_phase = 0.0f;
      // A missing app, table or entry skips only the image: the sound, the timeline and the texts
      // go on without it.
      if (GameApp* app = GameApp::GetInstance(); app && app->GetAchievementImages() && ImageEntry() >= 0) {
        ResourcePack pack;
        if (pack.Open("achievements")) {
          LoadSpritesFromPack(&pack, app->GetAchievementImages(), GameApp::kAchievementImageCount, ImageEntry(),
                              ImageEntry() + 2);
          pack.Close();
        }
      }
      SoundMgr::GetInstance()->Play(kSound, SoundMgr::kEffectsGroup, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
      return;
    case kSlidingIn:
      // At 40 ms a step the phase grows by 0.08, so the slide ends on the 13th step at 1.04 and
      // the extra 0.04 is lost.
      m_phase += dt * 0.002f;
      if (m_phase >= 1.0f) {
        m_state = kHolding;
        m_phase = 0.0f;
      }
      return;
    case kHolding:
      m_phase += dt * 0.001f;
      if (m_phase >= 1.0f) {
        m_state = kSlidingOut;
        m_phase = 0.0f;
      }
      return;
    case kSlidingOut:
      m_phase += dt * 0.002f;
      if (m_phase >= 1.0f) {
        m_state = kIdle;
        m_phase = 0.0f;
        FreeImageBank();
      }
      return;
    default:
      m_state = kIdle;
      m_phase = 0.0f;
  }
}

void AchievementPopup::Draw(int32_t x, int32_t y) {
  if (m_state == kIdle) return;
  GuiManager* gui = GuiManager::GetInstance();
  const int32_t layout = GetHudLayoutIndex();
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  gui->GetRowBox(layout, kBoxRow, &bx, &by, &bw, &bh);
  const int32_t slide = GetSlideOffset(x, bx + bw);
  gui->DrawRowSprite(layout, kPlateRow, slide, y);
  gui->DrawRowText(layout, kCaptionRow, slide, y);
  if (Sprite* bank = GetImageBank()) {
    int32_t fx = 0, fy = 0, fw = 0, fh = 0;
    bank->GetFrameRect(0, 0, &fx, &fy, &fw, &fh);
    // Taking off fx and fw aligns the right edges: a box from 100 to 300 and a frame with fx 0 and
    // fw 64 put the image at 236 plus the slide.
    bank->DrawFrame(0, bx + slide + bw - fx - fw, by + y + fy + fh, 0);
  }
  // Titles sit at every second text id, so index 3 shows text 144.
  gui->DrawTextIdInRow(kFirstTitleText + 2 * m_current, layout, kTitleRow, slide, y);
}

void AchievementPopup::Clear() {
  if (m_state != kIdle) {
    m_state = kIdle;
    m_phase = 0.0f;
    FreeImageBank();
  }
  m_queue.clear();
  m_queue.shrink_to_fit();
}

int32_t AchievementPopup::GetSlideOffset(int32_t x, int32_t right) const {
  switch (m_state) {
    case kSlidingIn: return x - right + static_cast<int32_t>(m_phase * static_cast<float>(right));
    case kSlidingOut: return x - right + static_cast<int32_t>((1.0f - m_phase) * static_cast<float>(right));
    default: return x;
  }
}
