// JointBlend: the pose a node had when its animated model changed animation, which cross-fades
// blend from. One per animated node, hung on the node and owned by the model that made it.
#pragma once
#include <memory>

#include "core/Math3D.h"

struct JointBlend {
  Quaternion rotation;  // the identity until a pose is captured
  // Only nodes with a parent that are not dummies blend their position; null for the others.
  std::unique_ptr<Vector3> position;
};
