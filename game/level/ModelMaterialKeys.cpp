// Reading a model object's material keys.
#include "game/level/ModelMaterialKeys.h"

#include "core/InternedString.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelInstance.h"

// SetMaterial runs even for a negative id, which then opens the way to the node list.
// SetNodeMaterials only stores ids, so ApplyMaterial must follow before layers from that list can
// show.
int32_t LoadModelMaterialKeys(const LevelNode& record, ModelInstance& model) {
  static const InternedString kMaterial("Material"), kNodeMaterials("NodeMaterials");
  int32_t material = -1;
  record.GetPropertyInt(kMaterial, material);
  model.SetMaterial(material);
  if (material < 0) {
    IdList nodeMaterials;
    nodeMaterials.header = -1;
    if (record.GetIdList(kNodeMaterials, nodeMaterials)) model.SetNodeMaterials(nodeMaterials);
  }
  return material;
}
