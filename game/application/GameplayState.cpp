// The gameplay state's construction, entry, teardown and sub-state dispatch, the level-wide
// globals it owns and the small services other subsystems call on the current gameplay state.
#include "game/application/GameplayState.h"

#include <algorithm>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/application/ProfilerTimings.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/SpecialAttack.h"
#include "game/characters/CharacterDef.h"
#include "game/level/ClawPath.h"
#include "game/characters/ComboBuffer.h"
#include "game/characters/InputSequence.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/movement/MovementController.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/CheatPanel.h"
#include "game/interface/menus/CheatState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/Checkpoint.h"
#include "game/level/CollectableDef.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/BoxVolume.h"
#include "game/level/FogMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/LaserTrigger.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelObject.h"
#include "game/level/LevelSettings.h"
#include "game/level/LightMgr.h"
#include "game/level/MaterialMgr.h"
#include "game/level/ModelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/ObjectGroups.h"
#include "game/level/OrbMgr.h"
#include "game/level/ParticleMgr.h"
#include "game/level/PropDef.h"
#include "game/level/PropMgr.h"
#include "game/level/SpatialCellMgr.h"
#include "game/level/TrailPool.h"
#include "game/interface/menus/LoadingState.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"

// Takes one level from choice to removal, with loading and play driven from elsewhere. The
// constructor publishes the chosen level in the globals, Enter removes the level of an earlier
// owner, resets the shared lists and figures and leaves the state in the loading sub-state, and
// UpdateLevelEnd queues the next LoadingState. The globals outlive any one state, so s_levelOwner
// records which state set them up, and the destructor runs TearDownLevel for that state alone. The
// free functions at the end read and change the same globals for other subsystems.
int32_t g_currentLevel = 0;
uint8_t g_isMenuLevel = 0;
MainCharacter* g_hero = nullptr;
LevelSettings* g_levelSettings = nullptr;
// The two no-damage flags start at 1 and drop to 0 on damage, while the water flag starts at 0 and
// rises to 1. Enter restores these values, and UpdateLevelEnd hands them to the achievement check.
uint8_t g_noDamageFlag = 1;
uint8_t g_noLaserDamageFlag = 1;
uint8_t g_waterDamageFlag = 0;
int32_t g_hurtCount = 0;
int32_t g_playTimeMs = 0;
int32_t g_npcCount = 0;
int32_t g_arenaWaveCurrent = 0;
int32_t g_arenaWaveLast = 0;
int32_t g_arenaWaveBest = 0;
int32_t g_weaponSetsAvailable = 1;
uint8_t g_startWeaponSetFlag = 1;
int32_t g_checkpointLevel = -1;
uint32_t g_unlockedLevels = 0;
float g_timeScale = 1.0f;
uint8_t g_showcaseSkip = 0;
uint8_t g_showcaseCinematic = 0;
uint8_t g_specialAttacksEnabled = 1;
LevelObject* g_cinematicLoopTarget = nullptr;
LevelDataFile* g_levelFile = nullptr;
TextBoxWidget* g_scriptTextBox = nullptr;

namespace {

constexpr int32_t kKoreanLanguage = 6;
constexpr int32_t kTipFont = 4;
constexpr int32_t kTipWidth = 480;
constexpr int32_t kTipLinesPerPage = 3;

GameApp* App() { return GameApp::GetInstance(); }

// Deletes one sprite and nulls its slot, so that LoadBankPair sees the bank as absent and a second
// free does nothing. A null table or an index outside it is ignored.
void FreeBank(Sprite** table, int32_t count, int32_t index) {
  if (!table || index < 0 || index >= count) return;
  delete table[index];
  table[index] = nullptr;
}

// Loads [first, first + 2) of the "sprites" pack unless the bank is present; a range outside the
// table is refused with a log line.
void LoadBankPair(ResourcePack& pack, int32_t first) {
  GameApp* app = App();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  if (!banks) return;
  if (first < 0 || first + 2 > GameApp::kSpriteBankCount) {
    Log("gameplay: loading image bank %d is outside the bank table; none shown", first);
    return;
  }
  // The first slot stands for the pair: when it is filled, the second is not looked at.
  if (banks[first]) return;
  if (!pack.IsOpen()) return;
  LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, first, first + 2);
}

}  // namespace

// The level globals change here, not in Enter, so from construction on IsMenuLevel() and
// g_currentLevel already describe the new level, even while an earlier state still runs.
GameplayState::GameplayState(int32_t level, bool menuLevel, bool reloadMenuSprites)
    : m_reloadMenuSprites(reloadMenuSprites) {
  g_currentLevel = level;
  g_isMenuLevel = menuLevel ? 1 : 0;
  m_bannerShown = 0;
  m_showcase.Init();
  m_hint = std::make_unique<HintPopup>(App() ? App()->GetTouchManager() : nullptr);
}

// Banks come in pairs, and the result is the first of the two. Level 3 gives 2 * 3 = 6, or 96 in
// high resolution; the menu gives 84, or 88 in high resolution, and 86 or 90 in Korean.
int32_t GameplayState::LoadingImageBank(int32_t level, bool menuLevel, int32_t language, bool highRes) {
  // Computed in 64 bits because the level can come from the checkpoint file, and doubling a large
  // value would overflow 32 bits before the range check.
  int64_t bank = 0;
  if (menuLevel) {
    bank = language == kKoreanLanguage ? kMenuImageBankKorean : kMenuImageBank;
    if (highRes) bank += 4;
  } else {
    bank = 2 * static_cast<int64_t>(level) + (highRes ? kHighResImageOffset : 0);
  }
  if (bank < 0 || bank + 2 > GameApp::kSpriteBankCount) return -1;
  return static_cast<int32_t>(bank);
}

void GameplayState::Enter() {
  GetShellBridge()->SetStatusBar(false);
  // Until this is set the kind is -1, and GetCurrentGameplayState() returns null even when this
  // state is the current one.
  m_kind = kGameplay;
  // The level of a state still kept in the history goes before this one sets up its own.
  if (s_levelOwner && s_levelOwner != this) s_levelOwner->TearDownLevel();
  // From here on this state answers for the level globals; its destructor tears them down unless a
  // later state's Enter has taken ownership.
  s_levelOwner = this;

  // Step 2: the main menu screen on the menu level.
  GuiManager* gui = GuiManager::GetInstance();
  gui->ClearStack();
  if (g_isMenuLevel) gui->PushScreen(0);
  CheatState::GetInstance()->SetupTapZones(App() ? App()->GetTouchManager() : nullptr);

  g_hero = nullptr;
  // A level left while its tutorial showed must not leave the next one's characters unhittable.
  Character::SetTutorialInvulnerable(false);
  g_levelSettings = nullptr;
  m_library = nullptr;
  m_projectilePool = nullptr;
  m_dinamicModelMgr = nullptr;
  LevelObjectList.clear();
  ActorList.clear();
  ClearLevelLookups();
  // Unlike the other lists here, which are only emptied, this one has its objects deleted. The
  // loop variable is a reference, so nulling it clears the list's own slot and leaves no freed
  // pointer for a later pass.
  for (LevelObject*& object : WeaponDisplayList) {
    delete object;
    object = nullptr;
  }
  WeaponDisplayList.clear();
  MaterialDefList.clear();
  CharacterList.clear();
  ScriptOwnerList.clear();
  m_updateOrder.clear();

  // Level -1 means continue: the first number in the checkpoint file is the level. If the file
  // cannot be loaded or the number cannot be read, play starts at level 1 without the continue
  // flag. This has to come before the loading image is chosen, since -1 would give bank -2, which
  // is refused.
  if (g_currentLevel == -1) {
    SaveStream save;
    int32_t level = -1;
    if (save.LoadFromFile(kCheckpointFile) && ReadS32(save.GetStream(), level)) {
      m_continue = true;
      g_currentLevel = level;
    } else {
      m_continue = false;
      g_currentLevel = 1;
    }
  }

  // Sub-state 0 also goes through GameState::SetSubState, which hides the button and places the
  // banner at (296, 240).
  SetSubState(kSubLoading);
  m_loadingStage = 0;

  GameApp* app = App();
  if (!g_isMenuLevel && app) {
    Sprite** banks = app->GetSpriteBanks();
    FreeBank(banks, GameApp::kSpriteBankCount, kMenuSpriteBank);
    Sprite** images = app->GetAchievementImages();
    // Visits the even indices 0 to 104. FreeBank ignores an index past the image table, so this
    // fixed end need not match the table's size.
    for (int32_t j = 0; j < kAchievementBankEnd; j += 2) FreeBank(images, GameApp::kAchievementImageCount, j);
  }

  const bool highRes = GetRenderScreenScale() > 1.0f;
  const int32_t language = app ? app->GetLanguage() : 0;
  ResourcePack pack;
  if (!pack.Open("sprites")) Log("gameplay: no \"sprites\" pack; the loading screen shows no image");
  // Uses the level resolved above, so a continued game shows the image of its checkpoint level. A
  // failure to find a bank or open the pack costs only the picture; loading goes on.
  const int32_t bank = LoadingImageBank(g_currentLevel, g_isMenuLevel != 0, language, highRes);
  if (bank >= 0) LoadBankPair(pack, bank);
  else Log("gameplay: level %d has no loading image bank in the table", g_currentLevel);

  Sprite** barBanks = app ? app->GetSpriteBanks() : nullptr;
  m_loadingBar.Init(barBanks ? barBanks[kLoadingBarBank] : nullptr, 138, 139, 0, 1);
  m_loadingBar.SetPosition(0, 0, 0);
  m_loadingBar.SetRange(100, 0);
  g_timeScale = 1.0f;

  WrapTip(kFirstTipText);

  SoundMgr::GetInstance()->StopAll(0.0f);
  SoundDefRing::GetInstance().Reset();

  g_waterDamageFlag = 0;
  g_noDamageFlag = 1;
  g_noLaserDamageFlag = 1;
  g_npcCount = 0;
  g_hurtCount = 0;
  g_playTimeMs = 0;
  // A negative value means no loading image is shown, as IsLoadingImageShown() tests.
  m_loadingImage = -1;
  g_cinematicLoopTarget = nullptr;
  g_specialAttacksEnabled = 1;
  if (app) app->SetFpsAveraging(true);
  g_showcaseCinematic = 0;
  pack.Close();
}

// The layout is emptied before wrapping, so a missing text or font set leaves a blank tip instead
// of the lines of the previous one. The text pointer is only borrowed; the destructor drops it
// without freeing it.
void GameplayState::WrapTip(int32_t textId) {
  GameApp* app = App();
  TextTable* texts = app ? app->GetTextTable() : nullptr;
  m_tipTextId = textId;
  m_tipText = texts ? texts->GetText(textId) : nullptr;
  m_tipLayout = TextLayout();
  FontSet* fonts = FontSet::GetInstance();
  if (fonts && m_tipText) fonts->WrapText(m_tipText, kTipWidth, &m_tipLayout, kTipFont, true, kTipLinesPerPage);
}

GameplayState::~GameplayState() {
  m_tipText = nullptr;
  // A state that never entered (a pending one replaced) or whose level another state took
  // over leaves the running level alone.
  if (OwnsLevel()) {
    TearDownLevel();
    s_levelOwner = nullptr;
  }
  // The library belongs to the state and not to the level, so it is freed here even when another
  // state has taken the level over.
  delete m_library;
  m_library = nullptr;
  m_comboList.ReleaseSprite();
  m_loadingBar.Release();
  m_showcase.Release();
}

// Called by the destructor, or by the next state's Enter while this one is still in the history.
// In the second case this object lives on, so its copies of the destroyed managers' pointers are
// nulled too. By then g_currentLevel and g_isMenuLevel already describe the next level and must
// not be relied on here.
void GameplayState::TearDownLevel() {
  // A real dismount: the mount, deleted after the hero, must not keep him as its rider.
  if (g_hero && g_hero->GetMount()) g_hero->Character::Mount(nullptr, -1, -1, nullptr, 0.0f, 0.0f);
  GamePlayUI::DestroyInstance();
  m_hud = nullptr;

  CameraMgr::GetInstance()->EndLevel();
  // The objects go while the collision world, the managers and the definition tables still exist,
  // so a destructor that reaches for one of them finds it. The global pointers to the hero and
  // settings are nulled only afterwards.
  DeleteLevelObjects();
  g_hero = nullptr;
  g_levelSettings = nullptr;
  g_cinematicLoopTarget = nullptr;

  CollisionWorld::DestroyInstance();
  LightMgr::Destroy();
  SpatialCellMgr::Destroy();
  ProjectilePool::Destroy();
  m_projectilePool = nullptr;
  DinamicModelMgr::Destroy();
  m_dinamicModelMgr = nullptr;
  BlobSystem::Destroy();
  m_blobSystem = nullptr;
  FatalityMgr::Shutdown();
  FatalityMgr::Reset();

  ObjectTable<ImpactDef>::DestroyInstance();
  ObjectTable<WeaponDef>::DestroyInstance();
  ObjectTable<TrailDef>::DestroyInstance();
  ObjectTable<ProjectileData>::DestroyInstance();
  ObjectTable<BoxVolume>::DestroyInstance();
  ObjectTable<SlideDef>::DestroyInstance();
  ObjectTable<PropDef>::DestroyInstance();
  ObjectTable<CharacterDef>::DestroyInstance();
  ObjectTable<InputSequence>::DestroyInstance();
  ObjectTable<ClawPath>::DestroyInstance();
  ObjectTable<SpecialAttack>::DestroyInstance();
  ComboBuffer::Destroy();
  ComboTable::Destroy();
  MiniGame::Destroy();
  GameplayData::Destroy();

  Checkpoint::ClearList();
  LaserTrigger::ClearList();
  EmmiterMgr::Destroy();
  delete g_scriptTextBox;
  g_scriptTextBox = nullptr;
  delete g_levelFile;
  g_levelFile = nullptr;
  ObjectTable<ScriptInstance>::DestroyInstance();
  DeleteScriptOwners();
  ParticleMgr::Destroy();
  ObjectTable<CollectableDef>::DestroyInstance();
  TrailPool::Destroy();
  m_trailPool = nullptr;
  FogMgr::Destroy();
  ObjectGroups::Destroy();
  NPCSpawnMgr::Destroy();
  OrbMgr::Destroy();
  MaterialMgr::Destroy();

  SoundMgr::GetInstance()->StopAll(0.0f);
  m_updateOrder.clear();
  ClearAchievements();
  PropMgr::Destroy();

  // The shared render caches are emptied after the level objects, HUD and managers that could be
  // using their contents.
  Material::ClearIdTable();
  AnimationCache::Clear();
  ModelCache::Clear();
  MeshRegistry::Clear();
  TextureLibrary::Clear();
  if (RenderDriver* driver = GetRenderDriver()) driver->ResetRenderLists();

  InputHistory::Destroy();
  MovementController::ClearActiveList();
}

// Runs as a sequence spread over several steps, with the level still playing underneath: two
// seconds of waiting, one step for the report, a wait for any trophy popup, the return to black,
// then the change of state. Each early return resumes at the top on the next step, and the members
// record how far it got.
void GameplayState::UpdateLevelEnd(int32_t dtMs) {
  UpdatePlaying(dtMs);
  m_levelEndTime += dtMs;
  if (m_levelEndTime < 2000) return;
  // Held at the limit so that the time does not grow during the later waits: 1990 plus a step of
  // 33 gives 2023 and is stored as 2000, and the next step passes the test again.
  m_levelEndTime = 2000;
  // The report takes a step of its own, so UpdatePlaying runs once more before the popup is asked
  // whether it is busy. The flag is cleared even if saving fails, so neither the check nor the
  // save is repeated.
  if (m_reportPending) {
    CheckLevelAchievements(g_currentLevel, g_difficulty, g_playTimeMs, g_noDamageFlag != 0,
                           g_noLaserDamageFlag != 0, g_waterDamageFlag, g_npcCount);
    if (!SaveProfile()) Log("level end: level %d's progress was not written to the profile", g_currentLevel);
    m_reportPending = 0;
    return;
  }
  // Without a HUD there is no popup or fade to wait for, and the level is left at once.
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  if (hud && hud->GetAchievementPopup().IsBusy()) {
    // A trophy the level's end earned shows over the level: the black lifts while it plays...
    if (!m_popupLift) hud->StartFade(GamePlayUI::kFadeOut, kPopupLiftMs, 1.0f);
    m_popupLift = 1;
    return;
  }
  if (hud && m_popupLift) {
    // ...and falls again before the level is left.
    if (m_popupLift == 1) hud->StartFade(GamePlayUI::kFadeIn, kPopupLiftMs, 1.0f);
    // The value 2 keeps the fade from being restarted on each step while the alpha climbs to 255.
    m_popupLift = 2;
    if (hud->GetFadeAlpha() < 255) return;
  }
  bool continueFlag = false;
  // A return with a checkpoint set becomes a continue. The backup, if it loads, replaces the
  // checkpoint file and is then deleted; otherwise the checkpoint file stays as it is.
  if (m_levelEndNext == -1 && g_checkpointLevel != -1) {
    g_checkpointLevel = -1;
    SaveStream backup;
    if (backup.LoadFromFile(kCheckpointBackupFile)) {
      backup.SeekToEnd();
      backup.SaveToFile(kCheckpointFile);
      SaveStream::DeleteFile(kCheckpointBackupFile);
    }
    continueFlag = true;
  }
  // Steps can still arrive after the change has been queued; a pending state stops them from
  // creating a second LoadingState.
  if (StateManager::GetPendingState()) return;
  StateManager::SetNextStateClearHistory(new LoadingState(m_levelEndNext, continueFlag));
}

void GameplayState::StartShowcase(int32_t kind, int32_t stat, int32_t definitionId) {
  if (m_subState == kSubShowcase) return;
  SetSubState(kSubShowcase);
  m_showcase.Start(kind, stat, definitionId);
  // An early skip is applied after Start, to the showcase just started, and the request is then
  // cleared so that it cannot close the next one.
  if (m_showcaseSkip) m_showcase.Skip();
  m_showcaseSkip = false;
}

// Before the showcase opens, the request is only remembered, and StartShowcase carries it out.
void GameplayState::SkipShowcase() {
  if (m_subState == kSubShowcase) m_showcase.Skip();
  else m_showcaseSkip = true;
}

// Only stores the loop. The target is what marks it as active: ClearCinematicLoop and Enter null
// it and leave the times and count behind, so those mean nothing without a target.
void GameplayState::SetCinematicLoop(LevelObject* target, int32_t startMs, int32_t endMs, int32_t blendMs,
                                     int32_t count) {
  g_cinematicLoopTarget = target;
  m_loopStart = startMs;
  m_loopEnd = endMs;
  m_loopBlend = blendMs;
  m_loopCount = count;
}

// ---- Services on the current gameplay state ----

GameplayState* GetCurrentGameplayState() {
  GameState* state = StateManager::GetCurrentState();
  // The kind number is what makes the static_cast valid, so no other class may report kGameplay.
  return state && state->GetKind() == GameState::kGameplay ? static_cast<GameplayState*>(state) : nullptr;
}

bool IsMenuLevel() { return g_isMenuLevel != 0; }

// With current 4 and best 6, a call gives current 5, last 5 and best 6. ResetArenaWaveCount zeroes
// only the current count, so the last run's figure and the best survive it.
void CountArenaWave() {
  ++g_arenaWaveCurrent;
  g_arenaWaveLast = g_arenaWaveCurrent;
  g_arenaWaveBest = std::max(g_arenaWaveBest, g_arenaWaveCurrent);
}

void ResetArenaWaveCount() { g_arenaWaveCurrent = 0; }

// Switches the drawing of the actors' models on or off. HasModel() guards the cast to ModelObject,
// and actors added to the list later are not affected.
void SetActorsClipping(bool flag) {
  for (LevelObject* actor : ActorList) {
    if (actor && actor->HasModel()) static_cast<ModelObject*>(actor)->GetModelInstance().SetDrawEnabled(flag);
  }
}

void SetWaterDamageTaken() { g_waterDamageFlag = 1; }

// Clears both flags without counting a hurt, whereas CountMainCharacterHurt leaves the laser flag
// alone and returns the new count, 1 for the first hurt.
void ClearNoDamageFlags() {
  g_noDamageFlag = 0;
  g_noLaserDamageFlag = 0;
}

int32_t CountMainCharacterHurt() {
  g_noDamageFlag = 0;
  return ++g_hurtCount;
}

void ClearCinematicLoop() { g_cinematicLoopTarget = nullptr; }

// The division drops the remainder: 100 ms becomes three updates of 33, and less than 3 ms becomes
// three updates of 0. Each object gets its three updates before the next object gets any, and the
// enabled test is made once, so an object disabled by its first update still receives the other
// two.
void FastForwardLevelObjects(int32_t ms) {
  const int32_t part = ms / 3;
  for (LevelObject* object : LevelObjectList) {
    if (!object || !object->IsEnabled()) continue;
    for (int i = 0; i < 3; ++i) object->Update(part);
  }
}
