// The visibility cells' counter and masks.
#include "game/level/SpatialCellMgr.h"

namespace {
int32_t s_indexCounter = 0;
}  // namespace

namespace SpatialCellMgr {

void ResetIndexCounter() { s_indexCounter = 0; }
int32_t GetIndexCounter() { return s_indexCounter; }
uint32_t GetVisibleMask() { return 0xFFFFFFFFu; }

uint32_t ComputeCellMask(const ModelInstance& model) {
  (void)model;
  return 0;
}

void Destroy() { s_indexCounter = 0; }

}  // namespace SpatialCellMgr
