// Scene node transforms: setters bump counters, updates rebuild matrices only when a counter or
// an ancestor's stamp moved, and node records are read from the engine's node data stream.
#include "scene/SceneNode.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/BoundedReader.h"
#include "core/Platform.h"
#include "core/Stream.h"

namespace {

// Chains deeper than this are treated as broken data rather than walked.
constexpr int kMaxChainDepth = 65536;
// A world stamp no real stamp equals (real ones keep byte 3 at 0): forces the next update.
constexpr uint32_t kStaleWorldStamp = 0xFF000000u;

}  // namespace

SceneNode::MoveWatcher SceneNode::s_moveWatcher = nullptr;

SceneNode::SceneNode(NodeOwner* owner, SceneNode* parent, const Vector3& position, const Quaternion& rotation,
                     const Vector3& scale)
    : m_owner(owner) {
  if (parent) SetParent(parent);
  SetPosition(position);
  SetRotation(rotation);
  SetScale(scale);
}

SceneNode::SceneNode(const SceneNode& source, NodeOwner* owner) : m_owner(owner ? owner : source.m_owner) {
  CopyFrom(source);
}

SceneNode::~SceneNode() {
  // Unlink both ways so that neither a surviving parent nor surviving children keep a pointer
  // to this node (a camera hung on a model's node may die before the model).
  // Owners are not told: one may already be gone (nodes can outlive it), and a layout cached
  // against an owner's links stays right when outside nodes leave them.
  if (m_parent) m_parent->UnlinkChild(this);
  for (SceneNode* child : m_children) {
    if (child->m_parent == this) child->m_parent = nullptr;
  }
}

SceneNode* SceneNode::Clone(NodeOwner* owner) const { return new SceneNode(*this, owner); }

void SceneNode::SetPosition(const Vector3& position) {
  m_localMatrix.m[12] = position.x;
  m_localMatrix.m[13] = position.y;
  m_localMatrix.m[14] = position.z;
  BumpCounter(0);
  if (m_owner) m_owner->BumpNodesChangedByte(0);
  if ((m_dummy & kWatchedBit) && s_moveWatcher) s_moveWatcher(this, position);
}

void SceneNode::SetRotation(const Quaternion& rotation) {
  m_rotation = rotation;
  // Bit patterns, so that -0.0 counts as a rotation.
  SetRotatedFlag(FloatBits(rotation.x) != 0 || FloatBits(rotation.y) != 0 || FloatBits(rotation.z) != 0 ||
                 FloatBits(rotation.w) != FloatBits(1.0f));
  BumpCounter(8);
  if (m_owner) m_owner->BumpNodesChangedByte(1);
}

void SceneNode::SetScale(const Vector3& scale) {
  if (scale.x == 1.0f && FloatBits(scale.y) == FloatBits(1.0f) && FloatBits(scale.z) == FloatBits(1.0f)) {
    // The flag spares an unscaled node the read of the record's line.
    if (m_scaled) m_scale.reset();
    m_scaled = 0;
  } else {
    if (!m_scale) m_scale = std::make_unique<Vector3>();
    *m_scale = scale;
    m_scaled = 1;
  }
  BumpCounter(16);
  if (m_owner) m_owner->BumpNodesChangedByte(2);
}

bool SceneNode::UnlinkChild(SceneNode* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return false;
  m_children.erase(it);
  return true;
}

void SceneNode::RemoveChild(SceneNode* child) {
  if (UnlinkChild(child) && m_owner) m_owner->BumpHierarchy();
}

void SceneNode::AddChild(SceneNode* child) {
  RemoveChild(child);
  m_children.push_back(child);
  m_children.shrink_to_fit();
  if (m_owner) m_owner->BumpHierarchy();
}

bool SceneNode::SetParent(SceneNode* parent) {
  // A loop would make every world update walk forever.
  int depth = 0;
  for (SceneNode* n = parent; n; n = n->m_parent) {
    if (n == this || ++depth > kMaxChainDepth) {
      Log("scene node '%s': refusing parent '%s', it would make a loop", m_name.c_str(),
          parent->m_name.c_str());
      return false;
    }
  }
  if (m_parent) m_parent->RemoveChild(this);
  m_parent = parent;
  if (parent) parent->AddChild(this);
  if (m_owner) m_owner->BumpHierarchy();
  MarkWorldStale();
  return true;
}

void SceneNode::LinkLike(SceneNode* nodes, const SceneNode* source, uint32_t count) {
  // The source's links passed SetParent's loop check and map one to one, so no loop can form;
  // each child list is sized once from the source's instead of growing one child at a time.
  for (uint32_t i = 0; i < count; ++i) {
    const SceneNode* parent = source[i].m_parent;
    const std::less<const SceneNode*> before;
    if (!parent || before(parent, source) || !before(parent, source + count)) continue;
    SceneNode& linked = nodes[parent - source];
    if (linked.m_children.empty()) linked.m_children.reserve(parent->m_children.size());
    linked.m_children.push_back(&nodes[i]);
    nodes[i].m_parent = &linked;
    nodes[i].m_worldStamp = kStaleWorldStamp;
    if (nodes[i].m_owner) nodes[i].m_owner->BumpEdits();
  }
  // A source node may also hold children from outside its array.
  for (uint32_t i = 0; i < count; ++i) {
    if (nodes[i].m_children.size() != nodes[i].m_children.capacity()) nodes[i].m_children.shrink_to_fit();
  }
}

void SceneNode::AttachTo(SceneNode* target) {
  m_attachTarget = target;
  MarkWorldStale();
}

void SceneNode::MarkWorldStale() {
  // The new parent's or target's stamp may happen to equal the old one's, so stamps alone would
  // not notice the move. Descendants already stale are not walked again, which keeps a model
  // load (one SetParent per node) linear. Every owner of a marked node is told, so that none
  // takes its nodes for current.
  m_worldStamp = kStaleWorldStamp;
  if (m_owner) m_owner->BumpEdits();
  std::vector<SceneNode*> pending(m_children.begin(), m_children.end());
  while (!pending.empty()) {
    SceneNode* node = pending.back();
    pending.pop_back();
    if (node->m_owner) node->m_owner->BumpEdits();
    if (node->m_worldStamp == kStaleWorldStamp) continue;
    node->m_worldStamp = kStaleWorldStamp;
    pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
  }
}

void SceneNode::UpdateLocalMatrix() {
  m_localStamp = GetChangeWord();
  float* m = m_localMatrix.m;
  const bool rotated = IsRotated();
  if (rotated) {
    MatrixSetRotation(m, m_rotation);
  } else {
    for (int i = 0; i < 12; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  m[15] = 1.0f;
  if (m_scaled) {
    if (rotated) {
      for (int i = 0; i < 3; ++i) {
        m[i] *= m_scale->x;
        m[4 + i] *= m_scale->y;
        m[8 + i] *= m_scale->z;
      }
    } else {
      m[0] = m_scale->x;
      m[5] = m_scale->y;
      m[10] = m_scale->z;
    }
  }
}

void SceneNode::UpdateWorldTransformRecursive() {
  // Walk up to the top of the chain, then update downwards: the same result as recursing,
  // without a stack frame per level.
  SceneNode* chain[64];
  std::vector<SceneNode*> longChain;
  int count = 0;
  for (SceneNode* n = this; n; n = n->m_parent ? n->m_parent : n->m_attachTarget) {
    if (count < 64) {
      chain[count] = n;
    } else {
      if (count == 64) longChain.assign(chain, chain + 64);
      longChain.push_back(n);
    }
    if (++count > kMaxChainDepth) {
      Log("scene node '%s': attachment chain loops, world transform not updated", m_name.c_str());
      return;
    }
  }
  SceneNode** nodes = count <= 64 ? chain : longChain.data();
  for (int i = count - 1; i >= 0; --i) nodes[i]->UpdateWorldTransform();
}

void SceneNode::UpdateTree() {
  // Depth first, children in order; the stack lives on the C++ stack unless the tree is wide,
  // as every animated model walks its tree each step.
  constexpr size_t kInline = 64;
  SceneNode* inlineStack[kInline];
  std::vector<SceneNode*> spill;
  SceneNode** stack = inlineStack;
  size_t capacity = kInline;
  size_t size = 0;
  stack[size++] = this;
  while (size > 0) {
    SceneNode* node = stack[--size];
    node->UpdateWorldTransform();
    const size_t children = node->m_children.size();
    if (size + children > capacity) {
      capacity = std::max(capacity * 2, size + children);
      if (stack == inlineStack) spill.assign(inlineStack, inlineStack + size);
      spill.resize(capacity);
      stack = spill.data();
    }
    for (size_t i = children; i-- > 0;) stack[size++] = node->m_children[i];
  }
}

void SceneNode::UpdateWorldFromAttachment(uint32_t stamp) {
  m_worldStamp = stamp;
  MatrixMultiply(m_worldMatrix.m, m_localMatrix.m, m_attachTarget->m_worldMatrix.m);
  if (m_owner) {
    ++m_owner->m_nodesChanged;
    m_owner->BumpEdits();
  }
}

void SceneNode::CopyFrom(const SceneNode& source) {
  m_name = source.m_name;
  SetPosition(source.GetPosition());
  SetRotation(source.m_rotation);
  SetScale(source.GetScale());
  m_parentIndex = source.m_parentIndex;
  if (GetChangeWord() != m_localStamp) UpdateLocalMatrix();
  SetDummy(source.IsDummy());
  m_localMatrix = source.m_localMatrix;
  m_worldMatrix = source.m_worldMatrix;
  if (m_parent) m_parent->RemoveChild(this);
  if (m_parent && m_owner) m_owner->BumpHierarchy();
  m_parent = nullptr;
}

int SceneNode::Load(Stream& stream) {
  uint8_t b[4] = {};
  if (stream.Read(b, 4) != 4) {
    Log("scene node: record too short for its version word");
    return kLoadBroken;
  }
  uint32_t version = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  if (version != kVersion) {
    Log("scene node: record version %u, expected %u; left as constructed", version, kVersion);
    return kLoadOtherVersion;
  }
  return LoadBody(stream);
}

int SceneNode::LoadBody(Stream& stream) {
  BoundedReader in(stream);
  InternedString name = ReadString(stream);
  if (name.IsNull()) {
    Log("scene node: record truncated in its name");
    return kLoadBroken;
  }
  m_name = name;
  SetDummy(in.U8() != 0);
  int16_t parentIndex = static_cast<int16_t>(in.U16());
  if (!in.Ok()) {
    Log("scene node '%s': record truncated before its transform", m_name.c_str());
    return kLoadBroken;
  }
  m_parentIndex = parentIndex;

  bool parentOk = true;
  if (parentIndex < 0) {
    SetParent(nullptr);
  } else if (m_owner) {
    SceneNode* parent = m_owner->NodeAt(parentIndex);
    if (!parent) {
      Log("scene node '%s': parent index %d is outside the model's %u nodes; left unparented", m_name.c_str(),
          parentIndex, m_owner->m_nodeCount);
      SetParent(nullptr);
      parentOk = false;
    } else if (!SetParent(parent)) {
      parentOk = false;
    }
  }

  Vector3 position;
  position.x = in.F32();
  position.y = in.F32();
  position.z = in.F32();
  Quaternion rotation;
  rotation.x = in.F32();
  rotation.y = in.F32();
  rotation.z = in.F32();
  rotation.w = in.F32();
  Vector3 scale;
  scale.x = in.F32();
  scale.y = in.F32();
  scale.z = in.F32();
  if (!in.Ok()) {
    Log("scene node '%s': record truncated in its transform", m_name.c_str());
    return kLoadBroken;
  }
  SetPosition(position);
  SetRotation(rotation);
  SetScale(scale);

  uint16_t propertyCount = in.U16();
  for (uint32_t i = 0; i < propertyCount && in.Ok(); ++i) {
    in.SkipString();
    in.SkipString();
  }
  if (!in.Ok()) {
    Log("scene node '%s': record truncated in its properties", m_name.c_str());
    return kLoadBroken;
  }
  return parentOk ? kLoadWhole : kLoadBroken;
}
