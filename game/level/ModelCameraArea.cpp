// Model camera areas: loading the shape from its model and binding its rig.
#include "game/level/ModelCameraArea.h"

#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/AreaShape.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

namespace {
// Builds camera areas from level records in two stages. The registered factory function creates an
// area and loads its placement, rig values and model shape; the later link step then gives each
// shape its target object. The target is held as an id in between. An area without a usable model
// keeps its values but has no shape, and linking passes over it.
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

CameraAreaRigValues ReadCameraAreaRigValues(const LevelNode& record) {
  // Keys are matched as spelled, "heigth" included; changing one would leave its value at the
  // default. CameraOrientation names both the nested node and the angle inside it.
  static const InternedString kDistance("Distance"), kHeight("heigth"), kOrientation("CameraOrientation"),
      kForce("ForceCameraOrientation"), kStatic("StaticTarget"), kSpeed("CameraSpeed");
  CameraAreaRigValues v;
  record.GetPropertyFloat(kDistance, v.distance);
  record.GetPropertyFloat(kHeight, v.height);
  if (std::unique_ptr<LevelNode> nested = record.NewSubNode(kOrientation)) {
    nested->GetPropertyInt(kForce, v.mode);
    float degrees = 0.0f;
    nested->GetPropertyFloat(kOrientation, degrees);
    v.orientation = degrees * kDegreesToRadians;
    nested->GetPropertyInt(kStatic, v.staticTarget);
  }
  record.GetPropertyFloat(kSpeed, v.speed);
  return v;
}

float CameraAreaYaw(float x, float y, float z, float w) {
  // Expects a unit quaternion. The sign is opposite to a counter-clockwise turn about z: z = w =
  // 0.7071 gives atan2(-1, 0), or -pi/2.
  return std::atan2(2.0f * (x * y - w * z), 1.0f - 2.0f * (y * y + z * z));
}

ModelCameraArea::ModelCameraArea() = default;
ModelCameraArea::~ModelCameraArea() = default;

void ModelCameraArea::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    ModelCameraArea* area = new (std::nothrow) ModelCameraArea();
    if (!area) return nullptr;
    area->Load(record);
    // The table keeps the area, so the factory gets null even on success; an area the table
    // refuses is deleted here.
    if (!ObjectTable<ModelCameraArea>::GetOrCreate()->Add(area, record.m_id)) delete area;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kModelCameraArea, &ModelCameraArea::LinkAll);
}

void ModelCameraArea::LinkAll() {
  if (ObjectTable<ModelCameraArea>* table = ObjectTable<ModelCameraArea>::Get()) {
    for (ModelCameraArea* area : table->Items()) {
      if (area) area->Link();
    }
  }
}

void ModelCameraArea::SetShape(std::unique_ptr<AreaShape> shape) { m_shape = std::move(shape); }

void ModelCameraArea::Load(const LevelNode& record) {
  static const InternedString kPosition("Position"), kModel("Model");
  m_placement.reset(new (std::nothrow) PlacementBlock());
  if (!m_placement) {
    Log("model camera area %d: out of memory", record.m_id);
    return;
  }
  record.LoadBlock(kPosition, *m_placement);
  m_placement->Start();
  const Quaternion& q = m_placement->m_rotation;
  const float yaw = CameraAreaYaw(q.x, q.y, q.z, q.w);
  // This and the shape's angle below differ by a full turn when the rig orientation is 0: yaw 0
  // gives -4.712 here and 1.571 there, the same direction.
  m_facingAngle = yaw - kThreeHalfPi;
  const CameraAreaRigValues rig = ReadCameraAreaRigValues(record);
  m_distance = rig.distance;
  m_staticTargetId = rig.staticTarget;
  int32_t model = 0;
  record.GetPropertyInt(kModel, model);
  if (model < 1) return;
  // A shared static switch, raised for the load and the shape's construction. A return added
  // before its reset would leave it on for later loads.
  SubMesh::KeepSourceData = 1;
  StaticModel* instance = ModelCache::LoadByIndex(model);
  if (instance) {
    m_shape.reset(new (std::nothrow) AreaShape(instance, m_placement->m_position, m_placement->m_scale, q, rig.height,
                                               rig.mode, yaw + rig.orientation + kHalfPi, rig.speed));
    ModelCache::Release(instance, false);
  } else {
    Log("model camera area %d: no model %d in the model pack; the area has no shape", record.m_id, model);
  }
  SubMesh::KeepSourceData = 0;
}

void ModelCameraArea::Link() {
  if (!m_shape) return;
  // A negative id binds null, as does a failed lookup if it yields null.
  m_shape->BindTarget(m_staticTargetId >= 0 ? GetLevelObjectById(m_staticTargetId) : nullptr);
}
