// The level script API's registration: every native function the level scripts call, registered
// as globals of the level's ScriptHost in a fixed order, then the prelude that defines Wait and
// SetLoop; and the two functions of a state-machine Set's own host. The utility functions live
// here; the families of the API (objects, camera, characters, sound and flow) act through the
// game's managers.
#pragma once
#include <cstdint>

class ScriptHost;
struct lua_State;

struct ScriptBinding {
  const char* name = nullptr;
  int (*function)(lua_State*) = nullptr;
};

// The registrations in order: 127 of 125 names ("SetState" and "GetState" twice, "GetTextId" and
// "GetAnimId" with one function).
const ScriptBinding* GetScriptBindings(int32_t& count);
// The prelude run after the registrations: Wait yields its time to the coroutine slot, SetLoop
// starts a cinematic loop and waits one step.
extern const char* const kScriptPrelude;

// Registers the level script API in the host and runs the prelude (level loading).
void RegisterScriptBindings(ScriptHost* host);
// "SetState" and "IsAboveGround" in a state-machine Set's host, whose "this" is its character.
void RegisterSetScriptBindings(ScriptHost* host);

// s * (t / s + 1) with the simulation step s: the time a wait of t ms really takes.
int32_t GetWaitTime(int32_t t);
