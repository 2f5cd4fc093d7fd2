// The level script's sound functions.
#include "game/script/SoundBindings.h"

#include <lua.hpp>

#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/level/SoundEmitter.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptEntity.h"

namespace {

// The sound definition the argument names by record id, or null.
SoundDef* SoundArgument(ScriptArgs& args, int arg) {
  const int32_t id = args.DefinitionId(arg);
  ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::Get();
  return table ? table->Find(id) : nullptr;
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

SoundEmitter* EmitterArgument(ScriptArgs& args, int arg) {
  LevelObject* object = GetLevelObjectById(args.DefinitionId(arg));
  return object && object->GetClassId() == SoundEmitter::kRecordType ? static_cast<SoundEmitter*>(object) : nullptr;
}

}  // namespace

int PlaySound(lua_State* L) {
  ScriptArgs args(L, "PlaySound");
  SoundDef* def = SoundArgument(args, 1);
  if (!args.Done()) return 0;
  if (!def) return args.Refuse(1, "sound definition");
  PlayDefinition(*def, nullptr);
  return 0;
}

int PlayPositionalSound(lua_State* L) {
  ScriptArgs args(L, "PlayPositionalSound");
  SoundDef* def = SoundArgument(args, 1);
  LevelObject* place = args.Entity(2);
  if (!args.Done()) return 0;
  if (!def) return args.Refuse(1, "sound definition");
  if (!place) return args.Refuse(2, "object to play at");
  float at[3];
  place->GetPosition(at);
  PlayDefinition(*def, at);
  return 0;
}

int StopSound(lua_State* L) {
  ScriptArgs args(L, "StopSound");
  SoundDef* def = SoundArgument(args, 1);
  if (!args.Done()) return 0;
  if (!def) return args.Refuse(1, "sound definition");
  StopDefinition(*def, 0.0f);
  return 0;
}

int StopSoundFade(lua_State* L) {
  ScriptArgs args(L, "StopSoundFade");
  SoundDef* def = SoundArgument(args, 1);
  const int32_t ms = args.Int(2);
  if (!args.Done()) return 0;
  if (!def) return args.Refuse(1, "sound definition");
  // A negative fade time stops at once.
  StopDefinition(*def, ms > 0 ? static_cast<float>(ms) * 0.001f : 0.0f);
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
  ScriptArgs args(L, "PlaySoundEntity");
  SoundEmitter* emitter = EmitterArgument(args, 1);
  if (!args.Done()) return 0;
  if (!emitter) return args.Refuse(1, "sound emitter");
  emitter->Play();
  return 0;
}

int StopSoundEntity(lua_State* L) {
  ScriptArgs args(L, "StopSoundEntity");
  SoundEmitter* emitter = EmitterArgument(args, 1);
  if (!args.Done()) return 0;
  if (!emitter) return args.Refuse(1, "sound emitter");
  emitter->Stop();
  return 0;
}
