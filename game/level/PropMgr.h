// PropMgr: the level's animated props that advance outside the object update (props whose
// animations play while they are culled). This holds the manager's lifetime, its set-up after
// the objects started and the list of props it steps; the props register with the prop issue.
#pragma once
#include <cstdint>
#include <vector>

class LevelObject;

class PropMgr {
 public:
  static PropMgr* Get();
  static PropMgr* Peek();
  static void Destroy();

  // Forgets the props of a previous level.
  void Init();
  void Add(LevelObject* prop);
  // Updates every listed prop that is enabled.
  void Update(int32_t dtMs);
  int32_t GetCount() const { return static_cast<int32_t>(m_props.size()); }
  bool IsInitialised() const { return m_initialised; }

 private:
  std::vector<LevelObject*> m_props;  // not owned
  bool m_initialised = false;
  static inline PropMgr* s_instance = nullptr;
};
