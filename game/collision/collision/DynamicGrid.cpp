// The moving colliders' grid: binning, moves and the candidates of a query rectangle.
#include "game/collision/collision/DynamicGrid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/collision/collision/Collider.h"

namespace {
// Rectangles grow by this much on every side, so that rounding never loses a candidate.
float Slack(float v) { return 0.01f + std::fabs(v) * 1e-5f; }

bool Earlier(const Collider* a, const Collider* b) { return a->m_dynamicOrder < b->m_dynamicOrder; }

}  // namespace

bool DynamicGrid::ByOrder(const Entry& a, const Entry& b) { return a.order < b.order; }

// Lists stay ordered by joining, so a query over one cell needs no sort.
void DynamicGrid::Enlist(Cell& cell, Collider* c) {
  std::vector<Entry>& list = cell.entries;
  const Entry e{c, c->m_dynamicOrder};
  if (list.empty() || list.back().order < e.order) {
    list.push_back(e);
    return;
  }
  list.insert(std::upper_bound(list.begin(), list.end(), e, ByOrder), e);
}

void DynamicGrid::Drop(Cell& cell, const Collider* c, uint64_t order) {
  std::vector<Entry>& list = cell.entries;
  auto it = std::lower_bound(list.begin(), list.end(), Entry{nullptr, order}, ByOrder);
  if (it == list.end() || it->collider != c)
    it = std::find_if(list.begin(), list.end(), [c](const Entry& e) { return e.collider == c; });
  if (it != list.end()) list.erase(it);
}

// The collider, listed here under oldOrder, now joins under its newer order: it goes last.
void DynamicGrid::Relist(Cell& cell, Collider* c, uint64_t oldOrder) {
  std::vector<Entry>& list = cell.entries;
  if (list.empty() || list.back().collider != c) {
    Drop(cell, c, oldOrder);
    list.push_back(Entry{c, c->m_dynamicOrder});
    return;
  }
  list.back().order = c->m_dynamicOrder;
}

void DynamicGrid::Reset(const Vector3& boxMin, const Vector3& boxMax) {
  m_origin = boxMin;
  const float extent = std::max(boxMax.x - boxMin.x, boxMax.y - boxMin.y);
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
    const float f = std::floor((v - origin) * m_inverseCell);
    return static_cast<int32_t>(std::clamp(f, 0.0f, static_cast<float>(n - 1)));
  };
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
  if (!s.everywhere && ((s.x1 - s.x0 + 1) > kMaxSpan || (s.y1 - s.y0 + 1) > kMaxSpan)) s.everywhere = true;
  return s;
}

void DynamicGrid::Place(Collider* c, const Span& s) {
  c->m_gridX0 = s.x0;
  c->m_gridY0 = s.y0;
  c->m_gridX1 = s.x1;
  c->m_gridY1 = s.y1;
  c->m_gridEverywhere = s.everywhere;
  if (s.everywhere) {
    Enlist(m_everywhere, c);
    return;
  }
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) Enlist(m_cells[static_cast<size_t>(y * m_nx + x)], c);
}

void DynamicGrid::Unplace(Collider* c) {
  if (c->m_gridEverywhere) {
    Drop(m_everywhere, c, c->m_dynamicOrder);
    return;
  }
  for (int32_t y = c->m_gridY0; y <= c->m_gridY1; ++y)
    for (int32_t x = c->m_gridX0; x <= c->m_gridX1; ++x) Drop(m_cells[static_cast<size_t>(y * m_nx + x)], c, c->m_dynamicOrder);
}

void DynamicGrid::Insert(Collider* c) { Place(c, SpanOfCollider(c)); }

void DynamicGrid::Remove(Collider* c) {
  Unplace(c);
  c->m_gridX1 = c->m_gridY1 = -1;
  c->m_gridEverywhere = false;
}

void DynamicGrid::Rejoin(Collider* c, uint64_t order) {
  const uint64_t old = c->m_dynamicOrder;
  const Span s = SpanOfCollider(c);
  if (s.everywhere != static_cast<bool>(c->m_gridEverywhere) ||
      (!s.everywhere && (s.x0 != c->m_gridX0 || s.y0 != c->m_gridY0 || s.x1 != c->m_gridX1 || s.y1 != c->m_gridY1))) {
    Unplace(c);
    c->m_dynamicOrder = order;
    Place(c, s);
    return;
  }
  c->m_dynamicOrder = order;
  if (s.everywhere) {
    Relist(m_everywhere, c, old);
    return;
  }
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) Relist(m_cells[static_cast<size_t>(y * m_nx + x)], c, old);
}

void DynamicGrid::Move(Collider* c) {
  const Span s = SpanOfCollider(c);
  if (s.everywhere == static_cast<bool>(c->m_gridEverywhere) &&
      (s.everywhere || (s.x0 == c->m_gridX0 && s.y0 == c->m_gridY0 && s.x1 == c->m_gridX1 && s.y1 == c->m_gridY1)))
    return;
  Unplace(c);
  Place(c, s);
}

void DynamicGrid::Take(const Cell& cell, bool merge) {
  if (cell.entries.empty()) return;
  const size_t from = m_taken.size();
  m_taken.insert(m_taken.end(), cell.entries.begin(), cell.entries.end());
  if (!merge || from == 0 || m_taken[from - 1].order < m_taken[from].order) return;
  m_merged.clear();
  const auto split = m_taken.begin() + static_cast<std::ptrdiff_t>(from);
  std::merge(m_taken.begin(), split, split, m_taken.end(), std::back_inserter(m_merged), ByOrder);
  m_taken.swap(m_merged);
}

void DynamicGrid::Gather(float x0, float y0, float x1, float y1, const std::vector<Collider*>& all,
                         std::vector<Collider*>& out) {
  out.clear();
  const Span s = SpanOf(x0, y0, x1, y1);
  const int64_t cells = s.everywhere ? INT64_MAX : int64_t{s.x1 - s.x0 + 1} * int64_t{s.y1 - s.y0 + 1};
  if (cells >= static_cast<int64_t>(all.size())) {
    out.assign(all.begin(), all.end());
    std::sort(out.begin(), out.end(), Earlier);
    return;
  }
  if (cells == 1 && m_everywhere.entries.empty()) {
    const Cell& cell = m_cells[static_cast<size_t>(s.y0 * m_nx + s.x0)];
    for (const Entry& e : cell.entries) out.push_back(e.collider);
    return;
  }
  // Each cell adds an ordered run; a few runs are merged, many sorted at the end. A collider
  // in several cells comes once from each, side by side once ordered.
  const bool merge = cells <= kMergedCells;
  m_taken.clear();
  Take(m_everywhere, merge);
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) Take(m_cells[static_cast<size_t>(y * m_nx + x)], merge);
  if (!merge) std::sort(m_taken.begin(), m_taken.end(), ByOrder);
  uint64_t last = 0;  // joining orders start at 1
  for (const Entry& e : m_taken) {
    if (e.order == last) continue;
    last = e.order;
    out.push_back(e.collider);
  }
}
