// ScriptInstance: ties a level object to the Lua functions that handle its events. Loading runs
// the event scripts stored in the object's record; binding looks up the functions named by the
// owner's name, an underscore and the event name; calling an event starts the bound function as a
// coroutine with the global "this" set to the object.
#pragma once
#include <cstdint>
#include <vector>

#include "game/level/DefinitionBlock.h"

class LevelNode;
class LevelObject;
class ScriptHost;

class ScriptInstance : public DefinitionBlock {
 public:
  // Event names of triggers, checkpoints, level settings and stand-alone scripts, by index.
  enum TriggerEvent : int32_t {
    kOnEnter = 0, kOnExit, kWhileIn, kWhileOut, kOnBackFace, kOnInteract, kGlobalScript, kTriggerEventCount
  };
  static const char* const kTriggerEvents[kTriggerEventCount];

  ScriptInstance(ScriptHost* host, LevelObject* context) : m_host(host), m_context(context) {}
  virtual ~ScriptInstance() = default;
  ScriptInstance(const ScriptInstance&) = delete;
  ScriptInstance& operator=(const ScriptInstance&) = delete;

  // Runs the script text stored under each name (a blob of the record) in the host.
  void LoadScripts(const LevelNode& record, int32_t count, const char* const* names);
  // LoadScripts with the seven trigger events.
  void Load(const LevelNode& record) override;
  // One reference per name: the global prefix + "_" + name (-1 when there is none).
  virtual void BindFunctions(const char* prefix, int32_t count, const char* const* names);
  // The owner names the functions ("maw" without an owner) of the seven trigger events.
  virtual void SetOwner(LevelObject* owner);
  // For stand-alone script objects, whose named object is not kept for them: binds the seven
  // trigger events by the object's name but keeps no owner, so that an event run without its
  // own self has a "this" that names no object.
  void BindToName(const LevelObject* namer);

  // Starts the event with "this" = self (the owner when null). ScriptHost's results: 1 started
  // or nothing to run, 2 already running, 3 no free slot.
  int32_t CallEvent(int32_t event, LevelObject* self = nullptr);
  bool IsEventBound(int32_t event) const { return GetRef(event) >= 0; }
  bool IsEventRunning(int32_t event) const;

  LevelObject* GetOwner() const { return m_owner; }
  LevelObject* GetContext() const { return m_context; }
  void SetContext(LevelObject* context) { m_context = context; }

 private:
  int32_t GetRef(int32_t event) const;

  std::vector<int32_t> m_refs;
  LevelObject* m_owner = nullptr;    // not owned
  ScriptHost* m_host = nullptr;      // not owned
  LevelObject* m_context = nullptr;  // not owned
};
