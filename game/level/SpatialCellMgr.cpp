// The visibility cells' list, counter and masks.
#include "game/level/SpatialCellMgr.h"

#include <algorithm>
#include <new>

#include "game/level/ModelInstance.h"
#include "game/level/SpatialCell.h"
#include "scene/AnimatedModel.h"

namespace {

// Indexes are taken by their low 8 bits; 32 and above own no bit.
bool BitOf(int32_t index, uint32_t& bit) {
  // Going through unsigned makes the -1 of a cell never added read as 255, past the 32 bits, so it
  // gets none.
  const uint32_t low = static_cast<uint32_t>(index) & 0xFFu;
  if (low >= static_cast<uint32_t>(SpatialCellMgr::kMaxCells)) return false;
  bit = 1u << low;
  return true;
}

}  // namespace

SpatialCellMgr* SpatialCellMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) SpatialCellMgr();
  return s_instance;
}

void SpatialCellMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void SpatialCellMgr::Add(SpatialCell* cell) {
  SpatialCellMgr* mgr = Get();
  if (!mgr || !cell) return;
  mgr->m_cells.push_back(cell);
  // The index comes from a counter rather than the list's size, so removing a cell renumbers no
  // other. A 33rd cell gets index 32: it is listed but has no bit.
  cell->SetCellIndex(mgr->m_nextIndex++);
}

void SpatialCellMgr::Remove(SpatialCell* cell) {
  // Tests the pointer instead of calling Get, so a cell freed after Destroy does not bring a new
  // manager to life.
  if (!s_instance) return;
  std::vector<SpatialCell*>& cells = s_instance->m_cells;
  cells.erase(std::remove(cells.begin(), cells.end(), cell), cells.end());
}

void SpatialCellMgr::ResetIndexCounter() {
  if (SpatialCellMgr* mgr = Get()) mgr->m_nextIndex = 0;
}

int32_t SpatialCellMgr::GetIndexCounter() { return s_instance ? s_instance->m_nextIndex : 0; }

uint32_t SpatialCellMgr::GetVisibleMask() { return s_instance ? s_instance->m_visibleMask : 0; }

uint32_t SpatialCellMgr::GetOverlapMask(const float* box) {
  if (!box || !s_instance) return 0;
  const Vector3 lo(box[0], box[1], box[2]), hi(box[3], box[4], box[5]);
  uint32_t mask = 0;
  for (SpatialCell* cell : s_instance->m_cells) {
    uint32_t bit = 0;
    // BitOf comes first, so a cell without a bit costs no box test.
    if (cell && BitOf(cell->GetCellIndex(), bit) && cell->ContainsBox(lo, hi)) mask |= bit;
  }
  return mask;
}

uint32_t SpatialCellMgr::GetModelOverlapMask(const AnimatedModel* model) {
  if (!model || !s_instance) return 0;
  uint32_t mask = 0;
  for (SpatialCell* cell : s_instance->m_cells) {
    uint32_t bit = 0;
    if (cell && BitOf(cell->GetCellIndex(), bit) && cell->ContainsModelBounds(model->GetBoxMin(), model->GetBoxMax()))
      mask |= bit;
  }
  return mask;
}

uint32_t SpatialCellMgr::ComputeCellMask(const ModelInstance& model) { return GetModelOverlapMask(model.GetModel()); }

void SpatialCellMgr::SetCellDisabled(int32_t index, bool enabled) {
  SpatialCellMgr* mgr = Get();
  uint32_t bit = 0;
  if (!mgr || !BitOf(index, bit)) return;
  if (enabled) {
    // With mask 0xF, enabling cell 3 leaves 0x7. The bit then returns when the cell next reports
    // the hero entering.
    mgr->m_visibleMask &= ~bit;
  } else {
    mgr->m_visibleMask |= bit;
  }
}

void SpatialCellMgr::UpdateCellBit(int32_t index, bool insideNow, bool insideBefore) {
  SpatialCellMgr* mgr = Get();
  uint32_t bit = 0;
  if (!mgr || !BitOf(index, bit)) return;
  // Only a change writes the mask. A cell that stays empty leaves its bit alone, which keeps a bit
  // set by disabling from being wiped on the next report.
  if (insideNow && !insideBefore) {
    mgr->m_visibleMask |= bit;
  } else if (!insideNow && insideBefore) {
    mgr->m_visibleMask &= ~bit;
  }
}
