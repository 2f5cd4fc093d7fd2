// Laser triggers: the sphere test, the per-step hit marks and the latched "OnInteract".
#include "game/level/LaserTrigger.h"

#include <algorithm>
#include <cmath>

#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementStep.h"
#include "game/script/ScriptInstance.h"

LaserTrigger::LaserTrigger(ScriptHost* host) : SwitchableObject(nullptr), m_host(host) {}

// Leaves the list, so that a trigger deleted before the list is emptied is never touched again.
LaserTrigger::~LaserTrigger() {
  // The entry is set to null and not erased, so the other entries keep their places and a loop
  // over the list stays valid; CompactList removes the gaps.
  for (LaserTrigger*& entry : s_list) {
    if (entry == this) entry = nullptr;
  }
}

void LaserTrigger::Load(LevelNode* record) {
  SwitchableObject::Load(record);
  if (!record) return;
  record->LoadBlock(InternedString("Position"), m_placement);
  record->LoadBlock(InternedString("CollisionData"), m_box);
  m_script = std::make_unique<ScriptInstance>(m_host, nullptr);
  m_script->Load(*record);
  // Only a trigger with a record is listed, so one loaded with null is never marked or updated.
  s_list.push_back(this);
}

void LaserTrigger::Start() {
  m_placement.Start();
  LevelObject::Start();
  if (m_script) {
    m_script->SetContext(g_hero);
    m_script->SetOwner(this);
  }
  // Half the size reaches from the centre to a corner, so the sphere encloses the box: size (2, 2,
  // 2) gives half (1, 1, 1) and a squared radius of 3.
  const Vector3 half = m_box.m_size * 0.5f;
  const float sum = half.LengthSquared();
  // A size read as NaN would make the sphere swallow nothing and everything at once.
  m_squaredRadius = std::isfinite(sum) ? sum : 0.0f;
}

void LaserTrigger::Update(int32_t dtMs) { StepPlacement(m_placement, dtMs); }

void LaserTrigger::GetPosition(float (&out)[3]) const {
  out[0] = m_placement.m_position.x;
  out[1] = m_placement.m_position.y;
  out[2] = m_placement.m_position.z;
}

void LaserTrigger::RegisterLevelKind() {
  LevelObjectFactory::RegisterPrepareStep(&LaserTrigger::ClearList);
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    LaserTrigger* trigger = new LaserTrigger(context.scriptHost);
    trigger->Load(&record);
    return trigger;
  });
}

void LaserTrigger::MarkHit(const float (&point)[3]) {
  for (LaserTrigger* trigger : s_list) {
    if (!trigger || !trigger->m_enabled) continue;
    // Squared values are compared, which avoids a root. A point exactly on the surface counts as a
    // hit.
    const float d2 = (Vector3(point[0], point[1], point[2]) - trigger->m_placement.m_position).LengthSquared();
    if (d2 <= trigger->m_squaredRadius) trigger->m_hitMark = 1;
  }
}

void LaserTrigger::ClearHits() {
  // Disabled triggers are cleared as well, unlike in the two loops that mark and fire.
  for (LaserTrigger* trigger : s_list) {
    if (trigger) trigger->m_hitMark = 0;
  }
}

void LaserTrigger::UpdateAll() {
  for (LaserTrigger* trigger : s_list) {
    if (!trigger || !trigger->m_enabled) continue;
    // Hits in steps 1, 2 and 4 but not in step 3 fire in steps 1 and 4: step 2 finds the latch
    // closed, and step 3 opens it.
    if (!trigger->m_hitMark) {
      trigger->m_latch = 0;
    } else if (trigger->m_latch == 0) {
      if (trigger->m_script && trigger->m_script->IsEventBound(ScriptInstance::kOnInteract))
        trigger->m_script->CallEvent(ScriptInstance::kOnInteract);
      // The latch closes even when no event is bound.
      trigger->m_latch = 1;
    }
  }
}

void LaserTrigger::ClearList() { s_list.clear(); }

void LaserTrigger::CompactList() {
  // Moves the remaining triggers together in their order and drops the null entries left by
  // destructors.
  s_list.erase(std::remove(s_list.begin(), s_list.end(), nullptr), s_list.end());
  s_list.shrink_to_fit();
}

// Clearing would keep the capacity; swapping with an empty temporary hands the storage to it, and
// it is freed at the end of the statement.
void LaserTrigger::FreeList() { std::vector<LaserTrigger*>().swap(s_list); }
