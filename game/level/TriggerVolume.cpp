// The trigger box test: inside/outside with their edges, face crossings and the interaction press.
#include "game/level/TriggerVolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchButton.h"
#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"

namespace {

// Compares where a character stands now with what the last test stored and turns the difference
// into result bits. Setup supplies mask, subject and box and has to come before Test can report
// anything. Box bits depend on m_wasInside, face bits on the segment from the previous position,
// and the two groups are worked out independently. The volumes also list themselves, so that one
// call can drop the previous position of them all.
constexpr uint32_t kBoxBits = 0x73;
constexpr uint32_t kFaceBits = 0x0C;
constexpr int32_t kFrontFaceIndex = 1;  // the box face with normal (0, -1, 0)
constexpr int32_t kBackFaceIndex = 3;   // normal (0, 1, 0)

// A press of the HUD's action button that began this step.
bool ActionPressBegan() {
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  TouchButton* button = hud ? hud->GetControl(GamePlayUI::kActionButton) : nullptr;
  return button && (button->GetEvents() & TouchButton::kPressBegan) != 0;
}

// Every live volume, for forgetting the walk after a respawn.
std::vector<TriggerVolume*>& LiveVolumes() {
  // A function-local static is built on first call, so the list exists even for a volume
  // constructed during static initialisation.
  static std::vector<TriggerVolume*> volumes;
  return volumes;
}

}  // namespace

bool SubjectPosition(const Character* subject, Vector3& out) {
  if (!subject) return false;
  if (subject->GetMount()) subject = subject->GetMount();
  float p[3] = {0.0f, 0.0f, 0.0f};
  subject->GetPosition(p);
  out = Vector3(p[0], p[1], p[2]);
  return true;
}

TriggerVolume::TriggerVolume() { LiveVolumes().push_back(this); }

TriggerVolume::~TriggerVolume() {
  std::vector<TriggerVolume*>& volumes = LiveVolumes();
  volumes.erase(std::remove(volumes.begin(), volumes.end(), this), volumes.end());
}

void TriggerVolume::ForgetAllPreviousPositions() {
  for (TriggerVolume* volume : LiveVolumes()) volume->m_hasPrevious = false;
}

void TriggerVolume::SetupFromBlocks(Character* subject, uint32_t mask, const PlacementBlock& placement,
                                    const CollisionBlock& box) {
  Setup(subject, mask, placement.m_position, placement.m_rotation, box.m_size);
}

void TriggerVolume::Setup(Character* subject, uint32_t mask, const Vector3& position, const Quaternion& rotation,
                          const Vector3& size) {
  SetRequestMask(mask);
  m_result = 0;
  m_subject = subject;
  // Stops the first test after a new placement from seeing a crossing on the way there.
  // m_wasInside is not cleared here.
  m_hasPrevious = false;
  if (!m_collider) m_collider.reset(new BoxCollider(0, 0));
  m_collider->SetPosition(position);
  m_collider->SetRotation(rotation);
  m_collider->SetSize(size, (mask & kFaceBits) != 0);
  m_collider->Build();
}

uint32_t TriggerVolume::Test() {
  m_result = 0;
  Vector3 position;
  if (!m_collider || !SubjectPosition(m_subject, position)) return m_result;
  const Character* mount = m_subject->GetMount();
  if (m_requestMask & kBoxBits) {
    // In the box's own axes a turned box needs just three comparisons. The limits are inclusive:
    // with a half extent of 2, a local x of -2 is inside.
    const Vector3 local = WorldToLocal(m_collider->m_position, m_collider->m_rotation, position);
    const Vector3& half = m_collider->m_halfExtents;
    const bool inside = std::fabs(local.x) <= std::fabs(half.x) && std::fabs(local.y) <= std::fabs(half.y) &&
                        std::fabs(local.z) <= std::fabs(half.z);
    if (!inside) {
      if (m_wasInside) m_result |= kLeft;
      m_result |= kOutside;
    } else {
      if (!m_wasInside) m_result |= kEntered;
      m_result |= kInside;
    }
    // The press must begin during this test's step, with the subject inside and on foot.
    if ((m_requestMask & kInteraction) && inside && !mount && ActionPressBegan()) m_result |= kInteraction;
    m_wasInside = inside ? 1 : 0;
  }
  // Without a previous position there is no segment, so the first test after Setup or a forget
  // call reports no crossing.
  if ((m_requestMask & kFaceBits) && m_hasPrevious) {
    if ((m_requestMask & kFrontFace) && m_collider->SegmentCrossesFace(kFrontFaceIndex, m_previousPosition, position))
      m_result |= kFrontFace;
    if ((m_requestMask & kBackFace) && m_collider->SegmentCrossesFace(kBackFaceIndex, m_previousPosition, position))
      m_result |= kBackFace;
  }
  m_previousPosition = position;
  m_hasPrevious = true;
  // The code above sets bits freely and the mask trims them: a mask of 0x01 turns the entry result
  // 0x11 into 0x01.
  m_result &= m_requestMask;
  return m_result;
}

void TriggerVolume::SetPosition(const Vector3& position) {
  // Before Setup there is no box, so the move is dropped, not kept for later.
  if (!m_collider) return;
  m_collider->SetPosition(position);
  m_collider->RemoveFromStaticTree();
  m_collider->Update();
}

void TriggerVolume::SetRotation(const Quaternion& rotation) {
  if (!m_collider) return;
  m_collider->SetRotation(rotation);
  m_collider->RemoveFromStaticTree();
  m_collider->Update();
}

Vector3 TriggerVolume::GetPosition() const { return m_collider ? m_collider->m_position : Vector3(); }

Quaternion TriggerVolume::GetRotation() const { return m_collider ? m_collider->m_rotation : Quaternion(); }
