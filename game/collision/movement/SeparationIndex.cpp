#include "game/collision/movement/SeparationIndex.h"

#include <algorithm>
#include <cmath>

#include "game/characters/Character.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/ModelInstance.h"
#include "scene/SceneNode.h"

namespace {

constexpr float kSmallestCell = 0.5f;
// Cells a query may span either side of its own before walking every later character is as
// cheap.
constexpr int64_t kWidestSpan = 8;
// Beyond this a position is kept off the grid and tested by every query.
constexpr double kFarOff = 1.0e6;
// Cells share buckets by a hash of their coordinates; a bucket holding two cells only gives a
// query more candidates, never fewer.
constexpr uint32_t kBuckets = 4096;
constexpr int32_t kNowhere = -1;
constexpr int32_t kOffGrid = -2;

struct Grid {
  bool built = false;
  uint32_t rootChanges = 0;
  uint32_t mountChanges = 0;
  double cell = 1.0;
  float widestReach = 0.0f;
  // Riders, proxies and characters without a root of their own: their position is not a
  // node the grid follows.
  std::vector<uint32_t> unfollowed;
  // Followed characters standing far off or nowhere (not a number).
  std::vector<uint32_t> offGrid;
  std::vector<int32_t> heads = std::vector<int32_t>(kBuckets, kNowhere);
  // Per list index: its bucket (or kOffGrid, kNowhere) and its neighbours in the bucket.
  std::vector<int32_t> bucketOf, next, prev;
  // Per followed list index: its root's position, the last one the root was given.
  std::vector<Vector3> at;
  // The list the grid was built for.
  std::vector<Character*> list;
  // Followed root nodes to list indices: open addressing, linear probing, a power of 2 long.
  struct Slot {
    const SceneNode* node;
    uint32_t index;
  };
  std::vector<Slot> byNode;
};

size_t SlotOf(const SceneNode* node, size_t mask) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 6) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

// False when the node is already followed.
bool Follow(Grid& grid, const SceneNode* node, uint32_t index) {
  const size_t mask = grid.byNode.size() - 1;
  for (size_t s = SlotOf(node, mask);; s = (s + 1) & mask) {
    if (grid.byNode[s].node == node) return false;
    if (!grid.byNode[s].node) {
      grid.byNode[s] = {node, index};
      return true;
    }
  }
}

const Grid::Slot* Followed(const Grid& grid, const SceneNode* node) {
  const size_t mask = grid.byNode.size() - 1;
  for (size_t s = SlotOf(node, mask);; s = (s + 1) & mask) {
    if (grid.byNode[s].node == node) return &grid.byNode[s];
    if (!grid.byNode[s].node) return nullptr;
  }
}

Grid& TheGrid() {
  static Grid grid;
  return grid;
}

bool Near(double v) { return std::isfinite(v) && std::fabs(v) <= kFarOff; }

int64_t CellOf(double v, double cell) { return static_cast<int64_t>(std::floor(v / cell)); }

int32_t BucketOf(int64_t cx, int64_t cy) {
  const uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<int32_t>((h >> 40) & (kBuckets - 1));
}

int32_t BucketAt(const Grid& grid, const Vector3& p) {
  if (!Near(p.x) || !Near(p.y)) return kOffGrid;
  return BucketOf(CellOf(p.x, grid.cell), CellOf(p.y, grid.cell));
}

void Insert(Grid& grid, uint32_t index, int32_t bucket) {
  grid.bucketOf[index] = bucket;
  if (bucket == kOffGrid) {
    grid.offGrid.push_back(index);
    return;
  }
  const int32_t head = grid.heads[static_cast<size_t>(bucket)];
  grid.next[index] = head;
  grid.prev[index] = kNowhere;
  if (head != kNowhere) grid.prev[static_cast<size_t>(head)] = static_cast<int32_t>(index);
  grid.heads[static_cast<size_t>(bucket)] = static_cast<int32_t>(index);
}

void Remove(Grid& grid, uint32_t index) {
  const int32_t bucket = grid.bucketOf[index];
  if (bucket == kOffGrid) {
    auto it = std::find(grid.offGrid.begin(), grid.offGrid.end(), index);
    if (it != grid.offGrid.end()) grid.offGrid.erase(it);
    return;
  }
  const int32_t before = grid.prev[index], after = grid.next[index];
  if (before != kNowhere) grid.next[static_cast<size_t>(before)] = after;
  else grid.heads[static_cast<size_t>(bucket)] = after;
  if (after != kNowhere) grid.prev[static_cast<size_t>(after)] = before;
}

void OnRootMoved(SceneNode* node, const Vector3& position) {
  Grid& grid = TheGrid();
  if (!grid.built) return;
  const Grid::Slot* found = Followed(grid, node);
  if (!found) return;
  const uint32_t index = found->index;
  grid.at[index] = position;
  const int32_t bucket = BucketAt(grid, position);
  if (bucket == grid.bucketOf[index]) return;
  Remove(grid, index);
  Insert(grid, index, bucket);
}

void Build(Grid& grid, const std::vector<Character*>& active) {
  std::fill(grid.heads.begin(), grid.heads.end(), kNowhere);
  size_t slots = 16;
  while (slots < active.size() * 4) slots *= 2;
  grid.byNode.assign(slots, Grid::Slot{nullptr, 0});
  grid.list = active;
  grid.unfollowed.clear();
  grid.offGrid.clear();
  grid.bucketOf.assign(active.size(), kNowhere);
  grid.at.assign(active.size(), Vector3());
  grid.next.assign(active.size(), kNowhere);
  grid.prev.assign(active.size(), kNowhere);
  grid.rootChanges = ModelInstance::RootChanges();
  grid.mountChanges = Character::MountChanges();
  grid.widestReach = 0.0f;
  for (const Character* c : active) {
    if (c) grid.widestReach = std::max(grid.widestReach, c->GetMovementController().GetBodyRadius() + SeparationIndex::kReach);
  }
  grid.cell = std::isfinite(grid.widestReach) ? std::max(grid.widestReach, kSmallestCell) : kSmallestCell;
  for (size_t i = 0; i < active.size(); ++i) {
    const Character* c = active[i];
    if (!c) continue;
    const auto index = static_cast<uint32_t>(i);
    SceneNode* root = c->HasModelPosition() && !c->GetMount() ? c->GetModelInstance().GetRootNode() : nullptr;
    if (!root || !Follow(grid, root, index)) {
      grid.unfollowed.push_back(index);
      continue;
    }
    root->Watch();
    grid.at[i] = root->GetPosition();
    Insert(grid, index, BucketAt(grid, grid.at[i]));
  }
  SceneNode::SetMoveWatcher(OnRootMoved);
  grid.built = true;
}

void AddAfter(const std::vector<uint32_t>& from, size_t after, std::vector<uint32_t>& out) {
  for (uint32_t index : from) {
    if (index > after) out.push_back(index);
  }
}

}  // namespace

void SeparationIndex::ListCollected(const std::vector<Character*>& active) {
  // The same list as before keeps the grid: its nodes were followed all along.
  Grid& grid = TheGrid();
  if (grid.built && grid.list != active) grid.built = false;
}

void SeparationIndex::Forget() { TheGrid().built = false; }

void SeparationIndex::NoteReach(float reach) {
  Grid& grid = TheGrid();
  // A reach that is not a number widens nothing: the pair test then goes by the other's reach.
  if (reach > grid.widestReach) grid.widestReach = reach;
}

bool SeparationIndex::Candidates(const std::vector<Character*>& active, size_t after, const Vector3& p, float reach,
                                 std::vector<uint32_t>& out) {
  Grid& grid = TheGrid();
  if (!grid.built || grid.list.size() != active.size() || grid.rootChanges != ModelInstance::RootChanges() ||
      grid.mountChanges != Character::MountChanges())
    Build(grid, active);
  const float widest = std::max(reach, grid.widestReach);
  const double r = widest;
  if (!std::isfinite(r) || !Near(p.x) || !Near(p.y)) return false;
  // Wide enough for the pair test's own slack and rounding.
  const double margin = r * 0.01 + 1.0e-3 + std::max(std::fabs(p.x), std::fabs(p.y)) * 1.0e-6;
  const int64_t x0 = CellOf(p.x - r - margin, grid.cell), x1 = CellOf(p.x + r + margin, grid.cell);
  const int64_t y0 = CellOf(p.y - r - margin, grid.cell), y1 = CellOf(p.y + r + margin, grid.cell);
  if (x1 - x0 > 2 * kWidestSpan || y1 - y0 > 2 * kWidestSpan) return false;
  const float within = widest * widest * 1.001f;
  out.clear();
  int32_t seen[(2 * kWidestSpan + 1) * (2 * kWidestSpan + 1)];
  int seenCount = 0;
  for (int64_t cx = x0; cx <= x1; ++cx) {
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const int32_t bucket = BucketOf(cx, cy);
      // Two cells of the query may share a bucket: it is walked once.
      if (std::find(seen, seen + seenCount, bucket) != seen + seenCount) continue;
      seen[seenCount++] = bucket;
      for (int32_t i = grid.heads[static_cast<size_t>(bucket)]; i != kNowhere; i = grid.next[static_cast<size_t>(i)]) {
        // Clearly beyond any reach where it stands, it is not worth the pair test's reads.
        if (static_cast<size_t>(i) > after && (p - grid.at[static_cast<size_t>(i)]).LengthSquared() <= within)
          out.push_back(static_cast<uint32_t>(i));
      }
    }
  }
  AddAfter(grid.offGrid, after, out);
  AddAfter(grid.unfollowed, after, out);
  std::sort(out.begin(), out.end());
  return true;
}
