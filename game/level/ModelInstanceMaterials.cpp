// ModelInstance and the level materials: resolving the whole-model material or the per-node
// table through the material manager, and copying a layer's engine material into the material
// slots of the model as the layer's apply switches say.
#include <algorithm>

#include "game/level/LevelNode.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "game/level/ModelInstance.h"
#include "render/Material.h"
#include "render/RenderState.h"
#include "scene/AnimatedModel.h"

namespace {

// Material layers are held as raw pointers fetched from the material manager, then written into
// the model's materials. ApplyMaterial has to run first after ids change, since it is the step
// that looks layers up; the refresh, update and prepare methods work on the pointers it left.
// Every copy ends in ApplyLayerToMesh, which records stamps on the target so that a repeated copy
// can be skipped. A whole-model layer goes through a cached list of targets, while the node table
// pairs layers with slots by index.
void CopyFlag(RenderState& to, const RenderState& from, uint32_t flag) {
  // Bits outside the mask survive: a target of 6, a source of 1 and a mask of 3 give 5.
  to.SetFlags((to.flags & ~flag) | (from.flags & flag));
}

// Packs the switches into one number, so colors and flags without textures give 5. They sit on the
// layer, outside the material whose stamp is compared, so the skip test has to check them
// separately.
uint32_t CopySwitches(const MaterialLayerState& layer) {
  return (layer.m_applyColors ? 1u : 0u) | (layer.m_applyTextures ? 2u : 0u) | (layer.m_applyFlags ? 4u : 0u);
}

}  // namespace

void ModelInstance::ApplyLayerToMesh(MaterialLayerState& layer, Material& target) {
  Material& source = layer.m_material;
  const uint32_t switches = CopySwitches(layer);
  if (target.copiedFromStamp == source.GetStamp() && target.stampAfterCopy == target.GetStamp() &&
      target.copiedSwitches == switches) {
    // Neither side changed since this very copy: it would write what the mesh holds. The id is
    // given up as the copy gives it up, so that sort ids are looked up as they were (the render
    // state's cache id, which nothing reads, is left).
    target.id = -1;
    return;
  }
  if (target.GetTechnique() != source.GetTechnique()) target.SetTechnique(source.GetTechnique());
  if (target.kind != source.kind) {
    target.id = -1;
    target.kind = source.kind;
  }
  if (layer.m_applyColors) {
    // Source and target may differ in passes or parameters; whatever has no partner on the other
    // side stays as it is.
    for (size_t pass = 0; pass < source.values.size() && pass < target.values.size(); ++pass) {
      std::vector<ParamValue>& to = target.values[pass];
      const std::vector<ParamValue>& from = source.values[pass];
      for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
        // A parameter the layer does not mark as set keeps the mesh's own value.
        if (layer.IsSet(static_cast<int>(pass), static_cast<int>(k))) to[k].Assign(from[k]);
      }
    }
  }
  target.id = -1;
  RenderState* to = target.renderStates.empty() ? nullptr : target.renderStates[0];
  const RenderState* from = source.renderStates.empty() ? nullptr : source.renderStates[0];
  // Blending follows the layer even without the flags switch, unlike the depth, cull and alpha
  // state further down. Only the first render state of each side takes part.
  if (to && from) {
    CopyFlag(*to, *from, kStateBlend);
    to->srcFactor = from->srcFactor;
    to->dstFactor = from->dstFactor;
    to->cacheId = -1;
  }
  if (!source.textureBindings.empty() && !target.textureBindings.empty()) {
    const std::vector<TextureBinding>& fromBindings = source.textureBindings[0];
    // The count is set before the reference and the loop, so that the loop sees the target's new
    // size.
    target.SetTextureBindingCount(0, static_cast<int>(fromBindings.size()));
    std::vector<TextureBinding>& toBindings = target.textureBindings[0];
    for (size_t i = 0; i < fromBindings.size() && i < toBindings.size(); ++i) {
      // Read before CopyFrom overwrites the binding, so that it can be put back.
      Texture* kept = toBindings[i].GetTexture();
      toBindings[i].CopyFrom(fromBindings[i]);
      // Without the textures switch, or with no texture of its own, the slot keeps its texture.
      if (!layer.m_applyTextures || !fromBindings[i].GetTexture()) toBindings[i].SetTexture(kept);
    }
  }
  if (layer.m_applyFlags && to && from) {
    CopyFlag(*to, *from, kStateDepthWrite);
    to->extra = from->extra;
    CopyFlag(*to, *from, kStateDepthTest);
    CopyFlag(*to, *from, kStateCull);
    to->alphaRef = from->alphaRef;
    CopyFlag(*to, *from, kStateAlphaTest);
    to->cacheId = -1;
  }
  target.Touch();
  target.copiedFromStamp = source.GetStamp();
  target.copiedSwitches = switches;
  // Read last so that it covers this copy's own changes. Taken earlier, the next call could
  // mistake them for an outside edit and copy again.
  target.stampAfterCopy = target.GetStamp();
}

// Gathers the material pointers in a fixed array, together with the model and change count they
// belong to. Null entries take no slot. One material more than fits sets the count to -1, which
// tells ApplyLayerToModel to walk the entries itself.
void ModelInstance::TakeLayerTargets() {
  m_layerTargetsModel = m_model;
  m_layerTargetsAt = StaticModel::MaterialListChanges();
  m_layerTargetCount = 0;
  for (MaterialEntry* entry : m_model->GetMaterialEntries()) {
    if (!entry || !entry->material) continue;
    if (m_layerTargetCount == kLayerTargetSlots) {
      m_layerTargetCount = -1;
      return;
    }
    m_layerTargets[m_layerTargetCount++] = entry->material;
  }
}

void ModelInstance::ApplyLayerToModel(MaterialLayerState& layer) {
  if (!m_model) return;
  // The cached pointers hold for one model and one state of the material lists. The change count
  // is asked of the class, not of this model, so a change in another model's list may also cause a
  // retake.
  if (m_layerTargetsModel != m_model || m_layerTargetsAt != StaticModel::MaterialListChanges()) TakeLayerTargets();
  if (m_layerTargetCount >= 0) {
    for (int32_t i = 0; i < m_layerTargetCount; ++i) ApplyLayerToMesh(layer, *m_layerTargets[i]);
    return;
  }
  for (MaterialEntry* entry : m_model->GetMaterialEntries()) {
    if (entry && entry->material) ApplyLayerToMesh(layer, *entry->material);
  }
}

bool ModelInstance::ApplyNodeMaterials(bool onlyDirty) {
  // Most models have no node table: the model's slot list (often a cache miss) is then not read.
  if (m_nodeMaterialLayers.empty() || !m_model) return false;
  const std::vector<MaterialEntry*>& slots = m_model->GetMaterialEntries();
  // Layer i belongs to slot i, and the shorter list sets the limit: five layers on three slots
  // apply three.
  const size_t n = std::min(m_nodeMaterialLayers.size(), slots.size());
  bool applied = false;
  for (size_t i = 0; i < n; ++i) {
    MaterialLayerState* layer = m_nodeMaterialLayers[i];
    if (!layer) continue;
    // Marked before the dirty test, so that an unchanged layer still counts as in use.
    layer->m_usedThisFrame = true;
    if (onlyDirty && !layer->m_dirty) continue;
    if (!slots[i] || !slots[i]->material) continue;
    ApplyLayerToMesh(*layer, *slots[i]->material);
    applied = true;
  }
  if (applied) m_model->SetMaterialsChanged();
  return applied;
}

void ModelInstance::SetNodeMaterials(const IdList& ids) {
  const size_t count = static_cast<size_t>(std::max<int32_t>(ids.count, 0));
  // The count is clamped to 0 and to the ids present: 10 with four ids stored takes four, and -1
  // takes none.
  m_nodeMaterialIds.assign(ids.ids.begin(), ids.ids.begin() + static_cast<std::ptrdiff_t>(std::min(count, ids.ids.size())));
  // Layers stay null until ApplyMaterial looks them up.
  m_nodeMaterialLayers.assign(m_nodeMaterialIds.size(), nullptr);
}

void ModelInstance::FreeNodeMaterials() {
  m_nodeMaterialIds.clear();
  m_nodeMaterialLayers.clear();
}

void ModelInstance::ApplyMaterial() {
  MaterialMgr* materials = MaterialMgr::Peek();
  if (m_materialId < 0) {
    m_nodeMaterialLayers.assign(m_nodeMaterialIds.size(), nullptr);
    for (size_t i = 0; i < m_nodeMaterialIds.size(); ++i) {
      const int32_t id = m_nodeMaterialIds[i];
      // A negative id, or no manager, leaves the entry null, and ApplyNodeMaterials passes over
      // it.
      if (id >= 0 && materials) m_nodeMaterialLayers[i] = materials->GetMaterial(id);
    }
  } else {
    m_materialLayer = materials ? materials->GetMaterial(m_materialId) : nullptr;
  }
  if (m_materialLayer) {
    m_materialLayer->m_usedThisFrame = true;
    ApplyLayerToModel(*m_materialLayer);
    if (m_model) m_model->SetMaterialsChanged();
  } else {
    ApplyNodeMaterials(false);
  }
}

// True means that a dirty whole-model layer was copied. The node path returns false even when it
// copied something.
bool ModelInstance::RefreshMaterials() {
  if (!m_model || m_model->GetCullResult() == kCullRejected) return false;
  if (m_materialLayer) {
    m_materialLayer->m_usedThisFrame = true;
    if (!m_materialLayer->m_dirty) return false;
    ApplyLayerToModel(*m_materialLayer);
    m_model->SetMaterialsChanged();
    return true;
  }
  ApplyNodeMaterials(false);
  return false;
}

void ModelInstance::UpdateMaterials() {
  // No dirty test here: for an unchanged layer the stamp comparison cuts the work down to
  // resetting ids.
  if (m_materialLayer) {
    m_materialLayer->m_usedThisFrame = true;
    ApplyLayerToModel(*m_materialLayer);
  } else {
    ApplyNodeMaterials(false);
  }
}

void ModelInstance::PrepareMaterials() {
  if (!m_model) return;
  if (m_materialLayer && m_materialLayer->m_dirty) {
    m_materialLayer->m_usedThisFrame = true;
    ApplyLayerToModel(*m_materialLayer);
    m_model->SetMaterialsChanged();
  }
  // Runs after the whole-model layer, so where both exist a dirty node layer has the last word on
  // its slot.
  ApplyNodeMaterials(true);
}

bool ModelInstance::MaterialLayerAnimatesTexture() const {
  return m_materialLayer && m_materialLayer->m_textureAnimated;
}
