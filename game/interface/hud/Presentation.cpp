// The presentation: the picture's loading, the fade timing and the draw.
#include "game/interface/hud/Presentation.h"

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"

namespace {

// Runs a timed picture: Start resets the timeline and tries to load the picture into the
// application's bank table, Update moves through fade-in, hold and fade-out and then frees it, and
// Draw derives the alpha from state and progress. The picture is reached through m_slot at each
// use rather than by a kept pointer, and -1 there means there is none, so timing and texts work
// without it.
Sprite** Banks() {
  GameApp* app = GameApp::GetInstance();
  return app ? app->GetSpriteBanks() : nullptr;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot + 1 < GameApp::kSpriteBankCount; }

}  // namespace

// The state is set before anything can fail, so the early returns below still leave a running
// timeline.
void Presentation::Start(int32_t n) {
  m_state = kFadingIn;
  m_progress = 0.0f;
  m_index = n;
  m_slot = -1;
  const bool highRes = GetRenderScreenScale() > 1.0f;
  m_highResBase = highRes ? n + kHighResEntryBase : 0;
  GuiManager* gui = GuiManager::GetInstance();
  int32_t bank = -1, frame = 0;
  m_x = m_y = 0;
  if (highRes) {
    // The base already contains n: for n = 3 it is 31 and the entry is 34.
    bank = n + m_highResBase;
  } else if (!gui->GetRowSprite(n, 0, &m_x, &m_y, &bank, &frame)) {
    Log("presentation %d: no layout with a picture row; only its timing runs", n);
    return;
  }
  if (!ValidSlot(bank)) {
    Log("presentation %d: picture entry %d is outside the bank table; only its timing runs", n, bank);
    return;
  }
  Sprite** banks = Banks();
  if (!banks) return;
  ResourcePack pack;
  if (!pack.Open("sprites")) {
    Log("presentation %d: no \"sprites\" pack", n);
    return;
  }
  // A slot that is already filled is used as it stands, without loading.
  if (!banks[bank]) LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, bank, bank + 2);
  pack.Close();
  if (banks[bank]) m_slot = bank;
  else Log("presentation %d: picture entry %d did not load", n, bank);
}

// At most one phase ends per call and the excess is dropped: a step of 700 ms from the start
// enters the hold with progress 0, not 200 ms into it.
int32_t Presentation::Update(int32_t dtMs) {
  const float dt = static_cast<float>(dtMs);
  switch (m_state) {
    case kFadingIn:
    case kHolding:
      m_progress += dt * (m_state == kFadingIn ? kFadeRate : kHoldRate);
      if (m_progress >= 1.0f) {
        m_progress = 0.0f;
        m_state = m_state == kFadingIn ? kHolding : kFadingOut;
      }
      return 1;
    case kFadingOut:
      m_progress += dt * kFadeRate;
      if (m_progress < 1.0f) return 1;
      m_progress = 0.0f;
      m_state = kIdle;
      FreePicture();
      return 0;
    default:
      return 1;
  }
}

// Halfway through either fade the alpha is 127, as the fraction is cut off.
int32_t Presentation::GetAlpha() const {
  switch (m_state) {
    case kFadingIn:
      return static_cast<int32_t>(m_progress * 255.0f);
    case kHolding:
      return 255;
    case kFadingOut:
      return static_cast<int32_t>((1.0f - m_progress) * 255.0f);
    default:
      return 0;
  }
}

Sprite* Presentation::Picture() const {
  Sprite** banks = Banks();
  return banks && ValidSlot(m_slot) ? banks[m_slot] : nullptr;
}

void Presentation::FreePicture() {
  Sprite** banks = Banks();
  if (banks && ValidSlot(m_slot)) {
    delete banks[m_slot];
    banks[m_slot] = nullptr;
  }
  m_slot = -1;
}

void Presentation::Draw(int32_t dx, int32_t dy) {
  if (m_state == kIdle) return;
  if (Sprite* picture = Picture()) {
    // The alpha goes in the top byte over white, so 127 gives 0x7FFFFFFF. The colour is reset
    // after drawing because the sprite lives in the shared bank table.
    picture->SetColor(static_cast<uint32_t>(GetAlpha()) << 24 | 0xFFFFFFu);
    if (m_highResBase != 0) {
      // High-resolution pictures are drawn at half size and without a layout offset, as Start read
      // no row for them.
      picture->SetScale(0.5f, 0.5f, 1.0f);
      picture->DrawFrame(0, dx, dy, 0);
      picture->SetScale(1.0f, 1.0f, 1.0f);
    } else {
      picture->DrawFrame(0, m_x + dx, m_y + dy, 0);
    }
    picture->SetColor(0xFFFFFFFFu);
  }
  // The texts do not fade: they appear and vanish with the hold, even when no picture was loaded.
  if (m_state == kHolding) GuiManager::GetInstance()->DrawLayoutTexts(m_index, dx, dy);
}
