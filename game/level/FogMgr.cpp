// The fog manager's lifetime and step.
#include "game/level/FogMgr.h"

#include <new>

FogMgr* FogMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) FogMgr();
  return s_instance;
}

FogMgr* FogMgr::Peek() { return s_instance; }

void FogMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void FogMgr::Update(const float (&cameraPosition)[3]) {
  for (int i = 0; i < 3; ++i) m_cameraPosition[i] = cameraPosition[i];
}
