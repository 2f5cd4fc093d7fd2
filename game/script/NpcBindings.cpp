// The level script's orders to NPCs and spawn areas, and its questions about characters.
#include "game/script/NpcBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/ObjectGroups.h"
#include "game/level/SpawnArea.h"
#include "game/script/ScriptEntity.h"

namespace {

constexpr int32_t kHeroType = 86;
constexpr int32_t kHurtStateType = 8;

int32_t IntArgument(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

// The NPC the argument names, or null with a log line.
Npc* NpcArgument(lua_State* L, int arg, const char* function) {
  LevelObject* object = GetScriptEntity(L, arg);
  if (object && object->GetClassId() == Npc::kRecordType) return static_cast<Npc*>(object);
  LogScriptRefusal(function, arg, "NPC");
  return nullptr;
}

// The hero or an NPC (record types 86 and 88 are made as characters), else null.
Character* HeroOrNpc(LevelObject* object) {
  if (!object) return nullptr;
  const int32_t type = object->GetClassId();
  return type == kHeroType || type == Npc::kRecordType ? static_cast<Character*>(object) : nullptr;
}

template <bool kOn>
int SwitchAllAI(lua_State* L) {
  lua_settop(L, 0);
  SetAIEnabled(kOn);
  return 0;
}

}  // namespace

int SpawnNPC(lua_State* L) {
  const int32_t definitionId = IntArgument(L, 1), label = IntArgument(L, 2);
  LevelObject* place = GetScriptEntity(L, 3);
  lua_settop(L, 0);
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = table ? table->Find(definitionId) : nullptr;
  if (!def || !def->IsNpcDef()) {
    Log("script: SpawnNPC: no NPC definition %d; the call does nothing", definitionId);
    return 0;
  }
  if (!place) {
    LogScriptRefusal("SpawnNPC", 3, "object to spawn at");
    return 0;
  }
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  if (!spawns) return 0;
  NpcPool& pool = spawns->GetNpcPool();
  const int32_t slot = pool.Take();
  if (slot < 0) {
    Log("script: SpawnNPC: all %d NPCs are in use; nothing spawns", pool.GetCapacity());
    return 0;
  }
  // Only the NPCs the level prepared for its spawn areas take part in the level.
  if (slot >= spawns->GetPoolSize()) {
    pool.Free(slot);
    Log("script: SpawnNPC: the level prepared no NPC for slot %d (no spawn area names an NPC); nothing spawns", slot);
    return 0;
  }
  Npc* npc = pool.Item(slot);
  npc->Spawn(def, npc->GetStateMachine()->GetLibrary(), true);
  npc->SetStateByLabel(label, 2);
  float at[3];
  place->GetPosition(at);
  npc->SetSpawnPosition(Vector3(at[0], at[1], at[2]));
  npc->m_spawnedOutside = true;
  // Its slot goes back to the pool once it is gone (disabled), as a spawner's NPCs do.
  spawns->QueueNpcRelease(npc);
  return 0;
}

int EnableAI(lua_State* L) {
  Npc* npc = NpcArgument(L, 1, "EnableAI");
  const bool on = lua_toboolean(L, 2) != 0;
  lua_settop(L, 0);
  if (!npc) return 0;
  if (NpcBrain* brain = npc->GetBrain()) brain->SetEnabled(on, false);
  npc->m_aiOff = !on;
  return 0;
}

int PauseAI(lua_State* L) { return SwitchAllAI<false>(L); }
int ResumeAI(lua_State* L) { return SwitchAllAI<true>(L); }

int IsDead(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  const int32_t group = object ? -1 : GetScriptGroup(L, 1);
  lua_settop(L, 0);
  bool dead = false;
  if (object) {
    if (Character* character = HeroOrNpc(object)) dead = character->m_dead;
  } else if (group >= 0) {
    ObjectGroups* groups = ObjectGroups::Peek();
    ObjectGroup* g = groups ? groups->GetGroup(group) : nullptr;
    dead = g && g->AreAllNpcsDead();
  } else {
    LogScriptRefusal("IsDead", 1, "object or group");
  }
  lua_pushboolean(L, dead);
  return 1;
}

int WasHit(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  lua_settop(L, 0);
  const int32_t type = object ? object->GetClassId() : -1;
  // Record types 86, 88 and 215 are made as characters by the factory.
  if (type != kHeroType && type != Npc::kRecordType && type != 215) {
    LogScriptRefusal("WasHit", 1, "character");
    return 0;
  }
  lua_pushboolean(L, static_cast<Character*>(object)->GetStateType() == kHurtStateType);
  return 1;
}

int AddWart(lua_State* L) {
  Npc* npc = NpcArgument(L, 1, "AddWart");
  lua_settop(L, 0);
  if (npc) npc->AddWart();
  return 0;
}

int ClearAllWarts(lua_State* L) {
  Npc* npc = NpcArgument(L, 1, "ClearAllWarts");
  lua_settop(L, 0);
  if (npc) npc->ClearWarts();
  return 0;
}

int EnableSpawnArea(lua_State* L) {
  const int32_t id = GetScriptDefinitionId(L, 1);
  const bool enable = lua_toboolean(L, 2) != 0;
  const bool activeNow = lua_toboolean(L, 3) != 0;
  lua_settop(L, 0);
  const auto& library = SpawnAreaDef::Library();
  int32_t index = -1;
  for (size_t i = 0; i < library.size() && index < 0; ++i)
    if (library[i] && library[i]->m_id == id) index = static_cast<int32_t>(i);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  if (index < 0 || !spawns) {
    LogScriptRefusal("EnableSpawnArea", 1, "spawn area");
    return 0;
  }
  if (enable) spawns->StartSpawnArea(index, activeNow);
  else spawns->StopSpawnArea(index);
  return 0;
}

int GetHurtCount(lua_State* L) {
  lua_settop(L, 0);
  lua_pushinteger(L, g_hurtCount);
  return 1;
}
