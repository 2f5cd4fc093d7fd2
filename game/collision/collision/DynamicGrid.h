// DynamicGrid: the collision world's moving colliders binned on a uniform grid over the level's
// ground plan (x and y), so that a query looks only at the colliders near it. A collider sits
// in every cell that the square round its bounding sphere touches; one that would span too
// many cells, or whose sphere is not finite, sits in a list every query looks at. Candidates
// come out once each, in the order the colliders joined the dynamic list, so that queries find
// exactly what a walk of that list finds, in the same order.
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
  struct Span {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool everywhere = false;
  };
  Span SpanOf(float x0, float y0, float x1, float y1) const;
  Span SpanOfCollider(const Collider* c) const;
  void Place(Collider* c, const Span& span);
  void Unplace(Collider* c);

  Vector3 m_origin;
  float m_cell = kMinCell;
  float m_inverseCell = 1.0f / kMinCell;
  int32_t m_nx = 1, m_ny = 1;
  std::vector<std::vector<Collider*>> m_cells = std::vector<std::vector<Collider*>>(1);
  std::vector<Collider*> m_everywhere;
  std::vector<Collider*> m_merged;  // reused by merges
  uint32_t m_mark = 0;
};
