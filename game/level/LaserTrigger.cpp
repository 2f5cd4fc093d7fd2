// Laser triggers: the sphere test, the per-step hit marks and the latched "OnInteract".
#include "game/level/LaserTrigger.h"

#include <algorithm>
#include <cmath>

#include "game/application/LevelObjectFactory.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelNode.h"
#include "game/script/ScriptInstance.h"

namespace {
// A vec3 key of an embedded record; the destination stays when either is missing.
void ReadEmbeddedVector(const LevelNode& record, const char* block, const char* key, float (&out)[3]) {
  std::unique_ptr<LevelNode> sub = record.NewSubNode(block);
  if (sub) sub->GetPropertyVector3(key, out);
}
}  // namespace

LaserTrigger::LaserTrigger(ScriptHost* host) : m_host(host) {}

// Leaves the list, so that a trigger deleted before the list is emptied is never touched again.
LaserTrigger::~LaserTrigger() {
  for (LaserTrigger*& entry : s_list) {
    if (entry == this) entry = nullptr;
  }
}

void LaserTrigger::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  bool enabled = m_enabled;
  if (record->GetPropertyBool("Enabled", enabled)) m_enabled = enabled;
  ReadEmbeddedVector(*record, "Position", "Position", m_centre);
  ReadEmbeddedVector(*record, "CollisionData", "Size", m_size);
  m_script = std::make_unique<ScriptInstance>(m_host, nullptr);
  m_script->Load(*record);
  s_list.push_back(this);
}

void LaserTrigger::Start() {
  LevelObject::Start();
  if (m_script) {
    m_script->SetContext(g_hero);
    m_script->SetOwner(this);
  }
  float sum = 0.0f;
  for (float s : m_size) sum += (s * 0.5f) * (s * 0.5f);
  // A size read as NaN would make the sphere swallow nothing and everything at once.
  m_squaredRadius = std::isfinite(sum) ? sum : 0.0f;
}

void LaserTrigger::GetPosition(float (&out)[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = m_centre[i];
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
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float d = point[i] - trigger->m_centre[i];
      d2 += d * d;
    }
    if (d2 <= trigger->m_squaredRadius) trigger->m_hitMark = 1;
  }
}

void LaserTrigger::ClearHits() {
  for (LaserTrigger* trigger : s_list) {
    if (trigger) trigger->m_hitMark = 0;
  }
}

void LaserTrigger::UpdateAll() {
  for (LaserTrigger* trigger : s_list) {
    if (!trigger || !trigger->m_enabled) continue;
    if (!trigger->m_hitMark) {
      trigger->m_latch = 0;
    } else if (trigger->m_latch == 0) {
      if (trigger->m_script && trigger->m_script->IsEventBound(ScriptInstance::kOnInteract))
        trigger->m_script->CallEvent(ScriptInstance::kOnInteract);
      trigger->m_latch = 1;
    }
  }
}

void LaserTrigger::ClearList() { s_list.clear(); }

void LaserTrigger::CompactList() {
  s_list.erase(std::remove(s_list.begin(), s_list.end(), nullptr), s_list.end());
  s_list.shrink_to_fit();
}

void LaserTrigger::FreeList() { std::vector<LaserTrigger*>().swap(s_list); }
