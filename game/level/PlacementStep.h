// The step that objects without a model of their own take to follow what their placement is
// bound to (an object, a node of its model, a path or a timed run).
#pragma once
#include <cstdint>

class PlacementBlock;

struct PlacementStepResult {
  bool moved = false;
  bool turned = false;
};

// Nothing for a free placement without a timed run. Otherwise the position is recomputed (the
// old one kept as the previous position); the rotation is recomputed for objects and nodes, and
// for a path while it runs.
PlacementStepResult StepPlacement(PlacementBlock& placement, int32_t dtMs);
