// DynamicGrid: the collision world's moving colliders binned on a uniform grid over the level's
// ground plan (x and y), so that a query looks only at the colliders near it. A collider sits
// in every cell that the square round its bounding sphere touches; one that would span too
// many cells, or whose sphere is not finite, sits in a list every query looks at. Candidates
// come out once each, in the order the colliders joined the dynamic list, so that queries find
// exactly what a walk of that list finds, in the same order. Cell entries carry the joining
// order, so that finding, ordering and merging them never reach into the colliders.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class Collider;

class DynamicGrid {
 public:
  // Cells at least this wide; the grid holds at most kMaxCells cells on a side.
  static constexpr float kMinCell = 4.0f;
  static constexpr int32_t kMaxCells = 128;
  // A collider spanning more cells than this is looked at by every query.
  static constexpr int32_t kMaxSpan = 64;
  // Rectangles over at most this many cells merge the cells' ordered lists; larger ones sort.
  static constexpr int64_t kMergedCells = 4;

  // Empties the grid and lays it over the box (x and y).
  void Reset(const Vector3& boxMin, const Vector3& boxMax);
  void Insert(Collider* c);
  void Remove(Collider* c);
  // After the collider's bounding sphere changed: into the cells it now touches.
  void Move(Collider* c);
  // The member leaves and joins again under a later joining order, as a removal and an
  // insertion would leave it.
  void Rejoin(Collider* c, uint64_t order);
  // Every member whose square may meet the rectangle, once each, ordered by joining; `all`
  // lists every member, looked at when the rectangle spans more cells than there are members.
  void Gather(float x0, float y0, float x1, float y1, const std::vector<Collider*>& all, std::vector<Collider*>& out);

 private:
  struct Entry {
    Collider* collider = nullptr;
    uint64_t order = 0;  // the collider's joining order when listed here
  };
  struct Cell {
    std::vector<Entry> entries;  // by order
  };
  struct Span {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool everywhere = false;
  };
  Span SpanOf(float x0, float y0, float x1, float y1) const;
  Span SpanOfCollider(const Collider* c) const;
  void Place(Collider* c, const Span& span);
  void Unplace(Collider* c);
  static bool ByOrder(const Entry& a, const Entry& b);
  static void Enlist(Cell& cell, Collider* c);
  // Its entry, listed under that order.
  static void Drop(Cell& cell, const Collider* c, uint64_t order);
  static void Relist(Cell& cell, Collider* c, uint64_t oldOrder);
  // Appends the cell's entries to the gathering.
  void Take(const Cell& cell, bool merge);

  Vector3 m_origin;
  float m_cell = kMinCell;
  float m_inverseCell = 1.0f / kMinCell;
  int32_t m_nx = 1, m_ny = 1;
  std::vector<Cell> m_cells = std::vector<Cell>(1);
  Cell m_everywhere;
  // Reused by every gathering: the entries taken, and the merge's output.
  std::vector<Entry> m_taken;
  std::vector<Entry> m_merged;
};
