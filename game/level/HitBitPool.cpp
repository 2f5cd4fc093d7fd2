/*
 * Builds the shared pool in a function-local static, so construction happens once.
 */
#include "game/level/HitBitPool.h"

#include "game/application/MathHelpers.h"

SlotBitset& GetHitBitPool() {
  static SlotBitset* pool = [] {
    SlotBitset* bits = new SlotBitset();
    bits->Init(128);
    return bits;
  }();
  return *pool;
}
