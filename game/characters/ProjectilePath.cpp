// Projectile flight along a path: the approach to the start point with its blended turn, then
// the advance along the path's polygon with the lane offset kept in the path's frame.
#include <algorithm>

#include "game/application/MathHelpers.h"
#include "game/characters/Projectile.h"
#include "game/level/PathCurve.h"

namespace {

const Vector3 kWorldUp(0.0f, 0.0f, 1.0f);

Quaternion FacingAlong(const Vector3& direction) {
  Quaternion q;
  DirectionToRotation(q, nullptr, nullptr, direction, kWorldUp);
  return q;
}

}  // namespace

void Projectile::PathFrame(Vector3& right, Vector3& along, Vector3& up) const {
  const int32_t n = m_path->GetPointCount();
  const int32_t f = std::clamp(m_pathSegment, 0, n - 2);
  along = m_path->GetPoint(f + 1).position - m_path->GetPoint(f).position;
  along.Normalize();
  if (m_pathReverse) along = along * -1.0f;
  right = along.Cross(kWorldUp);
  // A vertical path has no horizontal right: any horizontal axis will do.
  if (right.LengthSquared() < 1e-8f) right = Vector3(1.0f, 0.0f, 0.0f);
  right.Normalize();
  up = right.Cross(along);
}

void Projectile::SetPath(PathCurve* path, const Vector3& offset, float startPosition, bool reverse) {
  if (!path || path->GetPointCount() < 2) return;
  m_path = path;
  m_pathOffset = offset;
  m_pathReverse = reverse;
  const int32_t n = path->GetPointCount();
  m_pathSegment = reverse ? n - 2 : 0;
  m_pathPoint = path->GetPoint(reverse ? n - 1 : 0).position;
  if (startPosition > 0.0f) m_pathPoint = path->Advance(m_pathPoint, m_pathSegment, reverse ? -startPosition : startPosition);
  Vector3 right, along, up;
  PathFrame(right, along, up);
  m_approachTarget = m_pathPoint + right * offset.x + along * offset.y + up * offset.z;
  m_pathRotation = FacingAlong(along);
  m_approachStartRotation = m_rotation;
  m_approachDistanceSq = (m_approachTarget - m_position).LengthSquared();
  m_approaching = true;
}

void Projectile::MoveOnPath(float distance) {
  if (m_approaching) {
    const Vector3 toTarget = m_approachTarget - m_position;
    const float before = toTarget.LengthSquared();
    if (distance <= 0.0f || distance * distance >= before) {
      // This step reaches the lane (a step that cannot close in ends the approach as well).
      m_approaching = false;
      m_position = m_approachTarget;
      m_rotation = m_pathRotation;
    } else {
      Vector3 d = toTarget;
      d.Normalize();
      m_position = m_position + d * distance;
      const float remaining = (m_approachTarget - m_position).LengthSquared();
      const float blend = m_approachDistanceSq > 0.0f ? 1.0f - remaining / m_approachDistanceSq : 1.0f;
      Quaternion::Slerp(m_rotation, m_approachStartRotation, m_pathRotation, blend);
    }
    m_facing = FacingOf(m_rotation);
    return;
  }
  const int32_t n = m_path->GetPointCount();
  m_pathPoint = m_path->Advance(m_pathPoint, m_pathSegment, m_pathReverse ? -distance : distance);
  Vector3 right, along, up;
  PathFrame(right, along, up);
  m_position = m_pathPoint + right * m_pathOffset.x + along * m_pathOffset.y + up * m_pathOffset.z;
  m_rotation = FacingAlong(along);
  m_facing = FacingOf(m_rotation);
  // The flight ends where the path does (its last point forward, its first point backwards).
  const Vector3& end = m_path->GetPoint(m_pathReverse ? 0 : n - 1).position;
  if ((m_pathPoint - end).LengthSquared() < 1e-8f) SetState(kImpact);
}
