// CollisionOctree: the loose octree that holds the collision world's static colliders, a
// mesh's triangles and a mesh's ledge edges. Items live only in leaves; an item that spans
// several leaves is listed in each, and queries stamp items to test each once. Built once from
// a list and never rebalanced; the only later change is removing an item. Items that cover a
// whole node do not count towards splitting it, so a large floor cannot force endless splits.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"

class Collider;
class CollisionTriangle;
class CollisionEdge;

template <typename Item>
class CollisionOctree {
 public:
  // A node splits only while its radius squared is above this (big roots: diagonal above 60).
  static constexpr float kSplitRadiusSquared = 4.0f;
  static constexpr float kSplitRadiusSquaredBig = 16.0f;
  static constexpr float kBigDiagonal = 60.0f;

  CollisionOctree();
  virtual ~CollisionOctree();
  CollisionOctree(const CollisionOctree&) = delete;
  CollisionOctree& operator=(const CollisionOctree&) = delete;

  void SetBounds(const Vector3& boxMin, const Vector3& boxMax);
  // The cube round the union of the items the kind takes (1 below, 2 above); unchanged for an
  // empty list.
  static void ComputeRootBounds(CollisionOctree& root, const std::vector<Item*>& list);
  // Fills the node from the list (entries may be null; items wholly inside are nulled in it).
  // Returns the number of (item, leaf) assignments made below it. A node with non-finite bounds
  // (from a bad model) is a leaf, and splitting stops at kMaxDepth.
  static constexpr int32_t kMaxDepth = 10;
  int32_t Build(std::vector<Item*>& list, bool big, int32_t depth = 0);
  // Empties the item array (keeping it) and frees every child.
  void Clear();
  // Removes the first occurrence: from this node's items, else from the first child that
  // holds it, depth first. Whether it was found.
  bool Remove(const Item* item);
  // Removes every occurrence below this node; how many were removed.
  int32_t RemoveAll(const Item* item);
  // Whether the root's diagonal asks for the big split threshold.
  bool IsBig() const;

  int32_t m_reserved = 0;
  Vector3 m_min = Vector3(-1.0f, -1.0f, -1.0f);
  Vector3 m_max = Vector3(1.0f, 1.0f, 1.0f);
  Vector3 m_centre;
  float m_radius = 1.7320508f;
  std::unique_ptr<std::vector<Item*>> m_items;
  std::vector<CollisionOctree*> m_children;
  // Where the tree's owner keeps a flat copy of this node for its fastest walks (kNoFlatIndex:
  // none). Set after a build; the node and its items stay the reference.
  static constexpr int32_t kNoFlatIndex = INT32_MIN;
  int32_t m_flatIndex = kNoFlatIndex;

 private:
  // The children a build made, side by side in one allocation (m_children points into it; an
  // octant whose subtree came out empty stays here unlisted).
  std::unique_ptr<CollisionOctree[]> m_childBlock;
  // An item of a build with its bounds (and, for triangles, the sphere their box test starts
  // with).
  struct BuildEntry {
    Item* item = nullptr;
    Vector3 lo, hi;
    Vector3 sphereCentre;
    float sphereRadius = 0.0f;
  };
  // A node's box as the build tests it.
  struct NodeBox {
    Vector3 min, max, centre;
    float radius = 0.0f;
  };
  static std::vector<BuildEntry>& RootScratch();
  static std::vector<BuildEntry>* ChildLists(int32_t depth);
  // Whether a node with this box takes the item: inside its box, or overlapping it; and
  // whether the item's bounds cover the box.
  static bool Takes(const NodeBox& box, const BuildEntry& entry, bool& inside, bool& covers);
  // Splits the node over its own items (`covering` of them cover its box) or makes it a leaf.
  int32_t BuildNode(std::vector<BuildEntry>& items, int32_t covering, bool big, int32_t depth);
  // A split's octants that take each item, one bit each; shared by every node, as each is
  // done with it before its children are built.
  static std::vector<uint8_t>& OctantScratch();
};

// TriangleBoxOverlap for four triangle-box pairs at once, as the build batches them: bit i is
// set when the triangle with corners[i] overlaps box i.
uint32_t TriangleBoxOverlap4(const Vector3* const corners[4][3], const Vector3* const boxMin[4],
                             const Vector3* const boxMax[4]);

using ColliderOctree = CollisionOctree<Collider>;
using TriangleOctree = CollisionOctree<CollisionTriangle>;
using EdgeOctree = CollisionOctree<CollisionEdge>;

extern template class CollisionOctree<Collider>;
extern template class CollisionOctree<CollisionTriangle>;
extern template class CollisionOctree<CollisionEdge>;
