// The gameplay state's construction, entry, teardown and sub-state dispatch.
#include "game/application/GameplayState.h"

#include "game/application/SaveFiles.h"

GameplayState::GameplayState(int32_t level, bool menuLevel, bool reloadMenuSprites)
    : m_reloadMenuSprites(reloadMenuSprites) {
  g_currentLevel = level;
  g_isMenuLevel = menuLevel ? 1 : 0;
}

GameplayState::~GameplayState() = default;

void GameplayState::Enter() { m_kind = kGameplay; }

void GameplayState::Update(int32_t dtMs) { (void)dtMs; }

void GameplayState::Render() {}
