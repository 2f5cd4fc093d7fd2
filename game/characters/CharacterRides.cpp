// Riding: mounting a creature, leaving it, and the rider's dismount requests.
#include "game/characters/Character.h"

#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/level/PathCurve.h"
#include "scene/AnimatedModel.h"

namespace {

constexpr int kRideDummyGroup = 15;

}  // namespace

// The request climbs the chain of riders: a character that carries someone hands it on and sends
// no event itself. The topmost one sends itself event 16, whatever the two arguments hold.
void Character::RequestDismount(bool blocked, bool slid) {
  if (m_rider) {
    m_rider->RequestDismount(blocked, slid);
    return;
  }
  SendStateEvent(16);
}

// Does both halves of a ride. With a creature it mounts; with null it leaves m_mount and takes
// back what mounting changed on both characters, so a change to one half usually needs its
// counterpart in the other.
void Character::Mount(Character* creature, int32_t rideLabel, int32_t rideActor, PathCurve* ridePath, float rideSpeed,
                      float rampTimeMs) {
  if (creature) {
    SetMount(creature);
    m_rideActor = rideActor;
    creature->m_rideActor = rideActor;
    if (!m_shadows.m_held) {
      m_shadows.SetVisible(false);
      m_shadows.m_held = true;
    }
    m_movement.SetCollidersActive(false);
    SetStateByLabel(rideLabel, kRideLabelTable);
    if (creature->GetKind() == kKindNpc) {
      creature->SetBrainEnabled(false, false);
      creature->m_aiPaused = true;
    }
    creature->m_rider = this;
    if (creature->m_model.GetDummyCount(kRideDummyGroup) > 0) creature->m_model.AttachModelToDummy(kRideDummyGroup, 0, m_model);
    // Through the setter: an NPC keeps the target its brain follows in a field of its own.
    creature->SetCombatTarget(nullptr);
    creature->m_friendlyTeams.push_back(1);
    creature->m_team = m_team;
    // A path without points is ignored, since the creature is placed on point 0 below.
    if (ridePath && ridePath->GetPointCount() > 0) {
      m_ridePath = ridePath;
      creature->m_ridePath = ridePath;
      ridePath->ResetRun();
      creature->m_model.SetPosition(ridePath->GetPoint(0).position);
      m_rideProgress = 1.0f;
      m_rideSpeed = rideSpeed;
      // Speed gained per millisecond: 12 over a ramp of 400 ms gives 0.03. A ramp of 0 gives 0
      // instead of a division by zero.
      m_rideAcceleration = rampTimeMs != 0.0f ? rideSpeed / rampTimeMs : 0.0f;
      Vector3 position;
      GetCharacterPosition(position);
      const Vector3 tangent = ridePath->GetTangentNearest(position, false);
      Quaternion facing;
      RotationFromDirection(facing, tangent, Vector3(0.0f, 0.0f, 1.0f));
      creature->SetRotation(facing);
    }
    creature->m_model.m_staticPose = true;
    if (AnimatedModel* model = creature->m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateImmediate;
    return;
  }
  // A local copy, because the mount is still needed until the rider has been placed and
  // SetMount(nullptr) comes near the end.
  Character* mount = m_mount;
  if (!mount) return;
  mount->m_rider = nullptr;
  mount->m_model.DetachModel(m_model);
  mount->SetCombatTarget(g_hero);
  // Takes off the entry pushed at mounting, which must still be the last one. Popping an empty
  // vector would be undefined, hence the test.
  if (!mount->m_friendlyTeams.empty()) mount->m_friendlyTeams.pop_back();
  mount->m_team = 1;
  mount->m_model.m_staticPose = false;
  if (AnimatedModel* model = mount->m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateByOwner;
  if (mount->GetKind() == kKindNpc) {
    mount->SetBrainEnabled(true, false);
    mount->m_aiPaused = false;
  }
  m_shadows.m_held = false;
  m_shadows.SetVisible(true);
  m_movement.SetCollidersActive(true);
  mount->m_rideActor = -1;
  mount->m_ridePath = nullptr;
  // The rider is left standing where its seat was, turned as the seat was.
  if (mount->m_model.GetDummyCount(kRideDummyGroup) > 0) {
    m_model.SetPosition(mount->m_model.GetDummyWorldPosition(kRideDummyGroup, 0));
    SetRotation(mount->m_model.GetDummyWorldRotation(kRideDummyGroup, 0));
  }
  SetMount(nullptr);
  if (m_weaponSets.IsValidSet(m_weaponSets.GetCurrentSet())) m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
  GetStateMachine()->m_flags = kFlagNothingNew;
  SetStateByLabel(2, kStateLabelTable);
  m_ridePath = nullptr;
  m_rideActor = -1;
}
