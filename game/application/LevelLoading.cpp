// The gameplay state's staged level loading: fifteen stages, one per 40 ms step (the material,
// object start and NPC pool stages spread over several), the progress bar and the tip timer
// after every stage, and the loading screen that draws them.
#include <algorithm>
#include <cstdio>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/ProjectilePool.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/movement/MovementController.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelObject.h"
#include "game/level/LevelProp.h"
#include "game/level/LevelSettings.h"
#include "game/level/LightMgr.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/SpawnArea.h"
#include "game/level/ObjectGroups.h"
#include "game/level/OrbMgr.h"
#include "game/level/PropMgr.h"
#include "game/level/SpatialCellMgr.h"
#include "game/level/TrailPool.h"
#include "game/script/ScriptBindings.h"
#include "game/sound/SoundMgr.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"
#include "scene/SubMesh.h"

namespace {

// Loads a level in small steps: LoadLevelStep runs the current stage, moves on when the stage
// reports that it is done, and then updates the progress bar and tips. The stages depend on their
// order: the file is read before the factory makes objects from it, definitions are linked before
// objects start, and the pools, HUD and checkpoint come after the hero and the lists are filled.
// The cursor and the count of done steps carry long stages across calls. The last stage waits for
// a tap, then changes the sub state and begins the objects.
constexpr int32_t kSpecialLevel = 2;
// Added to the bar's total for the work that is neither a material nor a level object.
constexpr int32_t kMenuLevelExtraSteps = 14;
constexpr int32_t kLevelExtraSteps = 64;
constexpr int32_t kObjectStartsPerStep = 10;
constexpr int32_t kTipFont = 4;
constexpr int32_t kTipX = 240;
constexpr int32_t kTipY = 270;
constexpr int32_t kTipMaxHeight = 50;
constexpr int32_t kTapLayout = 46;
constexpr int32_t kTapBlinkPeriod = 2000;
constexpr int32_t kComboIconBank = 40;
// Load times in milliseconds at which the next tip replaces the one on show.
const int32_t kTipMarks[4] = {2000, 4000, 6000, 8000};

GameApp* App() { return GameApp::GetInstance(); }
bool HighRes() { return GetRenderScreenScale() > 1.0f; }

// Gives null for a missing application, missing banks or an index out of range, so callers need a
// single test before drawing.
Sprite* Bank(int32_t index) {
  GameApp* app = App();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  if (!banks || index < 0 || index >= GameApp::kSpriteBankCount) return nullptr;
  return banks[index];
}

// Input locked back to its start: every touch and key of the application dropped.
void ResetInput() {
  GameApp* app = App();
  InputState* input = app ? app->GetInputState() : nullptr;
  if (!input) return;
  input->ResetTouches(true);
  input->ClearKeys();
}

}  // namespace

// A stage that returns false is called again on the next step with its cursor kept. One that
// returns true passes on a cursor of 0, which the spread-out stages rely on to begin at their
// first item.
void GameplayState::LoadLevelStep(int32_t dtMs) {
  if (RunLoadingStage(dtMs) && m_loadingStage < kStageCount) {
    ++m_loadingStage;
    ++m_doneSteps;
    m_loadingCursor = 0;
  }
  LoadLevelProgress(dtMs);
}

void GameplayState::LoadLevelProgress(int32_t dtMs) {
  if (m_totalSteps > 0) {
    // The total is 0 until stage 4 has counted the work, and the bar is left alone until then.
    // Taking 5 off makes it reach 100 five steps early: with a total of 205, 100 done steps give
    // 50 and 200 give 100. The double constants keep the division from being cut to whole numbers.
    m_loadingBar.SetValue(static_cast<int32_t>(m_doneSteps * 100.0 / (m_totalSteps - 5.0)));
  }
  // A slow stage counts for at most kMaxTipStepMs, so one long step cannot push the tip clock
  // further than that.
  m_loadTime += static_cast<float>(std::min(dtMs, kMaxTipStepMs));
  for (int32_t i = 0; i < 4; ++i) {
    const float mark = static_cast<float>(kTipMarks[i]);
    // True only in the step that crosses the mark: going from 1980 to 2020 passes 2000 and wraps
    // text kFirstTipText + 1. This needs m_previousLoadTime to be updated after the loop, not
    // before it.
    if (m_previousLoadTime < mark && m_loadTime >= mark) {
      WrapTip(kFirstTipText + 1 + i);
      break;
    }
  }
  m_previousLoadTime = m_loadTime;
  m_loadingBar.Update(dtMs, 0);
}

// Replaces g_levelFile only after the new file has been read in full, so a failed read leaves the
// old pointer as it was. Failure is reported through m_levelMissing, which stage 2 tests right
// after the call.
void GameplayState::LoadLevelFile() {
  const bool highRes = HighRes();
  ResourcePack pack;
  const char* packName = highRes ? "tess@2x" : "tess";
  char entryName[32];
  std::snprintf(entryName, sizeof entryName, "level%d.btessa", g_currentLevel);
  MemoryStream* stream = nullptr;
  const bool opened = pack.Open(packName);
  const int32_t entry = opened ? pack.FindEntry(entryName) : -1;
  if (entry >= 0) stream = pack.OpenEntryStream(entry);
  LevelDataFile* file = new (std::nothrow) LevelDataFile();
  if (stream && file && file->Read(*stream)) {
    delete g_levelFile;
    g_levelFile = file;
    pack.Close();
    return;
  }
  delete file;
  pack.Close();
  // Without the level there is nothing to play and nowhere safe to go: the bundle is incomplete.
  if (!opened) Log("gameplay: no readable level pack \"%s\" for level %d", packName, g_currentLevel);
  else if (entry < 0) Log("gameplay: the level pack \"%s\" has no entry \"%s\"", packName, entryName);
  else Log("gameplay: the entry \"%s\" of the level pack \"%s\" is not a readable level", entryName, packName);
  // A longer text is cut to fit by snprintf, which still ends it with a null.
  char message[160];
  std::snprintf(message, sizeof message,
                "the game's files lack level %d (\"%s\" in the pack \"%s\"); reinstall the game", g_currentLevel,
                entryName, packName);
  m_levelMissing = true;
  GetShellBridge()->QuitForMissingContent(message);
}

// Returns true when the stage is finished and false when it has to be called again. A missing
// level and a stage number past the last one also give false, so LoadLevelStep does not advance.
bool GameplayState::RunLoadingStage(int32_t dtMs) {
  GameApp* app = App();
  const bool menuLevel = g_isMenuLevel != 0;
  const bool specialLevel = g_currentLevel == kSpecialLevel;
  const char* libraryFile = HighRes() ? "states_game@2x" : "states_game";
  switch (m_loadingStage) {
    case 0:
      m_hud = GamePlayUI::GetInstance();
      m_totalSteps = 0;
      m_loadTime = 0.0f;
      m_previousLoadTime = 0.0f;
      SoundMgr::GetInstance()->StopAll(0.0f);
      // Level 2's many props start their animations only once the level has started.
      LevelProp::SetDeferAnimations(specialLevel);
      // Level 2 goes without preloaded animations in two places: here for the characters and in
      // stage 3 for the file's preload list.
      CharacterDef::SetPreloadAnimations(!specialLevel);
      return true;

    case 1: {
      ResourcePack pack;
      Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
      if (menuLevel && m_reloadMenuSprites) {
        if (pack.Open("sprites") && banks) {
          LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, kMenuSpriteBank, kMenuSpriteBank + 2);
        }
        pack.Close();
        Sprite** images = app ? app->GetAchievementImages() : nullptr;
        // The image array is created only if the application has none yet.
        if (app && !images) images = app->CreateAchievementImages();
        if (pack.Open("achievements") && images) {
          for (int32_t j = 0; j < kAchievementBankEnd; j += 2) {
            LoadSpritesFromPack(&pack, images, GameApp::kAchievementImageCount, j, j + 2);
          }
        }
        pack.Close();
      } else if (!menuLevel) {
        // The level-only bank list is empty in this game: opening the pack is all there is.
        pack.Open("sprites");
        pack.Close();
      }
      return true;
    }

    case 2:
      LoadLevelFile();
      // The stage is set past the end and false is returned, so LoadLevelStep does not count it up
      // and later calls land in the default case instead of running stages without a level.
      if (m_levelMissing) {
        // Loading stops here; the shell ends the game.
        m_loadingStage = kStageCount;
        return false;
      }
      return true;

    case 3:
      m_projectilePool = ProjectilePool::Get();
      m_trailPool = TrailPool::Get();
      m_blobSystem = BlobSystem::Get();
      if (!specialLevel && g_levelFile) {
        for (int32_t id : g_levelFile->GetPreload()) AnimationCache::GetByIndex(id);
      }
      // This is the first pass over the state machine file. Stage 7 marks what is in use and
      // reloads the same file before the graphs are built. The library has to exist before stage
      // 4, which hands it to the object creators.
      delete m_library;
      m_library = new (std::nothrow) StateMachineLibrary();
      if (m_library) m_library->Read(libraryFile, 0);
      return true;

    case 4: {
      // Has to come before Run, which skips every record whose kind has no creator.
      RegisterLevelKinds();
      LevelFactoryContext context;
      context.state = this;
      context.scriptHost = &m_scriptHost;
      context.library = m_library;
      if (g_levelFile) {
        LevelObjectFactory::Run(*g_levelFile, context);
        ObjectGroups::Load(*g_levelFile);
      }
      for (LevelObject* object : MaterialDefList) {
        // The list holds base pointers, so the class id is checked before the cast down to
        // MaterialDef.
        if (object && object->GetClassId() == MaterialDef::kRecordType)
          MaterialMgr::Get()->Add(static_cast<MaterialDef*>(object));
      }
      // With 20 materials and 300 objects an ordinary level gets 20 + 300 + 64 = 384 steps and a
      // menu level 334. The sum can only be taken here, once the factory has filled the list and
      // the materials are added.
      m_totalSteps = MaterialMgr::Get()->GetCount() + static_cast<int32_t>(LevelObjectList.size()) +
                     (menuLevel ? kMenuLevelExtraSteps : kLevelExtraSteps);
      return true;
    }

    case 5: {
      m_dinamicModelMgr = DinamicModelMgr::Get();
      if (m_dinamicModelMgr) m_dinamicModelMgr->Init();
      // Linking waits until the factory has gone through the whole file, so a definition may refer
      // to one whose record comes later.
      LinkLevelDefinitions();
      // Passes the address of the global list, not a snapshot, so characters added later are seen
      // through it as well.
      MovementController::SetCharacterList(&CharacterList);
      Scene* scene = app ? app->GetScene() : nullptr;
      CameraMgr::GetInstance()->StartLevel(scene ? scene->GetCamera() : nullptr);
      SpatialCellMgr::ResetIndexCounter();
      LightMgr::Get()->Init();
      return true;
    }

    case 6: {
      MaterialMgr* materials = MaterialMgr::Get();
      // The cursor remembers how far the materials have got; the stage repeats until InitSome
      // reports that all of them have started.
      const bool allStarted = materials->InitSome(m_loadingCursor, m_doneSteps, 1);
      GameplayData* data = GameplayData::Peek();
      MaterialLayerState* blood = data ? materials->GetMaterial(data->GetBloodMaterialId()) : nullptr;
      // Points into the layer state, so it is valid only as long as that state lives. It is null
      // when the level has no gameplay data or the material is not found.
      m_bloodMaterial = blood ? &blood->m_material : nullptr;
      return allStarted;
    }

    case 7: {
      // Only the definitions something in the level uses keep their machines in the library's
      // second pass; their graphs are built against it.
      for (LevelObject* object : CharacterList) {
        if (object) static_cast<Character*>(object)->ResolveDefinition();
      }
      for (const auto& area : SpawnAreaDef::Library()) area->MarkSpawnedNpcDefs();
      // Gives the reference below something to bind to when there is no definition table; the
      // loops then simply do nothing.
      static const std::vector<CharacterDef*> kNoDefinitions;
      ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
      const std::vector<CharacterDef*>& all = defs ? defs->Items() : kNoDefinitions;
      for (CharacterDef* def : all) {
        if (def && NPCSpawnMgr::IsUsedBySpawner(def)) def->m_inUse = true;
      }
      // Direct uses by placed characters, spawn areas and spawners are all marked by now.
      // Dependencies get a loop of their own so that no direct use is added after them.
      for (CharacterDef* def : all) {
        if (def) def->MarkDependenciesUsed();
      }
      // The machines must be marked before Reload, which is the pass that keeps only those in use.
      // Both are skipped if the first pass did not load.
      if (m_library && m_library->IsLoaded()) {
        for (CharacterDef* def : all) {
          if (def) def->MarkStateMachinesUsed(m_library);
        }
        m_library->Reload(libraryFile);
      }
      for (CharacterDef* def : all) {
        if (def) def->BuildStateMachines(m_library);
      }
      return true;
    }

    case 8: {
      const int32_t count = static_cast<int32_t>(LevelObjectList.size());
      int32_t started = 0;
      // Starts at most ten objects a step and does not count null slots. With 25 objects the calls
      // start 10, 10 and 5, and the third goes on to the code below.
      while (m_loadingCursor < count && started < kObjectStartsPerStep) {
        LevelObject* object = LevelObjectList[static_cast<size_t>(m_loadingCursor++)];
        if (!object) continue;
        object->Start();
        ++started;
        ++m_doneSteps;
      }
      if (m_loadingCursor < count) return false;
      // Reached once, after the last object has started, so the update order and the hero's
      // special attacks are built from started objects.
      BuildUpdateOrder();
      if (g_hero) g_hero->SetUpSpecialAttacks();
      for (LevelObject* object : WeaponDisplayList) {
        if (object) object->Start();
      }
      return true;
    }

    case 9:
      ObjectGroups::ResolveMembers();
      // Level 2 gives up its file once the factory and the groups have read it. g_levelFile is
      // null from here on, so later users have to test it.
      if (specialLevel) {
        delete g_levelFile;
        g_levelFile = nullptr;
      }
      FatalityMgr::Init();
      CollisionWorld::GetInstance()->Build();
      OrbMgr::Get()->PrepareLevel();
      PropMgr::Get()->Init();
      RegisterScriptBindings(&m_scriptHost);
      return true;

    case 10: {
      NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
      // The cursor is 0 on the first call of this stage; once the pool has moved it on, Init is
      // not repeated.
      if (m_loadingCursor == 0) spawns->Init(g_hero, &CharacterList);
      if (!spawns->PrepareNpcPool(m_library, &CharacterList, &ActorList, m_loadingCursor, m_doneSteps, 1)) return false;
      // The spawners start only when the pool is complete, and the blob system then sees the
      // character list as the pool left it.
      spawns->StartLevelSpawners(&m_scriptHost);
      if (m_blobSystem) m_blobSystem->Init(g_hero, CharacterList);
      return true;
    }

    case 11:
      // Does no work, but still takes one step and moves the bar on by one.
      return true;

    case 12: {
      if (g_hero) g_hero->PrepareWeaponSets();
      TouchManager* touches = app ? app->GetTouchManager() : nullptr;
      // Without a hero the HUD is set up with 0 health and 0 mana.
      const float maxHealth = g_hero ? g_hero->GetMaxHealth() : 0.0f;
      const float maxMana = g_hero ? g_hero->GetMaxMana() : 0.0f;
      GamePlayUI::GetInstance()->Init(touches, maxHealth, maxMana, &m_scriptHost);
      Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
      m_comboList.Init(banks ? banks[kComboIconBank] : nullptr);
      MiniGame::Get()->Init();
      // The text box of the previous level is deleted before its replacement is made. The
      // allocation does not throw, so the pointer may be null afterwards.
      delete g_scriptTextBox;
      g_scriptTextBox = new (std::nothrow) TextBoxWidget(touches);
      m_tapWaitTime = 0;
      // The geometry the collision meshes read on the CPU goes now on devices that drop it
      // after upload; a later load that reads it again gets it from the pack.
      if (g_deviceClass == 4) SubMesh::ReleaseQueuedSourceData();
      // The purges follow the setup of the level and the release of the material tables, since
      // what they can free depends on what is still in use.
      Material::ClearIdTable();
      ModelCache::ReleaseMaterials();
      TextureLibrary::PurgeUnused();
      MeshRegistry::PurgeUnused();
      // Null when the level has no settings object, which is why each use here and in StartPlay
      // tests it.
      g_levelSettings = static_cast<LevelSettings*>(GetLevelObjectByType(LevelSettings::kRecordType, 0));
      if (menuLevel && g_levelSettings) g_levelSettings->PlayTrack(0, 0.0f);
      // Has to follow GamePlayUI::Init above, because it asks the HUD for its swipe control.
      if (InputHistory* history = InputHistory::Get()) {
        history->Setup(g_hero, GamePlayUI::GetInstance()->GetControl(GamePlayUI::kSwipeArea), kComboIconBank);
      }
      ResetInput();
      return true;
    }

    case 13:
      LoadProfile(false);
      if (menuLevel) {
        // The menu has no checkpoint to restore or save, so its objects are only reset.
        g_specialAttacksEnabled = 0;
        for (LevelObject* object : LevelObjectList) {
          if (object) object->Reset();
        }
      } else if (!(m_continue && RestoreCheckpoint())) {
        // A continue whose checkpoint applied nothing starts the level fresh rather than
        // leaving it un-reset.
        if (m_continue) Log("gameplay: the checkpoint of level %d restored nothing; starting fresh", g_currentLevel);
        StartPlay();
      }
      // Ends the deferral set in stage 0, after the objects have been reset or restored.
      LevelProp::SetDeferAnimations(false);
      return true;

    case 14: {
      TouchManager* touches = app ? app->GetTouchManager() : nullptr;
      int32_t ended = 0;
      if (touches) touches->GetEndedTouches(&ended);
      const bool enabled = touches && touches->m_enabled;
      m_tapWaitTime += dtMs;
      // Waits for a finger to be lifted, not just pressed, and ignores it while touch input is
      // disabled. Until then the stage repeats and m_tapWaitTime drives the blinking prompt.
      if (ended <= 0 || !enabled) return false;
      const int32_t language = app ? app->GetLanguage() : 0;
      m_loadingImage = LoadingImageBank(g_currentLevel, menuLevel, language, HighRes());
      SetSubState(menuLevel ? kSubMainMenu : kSubPlaying);
      m_loadingImageTime = 0;
      // Drops the tap that ended loading, so that it does not also act as input in the menu or the
      // level.
      ResetInput();
      for (LevelObject* object : LevelObjectList) {
        if (object) object->Begin();
      }
      return true;
    }

    default:
      return false;
  }
}

// Starts a level fresh. The objects are reset first and the checkpoint is saved last, so it
// records the weapon sets and the refill settled in between.
void GameplayState::StartPlay() {
  for (LevelObject* object : LevelObjectList) {
    if (object) object->Reset();
  }
  // The chosen set has to lie in 0 to g_weaponSetsAvailable - 1. This uses the count from before
  // the level settings may change it below.
  if (g_hero && m_startWeaponSet >= 0 && m_startWeaponSet < g_weaponSetsAvailable && g_startWeaponSetFlag) {
    g_hero->SetWeaponSet(m_startWeaponSet);
  }
  // Level 1 is bit 0. For level 5 the mask is shifted by 4, so a mask of 16 means unlocked. The
  // range test keeps the shift within 0 to 31.
  const bool unlocked = g_currentLevel >= 1 && g_currentLevel <= 32 && (g_unlockedLevels >> (g_currentLevel - 1)) & 1u;
  // Only a level not yet unlocked takes its number of weapon sets from the settings; a count below
  // 1 leaves the present one in place.
  if (!unlocked && g_levelSettings && g_levelSettings->GetWeaponSetsAvailable() >= 1) {
    g_weaponSetsAvailable = g_levelSettings->GetWeaponSetsAvailable();
  }
  g_startWeaponSetFlag = 1;
  // The refill is left out only if a checkpoint level is set and its backup file exists as well.
  if (!(g_checkpointLevel != -1 && SaveStream::FileExists(kCheckpointBackupFile))) RefillMainCharacter();
  SaveCheckpoint();
}

void GameplayState::DrawSpriteBank(int32_t bank, bool halfScale) {
  Sprite* sprite = Bank(bank);
  if (!sprite) return;
  if (halfScale) sprite->SetScale(0.5f, 0.5f, 1.0f);
  sprite->DrawFrame(0, 0, 0, 0);
  // The bank's sprite is shared, so its scale is put back to 1; otherwise the next user would draw
  // it at half size.
  if (halfScale) sprite->SetScale(1.0f, 1.0f, 1.0f);
}

void GameplayState::RenderLoading() {
  RenderDriver* driver = GetRenderDriver();
  const bool entered = driver && driver->Begin2D();
  GameApp* app = App();
  const bool highRes = HighRes();
  const bool menuLevel = g_isMenuLevel != 0;
  const int32_t language = app ? app->GetLanguage() : 0;
  DrawSpriteBank(LoadingImageBank(g_currentLevel, menuLevel, language, highRes), highRes);
  // The flag makes this run once, not on every frame drawn.
  if (menuLevel && !m_bannerShown) {
    GetShellBridge()->HideAds();
    GetShellBridge()->ReshowAds(24, 170);
    m_bannerShown = 1;
  }
  FontSet* fonts = FontSet::GetInstance();
  // Earlier stages show the bar, the last one shows the tap prompt, and once the stage number is
  // past the end neither is drawn.
  if (m_loadingStage < kStageCount - 1) {
    m_loadingBar.Draw(0, 0);
    if (g_currentLevel == 1 && fonts && m_tipText) {
      // Long tips are held to a height of 50; shorter ones keep their own height, so they are
      // centred correctly.
      const int32_t height = std::min(m_tipLayout.totalHeight, kTipMaxHeight);
      fonts->DrawWrappedText(m_tipText, kTipX, kTipY, height, FontSet::kVCenter | FontSet::kHCenter, &m_tipLayout,
                             kTipFont, 0, m_tipLayout.paging);
    }
  } else if (m_loadingStage == kStageCount - 1 && m_tapWaitTime % kTapBlinkPeriod < kTapBlinkPeriod / 2) {
    // The prompt is visible for the first half of each 2000 ms: a wait of 2300 leaves 300 and
    // draws it, while 3300 leaves 1300 and hides it.
    GuiManager* gui = GuiManager::PeekInstance();
    if (gui) {
      const int32_t x = gui->GetLayoutCell(kTapLayout, 1, 2);
      const int32_t y = gui->GetLayoutCell(kTapLayout, 1, 3);
      if (Sprite* prompt = Bank(kTapPromptBank)) prompt->DrawFrame(20, x, y, 0);
      gui->DrawRowText(kTapLayout, 2, 0, 0);
    }
  }
  if (menuLevel) {
    if (GuiManager* gui = GuiManager::PeekInstance()) gui->DrawRowText(kTapLayout, 3, 0, 0);
  }
  // End2D is called only if Begin2D succeeded, which also means the driver is not null.
  if (entered) driver->End2D();
}
