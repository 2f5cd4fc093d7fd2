// SceneNode: a named transform node of the scene graph (position, rotation quaternion, optional
// scale) with a local matrix and a world matrix that follows its parent or an attachment target.
// One-byte change counters (position, rotation, scale) form the node's "change word"; a matrix
// is rebuilt only when the word, or the parent's world stamp folded into it, has moved.
// NodeOwner is the part of a model its nodes talk to: the node array, the nodes-changed word and
// the edits count against which a walk records how far it left the nodes current.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "core/Math3D.h"

class Stream;
class SceneNode;
struct JointBlend;

// What a node needs of the model that holds it in its node array: parent indices resolve into
// the array, and every transform change is mirrored into the nodes-changed word (byte 0
// position, byte 1 rotation, byte 2 scale, each wrapping by itself).
class NodeOwner {
 public:
  // Adds 1 to one byte of the nodes-changed word without carrying into the next.
  void BumpNodesChangedByte(int byteIndex) {
    const uint32_t shift = static_cast<uint32_t>(byteIndex) * 8u;
    const uint32_t byte = ((m_nodesChanged >> shift) + 1u) & 0xFFu;
    m_nodesChanged = (m_nodesChanged & ~(0xFFu << shift)) | (byte << shift);
    ++m_edits;
  }
  // Node [index] of the array, or null when the index is outside it.
  inline SceneNode* NodeAt(int index) const;
  // Counts parent and child link changes of the owner's nodes, so that a layout derived from
  // the links can be cached against it.
  void BumpHierarchy() {
    ++m_hierarchyChanges;
    ++m_edits;
  }
  uint32_t GetHierarchyChanges() const { return m_hierarchyChanges; }

  // How far a walk of the array last left the nodes current (see MarkCurrent).
  enum Currency : uint8_t {
    kCurrentNone = 0,
    // Every node the root's walk visits is current against the root's attachment as it stood.
    kCurrentBelowRoot = 1,
    // Every node of the array is current and the root hangs from nothing: their world
    // matrices are what updating any chain through them would give.
    kCurrentWhole = 2,
  };
  // Counts everything that can leave a node of the owner out of date: transform changes, link
  // changes, stale marks, attachment rebuilds. Unlike the nodes-changed bytes it never comes
  // back to an earlier value between two frames, so "no edits since" is exact.
  void BumpEdits() { ++m_edits; }
  uint32_t GetEdits() const { return m_edits; }
  // Says that a walk has just left the nodes current to that degree.
  void MarkCurrent(Currency currency) {
    m_currentAt = m_edits;
    m_currency = currency;
  }
  // The degree to which the nodes are still current: none once anything was edited since.
  Currency GetCurrency() const { return m_currentAt == m_edits ? m_currency : kCurrentNone; }
  // Whether node is one of the array's and the whole array is still current.
  bool HoldsCurrent(const SceneNode* node) const;

  uint32_t m_nodesChanged = 412;
  SceneNode* m_nodes = nullptr;  // the owner's node array, not owned here
  uint32_t m_nodeCount = 0;

 private:
  uint32_t m_hierarchyChanges = 0;
  uint32_t m_edits = 0;
  uint32_t m_currentAt = 0;
  Currency m_currency = kCurrentNone;
};

class alignas(64) SceneNode {
 public:
  static constexpr uint32_t kVersion = 100;

  SceneNode() = default;
  SceneNode(NodeOwner* owner, SceneNode* parent, const Vector3& position, const Quaternion& rotation,
            const Vector3& scale);
  // A copy of source for owner (the source's owner when null); unparented and unattached.
  SceneNode(const SceneNode& source, NodeOwner* owner);
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;
  virtual ~SceneNode();

  // A new plain node copied from this one (cameras and lights clone to plain nodes).
  virtual SceneNode* Clone(NodeOwner* owner) const;
  // Links a fresh array of unlinked nodes (a model clone's) as source's count nodes are
  // linked: each under the node at its parent's index, children in index order, each linked
  // node's world stale, as SetParent in index order would leave them. Parents outside source's
  // array are left out.
  static void LinkLike(SceneNode* nodes, const SceneNode* source, uint32_t count);
  // Results of Load and LoadBody.
  static constexpr int kLoadWhole = -1;
  static constexpr int kLoadOtherVersion = 0;
  static constexpr int kLoadBroken = -2;

  // Reads a node record. kLoadOtherVersion for a record of another version (the node stays as
  // constructed and nothing more is read), kLoadBroken when even the version word is missing,
  // else LoadBody's result.
  virtual int Load(Stream& stream);
  // Reads the record after its version word. kLoadWhole when read whole, kLoadBroken when the
  // record is truncated or names a parent outside the owner's node array (logged; what was
  // read stays).
  virtual int LoadBody(Stream& stream);

  void SetPosition(const Vector3& position);
  void SetPosition(float x, float y, float z) { SetPosition(Vector3(x, y, z)); }
  // Stored as given, not normalised.
  void SetRotation(const Quaternion& rotation);
  void SetRotation(float x, float y, float z, float w) { SetRotation(Quaternion(x, y, z, w)); }
  // (1, 1, 1) drops the scale record.
  void SetScale(const Vector3& scale);
  void SetScale(float x, float y, float z) { SetScale(Vector3(x, y, z)); }

  Vector3 GetPosition() const { return MatrixTranslation(m_localMatrix.m); }
  const Quaternion& GetRotation() const { return m_rotation; }
  // (1, 1, 1) for an unscaled node.
  Vector3 GetScale() const { return m_scaled ? *m_scale : Vector3(1.0f, 1.0f, 1.0f); }
  bool HasScale() const { return m_scaled != 0; }
  // World matrix elements 12-14 as they stand (nothing is updated).
  Vector3 GetWorldPosition() const { return MatrixTranslation(m_worldMatrix.m); }
  const Matrix4& GetLocalMatrix() const { return m_localMatrix; }
  const Matrix4& GetWorldMatrix() const { return m_worldMatrix; }

  // Moves child to the end of the children list (removing an earlier occurrence).
  void AddChild(SceneNode* child);
  // Leaves the old parent's children and joins the new one's. A parent that would close a
  // loop (this node or one of its descendants) is refused with a log line; returns false then.
  bool SetParent(SceneNode* parent);
  SceneNode* GetParent() const { return m_parent; }
  const std::vector<SceneNode*>& GetChildren() const { return m_children; }
  // Follow target's world matrix while this node has no parent; null detaches.
  void AttachTo(SceneNode* target);
  SceneNode* GetAttachTarget() const { return m_attachTarget; }

  void UpdateLocalMatrix();
  // Brings this node's matrices up to date against its parent or target as they stand. Inline:
  // every animated model calls it for each of its nodes every step, and most have nothing to do.
  void UpdateWorldTransform() {
    const uint32_t word = GetChangeWord();
    if (word != m_localStamp) UpdateLocalMatrix();
    if (m_parent) {
      const uint32_t stamp = CombinedStamp(m_parent->m_worldStamp);
      if (stamp != m_worldStamp) UpdateWorldFromParent(stamp);
    } else if (m_attachTarget) {
      const uint32_t stamp = CombinedStamp(m_attachTarget->m_worldStamp);
      if (stamp != m_worldStamp) UpdateWorldFromAttachment(stamp);
    } else if (word != m_worldStamp) {
      m_worldStamp = word;
      m_worldMatrix = m_localMatrix;
    }
  }
  // The same after updating the whole chain of parents or targets above this node.
  void UpdateWorldTransformRecursive();
  // UpdateWorldTransform on this node, then on every descendant, parents first.
  void UpdateTree();
  void UpdateWorldFromParent(uint32_t stamp) {
    m_worldStamp = stamp;
    MatrixMultiply(m_worldMatrix.m, m_localMatrix.m, m_parent->m_worldMatrix.m);
  }
  void UpdateWorldFromAttachment(uint32_t stamp);
  void CopyFrom(const SceneNode& source);

  // Position counter in byte 0, rotation counter in byte 1, scale counter in byte 2.
  uint32_t GetChangeWord() const { return m_counters & 0xFFFFFFu; }
  uint32_t GetLocalStamp() const { return m_localStamp; }
  uint32_t GetWorldStamp() const { return m_worldStamp; }
  bool IsRotated() const { return (m_counters >> 24) != 0; }
  bool IsDummy() const { return (m_dummy & kDummyBit) != 0; }
  void SetDummy(bool dummy) { m_dummy = static_cast<uint8_t>((m_dummy & ~kDummyBit) | (dummy ? kDummyBit : 0)); }
  // A watched node tells the move watcher of every position it is given. The mark stays for
  // the node's life; the watcher ignores nodes it no longer follows.
  void Watch() { m_dummy = static_cast<uint8_t>(m_dummy | kWatchedBit); }
  using MoveWatcher = void (*)(SceneNode* node, const Vector3& position);
  static void SetMoveWatcher(MoveWatcher watcher) { s_moveWatcher = watcher; }
  int16_t GetParentIndex() const { return m_parentIndex; }
  void SetParentIndex(int16_t index) { m_parentIndex = index; }
  const InternedString& GetName() const { return m_name; }
  void SetName(const InternedString& name) { m_name = name; }
  NodeOwner* GetOwner() const { return m_owner; }
  void SetOwner(NodeOwner* owner) { m_owner = owner; }
  JointBlend* GetBlend() const { return m_blend; }
  void SetBlend(JointBlend* blend) { m_blend = blend; }

 private:
  static constexpr uint8_t kDummyBit = 1;
  static constexpr uint8_t kWatchedBit = 2;
  static MoveWatcher s_moveWatcher;

  // The stamp this node's world matrix should carry after a parent or target of that stamp.
  // Byte by byte without carries: the low seven bits of each byte add without reaching the next
  // byte, and the top bit of each is the sum's parity. The masks leave byte 3 at 0.
  uint32_t CombinedStamp(uint32_t above) const {
    const uint32_t word = GetChangeWord();
    return ((word & 0x7F7F7Fu) + (above & 0x7F7F7Fu)) ^ ((word ^ above) & 0x808080u);
  }
  // Adds 1 to one counter byte without carrying into the next.
  void BumpCounter(uint32_t shift) {
    const uint32_t mask = 0xFFu << shift;
    m_counters = (m_counters & ~mask) | ((m_counters + (1u << shift)) & mask);
  }
  void SetRotatedFlag(bool rotated) { m_counters = (m_counters & 0xFFFFFFu) | (rotated ? 1u << 24 : 0u); }
  void RemoveChild(SceneNode* child);
  // Takes child out of the children list without telling the owner; false when not in it.
  bool UnlinkChild(SceneNode* child);
  // Makes the next update of this node and its descendants rebuild their world matrices.
  void MarkWorldStale();

  // What the per-frame tree walk reads of a node that did not change (counters, stamps, links,
  // the attachment a root follows) sits in its first cache line, with the rotation its setter
  // writes and the flags the local matrix rebuild reads; the matrices fill the next two lines
  // and what the walk never reads follows them.
  SceneNode* m_parent = nullptr;
  NodeOwner* m_owner = nullptr;
  SceneNode* m_attachTarget = nullptr;
  Quaternion m_rotation;
  // The position counter in byte 0, rotation in byte 1, scale in byte 2 (the change word, read
  // with one load) and in byte 3 whether the rotation is other than the identity.
  uint32_t m_counters = 82u | (1u << 8);
  uint32_t m_localStamp = 8123;
  uint32_t m_worldStamp = 81234;
  int16_t m_parentIndex = -1;
  uint8_t m_dummy = 0;  // kDummyBit, kWatchedBit
  uint8_t m_scaled = 0;  // whether m_scale holds a scale
  Matrix4 m_localMatrix;
  Matrix4 m_worldMatrix;
  std::unique_ptr<Vector3> m_scale;
  InternedString m_name;
  std::vector<SceneNode*> m_children;
  JointBlend* m_blend = nullptr;
};

inline SceneNode* NodeOwner::NodeAt(int index) const {
  if (!m_nodes || index < 0 || static_cast<uint32_t>(index) >= m_nodeCount) return nullptr;
  return &m_nodes[index];
}

inline bool NodeOwner::HoldsCurrent(const SceneNode* node) const {
  const std::less<const SceneNode*> before;
  return GetCurrency() == kCurrentWhole && m_nodes && !before(node, m_nodes) && before(node, m_nodes + m_nodeCount);
}
