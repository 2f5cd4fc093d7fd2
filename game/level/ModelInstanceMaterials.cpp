// The level-material steps of ModelInstance.
// PLACEHOLDER BODIES, to be replaced whole by the material registry's work: nothing resolves yet,
// so a model keeps the materials of its own data. Only the node-material ids are kept.
#include "game/level/ModelInstance.h"

#include "game/level/LevelNode.h"

void ModelInstance::ApplyMaterial() { m_materialLayer = nullptr; }

void ModelInstance::SetNodeMaterials(const IdList& ids) { m_nodeMaterialIds = ids.ids; }

bool ModelInstance::RefreshMaterials() { return false; }

bool ModelInstance::ApplyMaterialLayer(bool onlyDirty) {
  (void)onlyDirty;
  return m_materialLayer != nullptr;
}

void ModelInstance::ApplyNodeMaterials(bool onlyDirty) { (void)onlyDirty; }

bool ModelInstance::MaterialLayerAnimatesTexture() const { return false; }
