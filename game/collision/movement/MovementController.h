// MovementController: keeps one character on the level's collision geometry and moves it once
// per step from what its MotionState carries. It owns the character's body collider (registered
// with the world, the character's body for other movers and queries) and a test collider of the
// same size that it places wherever it wants to try a position, one query and one result with
// three node caches, and remembers the ground under the character and the collider it stands
// on (carried along when that collider moves). Modes: 0 ground, 1 hanging, 2 wall walk,
// 7 flying. The class also keeps the level's list of characters and the per-step active list.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/movement/QueryMemo.h"

class BoxCollider;
class Character;
class CharacterShadows;
class CollisionWorld;
class Collider;
class DummyRecord;
class LevelObject;
class MotionState;
class SlideDef;
struct CharacterStateInfo;

class MovementController {
 public:
  static constexpr int32_t kModeGround = 0;
  static constexpr int32_t kModeHanging = 1;
  static constexpr int32_t kModeWallWalk = 2;
  static constexpr int32_t kModeFlying = 7;
  static constexpr int32_t kModeCount = 9;

  // Dummy groups of the owner's model the movement probes from.
  static constexpr int32_t kPositionDummyGroup = 0;
  static constexpr int32_t kFinalPositionDummyGroup = 1;
  static constexpr int32_t kGrabDummyGroup = 3;
  // Two dummies closer than this give no direction for a hold search.
  static constexpr float kMinDummyDistance = 1e-6f;

  // State flag bits the movement reads.
  static constexpr uint32_t kStateAirborne = 0x1;
  static constexpr uint32_t kStateNoGravity = 0x2;
  static constexpr uint32_t kStateFallHandled = 0x4;
  static constexpr uint32_t kStateScriptedMove = 0x20;
  static constexpr uint32_t kStateClimbEvent = 0x40;
  static constexpr uint32_t kStateWallEvent = 0x80;
  static constexpr uint32_t kStateFrozen = 0x100;
  static constexpr uint32_t kStateRollingBox = 0x4000;

  // Repair results.
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kStuck = 2;

  MovementController();
  ~MovementController();
  MovementController(const MovementController&) = delete;
  MovementController& operator=(const MovementController&) = delete;

  // Links owner and motion state, builds the colliders (size as SetBodySize with the probe
  // height taken off) and takes the body extents from the owner's damage box.
  void Init(Character* owner, const Vector3& bodySize, MotionState* motion);
  void SetBodySize(const Vector3& size, bool subtractProbeHeight);
  void SetBodyExtents(const Vector3& extents);
  void Reset();
  void SetMode(int32_t mode);
  void Update(int32_t dtMs);
  // The movement side of leaving a state; the position is the probe point the state machine
  // places the character at afterwards.
  void ApplyStateChange(const CharacterStateInfo* left, Vector3& position);
  void PlaceColliders();
  // mode -1: the current one; state null: the current one.
  void PlaceCollider(Collider* collider, const Vector3& position, const Quaternion& rotation, int32_t mode,
                     const CharacterStateInfo* state);
  void SetCollidersActive(bool active);
  void MoveProbePointTo(const Vector3& point);
  void SetOwnerPosition(const Vector3& position);
  void GetOwnerPosition(Vector3& out) const;
  bool IsBoundTo(const Character* owner) const { return owner && m_owner == owner; }
  Vector3 GetProbePoint() const;

  // Ground.
  bool ProbeGround(const Vector3& position, Vector3& groundPoint, bool notify,
                   uint32_t surfaceMask = kDefaultSurfaceMask);
  void UpdateGround(int32_t dtMs);

  // Vertical moves.
  int32_t ResolveVerticalMove(Vector3& position, Vector3& start, const Quaternion& rotation, float& verticalSpeed);
  void ClampFloor(Vector3& start, Vector3& position);
  void DropToGround();
  void SnapToGround();

  // Blocked moves.
  int32_t SlideAlongGround(const Vector3& start, Vector3& target, const Vector3& axis, Vector3& groundPoint,
                           bool scaled, bool useTriangle);
  int32_t SidestepObstacle(const Vector3& start, Vector3& target, int32_t ignored, bool& turnedFar, bool scaled);
  int32_t FindFreeSpot(Vector3& position, const Quaternion& rotation);
  int32_t PushOutOfContacts(const Vector3& start, Vector3& position, const Quaternion& rotation);
  int32_t ResolveBodyOverlap(Vector3& position, const Vector3& start);
  void GetContactPushDirection(Vector3& out);

  // Ledges: grabbing, hanging, shimmying and climbing.
  // group -1: the "Grab_Dummy" group; out may be null.
  bool FindEdge(float radius, const Vector3& direction, float tolerance, int32_t group, CollisionContact* out);
  bool GrabEdge(const Vector3& direction, float radius);
  void GrabEdgeAhead();
  void UpdateHanging(int32_t dtMs);
  // q is always the point of the held segment nearest to p; e is written only on success.
  bool ClampToHeldEdge(const Vector3& p, Vector3& q, CollisionContact& e);
  bool CanClimbUp();
  bool FindNextEdge(CollisionContact& edge, float heightOffset);
  bool UpdateHold();

  // SpiderWalk walls.
  bool ProbeWall(const Vector3* offset, Vector3* hit, CollisionHitDetail* detail);
  int32_t ProbeSpiderSurface(Vector3& point, Quaternion& rotation);
  bool TryAttachToWall(const Vector3* offset);
  bool TestWallHold();
  void UpdateWallWalk(int32_t dtMs);

  // Flying.
  void UpdateFlying(int32_t dtMs);

  // Separation, hazards and the questions about the space round the character.
  void SeparateCharacters();
  void CheckHazardSurfaces(int32_t dtMs);
  bool GetObjectsInSphere(const Vector3& centre, float radius, std::vector<LevelObject*>& list);
  bool GetObjectsInRadius(float radius, std::vector<LevelObject*>& list);
  bool GetObjectsAlongSegment(const Vector3& start, const Vector3& end, float radius,
                              std::vector<LevelObject*>& list);
  bool RayTest(const Vector3& origin, const Vector3& direction, float length, Vector3& hit);
  float GetSurfaceAngle();
  bool StandsOnSameFloor(const Character& other) const;

  // Platforms.
  void SetGroundCollider(Collider* collider);
  void FollowPlatform(Vector3& position, Quaternion& rotation);

  // The level's characters and the active list.
  static void SetCharacterList(const std::vector<LevelObject*>* characters);
  static void CollectActiveCharacters();
  static const std::vector<Character*>& GetActiveList();
  static void ClearActiveList();

  int32_t GetMode() const { return m_mode; }
  bool IsGrounded() const { return m_grounded != 0; }
  bool HasFooting() const { return m_footing != 0; }
  const Vector3& GetGroundPoint() const { return m_groundPoint; }
  const CollisionHitDetail& GetGroundTriangle() const { return m_groundTriangle; }
  bool HasGroundTriangle() const { return m_groundTriangle.m_collider && m_groundTriangle.m_triangle; }
  Collider* GetGroundCollider() const { return m_groundCollider; }
  const SlideDef* GetSlideDef() const { return m_slideDef; }
  BoxCollider* GetBodyCollider() const { return m_body.get(); }
  BoxCollider* GetTestCollider() const { return m_test.get(); }
  const Vector3& GetBodySize() const { return m_bodySize; }
  const Vector3& GetPlatformDisplacement() const { return m_platformDisplacement; }
  int32_t GetBlockedSteps() const { return m_blockedSteps; }
  int32_t GetSlideWeight() const { return m_slideWeight; }
  int32_t GetClock() const { return m_clock; }
  int32_t GetModeStartTime(int32_t mode) const { return mode >= 0 && mode < kModeCount ? m_modeStart[mode] : 0; }
  float GetStepScale() const { return m_stepScale; }
  void SetFollowPlatformYaw(bool on) { m_followPlatformYaw = on ? 1 : 0; }
  void SetSeparationEnabled(bool on) { m_separationEnabled = on ? 1 : 0; }
  bool IsSeparationEnabled() const { return m_separationEnabled != 0; }
  // The body collider's radius as its last resize left it (0 without a body).
  float GetBodyRadius() const { return m_bodyRadius; }
  int32_t GetSettleCounter() const { return m_settleCounter; }
  void SetSettleCounter(int32_t n) { m_settleCounter = n; }
  float GetBodyHalfDiagonal() const { return m_extentHalf; }
  const CollisionContact& GetHeldEdge() const { return m_heldEdge; }
  const CollisionContact& GetPendingEdge() const { return m_pendingEdge; }
  bool HasHeldEdge() const { return m_heldEdge.m_collider && m_heldEdge.m_sourceEdge; }
  const Vector3& GetAnchor() const { return m_anchor; }
  const Vector3& GetLastGrabPoint() const { return m_lastGrabPoint; }
  bool IsGrabArmed() const { return m_grabArmed != 0; }
  bool IsWallArmed() const { return m_wallArmed != 0; }
  bool IsGrabFromAir() const { return m_grabFromAir != 0; }
  int32_t GetHazardContactTime() const { return m_hazardContactTime; }

  static constexpr uint32_t kDefaultSurfaceMask = 0xFE7F;

 private:
  // The query back to its defaults with the given cache.
  void Prepare(CollisionQueryCache& cache);
  // The test collider placed at the position with the body's rotation and tested.
  bool TestOverlap(const Vector3& position, uint32_t flags, const CharacterStateInfo* state = nullptr);
  bool TestOverlapAt(const Vector3& position, const Quaternion& rotation, uint32_t flags);
  const CharacterStateInfo* CurrentState() const;
  Vector3 Gravity() const;
  Vector3 UpOffset() const;
  Quaternion OwnerRotation() const;
  void CaptureGroundTriangle();
  void EnterModeDirect(int32_t mode);
  // Probe used by the repair kit: the SpiderWalk probe in mode 2, the ground probe otherwise.
  bool ProbeCandidate(Vector3& candidate, Vector3& groundPoint);
  // The character position plus the first dummy's offset of the group (the position without one).
  Vector3 DummyPoint(int32_t group) const;
  bool HasDummy(int32_t group) const;
  // The state of a grab or a wall attach (the label's, the fall stopped when asked), entered
  // without a cross-fade.
  void EnterCatchState(int32_t label, bool stopFall);
  // The start of a hold search: keep-vertical cleared and motion scale 1, the grab point out, and
  // the move from the feet to the end pose returned.
  Vector3 BeginHoldSearch(Vector3& grab);
  // Shadows are shown or hidden only while no ride holds them.
  void ShowShadows(bool shown);
  // The shadows on the ground point, sized by the height of the point above it, and shown.
  void PlaceShadows(const Vector3& groundPoint, const Vector3& at, bool shown);
  // The shadows on the ground below the "Position_Dummy" point, hidden when there is none.
  void PlaceShadowsBelowFeet();
  // The character moved so that its probe point is at the point; true with the distance from the
  // grab point when a SpiderWalk surface lies there.
  bool SpiderHoldAt(const Vector3& point, const Vector3& grab, float& distance);
  // Copies the body's radius after a resize.
  void NoteBodyRadius();
  // The boxes of bodies, props and destructibles (elastic boxes) whose spheres meet the sphere.
  void OverlapBodies(const Vector3& centre, float radius);
  // The test collider at the position with that rotation in that mode (state current), tested.
  bool TestOverlapInMode(const Vector3& position, const Quaternion& rotation, int32_t mode,
                         const CharacterStateInfo* state);

 public:
  int32_t m_attachLockout = 0;
  // What another character's separation reads of this one sits beside the body pointer: the
  // flag and the body's radius, kept here so that the test does not fetch the collider.
  uint8_t m_separationEnabled = 1;
  float m_bodyRadius = 0.0f;
  MotionState* m_motion = nullptr;  // the owner's
  std::unique_ptr<BoxCollider> m_body;
  std::unique_ptr<BoxCollider> m_test;
  std::unique_ptr<CollisionQuery> m_query;
  std::unique_ptr<CollisionResult> m_result;
  CollisionQueryCache m_groundCache;
  CollisionQueryCache m_overlapCache;
  CollisionQueryCache m_wallCache;
  CollisionWorld* m_world = nullptr;
  uint8_t m_grounded = 0;
  uint8_t m_footing = 0;
  Vector3 m_groundPoint;
  CollisionHitDetail m_groundTriangle;
  Collider* m_groundCollider = nullptr;
  const SlideDef* m_slideDef = nullptr;
  Vector3 m_bodyPosition;
  Vector3 m_lastOwnerPosition;
  Quaternion m_lastOwnerRotation;
  Vector3 m_platformLocal;
  Quaternion m_yawOffset;
  Vector3 m_platformDisplacement;
  Vector3 m_bodySize;
  Vector3 m_anchor;
  Vector3 m_lastGoodPosition;
  float m_stepScale = 1.0f;
  Character* m_owner = nullptr;
  CharacterShadows* m_shadows = nullptr;  // the owner's
  int32_t m_hazardContactTime = 0;
  int32_t m_hazardCheckTimer = 0;
  int32_t m_clock = 0;
  int32_t m_mode = kModeGround;
  int32_t m_modeStart[kModeCount] = {};
  uint8_t m_grabArmed = 0;
  uint8_t m_wallArmed = 0;
  CollisionContact m_heldEdge;
  CollisionContact m_pendingEdge;
  uint8_t m_grabFromAir = 0;
  DummyRecord* m_probeDummy = nullptr;  // the owner model's
  Vector3 m_lastGrabPoint = Vector3(99999.0f, 99999.0f, 99999.0f);
  int32_t m_settleCounter = 0;
  float m_stepDistance = 0.1f;  // the hero sets 0.03
  Vector3 m_bodyExtents;
  float m_extentHalf = 0.0f;
  float m_extentHalfSquared = 0.0f;
  int32_t m_blockedSteps = 0;
  int32_t m_slideWeight = 0;
  uint8_t m_followPlatformYaw = 0;
  // The collider of the last ground ray that hit.
  Collider* m_probeCollider = nullptr;
  // The last ground ray and the last test-box overlap, answered again while nothing changed.
  QueryMemo m_groundMemo;
  QueryMemo m_overlapMemo;

 private:
  static const std::vector<LevelObject*>* s_characters;  // the level's
};

// Normalisation by a cheap inverse square root: exact for lengths that are powers of 2,
// otherwise within 0.7 percent of unit length. The zero vector stays zero.
Vector3 FastNormalize(const Vector3& v);
