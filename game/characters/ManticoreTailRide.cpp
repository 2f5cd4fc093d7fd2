// The Manticore's tail ride: the grab with its chord prompts (phase 3), the balance game on the
// swaying tail and the strike (5), the pull prompt after a miss (7), the fall (8) and the win (9).
#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/characters/CharacterState.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ManticoreBoss.h"
#include "game/characters/MiniGame.h"
#include "game/interface/hud/GamePlayUI.h"
#include "scene/SceneNode.h"

namespace {

constexpr int kPositionDummyGroup = 0;
constexpr int kRideDummyGroup = 15;  // Dummy_Ride
// The hero's state machine takes a finished chord on this input slot; UpdateTailGrab looks for the
// transition that listens to it and posts the pressed mask there.
constexpr int32_t kChordSlot = 6;
constexpr int32_t kLiftedStateType = 11;
// This and kTapPrompt are MiniGame::Start types: 4 sets up a chord, 0 the upward tap meter.
constexpr int32_t kChordPrompt = 4;
constexpr int32_t kTapPrompt = 0;
constexpr int32_t kPullTaps = 10;
constexpr float kPullDecay = 1.0f;
constexpr int32_t kPullDurationMs = 5000;
// These three are bits of HudInput::stickEvents. UpdateRide looks at the direction bits only while
// the held bit is set.
constexpr uint32_t kHeld = 0x008;
constexpr uint32_t kRight = 0x040;
constexpr uint32_t kLeft = 0x080;

constexpr int32_t kLabelRide = 61;
constexpr int32_t kHeroLabelRide = 4;
constexpr int32_t kHeroLabelWin = 11;
constexpr int32_t kHeroLabelGrab = 30;

void SetSwipeOnly(bool on) {
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SetSwipeOnly(on);
}

}  // namespace

// The bounds are exclusive, so a head at exactly 16, 34, 64 or 80 percent misses with the tail
// anywhere. With the tail at 50, a head at 20 falls between 16 and 34 and returns -1, while a head
// at 50 returns kZoneCenter.
int32_t ManticoreBoss::StrikeZone(float tailPercent, int32_t headPercent) {
  const int32_t h = headPercent;
  if (tailPercent < 30.0f) return h > 34 && h < 64 ? -1 : kZoneLeft;
  if (tailPercent <= 60.0f) return (h > 16 && h < 34) || (h > 64 && h < 80) ? -1 : kZoneCenter;
  return h < 16 || h > 80 ? -1 : kZoneRight;
}

void ManticoreBoss::PlaceHeroOnTail() {
  ModelInstance* tail = GetTail();
  if (!tail || !g_hero) return;
  // Brings the dummy's world transform up to date before it is read.
  tail->GetDummyNode(kRideDummyGroup, 0);
  ModelInstance& hero = g_hero->GetModelInstance();
  hero.SetPosition(tail->GetDummyWorldPosition(kRideDummyGroup, 0));
  hero.SetRotation(tail->GetDummyWorldRotation(kRideDummyGroup, 0));
}

// ---- Phase 3: the grab ----

void ManticoreBoss::EnterTailGrab() {
  m_chordMissed = false;
  m_chordsDone = false;
  m_chordShown = false;
  // With no remembered state, the first UpdateTailGrab that finds a hero state treats it as new
  // and looks up its chord transition.
  m_lastHeroState = nullptr;
  PlayTail(kTailIdle, false, true);
  MainCharacter* hero = g_hero;
  if (hero) hero->SetWeaponSet(0);
  SetCamera(kCameraLiftTail);
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SetCinematicEnabled(false, true, true);
  if (!hero) return;
  hero->SetStateByLabel(kHeroLabelGrab, kStateLabelTable);
  if (ModelInstance* tail = GetTail()) {
    tail->GetDummyNode(kPositionDummyGroup, 0);
    hero->SetRotation(tail->GetDummyWorldRotation(kPositionDummyGroup, 0));
  }
}

// One chord is played per lifted state: a new state arms the prompt, the animation window shows
// the chord, and the pressed mask goes to the hero's state machine. A lifted state without a chord
// transition ends the series and leads to the lift; leaving the lifted type before that counts as
// a miss and leads back to the ground.
void ManticoreBoss::UpdateTailGrab() {
  MainCharacter* hero = g_hero;
  MiniGame* prompt = MiniGame::Get();
  if (!hero || !prompt) return;
  if (m_chordMissed) {
    // The phase waits for the miss effect to end, because Finish hides the prompt and stops its
    // updates.
    if (prompt->IsChordEffectFinished()) {
      prompt->Finish();
      SetPhase(kPhaseGround);
    }
    return;
  }
  CharacterStateMachine* machine = hero->GetStateMachine();
  const CharacterState* state = machine->GetState(-1);
  if (m_chordsDone) {
    // The last lifted state has no chord, so its animation may run out first. A hero who has
    // already left that state must not hold up the lift either.
    if (hero->GetModelInstance().IsAnimationFinished() || !state || state->GetStateType() != kLiftedStateType) {
      prompt->Finish();
      SetPhase(kPhaseLift);
    }
    return;
  }
  if (state != m_lastHeroState) {
    m_chordTransition = -1;
    if (state) {
      const std::vector<StateTransition>& transitions = state->GetTransitions();
      for (size_t i = 0; i < transitions.size(); ++i) {
        // The first matching transition wins, and its index later finds both the trigger window
        // and the required mask. It stays -1 when the state takes no chord.
        if (transitions[i].kind == 0 && transitions[i].inputSlot == kChordSlot) {
          m_chordTransition = static_cast<int32_t>(i);
          break;
        }
      }
    }
    // Zero duration and zero decay give a chord without a time limit; the hero's state decides
    // when it is missed. Start also clears the previous chord, so this has to come before SetChord
    // below.
    if (m_chordTransition >= 0) prompt->Start(kChordPrompt, 0, 0.0f, 0, nullptr, 0);
    m_chordShown = false;
  }
  const int32_t mask = prompt->GetChordMask();
  if (mask != 0) {
    machine->PostInputMarker(2, kChordSlot, mask);
    machine->PostInputMarker(0, kChordSlot, mask);
    // If this changes the hero's state, the local state pointer still names the old one. The old
    // one is also what gets remembered at the end, so the change is handled in the next step.
    machine->ProcessInputMarkers(false);
  }
  if (state && state->GetStateType() == kLiftedStateType) {
    if (m_chordTransition < 0) {
      m_chordsDone = true;
    } else {
      // A chord transition without a TRIGGER_ window shows no chord.
      const EventTrack* window = state->GetTriggerTrack(m_chordTransition);
      const TrackEvent* first = nullptr;
      if (window)
        for (const TrackEvent& event : window->events)
          if (event.value == 0) {
            first = &event;
            break;
          }
      const int32_t t = hero->GetAnimTime();
      if (first && t >= first->start && t <= first->start + first->length && !m_chordShown) {
        prompt->SetChord(state->GetTransitions()[static_cast<size_t>(m_chordTransition)].inputValue, false);
        m_chordShown = true;
      }
    }
  } else {
    m_chordMissed = true;
    // Buttons still required play the miss effect. The branch at the top of this method waits for
    // it before it changes phase.
    prompt->ClearChord(false);
    if (ModelInstance* tail = GetTail()) {
      tail->GetDummyNode(kPositionDummyGroup, 0);
      hero->GetModelInstance().SetPosition(tail->GetDummyWorldPosition(kPositionDummyGroup, 0));
    }
  }
  m_lastHeroState = state;
}

// ---- Phase 5: the ride ----

void ManticoreBoss::EnterRide() {
  MainCharacter* hero = g_hero;
  if (hero) hero->SetActive(false);
  SetSwipeOnly(true);
  SetTailVisible(true);
  // The boss is placed first, then turned, and only then is its pose copied to the tail, so that
  // both models share one position and rotation.
  m_model.SetPosition(LastSample(PathCurveOf(m_paths[1])));
  FaceTowards(Vector3(0.0f, 0.0f, 0.0f));
  Quaternion rotation;
  GetRotation(rotation);
  PlaceTail(m_model.GetPosition(), rotation);
  SetCamera(kCamera3);
  SetStateByLabel(kLabelRide, kStateLabelTable);
  PlayHero(kBelinTailIdle, true, false);
  // Clearing the flags sends UpdateRide into the balance game again when the hero comes back from
  // a pull. The tail starts from the middle with no speed.
  m_hitLeft = m_hitRight = m_hitCenter = false;
  m_balance = 0.0f;
  m_tailPercent = 50.0f;
  if (!hero) return;
  hero->SetWeaponSet(0);
  // EnterFall and EnterWin lift this again, together with the inactive hero and the swipe-only
  // HUD.
  hero->m_movementSuspended = true;
  hero->SetStateByLabel(kHeroLabelRide, kStateLabelTable);
}

// The ride has two modes. While no miss is recorded, the sway and the stick move the tail and a
// swipe strikes. After a miss, the matching hit animation plays to its end and the pull phase
// follows.
void ManticoreBoss::UpdateRide(int32_t dtMs, const HudInput& input) {
  MainCharacter* hero = g_hero;
  ModelInstance* tail = GetTail();
  if (m_hitLeft || m_hitRight || m_hitCenter) {
    const int32_t hit = m_hitLeft ? kTailHitLeft : m_hitRight ? kTailHitRight : kTailHitCenter;
    PlayTail(hit, false, false);
    if (tail && TailPlays(hit) && tail->IsAnimationFinished()) SetPhase(kPhasePull);
  } else {
    PlayTail(kTailMovement, true, false);
    int32_t anim = kBelinTailIdle;
    m_timer += dtMs;
    // m_balance is the tail's speed in percent per update. A fifth of it is lost each time, so a
    // steady push of 1 settles near 5 and a push of 3 near 15, while the sine adds a sway with a
    // period of about 1.9 seconds.
    m_balance = m_balance * 0.8f + std::sin(static_cast<float>(m_timer) * 0.0033333334f) * 0.5f;
    if (input.stickEvents & kHeld) {
      const float push = input.stickLevel >= 2 ? 3.0f : 1.0f;
      if (input.stickEvents & kRight) {
        anim = kBelinPushLeft;
        m_balance += push;
      } else if (input.stickEvents & kLeft) {
        anim = kBelinPushRight;
        m_balance -= push;
      }
    }
    if (input.swipeEvents != 0) {
      anim = kBelinTailAttack;
      const int32_t head = m_model.GetAnimPercent();
      // The strike is judged with the tail percent of the previous update, the pose now set on the
      // model, because this update's balance is added further down.
      const int32_t zone = StrikeZone(m_tailPercent, head);
      // Where the tail and the head stood, so a missed strike's timing can be read from the log.
      Log("manticore %d: strike with the tail at %d%% and the head at %d%%: %s", GetId(),
          static_cast<int32_t>(m_tailPercent), head, zone < 0 ? "hit" : "miss");
      if (zone < 0) {
        SetPhase(kPhaseWin);
      } else {
        // Exactly one flag is set. It selects the hit animation here and the pull and rise
        // animations in UpdatePull, so it must last until EnterRide clears it.
        m_hitLeft = zone == kZoneLeft;
        m_hitRight = zone == kZoneRight;
        m_hitCenter = zone == kZoneCenter;
        // A centre miss turns the head left as well.
        m_model.PlayAnimation(m_headAnims[zone == kZoneRight ? kZoneRight : kZoneLeft], true, false, 100);
      }
    }
    // Comparing animation ids starts a hero animation only when the choice changes, not in each
    // update.
    if (hero && hero->GetModelInstance().GetAnimationId() != m_heroAnims[anim]) {
      hero->SetWeaponSet(0);
      PlayHero(anim, false, false);
    }
    m_balance = std::min(std::max(m_balance, -50.0f), 50.0f);
    m_tailPercent = std::min(std::max(m_tailPercent + m_balance, 0.0f), 95.0f);
    if (tail) tail->SetAnimPercent(static_cast<int32_t>(m_tailPercent));
  }
  PlaceHeroOnTail();
}

// ---- Phase 7: pulling back ----

void ManticoreBoss::EnterPull() {
  MainCharacter* hero = g_hero;
  if (hero) hero->m_movementSuspended = true;
  m_lastMeter = 0.0f;
  // Each tap adds 10 and the decay takes 1 per second, so the tenth tap ends just short of 100 and
  // an eleventh fills the meter. All of it must happen within five seconds.
  if (MiniGame* prompt = MiniGame::Get()) prompt->Start(kTapPrompt, kPullTaps, kPullDecay, kPullDurationMs, nullptr, 0);
  if (hero) hero->SetStateByLabel(kHeroLabelRide, kStateLabelTable);
  PlayHero(kBelinPull, false, true);
}

void ManticoreBoss::UpdatePull() {
  MainCharacter* hero = g_hero;
  MiniGame* prompt = MiniGame::Get();
  ModelInstance* tail = GetTail();
  if (IsTailVisible()) PlaceHeroOnTail();
  if (!prompt) return;
  // Running out of time loses the grip. A meter filled earlier hides the prompt, which stops its
  // clock, so this stays false while the rise animation plays.
  if (prompt->IsLost()) {
    SetPhase(kPhaseFall);
    return;
  }
  // The zone is added to kTailPullLeft and kTailRiseLeft, so both groups in TailAnim must keep the
  // order left, right, centre.
  const int32_t zone = m_hitLeft ? 0 : m_hitRight ? 1 : 2;
  const float meter = prompt->GetMeter();
  if (meter != m_lastMeter) {
    PlayHero(kBelinPull, false, true);
    PlayTail(kTailPullLeft + zone, false, true);
  }
  if (meter >= 100.0f) {
    const int32_t rise = kTailRiseLeft + zone;
    // The first step with a full meter starts the rise. Later steps find it playing and wait for
    // its end before the ride begins again.
    if (!TailPlays(rise))
      PlayTail(rise, false, true);
    else if (tail && tail->IsAnimationFinished())
      SetPhase(kPhaseRide);
  }
  if (hero && hero->GetModelInstance().IsAnimationFinished()) {
    hero->SetWeaponSet(0);
    PlayHero(kBelinTailAttack, false, false);
  }
  m_lastMeter = meter;
}

// ---- Phases 8 and 9: the fall and the win ----

void ManticoreBoss::EnterFall() {
  // The hero was made inactive and suspended for the ride; both are undone here, along with the
  // swipe-only HUD, before the fail script runs.
  if (g_hero) g_hero->SetActive(true);
  SetSwipeOnly(false);
  if (g_hero) g_hero->m_movementSuspended = false;
  RunScript(kScriptFail);
  m_timer = 0;
}

void ManticoreBoss::EnterWin() {
  MainCharacter* hero = g_hero;
  if (hero) {
    hero->SetActive(true);
    hero->m_movementSuspended = false;
    // The hero leaves the tail for the arena's centre before the win state starts, and the tail is
    // hidden afterwards.
    hero->GetModelInstance().SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    hero->SetStateByLabel(kHeroLabelWin, kStateLabelTable);
  }
  SetSwipeOnly(false);
  SetTailVisible(false);
  RunScript(kScriptWin);
}
