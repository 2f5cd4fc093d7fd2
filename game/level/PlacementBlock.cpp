// Reading a placement record and building its matrix.
#include "game/level/PlacementBlock.h"

#include "core/InternedString.h"
#include "game/level/LevelNode.h"

void PlacementBlock::Load(const LevelNode& record) {
  static const InternedString kPosition("Position"), kRotation("Rotation"), kScale("Scale");
  float p[3] = {m_position.x, m_position.y, m_position.z};
  if (record.GetPropertyVector3(kPosition, p)) m_position = Vector3(p[0], p[1], p[2]);
  m_previousPosition = m_position;
  float q[4] = {m_rotation.x, m_rotation.y, m_rotation.z, m_rotation.w};
  if (record.GetPropertyRotation(kRotation, q)) m_rotation = Quaternion(q[0], q[1], q[2], q[3]);
  m_initialRotation = m_rotation;
  float s[3] = {m_scale.x, m_scale.y, m_scale.z};
  if (record.GetPropertyVector3(kScale, s)) m_scale = Vector3(s[0], s[1], s[2]);
}

void PlacementBlock::BuildMatrix(Matrix4& out) const {
  out.SetIdentity();
  MatrixSetRotation(out.m, m_rotation);
  const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) out.m[row * 4 + col] *= scale[row];
  }
  out.m[12] = m_position.x;
  out.m[13] = m_position.y;
  out.m[14] = m_position.z;
}
