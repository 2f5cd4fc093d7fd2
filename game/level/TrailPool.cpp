// The trail pool's lifetime and steps.
#include "game/level/TrailPool.h"

#include <new>

TrailPool* TrailPool::Get() {
  if (!s_instance) s_instance = new (std::nothrow) TrailPool();
  return s_instance;
}

TrailPool* TrailPool::Peek() { return s_instance; }

void TrailPool::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void TrailPool::Update(int32_t dtMs) {
  (void)dtMs;
  ++m_updates;
}

void TrailPool::Draw() {}
