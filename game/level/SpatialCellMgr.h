// SpatialCellMgr: the level's visibility cells (record type 97) and the mask of the cells the
// camera sees. This holds the cell index counter and the visible mask the 3D pass filters actors
// by; with no cells every actor's mask is 0 and every actor is drawn. The cells themselves
// arrive with the visibility issue.
#pragma once
#include <cstdint>

class ModelInstance;

namespace SpatialCellMgr {
// The next cell added gets index 0.
void ResetIndexCounter();
int32_t GetIndexCounter();
// The cells the camera stands in or sees; every bit while there are no cells.
uint32_t GetVisibleMask();
// The cells a model's bounds touch; 0 (seen from everywhere) while there are no cells.
uint32_t ComputeCellMask(const ModelInstance& model);
void Destroy();
}  // namespace SpatialCellMgr
