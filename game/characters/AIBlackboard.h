// AIBlackboard: what an NPC's behaviours share: its membership of the blob around the hero (its
// node in the spring graph and its index in the member list), the desired direction the springs
// give and the move direction that turns towards it at the NPC's turn speed.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class BlobSystem;
class Npc;
struct CrowdMember;

class AIBlackboard {
 public:
  AIBlackboard() = default;

  void Bind(Npc* owner);
  // Drops every link of the node and frees it; the caller forgets the membership.
  void ReleaseNode();
  // Forgets the membership (node null, out of the blob, index -1).
  void ClearMembership() {
    node = nullptr;
    inBlob = false;
    memberIndex = -1;
  }
  // The springs' pull and push summed into a horizontal direction (or a climb for a flyer).
  void ComputeDesiredDirection();
  // Turns the move direction towards the desired one without passing it.
  void SteerTowardsDesired(int32_t dtMs);
  bool HasMoveDirection() const { return moveDirection.x != 0.0f || moveDirection.y != 0.0f || moveDirection.z != 0.0f; }

  CrowdMember* node = nullptr;
  bool inBlob = false;
  int32_t memberIndex = -1;
  Npc* owner = nullptr;            // not owned
  BlobSystem* blobSystem = nullptr;  // not owned
  Vector3 moveDirection;
  Vector3 desiredDirection;
  bool attackFinished = true;
};
