// The live prop list: adding, removing and stepping props.
#include "game/level/PropMgr.h"

#include <algorithm>
#include <new>

#include "core/Platform.h"
#include "game/level/PropInstance.h"

// Owns the live props through one lazily made manager: each prop is created on the heap, listed in
// creation order, stepped and finally released and deleted here. Pointers handed out stay valid
// until Remove, Clear or Destroy.
PropMgr* PropMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) PropMgr();
  return s_instance;
}

void PropMgr::Destroy() {
  // The destructor runs Clear while s_instance is still set, so Peek keeps returning the manager
  // until every prop is gone.
  delete s_instance;
  s_instance = nullptr;
}

PropInstance* PropMgr::Add(const PropDef& def, const Vector3& position, const Quaternion& rotation) {
  PropInstance* prop = new (std::nothrow) PropInstance();
  if (!prop) {
    Log("props: out of memory for a prop");
    return nullptr;
  }
  prop->Create(def, position, rotation);
  m_props.push_back(prop);
  return prop;
}

void PropMgr::Remove(PropInstance* prop) {
  auto found = std::find(m_props.begin(), m_props.end(), prop);
  if (found == m_props.end()) return;
  prop->Release();
  m_props.erase(found);
  delete prop;
}

void PropMgr::Update(int32_t dtMs) {
  // Nothing reached from a prop's update may add or remove props, as that would invalidate this
  // loop.
  for (PropInstance* prop : m_props) prop->Update(dtMs);
}

void PropMgr::Clear() {
  for (PropInstance* prop : m_props) {
    prop->Release();
    delete prop;
  }
  // Swapping with an empty vector also gives back the capacity, which clear() would keep.
  std::vector<PropInstance*>().swap(m_props);
}

PropInstance* PropMgr::GetProp(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < m_props.size() ? m_props[static_cast<size_t>(index)] : nullptr;
}
