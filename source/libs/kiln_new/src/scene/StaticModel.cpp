// Static models: loading and cloning, dummy records, node lookup, materials, bounds and the
// choice of the level of detail.
#include "scene/StaticModel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SubMesh.h"
#include "core/BoundedReader.h"

namespace {
// The smallest node record: the version word of a record of another version.
constexpr int64_t kMinNodeRecordBytes = 4;
// The smallest LOD set record: a version word of another version.
constexpr int64_t kMinLodSetRecordBytes = 4;
}  // namespace

StaticModel::StaticModel(const StaticModel& prototype) : Renderable(prototype), NodeOwner() {
  m_name = prototype.m_name;
  const uint32_t count = prototype.m_nodeCount;
  if (count > 0) {
    m_nodes = new SceneNode[count];
    m_nodeCount = count;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SceneNode& node = m_nodes[i];
    node.SetOwner(this);
    node.CopyFrom(prototype.m_nodes[i]);
  }
  SceneNode::LinkLike(m_nodes, prototype.m_nodes, count);
  if (!CopyDummyRecords(prototype)) {
    for (uint32_t i = 0; i < count; ++i) {
      if (m_nodes[i].IsDummy()) m_dummies.push_back(MakeDummyRecord(&m_nodes[i]));
    }
    SortDummies();
  }
  if (count > 0) {
    m_nodes[0].SetParent(nullptr);
    m_nodes[0].AttachTo(nullptr);
  }
  m_attached = 0;
  m_lodLevel = prototype.m_lodLevel;
  m_lodSets.reserve(prototype.m_lodSets.size());
  for (const MeshLodSet* source : prototype.m_lodSets) {
    MeshLodSet* set = new MeshLodSet(this);
    m_lodSets.push_back(set);
    set->CopyFrom(*source);
  }
  if (count > 0) {
    const SceneNode& root = prototype.m_nodes[0];
    m_nodes[0].SetPosition(root.GetPosition());
    m_nodes[0].SetRotation(root.GetRotation());
    m_nodes[0].SetScale(root.GetScale());
    RefreshTreeAndBounds();
  }
}

StaticModel::~StaticModel() {
  for (MeshLodSet* set : m_lodSets) set->UnregisterAll();
  // A clone's block holds its records; any made one by one are deleted one by one.
  const std::less<const DummyRecord*> before;
  for (DummyRecord* d : m_dummies) {
    if (!m_dummyBlock || before(d, m_dummyBlock.get()) || !before(d, m_dummyBlock.get() + m_dummyBlockSize)) delete d;
  }
  m_dummies.clear();
  m_dummyBlock.reset();
  ReleaseMaterials();
  // Mesh instances read their node while they go, so the LOD sets go before the nodes.
  for (MeshLodSet* set : m_lodSets) delete set;
  m_lodSets.clear();
  delete[] m_nodes;
  m_nodes = nullptr;
  m_nodeCount = 0;
}

StaticModel* StaticModel::Clone() const { return new StaticModel(*this); }

namespace {
void TakeBindPose(DummyRecord* record) {
  const Vector3 position = record->node->GetPosition();
  const Quaternion& rotation = record->node->GetRotation();
  record->bindPosition[0] = position.x;
  record->bindPosition[1] = position.y;
  record->bindPosition[2] = position.z;
  record->bindRotation[0] = rotation.x;
  record->bindRotation[1] = rotation.y;
  record->bindRotation[2] = rotation.z;
  record->bindRotation[3] = rotation.w;
}
}  // namespace

DummyRecord* StaticModel::MakeDummyRecord(SceneNode* node) {
  DummyRecord* record = new DummyRecord;
  record->node = node;
  record->nodeName = node->GetName();
  std::string name = node->GetName().c_str();
  static const char kTag[] = "_Dummy";
  const size_t tagLength = sizeof(kTag) - 1;
  for (size_t at = 0; at + tagLength <= name.size(); ++at) {
    bool match = true;
    for (size_t k = 0; k < tagLength && match; ++k) match = AsciiToLower(name[at + k]) == AsciiToLower(kTag[k]);
    if (!match) continue;
    const long number = std::strtol(name.c_str() + at + tagLength, nullptr, 10);
    record->number = static_cast<uint16_t>(number);
    name.resize(at + tagLength);
    break;
  }
  record->baseName = InternedString(name);
  TakeBindPose(record);
  return record;
}

bool StaticModel::CopyDummyRecords(const StaticModel& source) {
  // A clone's nodes carry the source's names, so their records would parse and sort the same:
  // take the source's while each still matches its node (nothing renames nodes after a load,
  // but a record must never disagree with the name it stands for).
  size_t dummyNodes = 0;
  for (uint32_t i = 0; i < m_nodeCount; ++i) dummyNodes += source.m_nodes[i].IsDummy() ? 1u : 0u;
  if (dummyNodes != source.m_dummies.size()) return false;
  for (const DummyRecord* record : source.m_dummies) {
    const SceneNode* node = record->node;
    const std::less<const SceneNode*> before;
    if (!node || before(node, source.m_nodes) || !before(node, source.m_nodes + m_nodeCount)) return false;
    if (!node->IsDummy() || node->GetName() != record->nodeName) return false;
  }
  if (source.m_dummies.empty()) return true;
  m_dummyBlock.reset(new DummyRecord[source.m_dummies.size()]);
  m_dummyBlockSize = source.m_dummies.size();
  m_dummies.reserve(source.m_dummies.size());
  for (const DummyRecord* from : source.m_dummies) {
    DummyRecord* record = &m_dummyBlock[m_dummies.size()];
    record->node = &m_nodes[from->node - source.m_nodes];
    record->nodeName = from->nodeName;
    record->baseName = from->baseName;
    record->number = from->number;
    TakeBindPose(record);
    m_dummies.push_back(record);
  }
  return true;
}

void StaticModel::SortDummies() {
  // Groups keep the place of their first member; numbers ascend inside a group.
  std::vector<std::pair<size_t, DummyRecord*>> keyed;
  keyed.reserve(m_dummies.size());
  for (size_t i = 0; i < m_dummies.size(); ++i) {
    size_t group = i;
    for (size_t j = 0; j < i; ++j) {
      if (m_dummies[j]->baseName == m_dummies[i]->baseName) {
        group = j;
        break;
      }
    }
    keyed.emplace_back(group, m_dummies[i]);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->number < b.second->number;
  });
  for (size_t i = 0; i < keyed.size(); ++i) m_dummies[i] = keyed[i].second;
}

int StaticModel::Load(Stream& stream, const InternedString& name) {
  SetName(name);
  BoundedReader in(stream);
  const uint32_t version = in.U32();
  if (!in.Ok() || version != kVersion) {
    Log("model '%s': stream version %u, expected %u", name.c_str(), version, kVersion);
    return -1;
  }
  if (LoadBody(stream) < 0) return -1;
  RefreshTreeAndBounds();
  return 0;
}

int StaticModel::LoadBody(Stream& stream) {
  BoundedReader in(stream);
  const uint16_t nodeCount = in.U16();
  if (!in.Ok() || nodeCount == 0) {
    // Every update starts at node 0.
    Log("model '%s': no nodes", m_name.c_str());
    return -1;
  }
  if (nodeCount * kMinNodeRecordBytes > in.Remaining()) {
    Log("model '%s': %u nodes cannot fit in what is left of the stream", m_name.c_str(), nodeCount);
    return -1;
  }
  m_nodes = new SceneNode[nodeCount];
  m_nodeCount = nodeCount;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    SceneNode& node = m_nodes[i];
    node.SetOwner(this);
    // A record of another version leaves its node as constructed; a short one or a parent
    // outside the array would leave the hierarchy broken.
    const int result = node.Load(stream);
    if (result == SceneNode::kLoadOtherVersion) {
      Log("model '%s': node %u has a record of another version; left as constructed", m_name.c_str(), i);
    } else if (result != SceneNode::kLoadWhole) {
      Log("model '%s': node %u refused", m_name.c_str(), i);
      return -1;
    }
    if (node.IsDummy()) m_dummies.push_back(MakeDummyRecord(&node));
  }
  SortDummies();
  const uint16_t lodSetCount = in.U16();
  if (!in.Ok() || lodSetCount * kMinLodSetRecordBytes > in.Remaining()) {
    Log("model '%s': stream cut short in its LOD sets", m_name.c_str());
    return -1;
  }
  m_lodSets.reserve(lodSetCount);
  for (uint32_t j = 0; j < lodSetCount; ++j) {
    MeshLodSet* set = new MeshLodSet(this);
    m_lodSets.push_back(set);
    if (set->Load(stream) < 0) {
      Log("model '%s': LOD set %u refused", m_name.c_str(), j);
      return -1;
    }
  }
  return 0;
}

SceneNode* StaticModel::FindNode(const InternedString& name) {
  if (!m_nodeCache) m_nodeCache = std::make_unique<InternedMap<SceneNode*>>();
  auto it = m_nodeCache->find(name);
  if (it != m_nodeCache->end()) {
    if (it->second->GetName() == name) return it->second;
    m_nodeCache->erase(it);
  }
  for (uint32_t i = m_nodeCount; i-- > 0;) {
    if (m_nodes[i].GetName() == name) {
      (*m_nodeCache)[name] = &m_nodes[i];
      return &m_nodes[i];
    }
  }
  return nullptr;
}

SceneNode* StaticModel::FindNearestNode(const Vector3& point) const {
  SceneNode* best = nullptr;
  float bestDistance = 999999.0f;
  for (uint32_t i = m_nodeCount; i-- > 0;) {
    const Vector3 p = m_nodes[i].GetWorldPosition();
    const float dx = p.x - point.x;
    const float dy = p.y - point.y;
    const float dz = p.z - point.z;
    const float q = dx * dx + dy * dy + dz * dz;
    if (q < bestDistance) {
      bestDistance = q;
      best = &m_nodes[i];
    }
  }
  return best;
}

MaterialEntry* StaticModel::FindMaterial(const InternedString& name) const {
  auto it = m_materialTable.find(name);
  return it != m_materialTable.end() ? it->second : nullptr;
}

uint64_t StaticModel::s_materialListChanges = 0;

MaterialEntry* StaticModel::AddMaterial(const InternedString& name) {
  ++s_materialListChanges;
  MaterialEntry* entry = new MaterialEntry;
  entry->name = name;
  entry->material = new Material;
  static const InternedString kTechnique("default3d");
  entry->material->SetTechniqueByName(kTechnique);
  m_materialEntries.push_back(entry);
  m_materialEntries.shrink_to_fit();
  m_materialTable[name] = entry;
  return entry;
}

void StaticModel::SetMaterialForAll(const Material& material) {
  for (MaterialEntry* entry : m_materialEntries) entry->material->Assign(material);
  m_materialsChanged = 1;
}

int StaticModel::ReleaseMaterials() {
  ++s_materialListChanges;
  for (MaterialEntry* entry : m_materialEntries) {
    delete entry->material;
    entry->material = nullptr;
  }
  // An entry whose name was mapped again is in the list but no longer in the table.
  std::vector<MaterialEntry*> entries;
  entries.swap(m_materialEntries);
  for (auto& mapped : m_materialTable) {
    auto it = std::find(entries.begin(), entries.end(), mapped.second);
    if (it != entries.end()) entries.erase(it);
    delete mapped.second;
  }
  for (MaterialEntry* orphan : entries) delete orphan;
  m_materialTable.clear();
  return 0;
}

void StaticModel::RefreshTreeAndBounds() {
  if (m_nodeCount == 0) return;
  // Whole currency means that no edit came since a walk found the root hanging from nothing,
  // and hanging it anywhere is an edit: the root need not even be read.
  Currency currency = GetCurrency();
  if (currency != kCurrentWhole) {
    // The bounds will most likely be taken again: the misses on the way to the mesh overlap with
    // the tree's update (a walk has asked for them already).
    for (int h = kHintBoundsSet; h <= kHintBoundsMeshTail; ++h) __builtin_prefetch(m_prepareHints[h]);
    SceneNode& root = m_nodes[0];
    SceneNode* above = root.GetParent() ? root.GetParent() : root.GetAttachTarget();
    // For the walk to ask for ahead of the next prepare: the root, what it hangs from, and the
    // end of that model's node-owner part, where its currency is kept.
    m_prepareHints[kHintRoot] = &root;
    m_prepareHints[kHintAbove] = above;
    const NodeOwner* aboveOwner = above ? above->GetOwner() : nullptr;
    m_prepareHints[kHintAboveCurrency] =
        aboveOwner ? reinterpret_cast<const char*>(aboveOwner) + sizeof(NodeOwner) - 1 : nullptr;
    if (above) {
      // A weapon hangs on a hand the pose has just brought up to date: when the hand's model is
      // still current, the chain above has nothing to do and the root alone is updated.
      if (!root.GetParent() && aboveOwner && aboveOwner->HoldsCurrent(above)) {
        root.UpdateWorldTransform();
      } else {
        root.UpdateWorldTransformRecursive();
      }
      // An attachment update that moved the root counted as an edit.
      currency = GetCurrency();
    }
  }
  if (currency == kCurrentNone || m_nodesChanged != m_treeStamp) {
    m_treeStamp = m_nodesChanged;
    UpdateNodeTree();
    // A model that moved is likely to move again by the next walk.
    m_prepareBlock = m_nodes;
    m_prepareBlockBytes = m_nodeCount * static_cast<uint32_t>(sizeof(SceneNode));
  } else {
    m_prepareBlock = nullptr;
  }
  if (m_nodesChanged != m_boundsStamp || m_boundsAt != GetEdits()) UpdateBounds();
}

void StaticModel::UpdateNodeTree() {
  if (m_nodeCount == 0) return;
  if (!m_orderKnown || m_orderStamp != GetHierarchyChanges()) {
    // Every node after the root under an earlier one makes the array a parents-first walk of the
    // root's tree; as many child links as nodes below the root means no outside node hangs
    // under one, so the walk misses nothing the tree walk would visit.
    bool ordered = true;
    bool childrenInArray = true;
    size_t links = 0;
    const std::less<const SceneNode*> before;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
      const std::vector<SceneNode*>& children = m_nodes[i].GetChildren();
      links += children.size();
      for (const SceneNode* child : children) {
        childrenInArray = childrenInArray && !before(child, m_nodes) && before(child, m_nodes + m_nodeCount);
      }
      if (i == 0) continue;
      const SceneNode* parent = m_nodes[i].GetParent();
      ordered = ordered && parent && parent >= m_nodes && parent < m_nodes + i;
    }
    m_arrayOrdered = ordered && links == m_nodeCount - 1 ? 1 : 0;
    m_childrenInArray = childrenInArray ? 1 : 0;
    m_orderStamp = GetHierarchyChanges();
    m_orderKnown = 1;
  }
  if (!m_arrayOrdered) {
    m_nodes[0].UpdateTree();
  } else {
    // A node's matrices depend only on its own values and its parent's, already brought up to
    // date, so the order among siblings' subtrees does not matter.
    // Copied out: the nodes' stores could otherwise alias the array's pointer and count.
    SceneNode* const nodes = m_nodes;
    const uint32_t count = m_nodeCount;
    for (uint32_t i = 0; i < count; ++i) nodes[i].UpdateWorldTransform();
  }
  // An outside node below one of ours changes without our edits counting it, and a parent
  // above the root moves without a trace in ours: either keeps the next walk from being skipped.
  const SceneNode& root = m_nodes[0];
  if (!m_childrenInArray || root.GetParent()) {
    MarkCurrent(kCurrentNone);
  } else {
    MarkCurrent(m_arrayOrdered && !root.GetAttachTarget() ? kCurrentWhole : kCurrentBelowRoot);
  }
}

int StaticModel::PrepareRender() {
  if (m_nodeCount == 0) return 0;
  RefreshTreeAndBounds();
  return 1;
}

void StaticModel::UpdateBounds() {
  m_boundsStamp = m_nodesChanged;
  m_boundsAt = GetEdits();
  bool first = true;
  Vector3 lo = m_boxMin;
  Vector3 hi = m_boxMax;
  for (MeshLodSet* set : m_lodSets) {
    MeshInstance* instance = set->GetLevel(1);
    if (!instance) continue;
    if (first) {
      m_prepareHints[kHintBoundsSet] = set;
      m_prepareHints[kHintBoundsMesh] = instance;
      m_prepareHints[kHintBoundsMeshTail] = reinterpret_cast<const char*>(instance) + 64;
    }
    instance->UpdateBounds();
    const float* mn = instance->GetBoxMin();
    const float* mx = instance->GetBoxMax();
    if (first) {
      lo = Vector3(mn[0], mn[1], mn[2]);
      hi = Vector3(mx[0], mx[1], mx[2]);
      first = false;
    } else {
      lo = Vector3(std::min(lo.x, mn[0]), std::min(lo.y, mn[1]), std::min(lo.z, mn[2]));
      hi = Vector3(std::max(hi.x, mx[0]), std::max(hi.y, mx[1]), std::max(hi.z, mx[2]));
    }
  }
  if (lo.x > hi.x) std::swap(lo.x, hi.x);
  if (lo.y > hi.y) std::swap(lo.y, hi.y);
  if (lo.z > hi.z) std::swap(lo.z, hi.z);
  SetBox(lo, hi);
  const Vector3 d(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  const float radius = ApproxSqrt(0.25f * (d.x * d.x + d.y * d.y + d.z * d.z));
  SetSphere(Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f), radius);
}

void StaticModel::SelectLod() {
  if (!IsVisible()) return;
  const float d = GetCameraDistance();
  const float r = GetSphereRadius();
  const int current = m_lodLevel;
  int next = current;
  if (d <= r) {
    next = 1;
  } else if (current == 1) {
    next = d > m_lodDistance1 + r ? 2 : 1;
  } else if (current == 2) {
    next = d < m_lodDistance1 + r ? 1 : (d > m_lodDistance2 + r ? 3 : 2);
  } else if (current == 3) {
    next = d >= m_lodDistance2 + r ? 3 : 2;
  }
  if (next == 1 && m_noFinestDetail) next = 2;
  if (next != current) UnregisterLod(current);
  m_lodLevel = next;
  for (MeshLodSet* set : m_lodSets) set->UpdateLevel();
}

bool StaticModel::IsSkinned() const {
  for (const MeshLodSet* set : m_lodSets) {
    for (int slot = 0; set && slot < MeshLodSet::kSlotCount; ++slot) {
      const MeshInstance* level = set->GetLevel(slot);
      if (level && level->GetMeshData() && level->GetMeshData()->m_skinned) return true;
    }
  }
  return false;
}

bool StaticModel::HasReleasedSourceData() const {
  for (const MeshLodSet* set : m_lodSets) {
    for (int slot = 0; set && slot < MeshLodSet::kSlotCount; ++slot) {
      const MeshInstance* level = set->GetLevel(slot);
      const MeshData* data = level ? level->GetMeshData() : nullptr;
      for (int i = 0; data && i < data->GetSubMeshCount(); ++i) {
        if (data->GetSubMesh(i)->m_sourceReleased) return true;
      }
    }
  }
  return false;
}

void StaticModel::Render() {
  if (!IsVisible()) return;
  for (MeshLodSet* set : m_lodSets) set->RenderLevel();
}

void StaticModel::PostRender() {
  if (!IsVisible()) return;
  for (MeshLodSet* set : m_lodSets) set->PostRenderLevel();
}

void StaticModel::OnStateChanged() {
  for (MeshLodSet* set : m_lodSets) set->UnregisterAll();
}

void StaticModel::UnregisterLod(int level) {
  for (MeshLodSet* set : m_lodSets) set->UnregisterLevel(level);
}

void StaticModel::ResetDummies() {
  for (DummyRecord* d : m_dummies) {
    d->node->SetPosition(Vector3(d->bindPosition[0], d->bindPosition[1], d->bindPosition[2]));
    d->node->SetRotation(Quaternion(d->bindRotation[0], d->bindRotation[1], d->bindRotation[2], d->bindRotation[3]));
  }
}

void StaticModel::UpdateDummyOffsets() {
  if (m_nodeCount == 0) return;
  const Vector3 root = m_nodes[0].GetPosition();
  for (DummyRecord* d : m_dummies) {
    d->cacheFlags = 0xFF;
    const Vector3 world = d->node->GetWorldPosition();
    d->worldPosition[0] = world.x;
    d->worldPosition[1] = world.y;
    d->worldPosition[2] = world.z;
    d->offsetFromRoot[0] = world.x - root.x;
    d->offsetFromRoot[1] = world.y - root.y;
    d->offsetFromRoot[2] = world.z - root.z;
  }
}
