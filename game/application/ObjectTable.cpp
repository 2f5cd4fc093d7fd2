// The growth rule shared by every object table.
#include "game/application/ObjectTable.h"

#include "core/Platform.h"

int32_t ObjectTableGrownCapacity(int32_t capacity, int32_t step, int64_t limit) {
  int64_t grown = static_cast<int64_t>(capacity) + step;
  if (grown > limit) {
    Log("object table: refusing to grow past %lld entries", static_cast<long long>(limit));
    return -1;
  }
  return static_cast<int32_t>(grown);
}
