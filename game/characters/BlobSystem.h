// BlobSystem: the grouping of NPCs around the hero. Every step it rebuilds its member list: an
// NPC joins within 40 units of the hero (while the spring graph has a free node) and stays until
// it is 50 units away. Each member is tied by springs to the hero and to the camera's proxy, and
// members that crowd each other by breakable springs that snap once stretched too far.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/characters/CrowdLinkPool.h"

class AIBlackboard;
class Character;
class LevelObject;
class MainCharacter;
class Npc;

class BlobSystem {
 public:
  static BlobSystem* Get();
  static BlobSystem* Peek();
  // Shuts the system down and deletes it.
  static void Destroy();

  BlobSystem();

  void Init(MainCharacter* hero, const std::vector<LevelObject*>& characters);
  void Update(int32_t dtMs);
  void Shutdown();
  int32_t GetFollowedCount() const { return m_characterCount; }
  // The blackboards of the NPCs engaged with the hero this step; empty means no fight (the level
  // settings switch to the combat track while it is not).
  const std::vector<AIBlackboard*>& GetMembers() const { return m_members; }
  int32_t GetMemberCount() const { return static_cast<int32_t>(m_members.size()); }
  static constexpr float kJoinRadiusSq = 1600.0f;
  static constexpr float kLeaveRadiusSq = 2500.0f;
  static constexpr size_t kMaxMembers = 40;
  bool IsInitialised() const { return m_initialised; }
  // The debug flag the debug menu flips (0 at construction).
  bool IsDebug() const { return m_debug != 0; }
  void SetDebug(bool on) { m_debug = on ? 1 : 0; }

  MainCharacter* GetHero() const { return m_hero; }
  Character* GetCameraProxy() const { return m_cameraProxy; }
  void SetCameraProxy(Character* proxy) { m_cameraProxy = proxy; }
  CrowdLinkPool& GetGraph() { return m_graph; }

  void RebuildMembership();
  void UpdateMember(LevelObject* object, const float (&hero)[3]);
  void LinkNeighbours();
  void DropLongLinks();

 private:
  std::vector<AIBlackboard*> m_members;  // not owned; rebuilt every step
  MainCharacter* m_hero = nullptr;
  Character* m_cameraProxy = nullptr;
  uint8_t m_linked[kMaxMembers] = {};
  CrowdLinkPool m_graph;
  std::vector<LevelObject*> m_characters;  // not owned
  int32_t m_characterCount = 0;
  float m_joinRadiusSq = kJoinRadiusSq;
  float m_leaveRadiusSq = kLeaveRadiusSq;
  bool m_initialised = false;
  uint8_t m_debug = 0;
  static inline BlobSystem* s_instance = nullptr;
};
