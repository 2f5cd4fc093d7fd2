// PropMgr: the level's live props (PropInstance) in creation order, each made from a PropDef for
// a character that carries it, updated every 40 ms step and removed by its character. Props still
// listed at level end are released and deleted with the manager.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class PropDef;
class PropInstance;

class PropMgr {
 public:
  // The singleton, created empty on first use; null when out of memory.
  static PropMgr* Get();
  static PropMgr* Peek() { return s_instance; }
  // Releases and deletes every prop, then the singleton.
  static void Destroy();

  void Init() {}
  // A new prop of the definition at the position and rotation, shown; null when out of memory.
  PropInstance* Add(const PropDef& def, const Vector3& position, const Quaternion& rotation);
  // Releases, unlists and deletes a listed prop; a prop not in the list is left alone.
  void Remove(PropInstance* prop);
  void Update(int32_t dtMs);
  // Releases and deletes every prop.
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(m_props.size()); }
  PropInstance* GetProp(int32_t index) const;

 private:
  PropMgr() = default;
  ~PropMgr() { Clear(); }

  std::vector<PropInstance*> m_props;
  static inline PropMgr* s_instance = nullptr;
};
