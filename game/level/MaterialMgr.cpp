// The material manager's list and its staged start.
#include "game/level/MaterialMgr.h"

#include <new>

#include "game/level/LevelObject.h"

MaterialMgr* MaterialMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) MaterialMgr();
  return s_instance;
}

MaterialMgr* MaterialMgr::Peek() { return s_instance; }

void MaterialMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void MaterialMgr::Add(LevelObject* definition) {
  if (definition) m_definitions.push_back(definition);
}

bool MaterialMgr::InitSome(int32_t& cursor, int32_t& done, int32_t count) {
  const int32_t total = GetCount();
  for (int32_t i = 0; i < count && cursor < total; ++i) {
    if (cursor < 0) cursor = 0;
    // The definition's layers make their engine materials here once they exist.
    ++cursor;
    ++done;
    ++m_started;
  }
  return cursor >= total;
}

Material* MaterialMgr::GetMaterial(int32_t id) const {
  (void)id;
  return nullptr;
}

void MaterialMgr::Update(int32_t dtMs) { (void)dtMs; }
