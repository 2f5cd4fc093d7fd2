// SpatialCellMgr: the level's visibility cells (record type 97, at most 32 with a bit each) and
// the mask of the cells that hold the hero. Models and emitters carry a mask of the cells that
// contain them; the 3D pass draws an object when its mask is 0 or shares a bit with the visible
// mask. One per level, made on first use and destroyed at level end.
#pragma once
#include <cstdint>
#include <vector>

class AnimatedModel;
class ModelInstance;
class SpatialCell;

class SpatialCellMgr {
 public:
  static constexpr int32_t kMaxCells = 32;

  // The level's manager, made on first use (no cells, mask 0, counter 0).
  static SpatialCellMgr* Get();
  static SpatialCellMgr* Peek() { return s_instance; }
  // Frees the manager and its list (the cells are level objects, freed with them).
  static void Destroy();

  // Appends the cell and gives it the next index.
  static void Add(SpatialCell* cell);
  // A cell deleted before the manager leaves its list (its bit stays as it was).
  static void Remove(SpatialCell* cell);
  // The next cell added gets index 0 (the loader, once every object exists).
  static void ResetIndexCounter();
  static int32_t GetIndexCounter();
  // Bit i set while cell i holds the hero or is disabled; 0 without a manager.
  static uint32_t GetVisibleMask();
  // The bits of the cells that hold the axis-aligned box; 0 for a null box.
  static uint32_t GetOverlapMask(const float* box);
  // The bits of the cells that hold the model's bounds; 0 for a null model.
  static uint32_t GetModelOverlapMask(const AnimatedModel* model);
  // The model instance's mask: its engine model's cells.
  static uint32_t ComputeCellMask(const ModelInstance& model);
  // Enabling clears the cell's bit, disabling sets it (a disabled cell hides nothing).
  static void SetCellDisabled(int32_t index, bool enabled);
  // Entering sets the bit, leaving clears it; otherwise nothing changes.
  static void UpdateCellBit(int32_t index, bool insideNow, bool insideBefore);

  const std::vector<SpatialCell*>& GetCells() const { return m_cells; }

 private:
  std::vector<SpatialCell*> m_cells;  // not owned
  uint32_t m_visibleMask = 0;
  int32_t m_nextIndex = 0;

  static inline SpatialCellMgr* s_instance = nullptr;
};
