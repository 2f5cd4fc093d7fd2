// The level script's sound functions: sound definitions played and stopped (a looping one on its
// own record, the others through the ring of copies so that plays overlap), every effect stopped,
// the sound switched off and on, and sound emitters. A reference that names no definition or
// emitter makes the call do nothing and say so in the log.
#pragma once

struct lua_State;

// PlaySound (sound definition) / PlayPositionalSound (sound definition, object at whose
// position it plays).
int PlaySound(lua_State* L);
int PlayPositionalSound(lua_State* L);
// StopSound (sound definition) / StopSoundFade (sound definition, fade ms).
int StopSound(lua_State* L);
int StopSoundFade(lua_State* L);
// StopAllSounds (): the ring's copies, then every sound of the effects group.
int StopAllSounds(lua_State* L);
// DisableSounds () / EnableSounds (): the sound manager off (all voices stopped) and on.
int DisableSounds(lua_State* L);
int EnableSounds(lua_State* L);
// PlaySoundEntity (emitter) / StopSoundEntity (emitter), by record id.
int PlaySoundEntity(lua_State* L);
int StopSoundEntity(lua_State* L);
