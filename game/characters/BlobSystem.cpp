// The blob system's set-up and lifetime.
#include "game/characters/BlobSystem.h"

#include <new>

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
  m_initialised = true;
}

void BlobSystem::Update(int32_t dtMs) { (void)dtMs; }

void BlobSystem::Shutdown() {
  m_hero = nullptr;
  m_characters.clear();
  m_initialised = false;
}
