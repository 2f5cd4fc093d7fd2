// The sprite button: touch on slot 0, click on release, looks, glow and drawing.
#include "game/interface/menus/SpriteButton.h"

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"

// Steps a menu button once per Update: the touch in slot 0 sets the touch flag, the flag switches
// the look and its animation, and the look held before the step picks the glow. A click stands in
// the event bits for one step, since UpdateTouch clears them first. Init has to run before Draw
// shows anything, because it creates the animation player that the button owns and deletes. The
// click lock is global and is counted down separately by TickClickLock.
SpriteButton::~SpriteButton() { delete m_animation; }

void SpriteButton::Init(TouchManager* touches, Sprite* sprite, int32_t animation, int32_t x, int32_t y,
                        int32_t drawModeNormal, int32_t drawModePressed, int32_t drawModeFixed) {
  m_drawModeNormal = drawModeNormal;
  m_drawModePressed = drawModePressed;
  m_drawModeFixed = drawModeFixed;
  m_x = x;
  m_y = y;
  m_baseAnimation = animation;
  int32_t* r = m_frameRect;
  r[0] = r[1] = r[2] = r[3] = 0;
  if (sprite) sprite->GetFrameRect(sprite->GetAnimFrameIndex(animation, 0), 0, &r[0], &r[1], &r[2], &r[3]);
  // The frame rectangle is relative to the sprite's origin, so the position is added. Without a
  // sprite it stays zero and the zone has no area.
  TouchButton::Init(touches, new TouchRect(x + r[0], y + r[1], r[2], r[3]));
  delete m_animation;
  m_animation = new SpriteAnimPlayer(sprite);
  m_animation->SetAnimation(animation, true);
  SetGlow(GuiManager::GetInstance()->GetSpriteBank(kGlowBank), kGlowFrame);
  m_holdTime = 0;
}

void SpriteButton::UpdateTouch(int32_t dtMs) {
  m_events = 0;
  int32_t x = 0, y = 0;
  bool present = false, on = false;
  if (m_touches && (m_touches->GetBeganTouch(0, &x, &y) || m_touches->GetDownTouch(0, &x, &y))) {
    present = true;
    on = m_zone && m_zone->Contains(x, y);
  }
  // Reads the flag and hold time of the step before, so it must run before both are overwritten.
  // With 40 ms steps, one step of contact holds 40 and clicks nothing; two hold 80 and the lift
  // clicks.
  if (m_touching && !present && m_holdTime > kClickHoldMs && g_menuClickLock.load() == 0) m_events |= kClicked;
  m_holdTime = on ? m_holdTime + dtMs : 0;
  m_touching = on ? 1 : 0;
}

void SpriteButton::Update(int32_t dtMs, int32_t forcedGlow, int32_t forcedTouch) {
  UpdateTouch(dtMs);
  if (m_animation) m_animation->Update(dtMs);
  if (forcedTouch == 0 || forcedTouch == 1) m_touching = static_cast<uint8_t>(forcedTouch);
  const int32_t lookBefore = m_look;
  if (m_look == kLookNormal && m_touching) {
    m_look = kLookPressed;
    if (m_animation) m_animation->SetAnimation(m_baseAnimation + 1, true);
  } else if (m_look == kLookPressed && !m_touching) {
    m_look = kLookNormal;
    if (m_animation) m_animation->SetAnimation(m_baseAnimation, true);
  }
  const int32_t glowRequest = lookBefore == kLookNormal ? kGlowOff : lookBefore == kLookPressed ? kGlowOn : kGlowFollow;
  // Cleared so that the next UpdateTouch can't take a forced touch for a held finger and report a
  // click.
  if (forcedTouch != -1) m_touching = 0;
  UpdateGlow(dtMs, forcedGlow != 0 ? forcedGlow : glowRequest);
}

int32_t SpriteButton::GetDrawMode() const {
  if (m_look == kLookPressed) return m_drawModePressed;
  if (m_look == kLookFixed) return m_drawModeFixed;
  // The glow of a released button fades out in the glow mode.
  if (m_drawModePressed == kDrawGlow && m_glowState != kGlowStateOff) return kDrawGlow;
  return m_drawModeNormal;
}

void SpriteButton::Draw(int32_t dx, int32_t dy) {
  if (!m_animation) return;
  const int32_t mode = GetDrawMode();
  m_animation->SetBlendMode(mode == kDrawAdditive ? Sprite::kBlendAdditive : Sprite::kBlendAlpha);
  m_animation->DrawAt(m_x + dx, m_y + dy);
  if (mode == kDrawGlow) DrawGlow(dx, dy, false);
}

void SpriteButton::GetTextBox(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
  *x = (m_zone ? m_zone->GetLeft() : 0) + m_frameRect[0];
  *y = (m_zone ? m_zone->GetTop() : 0) + m_frameRect[1];
  *width = m_frameRect[2];
  *height = m_frameRect[3];
}

void SpriteButton::TickClickLock() {
  if (g_platform && g_platform->m_inactive) return;
  int32_t lock = g_menuClickLock.load();
  // A failed exchange reloads lock, so the loop retries with the current value and stops at zero
  // instead of going below.
  while (lock > 0 && !g_menuClickLock.compare_exchange_weak(lock, lock - 1)) {
  }
}
