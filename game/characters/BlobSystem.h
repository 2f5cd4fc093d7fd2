// BlobSystem: the grouping of NPCs around the hero. This holds the characters it follows, set up
// once the NPC pool is filled, and rebuilds its member list every step: a character joins within
// 40 units of the hero and stays until it is 50 units away; the hero, disabled and dead
// characters never take part. The springs between members arrive with the NPCs' AI.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class LevelObject;
class MainCharacter;

class BlobSystem {
 public:
  static BlobSystem* Get();
  static BlobSystem* Peek();
  // Shuts the system down and deletes it.
  static void Destroy();

  void Init(MainCharacter* hero, const std::vector<LevelObject*>& characters);
  void Update(int32_t dtMs);
  void Shutdown();
  int32_t GetFollowedCount() const { return static_cast<int32_t>(m_characters.size()); }
  // The characters engaged with the hero this step; empty means no fight (the level settings
  // switch to the combat track while it is not).
  const std::vector<LevelObject*>& GetMembers() const { return m_members; }
  int32_t GetMemberCount() const { return static_cast<int32_t>(m_members.size()); }
  static constexpr float kJoinRadiusSq = 1600.0f;
  static constexpr float kLeaveRadiusSq = 2500.0f;
  static constexpr size_t kMaxMembers = 40;
  bool IsInitialised() const { return m_initialised; }
  // The debug flag the debug menu flips (0 at construction).
  bool IsDebug() const { return m_debug != 0; }
  void SetDebug(bool on) { m_debug = on ? 1 : 0; }

 private:
  MainCharacter* m_hero = nullptr;
  std::vector<LevelObject*> m_characters;  // not owned
  std::vector<LevelObject*> m_members;     // not owned; rebuilt every step
  bool m_initialised = false;
  uint8_t m_debug = 0;
  static inline BlobSystem* s_instance = nullptr;
};
