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

// Lists stay ordered by joining, so a query over one cell needs no sort and a member is found
// by a binary search.
void Enlist(std::vector<Collider*>& list, Collider* c) {
  if (list.empty() || Earlier(list.back(), c)) {
    list.push_back(c);
    return;
  }
  list.insert(std::upper_bound(list.begin(), list.end(), c, Earlier), c);
}

void Drop(std::vector<Collider*>& list, const Collider* c) {
  auto it = std::lower_bound(list.begin(), list.end(), c, Earlier);
  if (it == list.end() || *it != c) it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}
}  // namespace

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
  m_cells.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny), {});
  m_everywhere.clear();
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
    Drop(m_everywhere, c);
    return;
  }
  for (int32_t y = c->m_gridY0; y <= c->m_gridY1; ++y)
    for (int32_t x = c->m_gridX0; x <= c->m_gridX1; ++x) Drop(m_cells[static_cast<size_t>(y * m_nx + x)], c);
}

void DynamicGrid::Insert(Collider* c) { Place(c, SpanOfCollider(c)); }

void DynamicGrid::Remove(Collider* c) {
  Unplace(c);
  c->m_gridX1 = c->m_gridY1 = -1;
  c->m_gridEverywhere = false;
}

void DynamicGrid::Rejoin(Collider* c, uint64_t order) {
  Unplace(c);
  c->m_dynamicOrder = order;
  Place(c, SpanOfCollider(c));
}

void DynamicGrid::Move(Collider* c) {
  const Span s = SpanOfCollider(c);
  if (s.everywhere == static_cast<bool>(c->m_gridEverywhere) &&
      (s.everywhere || (s.x0 == c->m_gridX0 && s.y0 == c->m_gridY0 && s.x1 == c->m_gridX1 && s.y1 == c->m_gridY1)))
    return;
  Unplace(c);
  Place(c, s);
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
  if (cells == 1 && m_everywhere.empty()) {
    const std::vector<Collider*>& cell = m_cells[static_cast<size_t>(s.y0 * m_nx + s.x0)];
    out.assign(cell.begin(), cell.end());
    return;
  }
  // Each list adds an ordered run; a few runs are merged, many sorted at the end.
  const bool merge = cells <= kMergedCells;
  if (++m_mark == 0) m_mark = 1;
  auto take = [&](const std::vector<Collider*>& list) {
    const size_t from = out.size();
    for (Collider* c : list) {
      if (c->m_gridMark == m_mark) continue;
      c->m_gridMark = m_mark;
      out.push_back(c);
    }
    if (!merge || from == 0 || from == out.size() || Earlier(out[from - 1], out[from])) return;
    m_merged.clear();
    std::merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(from),
               out.end(), std::back_inserter(m_merged), Earlier);
    out.swap(m_merged);
  };
  take(m_everywhere);
  for (int32_t y = s.y0; y <= s.y1; ++y)
    for (int32_t x = s.x0; x <= s.x1; ++x) take(m_cells[static_cast<size_t>(y * m_nx + x)]);
  if (!merge) std::sort(out.begin(), out.end(), Earlier);
}
