// ModelCameraArea (record type 111): a camera area shaped by a model of the model pack. Kept in
// the level's model camera area table under its record id, where mesh-target cameras find it;
// its rig's static target is bound in the link pass.
#pragma once
#include <cstdint>
#include <memory>

class AreaShape;
class LevelNode;
class PlacementBlock;

class ModelCameraArea {
 public:
  static constexpr int32_t kRecordType = 111;

  ModelCameraArea();
  virtual ~ModelCameraArea();
  ModelCameraArea(const ModelCameraArea&) = delete;
  ModelCameraArea& operator=(const ModelCameraArea&) = delete;

  static void RegisterLevelKind();
  // Binds every area's static target (the link step of the kind).
  static void LinkAll();

  // The placement, distance, rig values and, when "Model" names a model, the shape.
  void Load(const LevelNode& record);
  // Binds the static target to the shape's rig; nothing without a shape.
  void Link();
  AreaShape* GetShape() const { return m_shape.get(); }
  // For tools and tests: an area with a shape made elsewhere.
  void SetShape(std::unique_ptr<AreaShape> shape);

  float m_distance = 0.0f;
  int32_t m_staticTargetId = -1;
  float m_facingAngle = 0.0f;

 private:
  std::unique_ptr<AreaShape> m_shape;
  std::unique_ptr<PlacementBlock> m_placement;
};

// Rig values of a camera area record ("heigth", the nested "CameraOrientation" record and
// "CameraSpeed"); records that lack them get a fixed-angle rig at height 0 that follows at once.
struct CameraAreaRigValues {
  float height = 0.0f;
  int32_t mode = 1;
  float orientation = 0.0f;  // radians
  int32_t staticTarget = -1;
  float speed = 1.0f;
  float distance = 0.0f;
};
CameraAreaRigValues ReadCameraAreaRigValues(const LevelNode& record);
// The yaw of a placement rotation (x, y, z, w) about z.
float CameraAreaYaw(float x, float y, float z, float w);
