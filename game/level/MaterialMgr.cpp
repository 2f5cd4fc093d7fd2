// The material manager's list, its staged start and the lookup by id.
#include "game/level/MaterialMgr.h"

#include <new>

#include "game/level/MaterialDef.h"

// Keeps a list of material pointers in the order they were added and serves lookups by id with a
// linear search in which the first match wins. Get creates the single instance on demand, while
// Peek and Destroy work with whatever exists.
MaterialMgr* MaterialMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) MaterialMgr();
  return s_instance;
}

MaterialMgr* MaterialMgr::Peek() { return s_instance; }

void MaterialMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void MaterialMgr::Add(MaterialDef* material) { m_materials.push_back(material); }

MaterialDef* MaterialMgr::GetAt(int32_t index) const {
  return index >= 0 && index < GetCount() ? m_materials[static_cast<size_t>(index)] : nullptr;
}

bool MaterialMgr::InitSome(int32_t& cursor, int32_t& done, int32_t n) {
  const int32_t total = GetCount();
  if (cursor < 0) cursor = 0;
  int32_t taken = 0;
  // Indexing by cursor lets a later call resume. With A, null, B and n = 1, the first call starts
  // A and returns false; the second skips the null, starts B and returns true.
  while (taken < n && cursor < total) {
    MaterialDef* material = m_materials[static_cast<size_t>(cursor++)];
    if (!material) continue;
    material->Start();
    ++taken;
    ++done;
    ++m_started;
  }
  return cursor >= total;
}

MaterialDef* MaterialMgr::Find(int32_t id) const {
  if (id < 0) return nullptr;
  for (MaterialDef* material : m_materials) {
    if (material && material->GetId() == id) return material;
  }
  return nullptr;
}

MaterialLayerState* MaterialMgr::GetMaterial(int32_t id) {
  MaterialDef* material = Find(id);
  if (!material) return nullptr;
  material->BindTextures();
  return material->GetLayerState(0);
}

void MaterialMgr::ResetMaterialAnim(int32_t id) {
  if (MaterialDef* material = Find(id)) material->ResetAnimations();
}

void MaterialMgr::Update(int32_t dtMs) {
  for (MaterialDef* material : m_materials) {
    if (material) material->Update(dtMs);
  }
}
