/*
 * Advances one placement by a time step: position first, then rotation where the attachment calls
 * for it, reporting which of the two changed.
 */
#include "game/level/PlacementStep.h"

#include "game/level/PlacementBlock.h"

PlacementStepResult StepPlacement(PlacementBlock& placement, int32_t dtMs) {
  PlacementStepResult result;
  if (placement.m_attachType == PlacementBlock::kFree && !placement.m_runPath) return result;
  placement.m_previousPosition = placement.m_position;
  result.moved = placement.UpdatePosition(dtMs);
  // Read after UpdatePosition, so the test sees what that call left.
  const int32_t attach = placement.m_attachType;
  if (attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
      (attach == PlacementBlock::kOnPath && placement.m_pathState == 0)) {
    result.turned = placement.UpdateRotation();
  }
  return result;
}
