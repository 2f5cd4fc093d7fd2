// The three property blocks that describe a camera in the level file. CameraOffsets: where the
// eye and the look-at point sit relative to their reference points and how fast the eye follows.
// CameraSource: where the eye comes from (a camera target, a rail path, an orientation area, a
// model camera area or an attached placement). CameraConfig: a whole camera (source, look-at
// target, offsets, stick mapping) with the vector helpers the controller uses every step.
// "Rotated" offsets use the conjugate rotation of the camera's orientation (x, y, z, w).
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"

class AreaShape;
class CameraAreaQuad;
class CameraOrientationArea;
class CameraTarget;
class LevelObject;
class ModelCameraArea;
class Path;
class PathCurve;
class PlacementBlock;

class CameraOffsets final : public DefinitionBlock {
 public:
  void Load(const LevelNode& record) override;

  Vector3 m_offset;
  Vector3 m_offsetMultipliers;  // (-1, -1, 0 or 1) when rotated, else zero
  Vector3 m_focusOffset;
  Vector3 m_focusMultipliers;
  float m_cameraSpeed = 0.0f;
};

class CameraSource final : public DefinitionBlock {
 public:
  enum Type : int32_t {
    kPositionDummy = 0,
    kPathTarget = 1,
    kAreaTarget = 2,
    kMeshTarget = 3,
    kAttachedPosition = 7,
  };

  CameraSource() = default;
  ~CameraSource();
  CameraSource(const CameraSource&) = delete;
  CameraSource& operator=(const CameraSource&) = delete;

  // "Type"; the rail distances and priority only for Type 1.
  void Load(const LevelNode& record) override;
  // Resolves the reference of the Type. Ids naming an object of another kind resolve to none
  // (logged): a wrong kind would be read as the wrong class.
  void Link(const LevelNode& record) override;

  int32_t m_type = kPositionDummy;
  float m_distanceMinimum = 0.0f;
  float m_distanceMaximum = 0.0f;
  int32_t m_pointPriority = 0;
  CameraTarget* m_positionDummy = nullptr;
  Path* m_pathTarget = nullptr;
  CameraOrientationArea* m_areaTarget = nullptr;
  ModelCameraArea* m_meshTarget = nullptr;
  PlacementBlock* m_attachedPosition = nullptr;  // owned
};

class CameraConfig final : public DefinitionBlock {
 public:
  CameraConfig() = default;
  ~CameraConfig();
  CameraConfig(const CameraConfig&) = delete;
  CameraConfig& operator=(const CameraConfig&) = delete;

  // The nested "Type" record into the source, the offsets ("CameraConfigSource" 0: an own block
  // from the nested "CameraConfigData"), "UsePositionDummy" and "InputAxis".
  void Load(const LevelNode& record) override;
  // The second pass, once every level object exists: the source's reference, the PositionTarget
  // and the shared offsets. A camera whose shared offsets cannot be found gets zero offsets of
  // its own.
  void Link(const LevelNode& record) override;

  // The type override when 0 or more, else the source's Type.
  int32_t GetEffectiveType() const { return m_typeOverride >= 0 ? m_typeOverride : m_source.m_type; }
  // v through the orientation's conjugate rotation, scaled by the multipliers; unchanged when
  // every multiplier is (about) zero.
  Vector3 RotateOffset(const Vector3& v, const Vector3& multipliers) const;
  // Offset and FocusOffset as RotateOffset gives them; zero without offsets.
  Vector3 GetOffset() const;
  Vector3 GetFocusOffset() const;
  // The look target's centroid (UsePositionDummy), else the eye, plus the focus offset. With
  // UsePositionDummy but no target the eye stands in for the centroid.
  Vector3 GetLookAtPoint(const Vector3& eye) const;
  // The orientation looking from one point toward the other.
  void UpdateRotation(const Vector3& from, const Vector3& to);
  // True when the camera looks at the object or at a target one of whose points it owns.
  bool IsTarget(const LevelObject* object) const;
  // Everything but the attached placement; the destination shares the offsets.
  void CopyTo(CameraConfig& destination) const;
  // Restarts what the effective type keeps between steps, then drops the three overrides.
  void ResetOverrides();

  CameraTarget* GetSourceObject() const { return m_sourceOverride ? m_sourceOverride : m_source.m_positionDummy; }
  CameraTarget* GetLookTarget() const { return m_targetOverride ? m_targetOverride : m_positionTarget; }
  float GetCameraSpeed() const;
  float GetDistanceMinimum() const { return m_source.m_distanceMinimum; }
  float GetDistanceMaximum() const { return m_source.m_distanceMaximum; }
  int32_t GetPointPriority() const { return m_source.m_pointPriority; }
  PathCurve* GetPathCurve() const;
  CameraAreaQuad* GetAreaQuad() const;
  float GetAreaDistance() const;
  float GetAreaAngle() const;
  AreaShape* GetMeshShape() const;
  float GetMeshDistance() const;
  float GetMeshAngle() const;
  PlacementBlock* GetAttachedPosition() const { return m_source.m_attachedPosition; }
  const CameraOffsets* GetOffsets() const { return m_offsets; }
  bool OwnsOffsets() const { return m_ownsOffsets; }
  void SetOffsets(CameraOffsets* offsets, bool owned);

  CameraSource m_source;
  CameraTarget* m_positionTarget = nullptr;
  CameraTarget* m_targetOverride = nullptr;
  CameraTarget* m_sourceOverride = nullptr;
  int32_t m_typeOverride = -1;
  bool m_usePositionDummy = false;
  int32_t m_inputAxis = 0;
  Quaternion m_orientation;

 private:
  void ReleaseOffsets();

  bool m_ownsOffsets = false;
  CameraOffsets* m_offsets = nullptr;
};

// The object of that id when it is of that record type; null (logged as `what`) otherwise.
LevelObject* FindCameraObject(int32_t id, int32_t recordType, const char* what);
// v rotated by the conjugate of q (the transpose of q's rotation matrix).
Vector3 RotateByConjugate(const Quaternion& q, const Vector3& v);
// v / |v|, or v itself when its length is 0.
Vector3 NormalizedOrSelf(const Vector3& v);
// The difference of two angles (radians) folded into 0..pi.
float CameraAngleGap(float a, float b);
