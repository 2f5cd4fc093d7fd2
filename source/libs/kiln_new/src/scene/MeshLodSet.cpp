// LOD set records, slot filling from a level-0 record, copying into clones and picking the
// level to draw.
#include "scene/MeshLodSet.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRegistry.h"
#include "core/BoundedReader.h"
#include "scene/StaticModel.h"

// Builds the level slots of one node, from a stream or from a prototype's set, and chooses which
// slot to update and draw. Loading and copying both set the node first, because mesh instances
// read it through the set while being constructed, and both finish by recomputing the highest
// level. PickLevel relies on that value and on the model's current level. Since slots may share an
// instance, code that frees slots has to look for duplicates.
MeshLodSet::~MeshLodSet() {
  for (int i = 0; i < kSlotCount; ++i) {
    MeshInstance* instance = m_levels[i];
    if (!instance) continue;
    // Clears the later slots that hold the same instance, so that it is deleted once.
    for (int j = i + 1; j < kSlotCount; ++j) {
      if (m_levels[j] == instance) m_levels[j] = nullptr;
    }
    m_levels[i] = nullptr;
    delete instance;
  }
}

int MeshLodSet::Load(Stream& stream) {
  BoundedReader in(stream);
  uint32_t version = in.U32();
  if (!in.Ok()) {
    Log("LOD set: record too short for its version word");
    return -1;
  }
  if (version != kVersion) {
    Log("LOD set: record version %u, expected %u; left empty", version, kVersion);
    return 0;
  }
  return LoadBody(stream);
}

int MeshLodSet::LoadBody(Stream& stream) {
  BoundedReader in(stream);
  const uint32_t nodeIndex = in.U32();
  if (!in.Ok()) {
    Log("LOD set: record cut short in its node index");
    return -1;
  }
  m_node = (m_model && nodeIndex <= INT32_MAX) ? m_model->NodeAt(static_cast<int>(nodeIndex)) : nullptr;
  if (!m_node) {
    Log("LOD set: node index %u is outside the model's %u nodes", nodeIndex, m_model ? m_model->m_nodeCount : 0);
    return -1;
  }
  const uint16_t levelCount = in.U16();
  if (!in.Ok()) {
    Log("LOD set: record cut short in its level count");
    return -1;
  }
  for (uint32_t i = 0; i < levelCount; ++i) {
    const uint8_t level = in.U8();
    if (!in.Ok()) {
      Log("LOD set: record cut short in level %u", i);
      return -1;
    }
    // Levels outside 1 to 3 count as level 0: a record marked 7 lands in slot 0.
    const int slot = (level >= 1 && level <= 3) ? level : 0;
    MeshData* data = MeshRegistry::Load(stream);
    if (!data) {
      Log("LOD set: mesh of level %u refused", static_cast<uint32_t>(level));
      return -1;
    }
    // A later record for a slot replaces the earlier instance, which nothing else holds yet.
    delete m_levels[slot];
    // The skinned maker needs no null test, as MeshData::LoadBody refuses skinned data while
    // either maker is unset.
    m_levels[slot] = data->m_skinned ? MeshData::s_skinnedInstanceMaker(this, data) : new MeshInstance(this, data);
  }
  if (MeshInstance* fallback = m_levels[0]) {
    bool used = false;
    // With records for levels 0 and 2, slots 1 and 3 take the level-0 instance and slot 2 keeps
    // its own.
    for (int s = 1; s < kSlotCount; ++s) {
      if (!m_levels[s]) {
        m_levels[s] = fallback;
        used = true;
      }
    }
    // No empty slot took it: it would never be drawn.
    if (!used) delete fallback;
  }
  // Emptied either way: the instance is now deleted or held by the higher slots, and CopyFrom
  // would otherwise clone it once more.
  m_levels[0] = nullptr;
  SetHighestLevel();
  return 0;
}

// Answers 1 even when no slot is filled; PickLevel tests the slot itself.
void MeshLodSet::SetHighestLevel() { m_highestLevel = m_levels[3] ? 3 : (m_levels[2] ? 2 : 1); }

void MeshLodSet::CopyFrom(const MeshLodSet& prototype) {
  // The node of the same index: a name lookup would pick the later of two equal names.
  m_node = nullptr;
  if (prototype.m_node && prototype.m_model && m_model) {
    const ptrdiff_t index = prototype.m_node - prototype.m_model->m_nodes;
    m_node = m_model->NodeAt(static_cast<int>(index));
  }
  // Each slot gets its own clone, so an instance shared by three slots of the prototype becomes
  // three separate ones here.
  for (int s = 0; s < kSlotCount; ++s) {
    // A fresh set of a clone: its slots are empty.
    if (prototype.m_levels[s]) m_levels[s] = prototype.m_levels[s]->Clone(this);
  }
  SetHighestLevel();
}

void MeshLodSet::UnregisterLevel(int level) {
  if (MeshInstance* instance = GetLevel(level)) instance->UnregisterItems();
}

void MeshLodSet::UnregisterAll() {
  for (int level = 3; level >= 0; --level) UnregisterLevel(level);
}

MeshInstance* MeshLodSet::PickLevel(int* levelOut) const {
  const int current = m_model ? m_model->GetLodLevel() : 1;
  // Caps the model's level at the highest filled slot, then steps down over gaps. With slots 1 and
  // 3 filled, level 2 draws slot 1; with only slot 3 filled, level 2 draws nothing.
  int i = current < m_highestLevel ? current : m_highestLevel;
  if (i < 1 || i >= kSlotCount) return nullptr;
  while (i > 1 && !m_levels[i]) --i;
  if (!m_levels[i]) return nullptr;
  if (levelOut) *levelOut = i;
  return m_levels[i];
}

void MeshLodSet::UpdateLevel() {
  if (MeshInstance* instance = PickLevel(nullptr)) instance->Update();
}

void MeshLodSet::RenderLevel() {
  int level = 0;
  if (MeshInstance* instance = PickLevel(&level)) {
    instance->m_drawnLevel = level;
    instance->Render();
  }
}

void MeshLodSet::PostRenderLevel() {
  if (MeshInstance* instance = PickLevel(nullptr)) instance->PostRender();
}
