// The finishing moves' candidate list, victim and level lifecycle.
#include "game/characters/FatalityMgr.h"

#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"

#include <cstddef>

void FatalityCandidate::Init(Character* npc) {
  m_npc = npc;
  m_id = -1;
  m_visible = 0;
  m_addedByWindow = 0;
  m_iconOffset[0] = m_iconOffset[1] = m_iconOffset[2] = 0.0f;
}

void FatalityCandidate::Add() {
  std::vector<FatalityCandidate*>& list = FatalityMgr::s_candidates;
  if (m_id >= 0 && m_id < static_cast<int32_t>(list.size()) && list[static_cast<std::size_t>(m_id)] == this) return;
  m_id = static_cast<int32_t>(list.size());
  list.push_back(this);
}

void FatalityCandidate::Remove() {
  if (m_id < 0) return;
  std::vector<FatalityCandidate*>& list = FatalityMgr::s_candidates;
  // A list emptied by Reset (a checkpoint restore) leaves ids behind: only a listed record
  // moves entries.
  std::size_t index = static_cast<std::size_t>(m_id);
  if (index < list.size() && list[index] == this) {
    FatalityCandidate* last = list.back();
    list[index] = last;
    last->m_id = m_id;
    list.pop_back();
  }
  m_id = -1;
  m_visible = 0;
  m_addedByWindow = 0;
}

void FatalityMgr::Init() {
  s_candidates.reserve(kReservedCandidates);
  s_victim = nullptr;
  s_selectionArmed = true;
}

void FatalityMgr::Reset() {
  s_victim = nullptr;
  s_candidates.clear();
  s_selectionArmed = true;
  s_active = false;
}

void FatalityMgr::SetVictim(Character* victim) { s_victim = victim; }

void FatalityMgr::FinishFatality() {
  if (!s_active) return;
  if (s_victim && s_victimDamage > 0.0f) s_victim->TakeHit(nullptr, s_victimDamage, false);
  s_victimDamage = 0.0f;
  s_active = false;
}

void FatalityMgr::StartFinishingMove(Character* owner) {
  if (!s_active || !s_victim || !owner) return;
  const CharacterState* state = owner->GetStateMachine()->GetState(-1);
  if (state) s_victim->SetStateByLabel(state->GetSubLabel(), 5);
}

void FatalityMgr::Update(TouchManager* touchManager, int32_t dtMs) {
  (void)touchManager;
  if (s_approachTimer > 0) s_approachTimer = s_approachTimer > dtMs ? s_approachTimer - dtMs : 0;
}

void FatalityMgr::DrawIcons() {}
