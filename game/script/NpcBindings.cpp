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
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptEntity.h"

namespace {

// Lets the level script spawn NPCs, switch AI, run spawn areas and ask about characters.
// References are narrowed by record type before they are cast, since the casts themselves check
// nothing. SpawnNPC takes a slot from the spawn manager's pool, sets up the NPC in it and queues
// it for release. AI is switched either for one NPC through its brain or for all through a single
// switch.
constexpr int32_t kHeroType = 86;
constexpr int32_t kHurtStateType = 8;

// The NPC the argument names, or null.
Npc* NpcArgument(ScriptArgs& args, int arg) {
  LevelObject* object = args.Entity(arg);
  return object && object->GetClassId() == Npc::kRecordType ? static_cast<Npc*>(object) : nullptr;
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
  ScriptArgs args(L, "SpawnNPC");
  const int32_t definitionId = args.Int(1), label = args.Int(2);
  LevelObject* place = args.Entity(3);
  if (!args.Done()) return 0;
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = table ? table->Find(definitionId) : nullptr;
  // Finding the record is not enough, because the table can also hold definitions that are not for
  // NPCs.
  if (!def || !def->IsNpcDef()) {
    Log("script: SpawnNPC: no NPC definition %d; the call does nothing", definitionId);
    return 0;
  }
  if (!place) return args.Refuse(3, "object to spawn at");
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  if (!spawns) return 0;
  NpcPool& pool = spawns->GetNpcPool();
  // The checks that need no slot come before this line. From here on, each way out with a slot
  // taken must free it or queue its release, or the pool loses it for good.
  const int32_t slot = pool.Take();
  if (slot < 0) {
    Log("script: SpawnNPC: all %d NPCs are in use; nothing spawns", pool.GetCapacity());
    return 0;
  }
  // Only the NPCs the level prepared for its spawn areas take part in the level.
  if (slot >= spawns->GetPoolSize()) {
    // The slot was already taken, so it has to be given back before leaving. With a pool size of
    // 8, slots 0 to 7 go on and slot 8 is freed here.
    pool.Free(slot);
    Log("script: SpawnNPC: the level prepared no NPC for slot %d (no spawn area names an NPC); nothing spawns", slot);
    return 0;
  }
  Npc* npc = pool.Item(slot);
  // The NPC gets the new definition but keeps the library its state machine already has.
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
  ScriptArgs args(L, "EnableAI");
  Npc* npc = NpcArgument(args, 1);
  const bool on = args.Flag(2);
  if (!args.Done()) return 0;
  if (!npc) return args.Refuse(1, "NPC");
  // An NPC may have no brain; its own flag below is still set, and with the opposite sense: on =
  // true stores false.
  if (NpcBrain* brain = npc->GetBrain()) brain->SetEnabled(on, false);
  npc->m_aiOff = !on;
  return 0;
}

int PauseAI(lua_State* L) { return SwitchAllAI<false>(L); }
int ResumeAI(lua_State* L) { return SwitchAllAI<true>(L); }

int IsDead(lua_State* L) {
  ScriptArgs args(L, "IsDead");
  LevelObject* object = args.Entity(1);
  // The same argument is tried as a group only when it names no object; -1 stands for no group.
  const int32_t group = object ? -1 : args.Group(1);
  bool dead = false;
  // A wrong type is logged and answered as a reference that names nothing: false.
  if (!args.Done()) {
  } else if (object) {
    // An object that is neither the hero nor an NPC answers false without a log line.
    if (Character* character = HeroOrNpc(object)) dead = character->m_dead;
  } else if (group >= 0) {
    ObjectGroups* groups = ObjectGroups::Peek();
    ObjectGroup* g = groups ? groups->GetGroup(group) : nullptr;
    // A missing group list or group answers false, not dead.
    dead = g && g->AreAllNpcsDead();
  } else {
    // The result of Refuse is dropped because this function pushes its own answer, false, in every
    // case.
    args.Refuse(1, "object or group");
  }
  lua_pushboolean(L, dead);
  return 1;
}

int WasHit(lua_State* L) {
  ScriptArgs args(L, "WasHit");
  LevelObject* object = args.Entity(1);
  if (!args.Done()) return 0;
  // No object gives type -1, which matches none of the accepted types, so the cast further down
  // never sees null.
  const int32_t type = object ? object->GetClassId() : -1;
  // Record types 86, 88 and 215 are made as characters by the factory.
  if (type != kHeroType && type != Npc::kRecordType && type != 215) return args.Refuse(1, "character");
  // This tells whether the character is in the hurt state at the moment of the call, not whether
  // it was hit earlier.
  lua_pushboolean(L, static_cast<Character*>(object)->GetStateType() == kHurtStateType);
  return 1;
}

int AddWart(lua_State* L) {
  ScriptArgs args(L, "AddWart");
  Npc* npc = NpcArgument(args, 1);
  if (!args.Done()) return 0;
  if (!npc) return args.Refuse(1, "NPC");
  npc->AddWart();
  return 0;
}

int ClearAllWarts(lua_State* L) {
  ScriptArgs args(L, "ClearAllWarts");
  Npc* npc = NpcArgument(args, 1);
  if (!args.Done()) return 0;
  if (!npc) return args.Refuse(1, "NPC");
  npc->ClearWarts();
  return 0;
}

int EnableSpawnArea(lua_State* L) {
  ScriptArgs args(L, "EnableSpawnArea");
  const int32_t id = args.DefinitionId(1);
  const bool enable = args.Flag(2);
  const bool activeNow = args.Flag(3);
  if (!args.Done()) return 0;
  const auto& library = SpawnAreaDef::Library();
  // The spawn manager is given a position in the library, not a record id, so the id is searched
  // for. The first match wins and null entries are skipped: a match in the third entry gives 2.
  int32_t index = -1;
  for (size_t i = 0; i < library.size() && index < 0; ++i)
    if (library[i] && library[i]->m_id == id) index = static_cast<int32_t>(i);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  // A level without a spawn manager is reported in the same way as an unknown id.
  if (index < 0 || !spawns) return args.Refuse(1, "spawn area");
  // The third argument matters only when starting; stopping ignores it.
  if (enable) spawns->StartSpawnArea(index, activeNow);
  else spawns->StopSpawnArea(index);
  return 0;
}

int GetHurtCount(lua_State* L) {
  lua_settop(L, 0);
  lua_pushinteger(L, g_hurtCount);
  return 1;
}
