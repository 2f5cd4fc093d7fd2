// TriggerVolume: an oriented box that watches one character (the subject) and reports, per test,
// the bits its owner asked for: entered, left, crossed the front (-Y) or back (+Y) face, inside,
// outside, interacted. Player triggers, checkpoints, spawners and laser objects own one.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"

class BoxCollider;
class Character;
class CollisionBlock;
class LevelObject;
class PlacementBlock;

// Where the watched character stands: the mount's position while it rides one. False for null.
bool SubjectPosition(const Character* subject, Vector3& out);

class TriggerVolumeBase {
 public:
  static constexpr uint32_t kEntered = 0x01;
  static constexpr uint32_t kLeft = 0x02;
  static constexpr uint32_t kFrontFace = 0x04;
  static constexpr uint32_t kBackFace = 0x08;
  static constexpr uint32_t kInside = 0x10;
  static constexpr uint32_t kOutside = 0x20;
  static constexpr uint32_t kInteraction = 0x40;

  TriggerVolumeBase() = default;
  virtual ~TriggerVolumeBase() = default;
  TriggerVolumeBase(const TriggerVolumeBase&) = delete;
  TriggerVolumeBase& operator=(const TriggerVolumeBase&) = delete;

  virtual void SetRequestMask(uint32_t mask) { m_requestMask = mask; }
  virtual uint32_t Test() = 0;

  uint32_t GetRequestMask() const { return m_requestMask; }
  uint32_t GetResult() const { return m_result; }

 protected:
  uint32_t m_requestMask = 0;
  uint32_t m_result = 0;
};

class TriggerVolume : public TriggerVolumeBase {
 public:
  TriggerVolume();
  ~TriggerVolume() override;

  // The result (also kept); 0 without a collider or a subject.
  uint32_t Test() override;
  // Setup with the placement's position and rotation and the block's size.
  virtual void SetupFromBlocks(Character* subject, uint32_t mask, const PlacementBlock& placement,
                               const CollisionBlock& box);
  // Mask (result cleared) and subject; the box collider made on first use and placed. A zero size
  // is allowed only when the mask asks for a face crossing.
  virtual void Setup(Character* subject, uint32_t mask, const Vector3& position, const Quaternion& rotation,
                     const Vector3& size);

  // Moving or turning the box takes its collider out of the static tree.
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  Vector3 GetPosition() const;
  Quaternion GetRotation() const;
  // The subject counts as outside at the next test.
  void ResetInside() { m_wasInside = 0; }
  // The next face test starts from the subject's position then (after a teleport).
  void ForgetPreviousPosition() { m_hasPrevious = false; }
  // The same for every live volume: the hero was put somewhere, he did not walk there.
  static void ForgetAllPreviousPositions();

  bool WasInside() const { return m_wasInside != 0; }
  BoxCollider* GetCollider() const { return m_collider.get(); }
  Character* GetSubject() const { return m_subject; }

 private:
  uint8_t m_wasInside = 0;
  std::unique_ptr<BoxCollider> m_collider;
  Character* m_subject = nullptr;  // not owned
  // The subject's position at the previous test: the start of the face-crossing segment.
  Vector3 m_previousPosition;
  bool m_hasPrevious = false;
};
