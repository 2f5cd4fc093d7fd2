// Registration of the level script API, its prelude and the utility functions.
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
#include "game/script/CameraBindings.h"
#include "game/script/HeroBindings.h"
#include "game/script/ObjectBindings.h"
#include "game/script/LevelFlowBindings.h"
#include "game/script/NpcBindings.h"
#include "game/script/ScreenBindings.h"
#include "game/script/SoundBindings.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/sound/SoundDef.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptEntity.h"
#include "game/script/ScriptHost.h"

// Lua source run once by RegisterScriptBindings. Wait yields its time to whoever resumes the
// coroutine and, once resumed, returns the time rounded by GetWaitTime, so it has to be called
// inside a coroutine. SetLoop ends with Wait(0) and therefore also yields once. Both rely on
// registered functions, GetWaitTime and SetCinematicLoop, under exactly these names.
const char* const kScriptPrelude =
    "function Wait( time )\tcoroutine.yield(time)\treturn GetWaitTime(time)\tend\t"
    "function SetLoop ( entityId, startTime, endTime, blendTime, numloops )\t"
    "SetCinematicLoop(entityId, startTime, endTime, blendTime, numloops)\tWait(0)\tend";

// Gives the end of the step in which the time falls, always past the time itself. If a step were
// 10 ms, 25 would give 30, 30 would give 40 and 0 would give 10.
int32_t GetWaitTime(int32_t t) {
  // Held in 64 bits so that the product below cannot overflow for a time close to INT32_MAX.
  const int64_t s = GameApp::kStepMs;
  // The longest wait is the longest there is, not one that wraps round to a negative time.
  const int64_t took = s * (t / s + 1);
  return took > INT32_MAX ? INT32_MAX : static_cast<int32_t>(took);
}

namespace {

int GetWaitTime(lua_State* L) {
  ScriptArgs args(L, "GetWaitTime");
  const int32_t t = args.Int(1);
  if (!args.Done()) return 0;
  // The leading :: is needed: without it the name would mean this Lua wrapper, which hides the
  // function at global scope.
  lua_pushinteger(L, ::GetWaitTime(t));
  return 1;
}

// EnableBGMusic / DisableBGMusic (track, fade ms) on the level's settings.
template <bool kEnable>
int SwitchBGMusic(lua_State* L) {
  ScriptArgs args(L, kEnable ? "EnableBGMusic" : "DisableBGMusic");
  const int32_t track = args.Int(1);
  // Scripts give the fade in ms while the settings get it in seconds: 1500 becomes 1.5.
  const float fade = static_cast<float>(args.Int(2)) * 0.001f;
  if (!args.Done()) return 0;
  LevelObject* object = GetLevelObjectByType(LevelSettings::kRecordType, 0);
  // A level without a settings object has no tracks to switch, and the call ends without a log
  // line.
  if (!object) return 0;
  LevelSettings* settings = static_cast<LevelSettings*>(object);
  if (kEnable) settings->EnableTrack(track, fade);
  else settings->DisableTrack(track, fade);
  return 0;
}

// With no pool there are no projectiles to remove, so a null Peek is simply skipped.
int RemoveAllProjectiles(lua_State* L) {
  lua_settop(L, 0);
  if (ProjectilePool* pool = ProjectilePool::Peek()) pool->RemoveAll();
  return 0;
}

// ---- Quick-time prompts and finishing moves ----

// StartMinigame (type, taps, decay, ms): no sound; the HUD's slide ends.
int StartMinigame(lua_State* L) {
  ScriptArgs args(L, "StartMinigame");
  const int32_t type = args.Int(1), taps = args.Int(2), duration = args.Int(4);
  const float decay = args.Float(3);
  if (!args.Done()) return 0;
  // No sound definition and an interval of 0. StartMinigameEx makes the same call with both taken
  // from the script.
  MiniGame::Get()->Start(type, taps, decay, duration, nullptr, 0);
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->EndSlide();
  return 0;
}

// StartMinigameEx (type, taps, decay, ms, sound definition, interval).
int StartMinigameEx(lua_State* L) {
  ScriptArgs args(L, "StartMinigameEx");
  const int32_t type = args.Int(1), taps = args.Int(2), duration = args.Int(4), soundId = args.DefinitionId(5),
                interval = args.Int(6);
  const float decay = args.Float(3);
  if (!args.Done()) return 0;
  ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
  // A missing sound table or an unknown id does not stop the game; it starts without a sound.
  // Unlike StartMinigame, this function leaves the HUD's slide alone.
  MiniGame::Get()->Start(type, taps, decay, duration, sounds ? sounds->Find(soundId) : nullptr, interval);
  return 0;
}

// Without a mini game the answer is 0, which a script cannot tell from a game that stands at 0
// percent.
int GetMinigamePercent(lua_State* L) {
  lua_settop(L, 0);
  MiniGame* game = MiniGame::Peek();
  lua_pushinteger(L, game ? game->GetPercent() : 0);
  return 1;
}

// The count is passed on unchecked, and without a mini game nothing happens.
int DecreaseMinigameSteps(lua_State* L) {
  ScriptArgs args(L, "DecreaseMinigameSteps");
  const int32_t n = args.Int(1);
  if (!args.Done()) return 0;
  if (MiniGame* game = MiniGame::Peek()) game->DecreaseSteps(n);
  return 0;
}

// Quietly does nothing when there is no mini game to finish.
int FinishMinigame(lua_State* L) {
  lua_settop(L, 0);
  if (MiniGame* game = MiniGame::Peek()) game->Finish();
  return 0;
}

// False means either not lost or no mini game at all.
int IsMinigameLost(lua_State* L) {
  lua_settop(L, 0);
  MiniGame* game = MiniGame::Peek();
  lua_pushboolean(L, game && game->IsLost());
  return 1;
}

// StartFatalityMinigame (label, weapon set) on the victim already chosen.
int StartFatalityMinigame(lua_State* L) {
  // Sets no victim of its own, so one must have been chosen before; FatalizeEnemy does both steps
  // in one call.
  ScriptArgs args(L, "StartFatalityMinigame");
  const int32_t label = args.Int(1), weaponSet = args.Int(2);
  if (!args.Done()) return 0;
  FatalityMgr::StartFatality(label, weaponSet);
  return 0;
}

// The hero (86), an NPC (88) and a boss (215) are characters.
bool IsCharacterClass(int32_t classId) {
  return classId == Character::kHeroRecordType || classId == Character::kNpcRecordType || classId == 215;
}

// FatalizeEnemy (enemy, label, weapon set): an enabled, living character becomes the victim.
int FatalizeEnemy(lua_State* L) {
  ScriptArgs args(L, "FatalizeEnemy");
  LevelObject* object = args.Entity(1);
  const int32_t label = args.Int(2), weaponSet = args.Int(3);
  if (!args.Done()) return 0;
  if (!object || !IsCharacterClass(object->GetClassId())) return args.Refuse(1, "character");
  // A disabled character is not a wrong argument, so the call ends quietly, without the refusal in
  // the log. The same goes for a dead one below.
  if (!object->IsEnabled()) return 0;
  Character* enemy = static_cast<Character*>(object);
  if (enemy->m_dead) return 0;
  // The victim must be set first, because StartFatality takes only the label and the weapon set
  // and works on the victim already chosen.
  FatalityMgr::SetVictim(enemy);
  FatalityMgr::StartFatality(label, weaponSet);
  return 0;
}

// Stands behind ReleaseOrbs, StartTimer and StopTimer. The names have to exist, or a script that
// calls them would stop with an error for calling a nil value.
int NoEffect(lua_State* L) {
  lua_settop(L, 0);
  return 0;
}

// Hands the number back without looking up any object. It is read as a double, so unlike SameId it
// neither truncates nor limits the value; nil or a missing argument gives 0.
int GetEntityId(lua_State* L) {
  ScriptArgs args(L, "GetEntityId");
  const lua_Number x = args.Number(1);
  if (!args.Done()) return 0;
  lua_pushnumber(L, x);
  return 1;
}

// The Selene boss an argument names; null for any other object.
SeleneBoss* GetSelene(ScriptArgs& args, int arg) {
  LevelObject* object = args.Entity(arg);
  // The record is dereferenced on the next line, so it is tested here. The class id only says that
  // it is a boss; the variant worked out from the record must also match before the cast to
  // SeleneBoss.
  if (!object || object->GetClassId() != Boss::kRecordType || !object->GetRecord()) return nullptr;
  return LevelObjectFactory::VariantOf(*object->GetRecord()) == Boss::kSelene ? static_cast<SeleneBoss*>(object) : nullptr;
}

// SeleneTitanHit (boss): the titan strike at the boss's own position; the wait it returns.
int SeleneTitanHit(lua_State* L) {
  ScriptArgs args(L, "SeleneTitanHit");
  // GetSelene reads an argument, so it has to run before Done empties the stack.
  SeleneBoss* boss = GetSelene(args, 1);
  if (!args.Done()) return 0;
  if (!boss) return args.Refuse(1, "Selene boss");
  lua_pushinteger(L, boss->StartTitanHit(boss->GetModelInstance().GetPosition()));
  return 1;
}

// SetSeleneTitanAttack (boss, kind, delay, random).
int SetSeleneTitanAttack(lua_State* L) {
  ScriptArgs args(L, "SetSeleneTitanAttack");
  SeleneBoss* boss = GetSelene(args, 1);
  const int32_t kind = args.Int(2), delay = args.Int(3), random = args.Int(4);
  if (!args.Done()) return 0;
  // A wrong boss is logged only after all four arguments were read and checked. Either way the
  // script gets no result.
  if (boss) boss->SetTitanAttack(kind, delay, random);
  else args.Refuse(1, "Selene boss");
  return 0;
}

// GetTextId and GetAnimId: the id as the 32-bit value it is.
int SameId(lua_State* L) {
  // One function serves both names and cannot tell which was called, so the log line gives both.
  ScriptArgs args(L, "GetTextId or GetAnimId");
  const int32_t n = args.Int(1);
  if (!args.Done()) return 0;
  lua_pushinteger(L, n);
  return 1;
}

// Must match the number of entries below. With fewer entries the rest of the array would be null
// pairs, and the registration loop would pass them on; with more it does not compile.
constexpr int32_t kRegistrationCount = 127;
// Script names and the functions behind them. SetState and GetState each stand here twice with the
// same function, so it makes no difference which entry is registered last.
const ScriptBinding kBindings[kRegistrationCount] = {
    {"SetState", &script_objects::SetState}, {"GetState", &script_objects::GetState},
    {"Enable", &script_objects::Enable}, {"Disable", &script_objects::Disable},
    {"IsEnabled", &script_objects::IsEnabled}, {"Show", &script_objects::Show}, {"Hide", &script_objects::Hide},
    {"IsVisible", &script_objects::IsVisible}, {"PlayAnim", &script_objects::PlayAnim},
    {"PlayInverseAnim", &script_objects::PlayInverseAnim}, {"SetCamera", &script_camera::SetCamera},
    {"DefaultCamera", &script_camera::DefaultCamera}, {"SetPreviousCamera", &script_camera::SetPreviousCamera},
    {"SaveCamera", &script_camera::SaveCamera}, {"RestoreCamera", &script_camera::RestoreCamera},
    {"SetState", &script_objects::SetState}, {"GetState", &script_objects::GetState},
    {"SetInputEnabled", &script_camera::SetInputEnabled}, {"ShowUI", &script_camera::ShowUI},
    {"HideUI", &script_camera::HideUI}, {"SetCinematicEnabled", &script_camera::SetCinematicEnabled},
    {"IsCinematicEnabled", &script_camera::IsCinematicEnabled},
    {"SetUnskippableCinematic", &script_camera::SetUnskippableCinematic},
    {"SetGroupClip", &script_objects::SetGroupClip}, {"ResetClip", &script_objects::ResetClip},
    {"SetVisibility", &script_objects::SetVisibility}, {"AddVisibility", &script_objects::AddVisibility},
    {"EnableAI", &EnableAI}, {"IsDead", &IsDead}, {"ReleaseOrbs", &NoEffect}, {"GetWaitTime", &GetWaitTime},
    {"CheckKeyEvent", &script_camera::CheckKeyEvent}, {"SetAnimPercent", &script_objects::SetAnimPercent},
    {"GetAnimPercent", &script_objects::GetAnimPercent}, {"EnableSpawnArea", &EnableSpawnArea},
    {"RunPath", &script_objects::RunPath}, {"MoveEntityToEntity", &script_objects::MoveEntityToEntity},
    {"MoveEntity", &script_objects::MoveEntity}, {"FaceToYaw", &script_objects::FaceToYaw},
    {"FaceToPitch", &script_objects::FaceToPitch}, {"FaceToRoll", &script_objects::FaceToRoll},
    {"MoveToClosestEntityPositionDummy", &script_objects::MoveToClosestEntityPositionDummy},
    {"ShowTextBox", &script_camera::ShowTextBox}, {"HideTextBox", &script_camera::HideTextBox},
    {"LinkToClosestEntityPositionDummy", &script_objects::LinkToClosestEntityPositionDummy},
    {"SpawnOrbs", &script_objects::SpawnOrbs}, {"WasHit", &WasHit}, {"SpawnImpact", &script_objects::SpawnImpact},
    {"StartMinigame", &StartMinigame}, {"StartMinigameEx", &StartMinigameEx},
    {"GetMinigamePercent", &GetMinigamePercent}, {"DecreaseMinigameSteps", &DecreaseMinigameSteps},
    {"FinishMinigame", &FinishMinigame}, {"IsMinigameLost", &IsMinigameLost}, {"StartClawPath", &StartClawPath},
    {"StartFatalRide", &StartFatalRide}, {"KillMCMount", &KillMCMount}, {"StartRidePath", &StartRidePath},
    {"HideWeapons", &HideWeapons}, {"ShowWeapons", &ShowWeapons}, {"SpawnNPC", &SpawnNPC}, {"AddWart", &AddWart},
    {"ClearAllWarts", &ClearAllWarts}, {"StartCameraShake", &script_camera::StartCameraShake},
    {"GetCPSpawnCount", &GetCPSpawnCount}, {"SetCameraSource", &script_camera::SetCameraSource},
    {"SetCameraTarget", &script_camera::SetCameraTarget}, {"PauseAI", &PauseAI}, {"ResumeAI", &ResumeAI},
    {"StartFatalityMinigame", &StartFatalityMinigame}, {"FatalizeEnemy", &FatalizeEnemy},
    {"SeleneTitanHit", &SeleneTitanHit}, {"ForceSphynxAttack", &ForceSphynxAttack},
    {"SetCameraFov", &script_camera::SetCameraFov}, {"SaveCameraFov", &script_camera::SaveCameraFov},
    {"RestoreCameraFov", &script_camera::RestoreCameraFov}, {"FinishLevel", &FinishLevel}, {"GoToArena", &GoToArena},
    {"PlayPositionalSound", &PlayPositionalSound}, {"PlaySound", &PlaySound}, {"StopSound", &StopSound},
    {"StopSoundFade", &StopSoundFade}, {"StopAllSounds", &StopAllSounds}, {"DisableSounds", &DisableSounds},
    {"EnableSounds", &EnableSounds}, {"EnableBGMusic", &SwitchBGMusic<true>},
    {"DisableBGMusic", &SwitchBGMusic<false>}, {"PlaySoundEntity", &PlaySoundEntity},
    {"StopSoundEntity", &StopSoundEntity}, {"AttachToPath", &script_objects::AttachToPath},
    {"DettachFromPath", &script_objects::DettachFromPath}, {"SetStateInPath", &script_objects::SetStateInPath},
    {"SetMCFlyParams", &SetMCFlyParams}, {"ExecuteAttack", &ExecuteAttack}, {"ShowTutorial", &ShowTutorial},
    {"HideTutorial", &HideTutorial}, {"SetSpecialEnabled", &SetSpecialEnabled}, {"IsMcRiding", &IsMcRiding},
    {"PauseAnim", &script_objects::PauseAnim}, {"ResumeAnim", &script_objects::ResumeAnim},
    {"AddWeaponSet", &AddWeaponSet}, {"SetWeaponSet", &SetWeaponSet}, {"StartNearestClawPath", &StartNearestClawPath},
    {"CollossusFire", &CollossusFire}, {"LightFadeIn", &script_objects::LightFadeIn},
    {"LightFadeOut", &script_objects::LightFadeOut}, {"SetSeleneTitanAttack", &SetSeleneTitanAttack},
    {"ShowPresentation", &ShowPresentation}, {"UnlockAchievement", &UnlockAchievement}, {"GetHurtCount", &GetHurtCount},
    {"Damage", &Damage}, {"SetCinematicLoop", &script_camera::SetCinematicLoop},
    {"KhronosEndVulnerable", &KhronosEndVulnerable}, {"ResetMaterialAnim", &script_objects::ResetMaterialAnim},
    {"GetEntityTimeToFinishAnim", &script_objects::GetEntityTimeToFinishAnim},
    {"ShowCurrAndMaxWave", &script_camera::ShowCurrAndMaxWave}, {"SetWaterDamage", &SetWaterDamage},
    {"ShowCredits", &ShowCredits}, {"StartTimer", &NoEffect}, {"StopTimer", &NoEffect},
    {"EnableGroundRotation", &script_objects::EnableGroundRotation}, {"FinishArena", &FinishArena},
    {"EnableDestructDeco", &script_objects::EnableDestructDeco}, {"RemoveAllProjectiles", &RemoveAllProjectiles},
    {"GetEntityId", &GetEntityId}, {"GetTextId", &SameId}, {"GetAnimId", &SameId},
};

constexpr int32_t kMainCharacterType = 86;
constexpr int32_t kNpcType = 88;

// Guards the casts to Character in the two functions below. It is false for null and, unlike
// IsCharacterClass, for a boss.
bool IsCharacter(const LevelObject* object) {
  return object && (object->GetClassId() == kMainCharacterType || object->GetClassId() == kNpcType);
}

// The Set's SetState: a state change of "this" character's active state machine.
int SetStateOfSet(lua_State* L) {
  ScriptArgs args(L, "SetState");
  // Fetched before Done, while the stack is still as the script left it.
  LevelObject* self = GetScriptThis(L);
  const int32_t index = args.Int(1);
  if (!args.Done()) return 0;
  // Record types 86 and 88 are made as characters by the factory.
  if (IsCharacter(self)) static_cast<Character*>(self)->GetStateMachine()->ChangeState(index, false, true);
  return 0;
}

// 1 when "this" character's movement marks it as off the ground (its last ground probe found
// none), else 0.
int IsAboveGround(lua_State* L) {
  LevelObject* self = GetScriptThis(L);
  lua_settop(L, 0);
  // The class test comes first and guards the cast. Anything that is not a hero or an NPC
  // therefore counts as not above ground.
  const bool above = IsCharacter(self) && !static_cast<Character*>(self)->GetMovementController().IsGrounded();
  // A number and not a boolean. Since 0 is true in Lua, a script has to compare the result with 0
  // or 1.
  lua_pushinteger(L, above ? 1 : 0);
  return 1;
}

}  // namespace

// Gives out the static table itself, not a copy: it lives as long as the program and the caller
// must not free it. The count is the only sign of its length, as there is no end marker.
const ScriptBinding* GetScriptBindings(int32_t& count) {
  count = kRegistrationCount;
  return kBindings;
}

// Registers the whole table, then runs the prelude, whose Lua functions call into it. If the
// prelude fails, the registered functions stay in place and only Wait and SetLoop are lacking.
void RegisterScriptBindings(ScriptHost* host) {
  if (!host) return;
  for (const ScriptBinding& binding : kBindings) host->RegisterFunction(binding.name, binding.function);
  if (!host->RunString(kScriptPrelude)) Log("script: the prelude did not run; Wait and SetLoop are missing");
}

// Registers just two functions and runs no prelude. SetState here means SetStateOfSet, which takes
// one argument and acts on "this", not the level script's function that takes a character and a
// label.
void RegisterSetScriptBindings(ScriptHost* host) {
  if (!host) return;
  host->RegisterFunction("SetState", &SetStateOfSet);
  host->RegisterFunction("IsAboveGround", &IsAboveGround);
}
