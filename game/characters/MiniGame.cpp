// The quick-time prompt: its lifecycle, the tap meter, the chord, and their drawing.
#include "game/characters/MiniGame.h"

#include <cmath>
#include <cstdint>

#include "game/application/GameApp.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/sprites/Sprite.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"

namespace {
MiniGame* s_miniGame = nullptr;

std::unique_ptr<TouchButton> MakeButton(TouchManager* touches, Sprite* glowBank, bool glow) {
  auto button = std::make_unique<TouchButton>();
  button->Init(touches, new TouchRect());
  if (glow) button->SetGlow(glowBank, MiniGame::kGlowFrame);
  return button;
}
}  // namespace

// Get creates the prompt on first use, while Peek returns null until then. After Destroy, the next
// Get makes a new object, so callers should not keep the pointer.
MiniGame* MiniGame::Get() {
  if (!s_miniGame) s_miniGame = new MiniGame();
  return s_miniGame;
}

MiniGame* MiniGame::Peek() { return s_miniGame; }

void MiniGame::Destroy() {
  delete s_miniGame;
  s_miniGame = nullptr;
}

// Without an application or its sprite banks the prompt is set up with null pointers; the layout
// and drawing code checks the banks before using them.
void MiniGame::Init() {
  GameApp* app = GameApp::GetInstance();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  Init(app ? app->GetTouchManager() : nullptr, banks ? banks[kEffectBank] : nullptr,
       banks ? banks[kPromptBank] : nullptr);
}

void MiniGame::Init(TouchManager* touches, Sprite* effectBank, Sprite* promptBank) {
  m_effectBank = effectBank;
  m_promptBank = promptBank;
  m_tapButton = MakeButton(touches, effectBank, true);
  m_promptButton2 = MakeButton(touches, effectBank, false);
  m_promptButton3 = MakeButton(touches, effectBank, false);
  for (auto& button : m_chordButtons) button = MakeButton(touches, effectBank, true);
  m_decay = 0.0f;
  m_markerAnim[0] = std::make_unique<SpriteAnimPlayer>(promptBank);
  m_markerAnim[1] = std::make_unique<SpriteAnimPlayer>(promptBank);
  m_effectPlayer = std::make_unique<SpriteAnimPlayer>(effectBank);
  m_idleTime = 0;
  m_shown = 0;
  // Type -1 matches no branch in Update, Draw or IsLost, so nothing runs until Start chooses a
  // type.
  m_type = -1;
  m_meter = 0.0f;
  m_elapsed = 0;
  m_chordMask = 0;
  for (int32_t i = 0; i < kChordButtons; ++i) {
    m_required[i] = 0;
    m_pressBegan[i] = 0;
    m_glow[i] = 0.0f;
    m_missEffect[i] = 0;
  }
}

// Resets the meter and clock, then lays out the tap meter (type 0 upward, 1 downward) or an empty
// chord (type 4), whose mask comes later through SetChord. Types 2 and 3 use only the shared
// fields. A duration below 1 means no time limit.
void MiniGame::Start(int32_t type, int32_t tapsNeeded, float decay, int32_t durationMs, SoundDef* progressSound,
                     int32_t progressInterval) {
  m_type = type;
  m_shown = 1;
  m_meter = 0.0f;
  // A decay that is no number (0/0 from a script) or endless would leave the meter no number.
  m_decay = std::isfinite(decay) ? decay : 0.0f;
  m_duration = durationMs;
  m_elapsed = 0;
  m_progressSound = progressSound;
  m_progressInterval = progressInterval;
  m_progressAccum = 0;
  m_warningSlot = -1;
  if (type == 0) StartTapMeter(tapsNeeded, false);
  else if (type == 1) StartTapMeter(tapsNeeded, true);
  else if (type == 4) SetChord(0, true);
}

void MiniGame::PromptRect(int32_t frame, int32_t n, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
  *x = *y = *w = *h = 0;
  // The outputs are zeroed before the call and again if it fails, so callers can pass
  // uninitialised variables and get an empty rectangle at worst.
  if (m_promptBank && !m_promptBank->GetFrameRect(frame, n, x, y, w, h)) *x = *y = *w = *h = 0;
}

void MiniGame::StartTapMeter(int32_t tapsNeeded, bool downward) {
  // Scripts pass the count unchecked and every tap divides by it.
  m_tapsNeeded = tapsNeeded < 1 ? 1 : tapsNeeded;
  m_tapCount = 0;
  const int32_t bar = downward ? 28 : 27;
  for (int32_t i = 0; i < 2; ++i) {
    int32_t x, y, w, h;
    PromptRect(bar, i, &x, &y, &w, &h);
    // An empty meter starts at the bottom edge when it fills upward and at the top edge when it
    // fills downward. With y 40 and h 200 that is 240 or 40. Target and position start equal, so
    // the markers do not slide in.
    const float at = static_cast<float>(downward ? y : y + h);
    m_markerTarget[i] = at;
    m_markerY[i] = at;
  }
  // Value 1 means the first marker takes the next tap, which is why the touch zone below is placed
  // at m_markerY[0].
  m_markerToggle = 1;
  if (m_markerAnim[0]) m_markerAnim[0]->SetAnimation(downward ? 2 : 0, true);
  if (m_markerAnim[1]) m_markerAnim[1]->SetAnimation(downward ? 3 : 1, true);
  int32_t x, y, w, h;
  PromptRect(downward ? 32 : 30, 0, &x, &y, &w, &h);
  if (m_tapButton) m_tapButton->GetZone()->SetRect(x, y + static_cast<int32_t>(m_markerY[0]), w, h);
  m_fillsDownward = downward ? 1 : 0;
}

// Returns the slot of the playing sound, or -1 without a sound manager. UpdateTapMeter reads -1 as
// no warning playing.
int MiniGame::PlaySound(int32_t sound, bool loop) {
  SoundMgr* sounds = SoundMgr::PeekInstance();
  return sounds ? sounds->Play(sound, kSoundGroup, loop, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f) : -1;
}

void MiniGame::StopSound(int32_t sound) {
  if (SoundMgr* sounds = SoundMgr::PeekInstance()) sounds->StopSound(sound, 0.0f);
}

void MiniGame::UpdateTapMeter(int32_t dtMs) {
  if (!m_tapButton) return;
  m_tapButton->Update(dtMs, TouchButton::kGlowOn);
  const bool downward = m_fillsDownward != 0;
  // A tap counts when the button is released, not when it is pressed.
  if (m_tapButton->GetEvents() & TouchButton::kReleased) {
    ++m_tapCount;
    if (m_meter <= 0.0f) PlaySound(kSoundFirstTap, false);
    // This is whole-number division: 10 taps gain 10 each, but 3 taps gain 33 each, so three reach
    // 99 and a fourth is needed.
    const int32_t gain = 100 / m_tapsNeeded;
    m_meter += static_cast<float>(gain);
    if (m_progressSound) {
      m_progressAccum += gain;
      // The sum restarts from zero and the excess is dropped. With a gain of 10 and an interval of
      // 25, the sound plays on each third tap.
      if (m_progressAccum >= m_progressInterval) {
        m_progressAccum = 0;
        m_progressSound->Play(nullptr);
      }
    }
    // Each tap hands the touch zone to the other marker, so the player taps the two in turn.
    m_markerToggle = m_markerToggle ? 0 : 1;
    // Stopping the sound first lets quick taps restart it instead of piling up copies.
    StopSound(kSoundTap);
    PlaySound(kSoundTap, false);
    m_idleTime = 0;
    if (m_warningSlot >= 0) {
      if (SoundMgr* sounds = SoundMgr::PeekInstance()) sounds->Stop(m_warningSlot, 0.2f);
      m_warningSlot = -1;
    }
  } else {
    m_idleTime += dtMs;
    if (m_idleTime > kIdleWarningMs) {
      // The looping warning starts only while there is progress to lose, and the slot check keeps
      // it to one loop. Once the decay has emptied the meter, the branch below stops it.
      if (m_meter > 0.0f && m_warningSlot == -1) {
        m_warningSlot = PlaySound(kSoundIdleWarning, true);
      } else if (m_meter <= 0.0f && m_warningSlot >= 0) {
        if (SoundMgr* sounds = SoundMgr::PeekInstance()) sounds->Stop(m_warningSlot, 0.0f);
        m_warningSlot = -1;
      }
    }
  }
  const int32_t bar = downward ? 28 : 27;
  for (int32_t i = 0; i < 2; ++i) {
    int32_t x, y, w, h;
    PromptRect(bar, i, &x, &y, &w, &h);
    // The meter is a percentage of the bar's height: 25 on a bar 200 high moves the target 50 from
    // the empty end.
    const float fill = m_meter * static_cast<float>(h) * 0.01f;
    m_markerTarget[i] = downward ? static_cast<float>(y) + fill : static_cast<float>(y + h) - fill;
  }
  const bool first = m_markerToggle != 0;
  const int32_t zoneFrame = first ? (downward ? 32 : 30) : (downward ? 33 : 31);
  int32_t x, y, w, h;
  PromptRect(zoneFrame, 0, &x, &y, &w, &h);
  m_tapButton->GetZone()->SetRect(x, y + static_cast<int32_t>(m_markerY[first ? 0 : 1]), w, h);
  if (m_meter > 0.0f) {
    for (auto& anim : m_markerAnim)
      if (anim) anim->Update(dtMs);
  }
  m_tapButton->RefreshCenter();
  // Each marker covers dtMs/150 of its remaining distance, so a 30 ms step moves it a fifth of the
  // way and it slows down near the target.
  for (int32_t i = 0; i < 2; ++i) m_markerY[i] += static_cast<float>(dtMs) * (m_markerTarget[i] - m_markerY[i]) / 150.0f;
}

// Bit i of the mask makes button i required, so bits 0 and 1 together ask for the first two
// buttons. A zero mask requires none. Without reset, glows and miss effects from the previous
// chord keep running.
void MiniGame::SetChord(int32_t mask, bool reset) {
  for (int32_t i = 0; i < kChordButtons; ++i) {
    m_required[i] = (mask >> i) & 1;
    m_pressBegan[i] = 0;
    int32_t bx = 0, by = 0;
    if (m_promptBank) m_promptBank->GetMarkerPosition(kChordLayoutFrame, i, &bx, &by);
    m_buttonX[i] = bx;
    m_buttonY[i] = by;
    int32_t x, y, w, h;
    PromptRect(kChordButtonFrame, 0, &x, &y, &w, &h);
    if (m_chordButtons[i]) {
      m_chordButtons[i]->GetZone()->SetRect(x + bx, y + by, w, h);
      m_chordButtons[i]->RefreshCenter();
    }
    if (reset) {
      m_glow[i] = 0.0f;
      m_missEffect[i] = 0;
    }
  }
  m_chordMask = 0;
}

// Only buttons still required react: a completed chord starts their glow, a missed one their miss
// effect. A second call finds none required and does nothing.
void MiniGame::ClearChord(bool completed) {
  for (int32_t i = 0; i < kChordButtons; ++i) {
    if (!m_required[i]) continue;
    m_required[i] = 0;
    if (completed) {
      m_glow[i] = 1.0f;
    } else {
      if (m_effectPlayer) m_effectPlayer->SetAnimation(kMissAnimation, false);
      m_missEffect[i] = 1;
    }
  }
}

// True if a button began a press in the last chord update. Only required buttons refresh their
// flags, so after a completed chord the old values stay until SetChord clears them.
bool MiniGame::WasChordPressed() const {
  for (uint8_t began : m_pressBegan)
    if (began) return true;
  return false;
}

void MiniGame::UpdateChord(int32_t dtMs) {
  bool effectAdvanced = false;
  for (int32_t i = 0; i < kChordButtons; ++i) {
    if (m_glow[i] > 0.0f) {
      // A full glow of 1 fades out in 500 ms.
      m_glow[i] -= 0.002f * static_cast<float>(dtMs);
      if (m_glow[i] < 0.0f) m_glow[i] = 0.0f;
    }
    if (m_missEffect[i] && m_effectPlayer) {
      // One player serves every button: it moves once per step.
      if (!effectAdvanced) m_effectPlayer->Update(dtMs);
      effectAdvanced = true;
      if (!IsEffectPlaying()) m_missEffect[i] = 0;
    }
    if (m_required[i] && m_chordButtons[i]) {
      m_chordButtons[i]->Update(dtMs, TouchButton::kGlowOn);
      m_pressBegan[i] = (m_chordButtons[i]->GetEvents() & TouchButton::kPressBegan) ? 1 : 0;
    }
  }
  // The chord counts only if each required button reports kPressBegan in the same update; a single
  // missing one sets the mask back to zero. Presses are not collected across updates.
  m_chordMask = 0;
  for (int32_t i = 0; i < kChordButtons; ++i) {
    if (!m_required[i]) continue;
    if (!m_pressBegan[i]) {
      m_chordMask = 0;
      return;
    }
    m_chordMask |= 1 << i;
  }
  // ClearChord leaves m_chordMask alone, so the finished mask can be read until the next chord
  // update sets it to zero. A reader has to look between two updates or it misses the chord.
  if (m_chordMask != 0) {
    PlaySound(kSoundChord, false);
    ClearChord(true);
  }
}

void MiniGame::HideEntryButton() {
  // The flag lets Update ask for this in each step while the shell is told only once, and
  // ShowEntryButton undoes it only if it was really hidden.
  if (m_entryButtonHidden) return;
  GetShellBridge()->HideVButton();
  m_entryButtonHidden = true;
}

void MiniGame::ShowEntryButton() {
  if (!m_entryButtonHidden) return;
  GetShellBridge()->ShowVButton();
  m_entryButtonHidden = false;
}

void MiniGame::Update(int32_t dtMs) {
  if (!m_shown) return;
  HideEntryButton();
  if (m_type == 4) UpdateChord(dtMs);
  else if (m_type == 0 || m_type == 1) UpdateTapMeter(dtMs);
  // The clock stands still in the tutorial sub-state, so time spent there does not count towards
  // the limit; the decay below continues.
  if (StateManager::GetSubState() != kTutorialSubState) m_elapsed += dtMs;
  // A full meter skips the decay and the time check and goes straight to Finish. Otherwise the
  // prompt stays open until its time is up; with a duration below 1 it stays open until the meter
  // fills or someone calls Finish.
  if (m_meter < 100.0f) {
    m_meter -= m_decay * static_cast<float>(dtMs) * 0.001f;
    // A negative decay fills the meter; a script's huge one must not take it to infinity.
    if (m_meter < 0.0f) m_meter = 0.0f;
    else if (m_meter > 100.0f) m_meter = 100.0f;
    if (m_duration < 1 || m_elapsed < m_duration) return;
  }
  ShowEntryButton();
  Finish();
}

// Type, meter and elapsed time are kept, so IsLost and the meter still tell the outcome after the
// prompt is hidden. A repeated call does no harm, since the entry button is shown again only if it
// was hidden.
void MiniGame::Finish() {
  StopSound(kSoundIdleWarning);
  m_warningSlot = -1;
  m_shown = 0;
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  if (hud && hud->GetCinematicState() != 0) hud->SetCinematicEnabled(false, true, false);
  ShowEntryButton();
}

void MiniGame::Complete() {
  m_meter = 100.0f;
  Finish();
}

// A prompt without a duration is never lost. A chord must also be hidden already, while types 0 to
// 3 are lost as soon as the time is up, whatever the meter shows.
bool MiniGame::IsLost() const {
  const bool timedOut = m_duration > 0 && m_elapsed >= m_duration;
  if (m_type == 4) return timedOut && !m_shown;
  if (m_type >= 0 && m_type <= 3) return timedOut;
  return false;
}

TouchButton* MiniGame::GetPromptButton() const {
  switch (m_type) {
    case 0:
    case 1: return m_tapButton.get();
    case 2: return m_promptButton2.get();
    case 3: return m_promptButton3.get();
    case 4:
      // A chord may need several buttons; the first one still required stands for all, and null
      // means none is waiting.
      for (int32_t i = 0; i < kChordButtons; ++i)
        if (m_required[i]) return m_chordButtons[i].get();
      return nullptr;
    default: return nullptr;
  }
}

void MiniGame::DecreaseSteps(int32_t n) {
  int32_t* counter = m_type == 0 || m_type == 1 ? &m_tapCount : m_type == 2 || m_type == 3 ? &m_stepCount : nullptr;
  if (!counter) return;
  // The 64-bit difference cannot overflow even for a hugely negative n, which raises the counter;
  // the result is held between 0 and INT32_MAX. The meter is not changed.
  const int64_t left = static_cast<int64_t>(*counter) - n;
  *counter = left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

void MiniGame::Draw() {
  if (m_type == 0 || m_type == 1) DrawTapMeter();
  else if (m_type == 4) DrawChord();
  // The check also protects DrawTimeBar, which divides by m_duration.
  if (m_duration >= 1) DrawTimeBar();
}

void MiniGame::DrawTapMeter() {
  if (!m_promptBank) return;
  const bool downward = m_fillsDownward != 0;
  for (int32_t i = 0; i < 2; ++i)
    if (m_markerAnim[i]) m_markerAnim[i]->DrawAt(0, static_cast<int32_t>(m_markerY[i]));
  m_promptBank->DrawFrameF(downward ? 28 : 27, 0.0f, 0.0f, 0);
  m_promptBank->DrawFrameF(downward ? 32 : 30, 0.0f, m_markerY[0], 0);
  m_promptBank->DrawFrameF(downward ? 33 : 31, 0.0f, m_markerY[1], 0);
  // The extra frame goes on the marker that is not waiting for a tap: with the toggle at 1 the
  // touch zone is on the first marker, so frame 35 is drawn on the second.
  if (m_markerToggle) m_promptBank->DrawFrameF(35, 0.0f, m_markerY[1], 0);
  else m_promptBank->DrawFrameF(34, 0.0f, m_markerY[0], 0);
  if (m_tapButton) m_tapButton->DrawGlow(0, 0, true);
}

void MiniGame::DrawChord() {
  for (int32_t i = 0; i < kChordButtons; ++i) {
    const int32_t bx = m_buttonX[i], by = m_buttonY[i];
    if (m_required[i] && m_promptBank) {
      m_promptBank->DrawFrame(kChordButtonFrame, bx, by, 0);
      if (m_chordButtons[i]) m_chordButtons[i]->DrawGlow(bx, by, true);
      m_promptBank->DrawFrame(kChordIconFrame, bx, by, 0);
    }
    if (m_glow[i] > 0.0f && m_effectBank) {
      // The flash grows as it fades, from a scale of 1.01 at full glow to 1.5 at none. The scale
      // belongs to the shared bank, so it must return to 1 before anything else is drawn from it.
      const float s = 1.5f - 0.49f * m_glow[i];
      m_effectBank->SetScale(s, s, 1.0f);
      m_effectBank->DrawFrame(kFlashFrame, bx, by, 384);
      m_effectBank->SetScale(1.0f, 1.0f, 1.0f);
    }
    if (m_missEffect[i] && m_effectPlayer) m_effectPlayer->DrawAt(bx, by);
  }
}

void MiniGame::DrawTimeBar() {
  if (!m_promptBank) return;
  m_promptBank->DrawFrameF(kTimeBarFrame, 0.0f, 0.0f, 0);
  int32_t mx = 0, my = 0;
  m_promptBank->GetMarkerPosition(kTimeBarFrame, 0, &mx, &my);
  int32_t x, y, w, h;
  PromptRect(kTimeBarFrame, 1, &x, &y, &w, &h);
  // The product is taken in 64 bits because milliseconds times width can exceed 32. After 2000 of
  // 5000 ms, a fill 200 wide loses 80 and the clip keeps the left 120.
  const int64_t shrink = static_cast<int64_t>(m_elapsed) * w / m_duration;
  Sprite::SetClipRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w - shrink),
                      static_cast<float>(h));
  m_promptBank->DrawFrame(kTimeFillFrame, mx, my, 0);
  // The clip rectangle is not tied to this bank; left in place it would cut off later sprites too.
  Sprite::ClearClipRect();
}
