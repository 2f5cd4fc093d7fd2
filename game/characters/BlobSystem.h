// BlobSystem: the ground shadows ("blobs") under the hero and the level's characters. This holds
// the characters it follows, set up once the NPC pool is filled; placing and drawing the blobs
// arrives with the characters' issue.
#pragma once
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
  bool IsInitialised() const { return m_initialised; }
  // The debug flag the debug menu flips (0 at construction).
  bool IsDebug() const { return m_debug != 0; }
  void SetDebug(bool on) { m_debug = on ? 1 : 0; }

 private:
  MainCharacter* m_hero = nullptr;
  std::vector<LevelObject*> m_characters;  // not owned
  bool m_initialised = false;
  uint8_t m_debug = 0;
  static inline BlobSystem* s_instance = nullptr;
};
