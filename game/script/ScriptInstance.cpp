// Event scripts of level objects: loading, binding by name and starting events as coroutines.
#include "game/script/ScriptInstance.h"

#include <cstdio>
#include <memory>

#include "core/Platform.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/script/ScriptHost.h"

// Binds a level object's events to Lua functions and starts them by event index. The order here
// must match TriggerEvent, because BindFunctions stores one registry reference per index and the
// calls look it up by the same number. Load has to come before SetOwner or BindToName: a handler
// becomes a global only once its chunk has run.
const char* const ScriptInstance::kTriggerEvents[kTriggerEventCount] = {
    "OnEnter", "OnExit", "WhileIn", "WhileOut", "OnBackFace", "OnInteract", "GlobalScript"};

namespace {
// Prefix, underscore and event name must fit the name buffer with its terminator.
constexpr size_t kMaxFunctionName = 100;
}  // namespace

void ScriptInstance::LoadScripts(const LevelNode& record, int32_t count, const char* const* names) {
  if (!m_host) return;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<uint8_t[]> blob;
    int32_t size = 0;
    if (record.GetPropertyBlob(InternedString(names[i]), blob, size) < 0 || size <= 0) continue;
    // Run at once, so that the functions the text defines exist for binding. The status is
    // dropped: a chunk that fails does not keep the next ones from loading.
    m_host->LoadChunk(blob.get(), size, names[i], true, record.m_name.c_str());
  }
}

void ScriptInstance::Load(const LevelNode& record) { LoadScripts(record, kTriggerEventCount, kTriggerEvents); }

void ScriptInstance::BindFunctions(const char* prefix, int32_t count, const char* const* names) {
  // Filled before the host check, so that a rebind leaves no old reference behind.
  m_refs.assign(static_cast<size_t>(count > 0 ? count : 0), -1);
  if (!m_host) return;
  for (int32_t i = 0; i < count; ++i) {
    char name[kMaxFunctionName];
    int n = std::snprintf(name, sizeof name, "%s_%s", prefix ? prefix : "", names[i]);
    // snprintf returns the full length even when it cuts: a 91-byte prefix with "_OnEnter" makes
    // 99 and fits, 92 makes 100 and is skipped, since a cut name could match another global.
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
      Log("script: function name \"%s_%s\" is too long; not bound", prefix ? prefix : "", names[i]);
      continue;
    }
    m_refs[static_cast<size_t>(i)] = m_host->GetFunctionRef(name);
  }
}

void ScriptInstance::SetOwner(LevelObject* owner) {
  m_owner = owner;
  const char* prefix = "maw";
  InternedString name;
  if (owner) {
    name = owner->GetName();
    prefix = name.c_str();
  }
  BindFunctions(prefix, kTriggerEventCount, kTriggerEvents);
}

void ScriptInstance::BindToName(const LevelObject* namer) {
  m_owner = nullptr;
  InternedString name;
  if (namer) name = namer->GetName();
  BindFunctions(namer ? name.c_str() : "maw", kTriggerEventCount, kTriggerEvents);
}

int32_t ScriptInstance::GetRef(int32_t event) const {
  if (event < 0 || event >= static_cast<int32_t>(m_refs.size())) return -1;
  return m_refs[static_cast<size_t>(event)];
}

int32_t ScriptInstance::CallEvent(int32_t event, LevelObject* self) {
  int32_t ref = GetRef(event);
  if (!m_host || ref < 0) return ScriptHost::kStarted;
  // Set before the start, which already runs the function to its first yield.
  m_host->SetGlobalPointer("this", self ? self : m_owner);
  return m_host->StartCoroutine(ref);
}

bool ScriptInstance::IsEventRunning(int32_t event) const {
  int32_t ref = GetRef(event);
  return ref >= 0 && m_host && m_host->IsRunning(ref);
}
