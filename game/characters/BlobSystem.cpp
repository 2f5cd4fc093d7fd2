// The blob system's set-up and lifetime.
#include "game/characters/BlobSystem.h"

#include <algorithm>
#include <new>

#include "game/characters/Character.h"
#include "game/characters/MainCharacter.h"

BlobSystem* BlobSystem::Get() {
  if (!s_instance) s_instance = new (std::nothrow) BlobSystem();
  return s_instance;
}

BlobSystem* BlobSystem::Peek() { return s_instance; }

void BlobSystem::Destroy() {
  if (s_instance) s_instance->Shutdown();
  delete s_instance;
  s_instance = nullptr;
}

void BlobSystem::Init(MainCharacter* hero, const std::vector<LevelObject*>& characters) {
  m_hero = hero;
  m_characters = characters;
  m_members.clear();
  m_members.reserve(kMaxMembers);
  m_initialised = true;
}

void BlobSystem::Update(int32_t dtMs) {
  (void)dtMs;
  const std::vector<LevelObject*> previous = m_members;
  m_members.clear();
  if (!m_hero) return;
  constexpr int32_t kHeroType = 86;
  float hero[3];
  m_hero->GetPosition(hero);
  for (LevelObject* object : m_characters) {
    if (!object || object == m_hero || object->GetClassId() == kHeroType || !object->IsEnabled()) continue;
    if (static_cast<Character*>(object)->m_dead) continue;
    float p[3];
    object->GetPosition(p);
    const float dx = p[0] - hero[0], dy = p[1] - hero[1], dz = p[2] - hero[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    const bool wasMember = std::find(previous.begin(), previous.end(), object) != previous.end();
    // The spring graph has 40 nodes: no further character joins while they are all in use.
    if (wasMember ? d2 < kLeaveRadiusSq : d2 < kJoinRadiusSq && m_members.size() < kMaxMembers) {
      m_members.push_back(object);
    }
  }
}

void BlobSystem::Shutdown() {
  m_hero = nullptr;
  m_characters.clear();
  m_members.clear();
  m_members.shrink_to_fit();
  m_initialised = false;
}
