// Save files from arbitrary bytes: the first byte picks the file ("savesettings", a profile,
// "saveachievements", "savegame", or a bare script-globals chunk), the rest is its content.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/Achievements.h"
#include "game/application/GameState.h"
#include "game/application/LevelLists.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelObject.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/SpawnArea.h"
#include "game/level/OrbMgr.h"
#include "game/sound/SoundMgr.h"
#include "game/script/ScriptHost.h"
#include "host/Paths.h"

namespace {
// The first input byte selects a loader and the rest becomes its data. One world, built on the
// first run and kept until the process exits, provides the hero, level lists, achievement
// definitions and current state around the loaders. Four choices go through a file in the world's
// folder, and the fifth reads script globals straight from memory. The world is not rebuilt
// between inputs, so loaders run against whatever earlier ones left in it.
void Quiet(const char*, bool) {}

class FuzzState : public GameState {
 public:
  void Update(int32_t) override {}
  void Render() override {}
  ScriptHost* GetScriptHost() override { return &m_host; }
  ScriptHost m_host;
};

struct World {
  MainCharacter hero;
  std::string dir;
  World() {
    char tmpl[] = "/tmp/fuzz_saves_XXXXXX";
    dir = mkdtemp(tmpl);
    host::SetDocumentsDir(dir);
    SetPrintSink(Quiet);
    hero.GetWeaponSets().AllocUpgrades(3);
    hero.SetMaxima(100.0f, 50.0f);
    g_hero = &hero;
    g_currentLevel = 4;
    // Slot 2 stays null, so code that walks the list meets a gap as well as real objects.
    for (int i = 0; i < 4; ++i) LevelObjectList.push_back(i == 2 ? nullptr : new LevelObject());
    for (int i = 0; i < 5; ++i) SpawnAreaDef::Library().push_back(std::make_unique<SpawnAreaDef>());
    for (int i = 0; i < 6; ++i) new AchievementDef();
    // The script-globals case uses the current state without a null check, so the switch has to
    // happen here, before any input runs.
    StateManager::SetNextState(new FuzzState());
    StateManager::Update(0);
  }
  ~World() {
    StateManager::DestroyAll();
    DeleteLevelObjects();
    ClearAchievements();
    NPCSpawnMgr::Destroy();
    SpawnAreaDef::ClearLibrary();
    OrbMgr::Destroy();
    CameraMgr::DestroyInstance();
    GamePlayUI::DestroyInstance();
    SoundMgr::DestroyInstance();
    // The hero is a member and is destroyed after this body ends, so the global pointer must not
    // outlive it.
    g_hero = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1) return 0;
  // A first byte of 7 gives 7 % 5 = 2, "saveachievements"; 4 or 9 gives 4, the globals chunk,
  // which needs no file name.
  const uint8_t which = data[0] % 5;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kNames[4] = {"savesettings", "statistics0", "saveachievements", "savegame"};
  if (which == 4) {
    MemoryStream s;
    s.Open(MemoryStream::kModeRead, static_cast<int32_t>(body.size()), const_cast<char*>(body.data()));
    GameState* state = StateManager::GetCurrentState();
    state->GetScriptHost()->ReadGlobals(s, static_cast<int32_t>(body.size()));
    return 0;
  }
  // Each damaged input is kept under a new number: the copies of earlier inputs go, so every
  // input meets the same folder.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(world.dir, ec)) {
    if (entry.path().filename().string().find(".damaged") != std::string::npos)
      std::filesystem::remove_all(entry.path(), ec);
  }
  // Truncating leaves no tail of a longer earlier input, and the close below flushes the bytes
  // before a loader opens the file.
  FILE* f = std::fopen((world.dir + "/" + kNames[which]).c_str(), "wb");
  if (!f) return 0;
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  switch (which) {
    case 0: LoadSettings(0); break;
    case 1: LoadProfile(true); break;
    case 2: LoadAchievements(); break;
    case 3:
      SaveGameExists();
      RestoreCheckpoint();
      break;
  }
  return 0;
}
