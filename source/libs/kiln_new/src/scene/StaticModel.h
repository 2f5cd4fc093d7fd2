// StaticModel: a renderable made of a node hierarchy (node 0 is the root) and mesh LOD sets
// hung on those nodes. It keeps the nodes' world transforms and its bounds up to date, picks
// one of three levels of detail from the camera distance, owns a table of materials shared by
// its meshes, and lists its "_Dummy" nodes as attachment points. Prototypes are read from the
// model data stream by the model cache; every placed model is a clone.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "core/Math3D.h"
#include "render/NameIndexMap.h"
#include "scene/Renderable.h"
#include "scene/SceneNode.h"

class Material;
class MeshLodSet;
class Stream;

struct MaterialEntry {
  InternedString name;
  Material* material = nullptr;  // owned by the model
  std::vector<InternedString> textureNames;
};

// What UpdateDummyOffsets reads and writes every step shares the record's first cache line.
class alignas(64) DummyRecord {
 public:
  virtual ~DummyRecord() = default;

  SceneNode* node = nullptr;
  float worldPosition[3] = {0.0f, 0.0f, 0.0f};
  float offsetFromRoot[3] = {0.0f, 0.0f, 0.0f};
  uint8_t cacheFlags = 0;
  uint16_t number = 0;  // the decimal number after "_Dummy", 0 when none
  InternedString baseName;  // the node name cut right after its first "_Dummy"
  InternedString nodeName;  // the node name the record was made from
  float worldRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float bindPosition[3] = {0.0f, 0.0f, 0.0f};
  float bindRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float weight = 1.0f;
};

class StaticModel : public Renderable, public NodeOwner {
 public:
  static constexpr uint32_t kVersion = 100;

  StaticModel() = default;
  // A clone of the prototype: its own nodes, dummies and mesh instances (materials are made
  // again by name), the root unparented and unattached.
  explicit StaticModel(const StaticModel& prototype);
  StaticModel& operator=(const StaticModel&) = delete;
  ~StaticModel() override;

  StaticModel* Clone() const override;
  int PrepareRender() override;
  void BeginFrame() override { m_materialsChanged = 0; }
  void SelectLod() override;
  void Render() override;
  void PostRender() override;
  void OnStateChanged() override;
  virtual void SetName(const InternedString& name) { m_name = name; }
  virtual const InternedString& GetName() const { return m_name; }
  // Reads a model data stream: 0 on success; -1 for another version, a cut-short or corrupt
  // stream, or a model without nodes (the reason is logged).
  virtual int Load(Stream& stream, const InternedString& name);
  virtual int LoadBody(Stream& stream);
  // A new "default3d" material under that name (replacing an earlier mapping of the name).
  virtual MaterialEntry* AddMaterial(const InternedString& name);
  virtual void UnregisterLod(int level);
  // Deletes every material and entry (prototypes only: their instances keep dangling pointers).
  virtual int ReleaseMaterials();

  // Node [index]; null outside the array.
  SceneNode* GetNode(int index) const { return NodeAt(index); }
  // The last node of that name, or null.
  SceneNode* FindNode(const InternedString& name);
  // The node whose world position is nearest the point (below 999999 squared), or null.
  SceneNode* FindNearestNode(const Vector3& point) const;
  MaterialEntry* FindMaterial(const InternedString& name) const;
  void SetMaterialForAll(const Material& material);
  void UpdateBounds();
  // The root's UpdateTree: the same matrices, walking the node array in order when every node
  // after the root hangs under an earlier one and no node outside the array hangs under one.
  void UpdateNodeTree();
  void ResetDummies();
  void UpdateDummyOffsets();

  int GetLodLevel() const { return m_lodLevel; }
  void SetLodLevel(int level) { m_lodLevel = level; }
  void SetLodDistances(float d1, float d2) {
    m_lodDistance1 = d1;
    m_lodDistance2 = d2;
  }
  uint32_t GetLodSetCount() const { return static_cast<uint32_t>(m_lodSets.size()); }
  MeshLodSet* GetLodSet(uint32_t i) const { return i < m_lodSets.size() ? m_lodSets[i] : nullptr; }
  // True when a sub-mesh of a drawn level has let its CPU copies go (SubMesh::ReleaseSourceData).
  bool HasReleasedSourceData() const;
  const std::vector<DummyRecord*>& GetDummies() const { return m_dummies; }
  const std::vector<MaterialEntry*>& GetMaterialEntries() const { return m_materialEntries; }
  // Counts every change of any model's material list or of an entry's material pointer (adding,
  // releasing, destroying a model): a copy of a model's material pointers taken at one count is
  // still right while the count holds.
  static uint64_t MaterialListChanges() { return s_materialListChanges; }
  bool MaterialsChanged() const { return m_materialsChanged != 0; }
  void SetMaterialsChanged() { m_materialsChanged = 1; }
  bool IsAttached() const { return m_attached != 0; }
  void SetAttached(bool attached) { m_attached = attached ? 1 : 0; }
  // Whether a mesh of any level is skinned.
  bool IsSkinned() const;

  // While set, the finest level (1) is never chosen: level 2 takes its place.
  uint8_t m_noFinestDetail = 0;

  // The dummy record of a node: base name and number from its name, bind pose from its
  // transform. Exposed for tests.
  static DummyRecord* MakeDummyRecord(SceneNode* node);

 protected:
  // Brings the node tree and the bounds up to date (steps after the root's attachment).
  void RefreshTreeAndBounds();
  // Which of the prepare hints (see Renderable) holds what.
  enum PrepareHint { kHintRoot = 0, kHintAbove, kHintAboveCurrency, kHintBoundsSet, kHintBoundsMesh, kHintBoundsMeshTail };
  void SortDummies();
  // Makes the clone's dummy records from the source's, in their order; false (nothing made)
  // when a source record no longer matches its node.
  bool CopyDummyRecords(const StaticModel& source);

  static uint64_t s_materialListChanges;

  // First, next to the node owner's counts: with them in the model's first two cache lines, a
  // prepare that finds nothing changed reads no other line of the model.
  uint32_t m_treeStamp = 4123;
  uint32_t m_boundsStamp = 41;
  // The edits count when the bounds were last computed.
  uint32_t m_boundsAt = 0;
  InternedString m_name;
  InternedMap<MaterialEntry*> m_materialTable;
  std::vector<MaterialEntry*> m_materialEntries;
  std::vector<DummyRecord*> m_dummies;
  // A clone's records in one block (then m_dummies points into it); null when each record was
  // made on its own.
  std::unique_ptr<DummyRecord[]> m_dummyBlock;
  size_t m_dummyBlockSize = 0;
  std::unique_ptr<InternedMap<SceneNode*>> m_nodeCache;
  float m_lodDistance1 = 60.0f;
  float m_lodDistance2 = 80.0f;
  int32_t m_lodLevel = 1;
  std::vector<MeshLodSet*> m_lodSets;
  // Whether the array order is a walk of the tree, as of hierarchy change count m_orderStamp.
  uint32_t m_orderStamp = 0;
  uint8_t m_orderKnown = 0;
  uint8_t m_arrayOrdered = 0;
  // Whether every child of every node is a node of the array (as of m_orderStamp).
  uint8_t m_childrenInArray = 0;
  uint8_t m_materialsChanged = 0;
  uint8_t m_attached = 0;
};
