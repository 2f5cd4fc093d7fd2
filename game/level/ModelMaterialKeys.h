// The material keys that model objects share: "Material" into the model, and while it is negative
// the per-node "NodeMaterials" list.
#pragma once
#include <cstdint>

class LevelNode;
class ModelInstance;

// Returns the material read (-1 when the key is missing).
int32_t LoadModelMaterialKeys(const LevelNode& record, ModelInstance& model);
