// The finishing moves: the candidate list, reach and icons, the choice, and the sequence from
// its start to the held-back hit at its end.
#include "game/characters/FatalityMgr.h"

#include <cmath>
#include <cstddef>

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/characters/AISwitch.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/LevelSettings.h"
#include "render/RenderDriver.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"

namespace {

// The NPC definition behind a character; null for anything but an NPC built on one.
const NPCDef* NpcDefOf(const Character* character) {
  if (!character || character->GetKind() != Character::kKindNpc) return nullptr;
  // The NPC keeps its definition in a field of its own.
  const CharacterDef* def = static_cast<const Npc*>(character)->GetDefinition();
  // The definition kind is checked before the downcast, so callers can read NPCDef fields whenever
  // the result is not null.
  return def && def->GetDefinitionKind() == 1 ? static_cast<const NPCDef*>(def) : nullptr;
}

// Rotates v by a unit quaternion without building a matrix. For a quarter turn about z, (0, 0,
// 0.7071) with w 0.7071, v = (1, 0, 0) gives t = (0, 1.4142, 0) and the result (0, 1, 0).
Vector3 Rotate(const Quaternion& q, const Vector3& v) {
  const Vector3 u(q.x, q.y, q.z);
  const Vector3 t = u.Cross(v) * 2.0f;
  return v + t * q.w + u.Cross(t);
}

Vector3 PositionOf(const Character* character) {
  Vector3 p;
  character->GetCharacterPosition(p);
  return p;
}

// A dummy's world position with the transforms above it brought up to date: the character may
// have turned in this very step. The origin when the model has no such dummy.
Vector3 DummyWorld(Character* character, int32_t group) {
  SceneNode* node = character->GetModelInstance().GetDummyNode(group, 0);
  return node ? MatrixTranslation(node->GetWorldMatrix().m) : Vector3();
}

CharacterState* CurrentState(Character* character) {
  return character ? character->GetStateMachine()->GetState(-1) : nullptr;
}

// Height of the current animation's bounds along z; 0 without a character, model or animation,
// which puts the icon at the character's own position.
float ModelHeight(Character* character) {
  AnimatedModel* model = character ? character->GetModelInstance().GetModel() : nullptr;
  Animation* animation = model ? model->GetAnimation() : nullptr;
  if (!animation) return 0.0f;
  Vector3 low, high;
  animation->GetBounds(&low, &high);
  return high.z - low.z;
}

// The larger of the collision box's x and y extents.
float BoxReach(const Character* character) {
  const Vector3& size = character->m_collisionSize;
  return size.x > size.y ? size.x : size.y;
}

void StopForcedMove(Character* character) {
  if (!character) return;
  character->m_externalVelocityActive = false;
  character->m_externalVelocity = Vector3();
}

// Sets the velocity in units per second that covers the way to the target in ms milliseconds: 2
// units in 500 ms gives 4 per second. ms must not be 0, and nothing here ends the move, so
// StopForcedMove has to follow.
void ForceMove(Character* character, const Vector3& target, int32_t ms) {
  character->m_externalVelocity = (target - PositionOf(character)) * (1000.0f / static_cast<float>(ms));
  character->m_externalVelocityActive = true;
}

// The blend time of the current state serves as the length of the approach; StartFatality derives
// the velocities from it and UpdateActive the moment to stop.
int32_t ZoomTime(Character* character) {
  const CharacterState* state = CurrentState(character);
  return state ? static_cast<int32_t>(state->m_zoomTransitionTime) : 0;
}

}  // namespace

// ---- Candidate ----

void FatalityCandidate::Init(Character* npc) {
  m_npc = npc;
  // -1 means not listed; otherwise m_id is the record's index in s_candidates.
  m_id = -1;
  m_visible = 0;
  m_addedByWindow = 0;
  m_iconOffset = Vector3(0.0f, 0.0f, ModelHeight(npc));
}

void FatalityCandidate::SetRing(bool on) {
  if (m_npc) m_npc->GetShadows().SetShadowVisible(1, on);
}

void FatalityCandidate::Add() {
  std::vector<FatalityCandidate*>& list = FatalityMgr::s_candidates;
  // Having an id is not enough to count as listed, because Reset clears the list without touching
  // the records. The slot must hold this very record.
  if (m_id >= 0 && m_id < static_cast<int32_t>(list.size()) && list[static_cast<std::size_t>(m_id)] == this) return;
  m_id = static_cast<int32_t>(list.size());
  list.push_back(this);
  SetRing(true);
}

void FatalityCandidate::Remove() {
  if (m_id < 0) return;
  std::vector<FatalityCandidate*>& list = FatalityMgr::s_candidates;
  // A list emptied by Reset (a checkpoint restore) leaves ids behind: only a listed record
  // moves entries.
  std::size_t index = static_cast<std::size_t>(m_id);
  if (index < list.size() && list[index] == this) {
    // The last entry fills the gap, so removal needs no shifting but does not keep the order.
    // Removing index 1 of 4 moves entry 3 to index 1 and gives it that id.
    FatalityCandidate* last = list.back();
    list[index] = last;
    last->m_id = m_id;
    list.pop_back();
  }
  // This comes after the swap because the last entry may be this record, whose id was just written
  // again.
  m_id = -1;
  m_visible = 0;
  m_addedByWindow = 0;
  SetRing(false);
}

void FatalityCandidate::OnDamage(float damage) {
  const NPCDef* def = NpcDefOf(m_npc);
  if (!def || !def->m_enableFatality) return;
  // The health the hit would leave; the damage is expected not to have been subtracted yet. A
  // killing blow changes nothing here.
  const float h = m_npc->m_health - damage;
  if (h <= 0.0f) return;
  // The band is given in percent of the definition's health. With 200 health, 10 and 30 percent
  // give 20 to 60: a hit leaving 50 makes a candidate, one leaving 15 removes it. The lower bound
  // is inside the band, the upper one outside.
  const float low = def->m_disableFatalityPct * def->m_health * 0.01f;
  const float high = def->m_enableFatalityPct * def->m_health * 0.01f;
  if (m_id >= 0) {
    if (h < low) Remove();
    return;
  }
  if (h < low || h >= high) return;
  Npc* npc = static_cast<Npc*>(m_npc);
  // In the hurt state the NPC is only marked as pending, so neither the listing nor the change to
  // the candidate state happens during that reaction.
  if (npc->GetStateType() == FatalityMgr::kHurtStateType) {
    npc->SetFatalityPending(true);
  } else {
    Add();
    npc->SetStateByLabel(FatalityMgr::kCandidateLabel, Character::kStateLabelTable);
  }
}

void FatalityCandidate::UpdateStateWindow() {
  const NPCDef* def = NpcDefOf(m_npc);
  if (!def || !def->m_enableFatality) return;
  const CharacterState* state = CurrentState(m_npc);
  const EventTrack* track = state ? state->m_fatality : nullptr;
  // Both the previous and the current animation time are passed, so the test covers the whole step
  // instead of a single instant. A value of -1 means no event.
  if (track && track->FindValue(m_npc->GetPreviousAnimTime(), m_npc->GetAnimTime(), -1) != -1) {
    if (m_id < 0) {
      Add();
      // Marks the entry as owned by the animation window. One listed through low health keeps this
      // at 0 and is not removed when the window closes.
      m_addedByWindow = 1;
    }
  } else if (m_id >= 0 && m_addedByWindow) {
    Remove();
  }
}

void FatalityCandidate::UpdateRange() {
  // While no choice can be made the visibility is left as it was, so the flag may be older than
  // this frame.
  if (m_id < 0 || !FatalityMgr::CanChoose() || !g_hero || !m_npc) return;
  if (!m_npc->GetMovementController().HasFooting()) {
    m_visible = 0;
    return;
  }
  const Vector3 p = PositionOf(g_hero);
  Quaternion q;
  g_hero->GetRotation(q);
  const Vector3 n = PositionOf(m_npc);
  const Vector3 f(-2.0f * (q.x * q.y + q.z * q.w), -(1.0f - 2.0f * (q.x * q.x + q.z * q.z)),
                  -2.0f * (q.y * q.z - q.x * q.w));
  // With no rotation f is (0, -1, 0). A negative dot product with the offset to the NPC means that
  // it lies on the far side of the hero.
  const bool behind = (n - p).Dot(f) < 0.0f;
  const float d2 = (n - p).LengthSquared();
  const float hs = BoxReach(g_hero), ns = BoxReach(m_npc);
  // All distances here are squares, and the box extents are added as squares too. Extents of 3 and
  // 4 give 25, so with a maximum of 100 the NPC must be below 125.
  const float reach = hs * hs + ns * ns;
  const bool ground = m_npc->GetMovementController().StandsOnSameFloor(*g_hero);
  bool probe = true;
  const NPCDef* def = NpcDefOf(m_npc);
  // Only definitions that ask for it need ground under the finishing dummy; for the others probe
  // stays true.
  if (def && def->m_checkGround) {
    Vector3 groundPoint;
    const Vector3 from = DummyWorld(m_npc, FatalityMgr::kFatalityDummyGroup);
    probe = m_npc->GetMovementController().ProbeGround(from, groundPoint, false);
  }
  const float minSq = def ? def->m_minDistanceSq : 0.0f;
  const float maxSq = def ? def->m_maxDistanceSq : 0.0f;
  // A candidate already visible gets wider limits at both ends, so the icon does not flicker when
  // the distance hovers around a limit.
  const float margin = m_visible ? FatalityMgr::kReachMargin : 0.0f;
  m_visible = !behind && d2 >= minSq - margin && d2 < reach + maxSq + margin && ground && probe ? 1 : 0;
}

bool FatalityCandidate::IconPoint(int32_t* sx, int32_t* sy, int32_t left, int32_t top, int32_t size) {
  // The height is taken again on each call because the bounds depend on the animation playing now.
  m_iconOffset = Vector3(0.0f, 0.0f, ModelHeight(m_npc));
  Vector3 point = PositionOf(m_npc) + m_iconOffset;
  // WorldToScreen overwrites the point with screen coordinates, which are written out even when
  // the call returns false.
  const bool front = WorldToScreen(point);
  *sx = static_cast<int32_t>(point.x);
  *sy = static_cast<int32_t>(point.y);
  if (front) return true;
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return false;
  const ScreenRect view = driver->GetViewport();
  // left, top and size describe a square relative to the projected point. When the projection
  // reports false, the point still counts if that square overlaps the viewport.
  return RectsOverlap(*sx + left, *sy + top, size, size, view.left, view.top, view.right - view.left,
                      view.bottom - view.top);
}

void FatalityCandidate::DrawIcon() {
  if (!m_visible || !m_npc || !FatalityMgr::CanChoose()) return;
  int32_t sx = 0, sy = 0;
  if (!IconPoint(&sx, &sy, -30, -30, 60)) return;
  GameApp* app = GameApp::GetInstance();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  if (Sprite* bank = banks ? banks[FatalityMgr::kIconBank] : nullptr) {
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    // The sprite is drawn 30 above the projected point, while the visibility square is centred on
    // the point itself.
    bank->DrawFrameF(FatalityMgr::kIconFrame, static_cast<float>(sx), static_cast<float>(sy - 30), 0);
    // The blend mode is shared by all sprites, so it is set back to alpha for whatever is drawn
    // next.
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SetFatalitySign(true);
  if (FatalityTutorialSwitches::pending) FatalityTutorialSwitches::iconShown = true;
}

int32_t FatalityCandidate::HandleTouch(int32_t x, int32_t y) {
  if (!m_visible || !m_npc) return 0;
  int32_t sx = 0, sy = 0;
  // The square for touches, 36 to each side, is somewhat larger than the one DrawIcon checks.
  if (!IconPoint(&sx, &sy, -36, -36, 73)) return 0;
  if (!PointInRect(sx - 36, sy - 36, sx + 37, sy + 37, x, y)) return 0;
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  // A HUD control under the finger wins over an icon, so the touch is left to the control.
  if (hud && hud->HitTestControls(x, y)) return 0;
  FatalityMgr::Choose(this);
  return 1;
}

// ---- Manager ----

void FatalityMgr::Init() {
  s_candidates.reserve(kReservedCandidates);
  s_victim = nullptr;
  s_selectionArmed = true;
}

void FatalityMgr::Reset() {
  s_victim = nullptr;
  // The records keep their ids and rings. Add and Remove cope with the stale ids by checking the
  // slot.
  s_candidates.clear();
  s_selectionArmed = true;
  s_active = false;
}

void FatalityMgr::SetVictim(Character* victim) { s_victim = victim; }

bool FatalityMgr::CanChoose() {
  // Choosing is blocked between a choice and the re-arming in Update, while a prompt is up, during
  // a special attack of the hero and while the HUD is in a cinematic state. A missing hero or HUD
  // does not block it.
  if (!s_selectionArmed || MiniGame::IsPromptShown()) return false;
  const CharacterState* state = CurrentState(g_hero);
  if (state && state->m_isSpecialAttack) return false;
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  return !hud || hud->GetCinematicState() == GamePlayUI::kCinematicOff;
}

void FatalityMgr::Choose(FatalityCandidate* candidate) {
  Character* npc = candidate->m_npc;
  // The victim must be set before the script runs, because StartFatality takes it from here and
  // gives up without one.
  s_victim = npc;
  s_selectionArmed = false;
  if (const NPCDef* def = NpcDefOf(npc)) const_cast<NPCDef*>(def)->CallFatalityScript(npc);
  // The rings go off for the whole list, not just the chosen NPC; Update lights those of visible
  // candidates when it arms the selection again.
  for (FatalityCandidate* c : s_candidates) c->SetRing(false);
}

void FatalityMgr::Update(TouchManager* touchManager, int32_t dtMs) {
  if (CanChoose()) {
    bool chosen = false;
    int count = 0;
    const TouchManager::TouchPoint* began = touchManager ? touchManager->GetBeganTouches(&count) : nullptr;
    for (int t = 0; began && t < count && !chosen; ++t) {
      // The list is read by index: a script run by the choice may change it.
      for (std::size_t i = 0; i < s_candidates.size() && !chosen; ++i)
        chosen = s_candidates[i]->HandleTouch(began[t].x, began[t].y) != 0;
    }
    GamePlayUI* hud = GamePlayUI::PeekInstance();
    TouchButton* button = hud ? hud->GetControl(kWeaponSetButton) : nullptr;
    // The button is a second way to choose and is looked at only when no touch hit an icon.
    if (!chosen && button && (button->GetEvents() & TouchButton::kTap) && g_hero) {
      FatalityCandidate* pick = nullptr;
      const Vector3 hero = PositionOf(g_hero);
      for (FatalityCandidate* c : s_candidates) {
        // The last match in list order wins, not the nearest one; the range only decides who may
        // be picked.
        if (c->IsVisible() && (PositionOf(c->m_npc) - hero).LengthSquared() < kButtonChoiceRangeSq) pick = c;
      }
      if (pick) {
        Choose(pick);
        // The tap is used up here so that it does not count again as a press of the button.
        button->ClearEvents();
        button->ResetState();
      }
    }
  } else if (!s_selectionArmed && !s_active && !(g_hero && g_hero->GetMount())) {
    // Arms the selection again once no sequence is active and the hero is not mounted. If the
    // chosen script started nothing, this happens on a following update.
    s_selectionArmed = true;
    for (FatalityCandidate* c : s_candidates)
      if (c->IsVisible()) c->SetRing(true);
  }
  // Runs whether or not a choice is possible, since a running sequence itself keeps the selection
  // disarmed.
  UpdateActive(dtMs);
}

void FatalityMgr::DrawIcons() {
  for (std::size_t i = 0; i < s_candidates.size(); ++i) s_candidates[i]->DrawIcon();
}

void FatalityMgr::SetHeroShadowsHidden(bool hidden) {
  if (!g_hero) return;
  CharacterShadows& shadows = g_hero->GetShadows();
  shadows.m_held = hidden;
  // Showing the shadows again uses the stored m_visible, so shadows that were off before stay off.
  shadows.SetVisible(hidden ? false : shadows.m_visible);
  s_heroShadowsHidden = hidden;
}

void FatalityMgr::LookAtPair(int32_t start) {
  CameraMgr* cameras = CameraMgr::PeekInstance();
  CameraController* controller = cameras ? cameras->GetController() : nullptr;
  if (!controller || !s_victim) return;
  const Vector3 c = s_victim->GetModelInstance().GetDummyLocalPosition(kCameraDummyGroup, 0);
  // The horizontal direction from victim to hero turns the victim's local camera dummy into the
  // world, so the view follows the pair's line and ignores height differences.
  Vector3 u = s_heroTarget - s_victimTarget;
  u.z = 0.0f;
  // With both at the same spot there is no direction, and normalizing would divide by zero.
  if (u.LengthSquared() != 0.0f) u.Normalize();
  Quaternion q;
  DirectionToRotation(q, nullptr, nullptr, u, Vector3(0.0f, 0.0f, 1.0f));
  controller->SetLookAtPoint(s_victimTarget + Rotate(q, c), start);
}

void FatalityMgr::StartFatality(int32_t label, int32_t weaponSet) {
  Character* victim = s_victim;
  MainCharacter* hero = g_hero;
  if (!victim || victim->m_dead || !hero) return;
  // The AI and both characters' separation stay off for the whole sequence. EndFatality turns them
  // on again, so every way out has to go through it.
  SetAIEnabled(false);
  const NPCDef* def = NpcDefOf(victim);
  if (def && def->m_hideMcShadow && !s_heroShadowsHidden) SetHeroShadowsHidden(true);
  hero->GetMovementController().SetSeparationEnabled(false);
  victim->GetMovementController().SetSeparationEnabled(false);
  // The victim enters its state, faces the hero and has its pose applied first, because the hero's
  // place is read from a dummy in that new pose.
  victim->SetStateByLabel(label, kFatalityLabelTable);
  victim->Character::FaceTowards(PositionOf(hero));
  if (AnimatedModel* model = victim->GetModelInstance().GetModel()) model->ApplyAnimation(false);
  const Vector3 d = DummyWorld(victim, kFatalityDummyGroup);
  const Vector3 v = PositionOf(victim);
  hero->GetModelInstance().SetPosition(d);
  // Turning towards a point needs a distance; when the dummy practically coincides with the
  // victim, the hero keeps its facing.
  if (std::fabs(v.x - d.x) > 0.00005f || std::fabs(v.y - d.y) > 0.00005f || std::fabs(v.z - d.z) > 0.00005f)
    hero->Character::FaceTowards(v);
  s_savedWeaponSet = hero->GetWeaponSet();
  hero->SetWeaponSet(weaponSet);
  hero->SetStateByLabel(label, kFatalityLabelTable);
  s_active = true;
  s_chordTransition = -1;
  s_chordShown = false;
  s_victimDamage = 0.0f;
  // 0 starts the approach timer counting in UpdateActive; -1 means that no approach is running.
  s_approachTimer = 0;

  const bool place = !(def && (def->m_skipRotation || def->m_aiType == 0));
  if (place) {
    const Vector3 h = PositionOf(hero);
    // The pair turns about its midpoint at half its distance, so the spacing set by the animation
    // is kept.
    const Vector3 m = (h + v) * 0.5f;
    const float r = (h - v).Length() * 0.5f;
    Vector3 w;
    const MovementController& movement = hero->GetMovementController();
    Vector3 normal(0.0f, 0.0f, 1.0f);
    if (movement.HasGroundTriangle()) normal = movement.GetGroundTriangle().m_normal;
    const float nl = normal.Length();
    // 0.17453292 radians is 10 degrees. On steeper ground the horizontal part of the normal, which
    // points downhill, sets the direction; on flatter ground it is the view from the camera to the
    // midpoint.
    if (nl > 0.0f && std::acos(normal.z / nl) >= 0.17453292f) {
      w = Vector3(normal.x, normal.y, 0.0f);
    } else {
      float camera[3] = {0.0f, 0.0f, 0.0f};
      if (CameraMgr* cameras = CameraMgr::PeekInstance()) cameras->GetCameraPosition(camera);
      Vector3 toMid = m - Vector3(camera[0], camera[1], camera[2]);
      if (toMid.LengthSquared() != 0.0f) toMid.Normalize();
      w = Vector3(toMid.x, toMid.y, 0.0f);
    }
    // k is w turned by 90 degrees, so the pair stands across the view or along the slope. A camera
    // looking along +y gives k = (1, 0, 0); with the midpoint at the origin and r = 1 the places
    // are (-1, 0) and (1, 0).
    Vector3 k(w.y, -w.x, 0.0f);
    if (k.LengthSquared() != 0.0f) k.Normalize();
    const Vector3 a = m - k * r, b = m + k * r;
    // The hero takes the nearer of the two places, so neither character has to swing past the
    // other.
    const bool heroTakesA = (a - h).LengthSquared() < (b - h).LengthSquared();
    s_heroTarget = heroTakesA ? a : b;
    s_victimTarget = heroTakesA ? b : a;
    const int32_t t = ZoomTime(hero);
    // With a blend time both glide to their places during it; without one they are put there at
    // once, which also avoids dividing by zero in ForceMove.
    if (t > 0) {
      ForceMove(hero, s_heroTarget, t);
      ForceMove(victim, s_victimTarget, t);
    } else {
      hero->GetModelInstance().SetPosition(s_heroTarget);
      victim->GetModelInstance().SetPosition(s_victimTarget);
      hero->Character::FaceTowards(s_victimTarget);
      victim->Character::FaceTowards(s_heroTarget);
    }
  } else {
    // Without rearranging, the present positions become the targets, because the camera and the
    // end of the approach read them in either case.
    s_heroTarget = d;
    s_victimTarget = v;
  }
  LookAtPair(1);
}

void FatalityMgr::OnHeroFatalityState(CharacterState* state) {
  if (!s_active || !s_victim || !g_hero || !state) return;
  s_chordShown = false;
  s_chordTransition = -1;
  // The victim's waiting markers are handled before its state is examined below.
  s_victim->GetStateMachine()->ProcessInputMarkers(true);
  // Sub-label 1 marks a follow-up state: the displacement remembered from the previous one is
  // applied to the model now. In any other state it is only sampled, for the next change.
  if (state->GetSubLabel() == 1) {
    ApplyRootOffset(g_hero, s_heroRootOffset, s_heroRootRotation);
  } else {
    s_heroRootOffset = g_hero->GetModelInstance().GetDummyLocalPosition(kFinalPositionGroup, 0);
    s_heroRootRotation = g_hero->GetModelInstance().GetDummyLocalRotation(kFinalPositionGroup);
  }
  const CharacterState* victimState = CurrentState(s_victim);
  if (victimState && victimState->GetStateType() == kFatalityStateType && victimState->GetSubLabel() == 1) {
    ApplyRootOffset(s_victim, s_victimRootOffset, s_victimRootRotation);
  } else {
    s_victimRootOffset = s_victim->GetModelInstance().GetDummyLocalPosition(kFinalPositionGroup, 0);
    s_victimRootRotation = s_victim->GetModelInstance().GetDummyLocalRotation(kFinalPositionGroup);
  }
  const std::vector<StateTransition>& transitions = state->GetTransitions();
  for (std::size_t i = 0; i < transitions.size(); ++i) {
    // Only the first matching transition is kept; its index also selects the trigger track in
    // UpdateActive.
    if (transitions[i].kind == 0 && transitions[i].inputSlot == kChordInputSlot) {
      s_chordTransition = static_cast<int32_t>(i);
      break;
    }
  }
  MiniGame* prompt = MiniGame::Get();
  if (s_chordTransition >= 0) {
    // A prompt of type 4 that is already up is left running, so consecutive states with a chord do
    // not restart it.
    if (!(prompt->IsShown() && prompt->GetType() == 4)) prompt->Start(4, 1, 0.0f, 0, nullptr, 0);
  } else {
    s_chordShown = false;
    prompt->ClearChord(false);
  }
}

void FatalityMgr::UpdateActive(int32_t dtMs) {
  if (!s_active) return;
  MainCharacter* hero = g_hero;
  Character* victim = s_victim;
  if (!hero || !victim) {
    EndFatality();
    return;
  }
  if (s_approachTimer >= 0) {
    s_approachTimer += dtMs;
    // With a blend time of 200 ms and steps of 16 ms the approach ends on the 13th update, at 208.
    // A time of 0 ends it on the first.
    if (s_approachTimer >= ZoomTime(hero)) {
      StopForcedMove(hero);
      StopForcedMove(victim);
      s_approachTimer = -1;
      Vector3 h = PositionOf(hero), v = PositionOf(victim);
      // An exact match needs no correction. Otherwise a character was held up or the last step did
      // not land precisely.
      if (!(h == s_heroTarget && v == s_victimTarget)) {
        const float l = victim->GetModelInstance().GetDummyLocalPosition(kFatalityDummyGroup, 0).Length();
        const float eh = (s_heroTarget - h).LengthSquared();
        const float ev = (s_victimTarget - v).LengthSquared();
        // The one further from its target is taken as the fixed point, and the other is moved to
        // the dummy's distance from it. If the hero stopped 3 units short and the victim arrived,
        // the victim is moved to the hero.
        if (eh >= ev) {
          Vector3 dir = v - h;
          if (dir.LengthSquared() != 0.0f) dir.Normalize();
          victim->GetModelInstance().SetPosition(h + dir * l);
        } else {
          Vector3 dir = h - v;
          if (dir.LengthSquared() != 0.0f) dir.Normalize();
          hero->GetModelInstance().SetPosition(v + dir * l);
        }
        // The targets follow the corrected positions because LookAtPair aims the camera by them.
        s_heroTarget = PositionOf(hero);
        s_victimTarget = PositionOf(victim);
      }
    }
    hero->Character::FaceTowards(PositionOf(victim));
    victim->Character::FaceTowards(PositionOf(hero));
  }
  CharacterState* heroState = CurrentState(hero);
  // The hero's state decides how long the sequence lasts: leaving the finishing type for whatever
  // reason ends it.
  if (!heroState || heroState->GetStateType() != kFatalityStateType) {
    EndFatality();
    return;
  }
  const CharacterState* victimState = CurrentState(victim);
  // The offsets are sampled on every update so that the latest pose is at hand when the state
  // changes or the sequence ends. Under sub-label 1 sampling stops, since the offset was already
  // applied.
  if (!(victimState && victimState->GetStateType() == kFatalityStateType && victimState->GetSubLabel() == 1)) {
    s_victimRootOffset = victim->GetModelInstance().GetDummyLocalPosition(kFinalPositionGroup, 0);
    s_victimRootRotation = victim->GetModelInstance().GetDummyLocalRotation(kFinalPositionGroup);
  }
  if (heroState->GetSubLabel() != 1) {
    s_heroRootOffset = hero->GetModelInstance().GetDummyLocalPosition(kFinalPositionGroup, 0);
    s_heroRootRotation = hero->GetModelInstance().GetDummyLocalRotation(kFinalPositionGroup);
  }
  if (s_chordTransition >= 0) {
    MiniGame* prompt = MiniGame::Get();
    const std::vector<StateTransition>& transitions = heroState->GetTransitions();
    const EventTrack* trigger = heroState->GetTriggerTrack(s_chordTransition);
    const TrackEvent* window = nullptr;
    for (std::size_t i = 0; trigger && i < trigger->events.size() && !window; ++i)
      if (trigger->events[i].value == 0) window = &trigger->events[i];
    const int32_t t = hero->GetAnimTime();
    // Both ends of the window count: start 300 and length 200 accept times 300 to 500. The index
    // is checked here because the current state may have fewer transitions than the one it came
    // from.
    const bool inside = window && t >= window->start && t <= window->start + window->length &&
                        static_cast<std::size_t>(s_chordTransition) < transitions.size();
    if (inside) {
      // The first update inside the window only shows the chord; input is read from the next one
      // on.
      if (!s_chordShown) {
        prompt->SetChord(transitions[static_cast<std::size_t>(s_chordTransition)].inputValue, false);
        s_chordShown = true;
      } else if (prompt->GetChordMask() != 0) {
        CharacterStateMachine* machine = hero->GetStateMachine();
        // The entered chord goes to the hero as an input marker and is processed at once, so the
        // transition can fire in this step; the victim gets its own event to follow.
        machine->PostInputMarker(0, kChordInputSlot, prompt->GetChordMask());
        machine->ProcessInputMarkers(false);
        victim->GetStateMachine()->SendEvent(kVictimChordEvent);
      }
    } else if (s_chordShown) {
      // The window closed or was never reached again, so the chord is taken off the screen.
      s_chordShown = false;
      prompt->ClearChord(false);
    }
  }
  LookAtPair(0);
}

void FatalityMgr::EndFatality() {
  s_chordTransition = -1;
  // Cleared before the scripts and the hit below, so state changes they cause are ignored by
  // OnHeroFatalityState.
  s_active = false;
  s_chordShown = false;
  Character* victim = s_victim;
  MainCharacter* hero = g_hero;
  MiniGame* prompt = MiniGame::Get();
  // The prompt is asked before Finish ends it. The end script runs only for an NPC and only when
  // no chord was pressed.
  if (!prompt->WasChordPressed() && victim && victim->GetKind() == Character::kKindNpc)
    static_cast<Npc*>(victim)->CallFatalityEndScript();
  prompt->Finish();
  StopForcedMove(hero);
  StopForcedMove(victim);
  s_approachTimer = -1;
  if (victim && s_victimDamage > 0.0f) {
    // The kill globals describe the hit only while TakeHit runs; g_killKind returns to -1 right
    // after it.
    g_killKind = 1;
    g_killSpecialAttack = -1;
    // The damage gathered during the sequence lands as a single hit with no attacker, so it takes
    // effect only after the animation.
    victim->TakeHit(nullptr, s_victimDamage, true);
    g_killKind = -1;
    s_victimDamage = 0.0f;
  }
  if (hero && !hero->m_dead) hero->SetWeaponSet(s_savedWeaponSet);
  if (hero) {
    hero->GetMovementController().SetSeparationEnabled(true);
    // Puts the model where the animation left it. If the offset was used earlier it has been
    // cleared and adds no movement.
    ApplyRootOffset(hero, s_heroRootOffset, s_heroRootRotation);
  }
  if (victim) {
    victim->GetMovementController().SetSeparationEnabled(true);
    ApplyRootOffset(victim, s_victimRootOffset, s_victimRootRotation);
  }
  CameraMgr* cameras = CameraMgr::PeekInstance();
  if (CameraController* controller = cameras ? cameras->GetController() : nullptr) controller->ResumeFromCamera();
  SetAIEnabled(true);
  // s_victim is still set at this point, and its definition tells whether this sequence hid the
  // hero's shadows.
  if (s_heroShadowsHidden && NpcDefOf(victim) && NpcDefOf(victim)->m_hideMcShadow) SetHeroShadowsHidden(false);
}

void FatalityMgr::ApplyRootOffset(Character* character, Vector3& offset, Quaternion& rotation) {
  if (!character) return;
  Quaternion current;
  // The offset is in the character's local space, so it is turned by the rotation held before the
  // new one is set; reading it afterwards would send the model in the wrong direction.
  character->GetRotation(current);
  ModelInstance& model = character->GetModelInstance();
  model.SetPosition(model.GetPosition() + Rotate(current, offset));
  character->SetRotation(Quaternion::Multiply(rotation, current));
  // Both values are cleared through the references, so the same displacement cannot be applied
  // twice.
  offset = Vector3();
  rotation = Quaternion();
}
