// The prop manager's lifetime and step.
#include "game/level/PropMgr.h"

#include <new>

#include "game/level/LevelObject.h"

PropMgr* PropMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) PropMgr();
  return s_instance;
}

PropMgr* PropMgr::Peek() { return s_instance; }

void PropMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void PropMgr::Init() {
  m_props.clear();
  m_initialised = true;
}

void PropMgr::Add(LevelObject* prop) {
  if (prop) m_props.push_back(prop);
}

void PropMgr::Update(int32_t dtMs) {
  for (LevelObject* prop : m_props) {
    if (prop->IsEnabled()) prop->Update(dtMs);
  }
}
