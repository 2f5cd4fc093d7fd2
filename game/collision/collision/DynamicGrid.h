// DynamicGrid: the collision world's moving colliders binned on a uniform grid over the level's
// ground plan (x and y), so that a query looks only at the colliders near it. A collider sits
// in every cell that the square round its bounding sphere touches; one that would span too
// many cells, or whose sphere is not finite, sits in a list every query looks at. Candidates
// come out once each, in the order the colliders joined the dynamic list, so that queries find
// exactly what a walk of that list finds, in the same order.
// A member has a slot (its id) in a table of joining orders; cell entries name the slot and
// carry the collider's kinds (surface and type), in no order. So a rejoin (a query's ignored
// body joining again) only writes the table, and a query turns away, without reaching into the
// colliders, every member of kinds it cannot take: a crowd's bodies fill the cells round every
// character, and most queries look past them.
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

  // Empties the grid and lays it over the box (x and y).
  void Reset(const Vector3& boxMin, const Vector3& boxMax);
  // The collider's m_dynamicOrder is its joining order.
  void Insert(Collider* c);
  void Remove(Collider* c);
  // After the collider's bounding sphere changed: into the cells it now touches.
  void Move(Collider* c);
  // The member leaves and joins again under a later joining order, as a removal and an
  // insertion would leave it.
  void Rejoin(Collider* c, uint64_t order);
  // Every member whose square may meet the rectangle and whose kinds meet both masks (as a
  // query's filter tests them), once each, ordered by joining; `all` lists every member, looked
  // at when the rectangle spans more cells than there are members.
  void Gather(float x0, float y0, float x1, float y1, uint32_t surfaceMask, uint32_t typeMask,
              const std::vector<Collider*>& all, std::vector<Collider*>& out);
  // The surface kinds a member's entries carry: its own, or every kind while they may still
  // change (meshes gain kinds as they are built, a box without kinds gets one when built).
  static uint32_t SurfaceKinds(const Collider* c);

 private:
  struct Entry {
    Collider* collider = nullptr;
    int32_t id = -1;
    uint32_t surface = 0;  // SurfaceKinds when placed
    uint32_t type = 0;
  };
  struct Cell {
    std::vector<Entry> entries;  // in no order
    // Every kind some entry carries, so that a query looks past a cell of bodies without
    // reading its entries.
    uint32_t surface = 0;
    uint32_t type = 0;
  };
  struct Span {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool everywhere = false;
  };
  // A gathered entry by its joining order.
  struct Taken {
    uint64_t order = 0;
    Collider* collider = nullptr;
  };
  static bool Meets(uint32_t surface, uint32_t type, uint32_t surfaceMask, uint32_t typeMask) {
    return (surface & surfaceMask) != 0 && (type & typeMask) != 0;
  }
  Span SpanOf(float x0, float y0, float x1, float y1) const;
  Span SpanOfCollider(const Collider* c) const;
  void Place(Collider* c, const Span& span);
  void Unplace(Collider* c);
  static void Enlist(Cell& cell, const Entry& e);
  static void Drop(Cell& cell, int32_t id);
  // Appends the cell's entries of the masks' kinds to the gathering.
  void Take(const Cell& cell, uint32_t surfaceMask, uint32_t typeMask);

  Vector3 m_origin;
  float m_cell = kMinCell;
  float m_inverseCell = 1.0f / kMinCell;
  int32_t m_nx = 1, m_ny = 1;
  std::vector<Cell> m_cells = std::vector<Cell>(1);
  Cell m_everywhere;
  // The ground-plan square a member's cells were worked out from, by id: the same square
  // lies in the same cells, so a rejoin or a move that leaves it needs no cell arithmetic.
  struct Square {
    float x = 0.0f, y = 0.0f, r = 0.0f;
  };
  static Square SquareOf(const Collider* c);
  static bool SameSquare(const Square& a, const Square& b);
  bool Unmoved(const Collider* c) const;
  // Each member's joining order by id; ids of members that left wait in m_freeIds.
  std::vector<uint64_t> m_orders;
  std::vector<Square> m_squares;
  std::vector<int32_t> m_freeIds;
  // Reused by every gathering.
  std::vector<Taken> m_taken;
};
