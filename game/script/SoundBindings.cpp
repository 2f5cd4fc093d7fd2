// The level script's sound functions.
#include "game/script/SoundBindings.h"

#include <lua.hpp>

#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/level/SoundEmitter.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "game/script/ScriptEntity.h"

namespace {

// The sound definition the argument names by record id, or null with a log line.
SoundDef* SoundArgument(lua_State* L, int arg, const char* function) {
  ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::Get();
  SoundDef* def = table ? table->Find(GetScriptDefinitionId(L, arg)) : nullptr;
  if (!def) LogScriptRefusal(function, arg, "sound definition");
  return def;
}

// A looping definition plays on its own record; the others on the next ring copy, so that two
// plays overlap.
void PlayDefinition(SoundDef& def, const float* position) {
  if (def.m_loop) def.Play(position);
  else SoundDefRing::GetInstance().Play(def, position);
}

void StopDefinition(SoundDef& def, float fadeSeconds) {
  if (def.m_loop) def.Stop(fadeSeconds);
  else SoundDefRing::GetInstance().Stop(def, fadeSeconds);
}

SoundEmitter* EmitterArgument(lua_State* L, int arg, const char* function) {
  LevelObject* object = GetLevelObjectById(GetScriptDefinitionId(L, arg));
  if (object && object->GetClassId() == SoundEmitter::kRecordType) return static_cast<SoundEmitter*>(object);
  LogScriptRefusal(function, arg, "sound emitter");
  return nullptr;
}

}  // namespace

int PlaySound(lua_State* L) {
  SoundDef* def = SoundArgument(L, 1, "PlaySound");
  lua_settop(L, 0);
  if (def) PlayDefinition(*def, nullptr);
  return 0;
}

int PlayPositionalSound(lua_State* L) {
  SoundDef* def = SoundArgument(L, 1, "PlayPositionalSound");
  LevelObject* place = def ? GetScriptEntity(L, 2) : nullptr;
  lua_settop(L, 0);
  if (!def) return 0;
  if (!place) {
    LogScriptRefusal("PlayPositionalSound", 2, "object to play at");
    return 0;
  }
  float at[3];
  place->GetPosition(at);
  PlayDefinition(*def, at);
  return 0;
}

int StopSound(lua_State* L) {
  SoundDef* def = SoundArgument(L, 1, "StopSound");
  lua_settop(L, 0);
  if (def) StopDefinition(*def, 0.0f);
  return 0;
}

int StopSoundFade(lua_State* L) {
  SoundDef* def = SoundArgument(L, 1, "StopSoundFade");
  const lua_Integer ms = lua_tointeger(L, 2);
  lua_settop(L, 0);
  // A negative fade time stops at once.
  if (def) StopDefinition(*def, ms > 0 ? static_cast<float>(ms) * 0.001f : 0.0f);
  return 0;
}

int StopAllSounds(lua_State* L) {
  lua_settop(L, 0);
  SoundDefRing::GetInstance().StopAll();
  if (SoundMgr* mgr = SoundMgr::PeekInstance()) mgr->StopGroup(SoundMgr::kEffectsGroup, 0.0f);
  return 0;
}

int DisableSounds(lua_State* L) {
  lua_settop(L, 0);
  SoundMgr::GetInstance()->Disable();
  return 0;
}

int EnableSounds(lua_State* L) {
  lua_settop(L, 0);
  SoundMgr::GetInstance()->Enable();
  return 0;
}

int PlaySoundEntity(lua_State* L) {
  SoundEmitter* emitter = EmitterArgument(L, 1, "PlaySoundEntity");
  lua_settop(L, 0);
  if (emitter) emitter->Play();
  return 0;
}

int StopSoundEntity(lua_State* L) {
  SoundEmitter* emitter = EmitterArgument(L, 1, "StopSoundEntity");
  lua_settop(L, 0);
  if (emitter) emitter->Stop();
  return 0;
}
