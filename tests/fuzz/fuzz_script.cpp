// Level scripts from arbitrary bytes, run by the real script host and the level script API with a
// small level of its own being played: the input is Lua source, then (after a zero byte) an
// argument list that every registered function is called with. Each input gets a fresh host with
// the game's instruction budget and memory cap (and a shorter time limit); a function named Run is
// started as a coroutine and stepped, then skipped to its end as a skipped cinematic does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "core/Random.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/StateManager.h"
#include "game/characters/MiniGame.h"
#include "game/interface/input/InputState.h"
#include "game/level/LevelObject.h"
#include "game/application/LevelLists.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "host/Paths.h"
#include "tests/fuzz/FuzzBundleFolder.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

// Settings, props in a group, a light, a camera, a sound, a checkpoint and the definitions the
// orb, impact and sound functions look up.
const char* const kLevel = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
class 18 RunOnceScript
  text OnEnter
end
class 19 SoundDef
  int SoundFile
  bool Loop
end
class 20 CameraData
  block Position PlacementData
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int WeaponSetToStart
end
class 54 LevelLight
  bool IsTemplate
  block Position PlacementData
end
class 61 LevelProp
  block Position PlacementData
  bool CanBeDestructed
end
class 144 Checkpoint
  bool keepNpcs
end
class 155 ImpactDef
  int ImpactMaterial
end
class 192 CollectableDef
  int CollectableType
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 2
  WeaponSetToStart 1
end
object 2 RunOnceScript "Opening"
  OnEnter "function Opening_OnEnter() opened = 1 Wait(40) end"
end
object 7 SoundDef "Chime"
  SoundFile 1
  Loop 0
end
object 20 CameraData "Cut"
  Position { id 0
    Position 0 5 -10
  }
end
object 30 LevelProp "CrateA"
  Position { id 0
    Position 1 0 0
  }
end
object 31 LevelProp "CrateB"
  Position { id 0
    Position 2 0 0
  }
  CanBeDestructed 1
end
object 62 LevelLight "Lamp"
  IsTemplate 0
  Position { id 0
    Position 0 3 0
  }
end
object 70 Checkpoint "Gate"
  keepNpcs 0
end
object 180 CollectableDef "Gem"
  CollectableType 0
end
object 363 ImpactDef "Spark"
  ImpactMaterial 0
end
group Crates 30 31
)";

GameApp* g_app = nullptr;
int32_t g_time = 0;

void Step() {
  g_app->GetInputState()->Update(g_time, GameApp::kStepMs);
  g_app->m_stepLength = GameApp::kStepMs;
  g_app->UpdateStep();
  g_app->GetInputState()->ClearStepTouches();
  g_time += GameApp::kStepMs;
}

// The level goes with the state manager before the lists that hold its objects are destroyed.
void TearDown() {
  StateManager::DestroyAll();
  StateManager::Reset();
  MiniGame::Destroy();
  delete g_app;
  g_app = nullptr;
}

[[noreturn]] void SetUpFailed(const char* why) {
  std::fprintf(stderr, "fuzz_script: %s\n", why);
  std::abort();
}

// The level, loaded once and played: the functions reach its objects through the level's lists.
void LoadLevel(const std::string& bundle) {
  std::string bytes, error;
  if (!bake::BuildLevelFromSource(kLevel, bytes, error)) SetUpFailed(error.c_str());
  bake::PackWriter pack;
  pack.Add("level1.btessa", bytes);
  if (!pack.WriteTo(bundle + "/tess")) SetUpFailed("no level pack");
  host::SetDocumentsDir(bundle);
  g_app = new GameApp;
  StateManager::DestroyAll();
  StateManager::Reset();
  Random::Seed(1);
  auto* state = new GameplayState(1, false, false);
  StateManager::SetNextState(state);
  for (int i = 0; i < 500 && state->GetLoadingStage() < GameplayState::kStageCount - 1; ++i) Step();
  g_app->OnTouchBegan(1, 240, 160);
  g_app->OnTouchEnded(1, 240, 160);
  Step();
  Step();
  if (state->GetSubState() != GameplayState::kSubPlaying) SetUpFailed("the level does not play");
  std::atexit(&TearDown);
}

// One argument from the list's bytes; false when they have run out.
bool PushArgument(lua_State* L, const uint8_t*& at, const uint8_t* end) {
  if (at >= end) return false;
  const uint8_t tag = *at++;
  auto take = [&at, end](void* out, size_t n) {
    std::memset(out, 0, n);
    const size_t have = static_cast<size_t>(end - at) < n ? static_cast<size_t>(end - at) : n;
    std::memcpy(out, at, have);
    at += have;
  };
  switch (tag % 9) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, tag & 0x10); break;
    case 2: {
      double number = 0.0;
      take(&number, sizeof number);
      lua_pushnumber(L, number);
      break;
    }
    case 3: {
      int32_t number = 0;
      take(&number, sizeof number);
      lua_pushnumber(L, number);
      break;
    }
    case 4: {
      // A reference: a record id of the level (or near one) and a kind.
      static const int32_t kIds[] = {0, 1, 2, 7, 20, 30, 31, 62, 70, 180, 363, 9999};
      uint8_t pick = 0;
      take(&pick, 1);
      lua_pushnumber(L, static_cast<double>((static_cast<uint32_t>(kIds[pick % 12]) << 4) | (pick >> 4)));
      break;
    }
    case 5: lua_pushnumber(L, 4294967281.0); break;
    case 6: {
      uint8_t length = 0;
      take(&length, 1);
      const size_t n = static_cast<size_t>(end - at) < length ? static_cast<size_t>(end - at) : length;
      lua_pushlstring(L, reinterpret_cast<const char*>(at), n);
      at += n;
      break;
    }
    case 7: lua_newtable(L); break;
    default: lua_pushcfunction(L, [](lua_State*) { return 0; }); break;
  }
  return true;
}

void CallEveryFunction(ScriptHost& host, const uint8_t* args, size_t size) {
  lua_State* L = host.GetState();
  int32_t count = 0;
  const ScriptBinding* bindings = GetScriptBindings(count);
  for (int32_t i = 0; i < count; ++i) {
    // These end or leave the level, which the next inputs need.
    const std::string name = bindings[i].name;
    if (name == "FinishLevel" || name == "FinishArena" || name == "GoToArena" || name == "ShowCredits") continue;
    lua_settop(L, 0);
    lua_pushcfunction(L, bindings[i].function);
    const uint8_t* at = args;
    int n = 0;
    while (n < 16 && PushArgument(L, at, args + size)) ++n;
    lua_pcall(L, n, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::BundleFolder folder("fuzz_script");
  if (folder.Path().empty()) return 0;
  if (!g_app) {
    LoadLevel(folder.Path());
    // The game's instruction budget and memory cap; slow calls are cut sooner, for more runs.
    ScriptHost::SetTimeLimitMs(250);
  }

  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t sourceSize = split ? static_cast<size_t>(split - data) : size;
  ScriptHost host;
  if (!host.GetState()) return 0;
  RegisterScriptBindings(&host);
  host.SetGlobalPointer("this", GetLevelObjectById(30));
  host.LoadChunk(data, static_cast<int32_t>(sourceSize), "fuzz", true);
  const int32_t run = host.GetFunctionRef("Run");
  if (run >= 0) {
    host.StartCoroutine(run);
    for (int i = 0; i < 4; ++i) {
      if (MiniGame* prompt = MiniGame::Peek()) prompt->Update(GameApp::kStepMs);
      host.Update(GameApp::kStepMs);
    }
    host.FastForwardAll();
  }
  if (split) CallEveryFunction(host, split + 1, size - sourceSize - 1);
  host.StopAll();
  if (MiniGame* prompt = MiniGame::Peek()) prompt->Finish();
  return 0;
}
