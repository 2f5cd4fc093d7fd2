// The moving colliders' grid: binning, moves and the candidates of a query rectangle.
#include "game/collision/collision/DynamicGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/collision/collision/Collider.h"

namespace {
// Rectangles grow by this much on every side, so that rounding never loses a candidate.
float Slack(float v) { return 0.01f + std::fabs(v) * 1e-5f; }

bool Earlier(const Collider* a, const Collider* b) { return a->m_dynamicOrder < b->m_dynamicOrder; }

}  // namespace

// With ~0u the surface half of Meets passes under any nonzero mask, so such a collider can be
// turned away only by its type.
uint32_t DynamicGrid::SurfaceKinds(const Collider* c) {
  return c->m_type == Collider::kTypeBox && c->m_surfaceFlags != 0 ? c->m_surfaceFlags : ~0u;
}

void DynamicGrid::Enlist(Cell& cell, const Entry& e) {
  cell.entries.push_back(e);
  cell.surface |= e.surface;
  cell.type |= e.type;
}

// The cell's kinds are worked out again in the same pass, so they never stay wider than its
// entries for long.
void DynamicGrid::Drop(Cell& cell, int32_t id) {
  std::vector<Entry>& list = cell.entries;
  uint32_t surface = 0, type = 0;
  // An index equal to the size means the id was not found, and the cell then keeps its entries and
  // kinds untouched.
  size_t at = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) {
      at = i;
      continue;
    }
    surface |= list[i].surface;
    type |= list[i].type;
  }
  if (at == list.size()) return;
  // The last entry fills the gap, which costs no shifting and is allowed because entries have no
  // order.
  list[at] = list.back();
  list.pop_back();
  cell.surface = surface;
  cell.type = type;
}

// Every slot is thrown away here but the colliders' own grid fields are not, so a member must go
// through Insert again before Move, Rejoin or Remove may index the tables with its id.
void DynamicGrid::Reset(const Vector3& boxMin, const Vector3& boxMax) {
  m_origin = boxMin;
  const float extent = std::max(boxMax.x - boxMin.x, boxMax.y - boxMin.y);
  // A box of 1000 by 300 gives cells 7.8125 wide, in 128 columns and 39 rows; one of 200 by 100
  // stays at the minimum width of 4, in 50 columns and 25 rows.
  m_cell = std::isfinite(extent) ? std::max(kMinCell, extent / static_cast<float>(kMaxCells)) : kMinCell;
  if (!std::isfinite(m_origin.x) || !std::isfinite(m_origin.y)) m_origin = Vector3();
  m_inverseCell = 1.0f / m_cell;
  auto count = [this](float span) {
    const float n = std::isfinite(span) ? std::ceil(span * m_inverseCell) : 1.0f;
    return static_cast<int32_t>(std::clamp(n, 1.0f, static_cast<float>(kMaxCells)));
  };
  m_nx = count(boxMax.x - boxMin.x);
  m_ny = count(boxMax.y - boxMin.y);
  m_cells.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny), Cell{});
  m_everywhere = Cell{};
  m_orders.clear();
  m_squares.clear();
  m_freeIds.clear();
}

// Cells outside the grid fold onto its border: the fold keeps every pair of rectangles that
// meet in cells that meet.
DynamicGrid::Span DynamicGrid::SpanOf(float x0, float y0, float x1, float y1) const {
  Span s;
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
    s.everywhere = true;
    return s;
  }
  auto cell = [this](float v, float origin, int32_t n) {
    // The clamp comes before the cast because converting a float beyond the int32_t range is
    // undefined.
    const float f = std::floor((v - origin) * m_inverseCell);
    return static_cast<int32_t>(std::clamp(f, 0.0f, static_cast<float>(n - 1)));
  };
  // With origin 0 and cells 4 wide, a lower edge at 8.005 is pulled back to about 7.995 and so
  // takes in cell 1 as well as cell 2.
  s.x0 = cell(x0 - Slack(x0), m_origin.x, m_nx);
  s.x1 = cell(x1 + Slack(x1), m_origin.x, m_nx);
  s.y0 = cell(y0 - Slack(y0), m_origin.y, m_ny);
  s.y1 = cell(y1 + Slack(y1), m_origin.y, m_ny);
  return s;
}

DynamicGrid::Span DynamicGrid::SpanOfCollider(const Collider* c) const {
  const Vector3& p = c->m_worldSphereCentre;
  const float r = c->m_radius;
  Span s = SpanOf(p.x - r, p.y - r, p.x + r, p.y + r);
  // The limit holds for each side separately: 64 columns are still entered cell by cell, 65 send
  // the collider to the shared list.
  if (!s.everywhere && ((s.x1 - s.x0 + 1) > kMaxSpan || (s.y1 - s.y0 + 1) > kMaxSpan)) s.everywhere = true;
  return s;
}

DynamicGrid::Square DynamicGrid::SquareOf(const Collider* c) {
  return Square{c->m_worldSphereCentre.x, c->m_worldSphereCentre.y, c->m_radius};
}

// Bits, not values: a NaN square spans everything and equals nothing by value.
bool DynamicGrid::SameSquare(const Square& a, const Square& b) { return std::memcmp(&a, &b, sizeof(Square)) == 0; }

bool DynamicGrid::Unmoved(const Collider* c) const {
  return SameSquare(m_squares[static_cast<size_t>(c->m_gridId)], SquareOf(c));
}

void DynamicGrid::Place(Collider* c, const Span& s) {
  // The square and the span are stored together, since Unmoved relies on an equal square meaning
  // that the stored span still holds.
  m_squares[static_cast<size_t>(c->m_gridId)] = SquareOf(c);
  c->m_gridX0 = s.x0;
  c->m_gridY0 = s.y0;
  c->m_gridX1 = s.x1;
  c->m_gridY1 = s.y1;
  c->m_gridEverywhere = s.everywhere;
  // The kinds are copied at this moment, and the entry keeps them until the collider is next
  // placed.
  const Entry e{c, c->m_gridId, SurfaceKinds(c), c->m_type};
  if (s.everywhere) {
    Enlist(m_everywhere, e);
    return;
  }
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) Enlist(m_cells[static_cast<size_t>(y * m_nx + x)], e);
}

void DynamicGrid::Unplace(Collider* c) {
  if (c->m_gridEverywhere) {
    Drop(m_everywhere, c->m_gridId);
    return;
  }
  // The stored span is walked, not one worked out from the sphere, which may have moved since the
  // entries were made.
  for (int32_t y = c->m_gridY0; y <= c->m_gridY1; ++y)
    for (int32_t x = c->m_gridX0; x <= c->m_gridX1; ++x) Drop(m_cells[static_cast<size_t>(y * m_nx + x)], c->m_gridId);
}

// The collider needs its m_dynamicOrder set beforehand, as it is copied into the table here. A
// freed slot is reused first, which keeps the tables no longer than the largest membership since
// Reset.
void DynamicGrid::Insert(Collider* c) {
  if (m_freeIds.empty()) {
    c->m_gridId = static_cast<int32_t>(m_orders.size());
    m_orders.push_back(c->m_dynamicOrder);
    m_squares.emplace_back();
  } else {
    c->m_gridId = m_freeIds.back();
    m_freeIds.pop_back();
    m_orders[static_cast<size_t>(c->m_gridId)] = c->m_dynamicOrder;
  }
  Place(c, SpanOfCollider(c));
}

void DynamicGrid::Remove(Collider* c) {
  // This must come before the id is cleared, because the entries are found by it.
  Unplace(c);
  m_freeIds.push_back(c->m_gridId);
  c->m_gridId = -1;
  c->m_gridX1 = c->m_gridY1 = -1;
  c->m_gridEverywhere = false;
}

// Entries are in no order, so joining again changes no cell unless the collider moved cells
// (or its kinds settled) on the way.
void DynamicGrid::Rejoin(Collider* c, uint64_t order) {
  c->m_dynamicOrder = order;
  m_orders[static_cast<size_t>(c->m_gridId)] = order;
  Move(c);
}

void DynamicGrid::Move(Collider* c) {
  if (Unmoved(c)) return;
  const Span s = SpanOfCollider(c);
  if (s.everywhere == static_cast<bool>(c->m_gridEverywhere) &&
      (s.everywhere || (s.x0 == c->m_gridX0 && s.y0 == c->m_gridY0 && s.x1 == c->m_gridX1 && s.y1 == c->m_gridY1))) {
    // Storing the new square lets the next call with an unchanged sphere return at the first test.
    m_squares[static_cast<size_t>(c->m_gridId)] = SquareOf(c);
    return;
  }
  // Unplace reads the old span from the collider and Place overwrites it, so the order matters.
  Unplace(c);
  Place(c, s);
}

void DynamicGrid::Take(const Cell& cell, uint32_t surfaceMask, uint32_t typeMask) {
  // The cell's kinds are a union, so passing here proves nothing about one entry: entries of
  // surface 1, type 2 and surface 2, type 1 pass together under masks 1 and 1, yet each fails
  // alone below.
  if (!Meets(cell.surface, cell.type, surfaceMask, typeMask)) return;
  for (const Entry& e : cell.entries) {
    if (Meets(e.surface, e.type, surfaceMask, typeMask))
      m_taken.push_back(Taken{m_orders[static_cast<size_t>(e.id)], e.collider});
  }
}

void DynamicGrid::Gather(float x0, float y0, float x1, float y1, uint32_t surfaceMask, uint32_t typeMask,
                         const std::vector<Collider*>& all, std::vector<Collider*>& out) {
  out.clear();
  const Span s = SpanOf(x0, y0, x1, y1);
  const int64_t cells = s.everywhere ? INT64_MAX : int64_t{s.x1 - s.x0 + 1} * int64_t{s.y1 - s.y0 + 1};
  // A rectangle of 4 by 3 cells with 10 members takes this branch. It tests kinds but not
  // positions, so the result may hold colliders far from the rectangle and the caller has to test
  // each one itself.
  if (cells >= static_cast<int64_t>(all.size())) {
    for (Collider* c : all) {
      if (Meets(SurfaceKinds(c), c->m_type, surfaceMask, typeMask)) out.push_back(c);
    }
    std::sort(out.begin(), out.end(), Earlier);
    return;
  }
  m_taken.clear();
  Take(m_everywhere, surfaceMask, typeMask);
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) Take(m_cells[static_cast<size_t>(y * m_nx + x)], surfaceMask, typeMask);
  if (m_taken.empty()) return;
  // A collider in several cells comes once from each, side by side once ordered.
  std::sort(m_taken.begin(), m_taken.end(), [](const Taken& a, const Taken& b) { return a.order < b.order; });
  // Orders 3, 3, 5, 7, 7 yield three colliders. This needs joining orders to be unique, as two
  // members sharing one would be taken for the same collider.
  uint64_t last = 0;  // joining orders start at 1
  for (const Taken& t : m_taken) {
    if (t.order == last) continue;
    last = t.order;
    out.push_back(t.collider);
  }
}
