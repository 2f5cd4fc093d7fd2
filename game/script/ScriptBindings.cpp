// Registration of the level script API, its prelude and the utility functions. The families not
// yet built answer nothing and say so once each in the log.
#include "game/script/ScriptBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelLight.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/Boss.h"
#include "game/characters/Character.h"
#include "game/characters/SeleneBoss.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelObject.h"
#include "game/level/ObjectGroups.h"
#include "game/characters/ProjectilePool.h"
#include "game/level/LevelObject.h"
#include "game/level/LevelSettings.h"
#include "game/script/BossBindings.h"
#include "game/script/HeroBindings.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/sound/SoundDef.h"
#include "game/script/ScriptEntity.h"
#include "game/script/ScriptHost.h"

const char* const kScriptPrelude =
    "function Wait( time )\tcoroutine.yield(time)\treturn GetWaitTime(time)\tend\t"
    "function SetLoop ( entityId, startTime, endTime, blendTime, numloops )\t"
    "SetCinematicLoop(entityId, startTime, endTime, blendTime, numloops)\tWait(0)\tend";

int32_t GetWaitTime(int32_t t) {
  const int32_t s = GameApp::kStepMs;
  return s * (t / s + 1);
}

namespace {

constexpr int32_t kRegistrationCount = 127;
bool s_reported[kRegistrationCount] = {};

int ReportNotBuilt(lua_State* L, int32_t index);

// A function whose family is not built yet: takes its arguments, returns nothing.
template <int32_t N>
int NotBuilt(lua_State* L) {
  return ReportNotBuilt(L, N);
}

int GetWaitTime(lua_State* L) {
  int32_t t = static_cast<int32_t>(lua_tointeger(L, 1));
  lua_settop(L, 0);
  lua_pushinteger(L, ::GetWaitTime(t));
  return 1;
}

// EnableBGMusic / DisableBGMusic (track, fade ms) on the level's settings.
template <bool kEnable>
int SwitchBGMusic(lua_State* L) {
  const int32_t track = static_cast<int32_t>(lua_tointeger(L, 1));
  const float fade = static_cast<float>(lua_tointeger(L, 2)) * 0.001f;
  lua_settop(L, 0);
  LevelObject* object = GetLevelObjectByType(LevelSettings::kRecordType, 0);
  if (!object) return 0;
  LevelSettings* settings = static_cast<LevelSettings*>(object);
  if (kEnable) settings->EnableTrack(track, fade);
  else settings->DisableTrack(track, fade);
  return 0;
}

// LightFadeIn / LightFadeOut (light, ms); other objects are ignored.
template <bool kOn>
int LightFade(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  const int32_t time = static_cast<int32_t>(lua_tointeger(L, 2));
  lua_settop(L, 0);
  if (object && object->GetClassId() == LevelLight::kRecordType) static_cast<LevelLight*>(object)->StartFade(kOn, time);
  return 0;
}

int RemoveAllProjectiles(lua_State* L) {
  lua_settop(L, 0);
  if (ProjectilePool* pool = ProjectilePool::Peek()) pool->RemoveAll();
  return 0;
}

// ---- Quick-time prompts and finishing moves ----

int32_t IntArg(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

// StartMinigame (type, taps, decay, ms): no sound; the HUD's slide ends.
int StartMinigame(lua_State* L) {
  const int32_t type = IntArg(L, 1), taps = IntArg(L, 2), duration = IntArg(L, 4);
  const float decay = static_cast<float>(lua_tonumber(L, 3));
  lua_settop(L, 0);
  MiniGame::Get()->Start(type, taps, decay, duration, nullptr, 0);
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->EndSlide();
  return 0;
}

// StartMinigameEx (type, taps, decay, ms, sound definition, interval).
int StartMinigameEx(lua_State* L) {
  const int32_t type = IntArg(L, 1), taps = IntArg(L, 2), duration = IntArg(L, 4), soundId = IntArg(L, 5),
                interval = IntArg(L, 6);
  const float decay = static_cast<float>(lua_tonumber(L, 3));
  lua_settop(L, 0);
  ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
  MiniGame::Get()->Start(type, taps, decay, duration, sounds ? sounds->Find(soundId) : nullptr, interval);
  return 0;
}

int GetMinigamePercent(lua_State* L) {
  lua_settop(L, 0);
  MiniGame* game = MiniGame::Peek();
  lua_pushinteger(L, game ? game->GetPercent() : 0);
  return 1;
}

int DecreaseMinigameSteps(lua_State* L) {
  const int32_t n = IntArg(L, 1);
  lua_settop(L, 0);
  if (MiniGame* game = MiniGame::Peek()) game->DecreaseSteps(n);
  return 0;
}

int FinishMinigame(lua_State* L) {
  lua_settop(L, 0);
  if (MiniGame* game = MiniGame::Peek()) game->Finish();
  return 0;
}

int IsMinigameLost(lua_State* L) {
  lua_settop(L, 0);
  MiniGame* game = MiniGame::Peek();
  lua_pushboolean(L, game && game->IsLost());
  return 1;
}

// StartFatalityMinigame (label, weapon set) on the victim already chosen.
int StartFatalityMinigame(lua_State* L) {
  const int32_t label = IntArg(L, 1), weaponSet = IntArg(L, 2);
  lua_settop(L, 0);
  FatalityMgr::StartFatality(label, weaponSet);
  return 0;
}

// The hero (86), an NPC (88) and a boss (215) are characters.
bool IsCharacterClass(int32_t classId) {
  return classId == Character::kHeroRecordType || classId == Character::kNpcRecordType || classId == 215;
}

// FatalizeEnemy (enemy, label, weapon set): an enabled, living character becomes the victim.
int FatalizeEnemy(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  const int32_t label = IntArg(L, 2), weaponSet = IntArg(L, 3);
  lua_settop(L, 0);
  if (!object || !object->IsEnabled() || !IsCharacterClass(object->GetClassId())) return 0;
  Character* enemy = static_cast<Character*>(object);
  if (enemy->m_dead) return 0;
  FatalityMgr::SetVictim(enemy);
  FatalityMgr::StartFatality(label, weaponSet);
  return 0;
}

int NoEffect(lua_State* L) {
  lua_settop(L, 0);
  return 0;
}

int GetEntityId(lua_State* L) {
  lua_Number x = lua_tonumber(L, 1);
  lua_settop(L, 0);
  lua_pushnumber(L, x);
  return 1;
}

// Enable / Disable an entity.
template <bool kEnable>
int SwitchEnabled(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  lua_settop(L, 0);
  if (object) object->SetEnabled(kEnable);
  return 0;
}

// Show / Hide an entity with a model (a character with its weapons and props), or a group.
template <bool kShow>
int SwitchVisible(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  const int32_t group = object ? -1 : GetScriptGroup(L, 1);
  lua_settop(L, 0);
  if (object && object->HasModel()) {
    const int32_t type = object->GetClassId();
    // Record types 86, 88 and 215 are made as characters by the factory.
    if (type == 86 || type == 88 || type == Boss::kRecordType)
      static_cast<Character*>(object)->SetVisible(kShow);
    else
      static_cast<ModelObject*>(object)->GetModelInstance().SetVisible(kShow);
  } else if (group >= 0) {
    ObjectGroups* groups = ObjectGroups::Get();
    if (ObjectGroup* g = groups ? groups->GetGroup(group) : nullptr) g->SetVisible(kShow);
  }
  return 0;
}

// The Selene boss an argument names; null for any other object.
SeleneBoss* GetSelene(lua_State* L, int arg) {
  LevelObject* object = GetScriptEntity(L, arg);
  if (!object || object->GetClassId() != Boss::kRecordType || !object->GetRecord()) return nullptr;
  return LevelObjectFactory::VariantOf(*object->GetRecord()) == Boss::kSelene ? static_cast<SeleneBoss*>(object) : nullptr;
}

// SeleneTitanHit (boss): the titan strike at the boss's own position; the wait it returns.
int SeleneTitanHit(lua_State* L) {
  SeleneBoss* boss = GetSelene(L, 1);
  lua_settop(L, 0);
  if (!boss) return 0;
  lua_pushinteger(L, boss->StartTitanHit(boss->GetModelInstance().GetPosition()));
  return 1;
}

// SetSeleneTitanAttack (boss, kind, delay, random).
int SetSeleneTitanAttack(lua_State* L) {
  SeleneBoss* boss = GetSelene(L, 1);
  const int32_t kind = static_cast<int32_t>(lua_tointeger(L, 2));
  const int32_t delay = static_cast<int32_t>(lua_tointeger(L, 3));
  const int32_t random = static_cast<int32_t>(lua_tointeger(L, 4));
  lua_settop(L, 0);
  if (boss) boss->SetTitanAttack(kind, delay, random);
  return 0;
}

int SameId(lua_State* L) {
  lua_Integer n = lua_tointeger(L, 1);
  lua_settop(L, 0);
  lua_pushinteger(L, n);
  return 1;
}

const ScriptBinding kBindings[kRegistrationCount] = {
    {"SetState", &NotBuilt<0>}, {"GetState", &NotBuilt<1>}, {"Enable", &SwitchEnabled<true>},
    {"Disable", &SwitchEnabled<false>}, {"IsEnabled", &NotBuilt<4>}, {"Show", &SwitchVisible<true>}, {"Hide", &SwitchVisible<false>},
    {"IsVisible", &NotBuilt<7>}, {"PlayAnim", &NotBuilt<8>}, {"PlayInverseAnim", &NotBuilt<9>},
    {"SetCamera", &NotBuilt<10>}, {"DefaultCamera", &NotBuilt<11>}, {"SetPreviousCamera", &NotBuilt<12>},
    {"SaveCamera", &NotBuilt<13>}, {"RestoreCamera", &NotBuilt<14>}, {"SetState", &NotBuilt<0>},
    {"GetState", &NotBuilt<1>}, {"SetInputEnabled", &NotBuilt<17>}, {"ShowUI", &NotBuilt<18>},
    {"HideUI", &NotBuilt<19>}, {"SetCinematicEnabled", &NotBuilt<20>}, {"IsCinematicEnabled", &NotBuilt<21>},
    {"SetUnskippableCinematic", &NotBuilt<22>}, {"SetGroupClip", &NotBuilt<23>}, {"ResetClip", &NotBuilt<24>},
    {"SetVisibility", &NotBuilt<25>}, {"AddVisibility", &NotBuilt<26>}, {"EnableAI", &NotBuilt<27>},
    {"IsDead", &NotBuilt<28>}, {"ReleaseOrbs", &NoEffect}, {"GetWaitTime", &GetWaitTime},
    {"CheckKeyEvent", &NotBuilt<31>}, {"SetAnimPercent", &NotBuilt<32>}, {"GetAnimPercent", &NotBuilt<33>},
    {"EnableSpawnArea", &NotBuilt<34>}, {"RunPath", &NotBuilt<35>}, {"MoveEntityToEntity", &NotBuilt<36>},
    {"MoveEntity", &NotBuilt<37>}, {"FaceToYaw", &NotBuilt<38>}, {"FaceToPitch", &NotBuilt<39>},
    {"FaceToRoll", &NotBuilt<40>}, {"MoveToClosestEntityPositionDummy", &NotBuilt<41>},
    {"ShowTextBox", &NotBuilt<42>}, {"HideTextBox", &NotBuilt<43>},
    {"LinkToClosestEntityPositionDummy", &NotBuilt<44>}, {"SpawnOrbs", &NotBuilt<45>},
    {"WasHit", &NotBuilt<46>}, {"SpawnImpact", &NotBuilt<47>}, {"StartMinigame", &StartMinigame},
    {"StartMinigameEx", &StartMinigameEx}, {"GetMinigamePercent", &GetMinigamePercent},
    {"DecreaseMinigameSteps", &DecreaseMinigameSteps}, {"FinishMinigame", &FinishMinigame},
    {"IsMinigameLost", &IsMinigameLost}, {"StartClawPath", &StartClawPath}, {"StartFatalRide", &NotBuilt<55>},
    {"KillMCMount", &KillMCMount}, {"StartRidePath", &NotBuilt<57>}, {"HideWeapons", &NotBuilt<58>},
    {"ShowWeapons", &NotBuilt<59>}, {"SpawnNPC", &NotBuilt<60>}, {"AddWart", &NotBuilt<61>},
    {"ClearAllWarts", &NotBuilt<62>}, {"StartCameraShake", &NotBuilt<63>}, {"GetCPSpawnCount", &NotBuilt<64>},
    {"SetCameraSource", &NotBuilt<65>}, {"SetCameraTarget", &NotBuilt<66>}, {"PauseAI", &NotBuilt<67>},
    {"ResumeAI", &NotBuilt<68>}, {"StartFatalityMinigame", &StartFatalityMinigame}, {"FatalizeEnemy", &FatalizeEnemy},
    {"SeleneTitanHit", &SeleneTitanHit}, {"ForceSphynxAttack", &NotBuilt<72>}, {"SetCameraFov", &NotBuilt<73>},
    {"SaveCameraFov", &NotBuilt<74>}, {"RestoreCameraFov", &NotBuilt<75>}, {"FinishLevel", &NotBuilt<76>},
    {"GoToArena", &NotBuilt<77>}, {"PlayPositionalSound", &NotBuilt<78>}, {"PlaySound", &NotBuilt<79>},
    {"StopSound", &NotBuilt<80>}, {"StopSoundFade", &NotBuilt<81>}, {"StopAllSounds", &NotBuilt<82>},
    {"DisableSounds", &NotBuilt<83>}, {"EnableSounds", &NotBuilt<84>}, {"EnableBGMusic", &SwitchBGMusic<true>},
    {"DisableBGMusic", &SwitchBGMusic<false>}, {"PlaySoundEntity", &NotBuilt<87>}, {"StopSoundEntity", &NotBuilt<88>},
    {"AttachToPath", &NotBuilt<89>}, {"DettachFromPath", &NotBuilt<90>}, {"SetStateInPath", &NotBuilt<91>},
    {"SetMCFlyParams", &SetMCFlyParams}, {"ExecuteAttack", &ExecuteAttack}, {"ShowTutorial", &NotBuilt<94>},
    {"HideTutorial", &NotBuilt<95>}, {"SetSpecialEnabled", &SetSpecialEnabled}, {"IsMcRiding", &IsMcRiding},
    {"PauseAnim", &NotBuilt<98>}, {"ResumeAnim", &NotBuilt<99>}, {"AddWeaponSet", &NotBuilt<100>},
    {"SetWeaponSet", &NotBuilt<101>}, {"StartNearestClawPath", &StartNearestClawPath},
    {"CollossusFire", &CollossusFire}, {"LightFadeIn", &LightFade<true>}, {"LightFadeOut", &LightFade<false>},
    {"SetSeleneTitanAttack", &SetSeleneTitanAttack}, {"ShowPresentation", &NotBuilt<107>},
    {"UnlockAchievement", &NotBuilt<108>}, {"GetHurtCount", &NotBuilt<109>}, {"Damage", &Damage},
    {"SetCinematicLoop", &NotBuilt<111>}, {"KhronosEndVulnerable", &KhronosEndVulnerable},
    {"ResetMaterialAnim", &NotBuilt<113>}, {"GetEntityTimeToFinishAnim", &NotBuilt<114>},
    {"ShowCurrAndMaxWave", &NotBuilt<115>}, {"SetWaterDamage", &NotBuilt<116>},
    {"ShowCredits", &NotBuilt<117>}, {"StartTimer", &NoEffect}, {"StopTimer", &NoEffect},
    {"EnableGroundRotation", &NotBuilt<120>}, {"FinishArena", &NotBuilt<121>},
    {"EnableDestructDeco", &NotBuilt<122>}, {"RemoveAllProjectiles", &RemoveAllProjectiles},
    {"GetEntityId", &GetEntityId}, {"GetTextId", &SameId}, {"GetAnimId", &SameId},
};

int ReportNotBuilt(lua_State* L, int32_t index) {
  lua_settop(L, 0);
  if (!s_reported[index]) {
    s_reported[index] = true;
    Log("script: %s is not built yet; the call does nothing", kBindings[index].name);
  }
  return 0;
}

constexpr int32_t kMainCharacterType = 86;
constexpr int32_t kNpcType = 88;

bool IsCharacter(const LevelObject* object) {
  return object && (object->GetClassId() == kMainCharacterType || object->GetClassId() == kNpcType);
}

// The Set's SetState: a state change of "this" character's active state machine.
int SetStateOfSet(lua_State* L) {
  LevelObject* self = GetScriptThis(L);
  const int32_t index = static_cast<int32_t>(lua_tointeger(L, 1));
  lua_settop(L, 0);
  // Record types 86 and 88 are made as characters by the factory.
  if (IsCharacter(self)) static_cast<Character*>(self)->GetStateMachine()->ChangeState(index, false, true);
  return 0;
}

// 1 when "this" character's movement marks it above the ground, else 0.
int IsAboveGround(lua_State* L) {
  LevelObject* self = GetScriptThis(L);
  lua_settop(L, 0);
  static bool reported = false;
  if (IsCharacter(self) && !reported) {
    reported = true;
    Log("script: IsAboveGround of a state-machine Set is not built yet; it answers 0");
  }
  lua_pushinteger(L, 0);
  return 1;
}

}  // namespace

const ScriptBinding* GetScriptBindings(int32_t& count) {
  count = kRegistrationCount;
  return kBindings;
}

void RegisterScriptBindings(ScriptHost* host) {
  if (!host) return;
  for (const ScriptBinding& binding : kBindings) host->RegisterFunction(binding.name, binding.function);
  if (!host->RunString(kScriptPrelude)) Log("script: the prelude did not run; Wait and SetLoop are missing");
}

void RegisterSetScriptBindings(ScriptHost* host) {
  if (!host) return;
  host->RegisterFunction("SetState", &SetStateOfSet);
  host->RegisterFunction("IsAboveGround", &IsAboveGround);
}
