// GameApp's own duties beside the tick: the sound groups start at the settings' volumes, the
// memory purge releases animation keys, the shutdown clears the engine caches and tables, the
// pause menu opens over a level in play (after a promotion overlay or a return from the
// background), and the device-information banners print as often as the sequence says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "render/Material.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "support/TempDir.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock.Install();
    SetPrintSink([](const char*, bool) {});
    m_savedBundle = host::BundleDir();
    m_savedDocuments = host::DocumentsDir();
    m_dir = ss_test::TempDir("gameapp");
    host::SetBundleDir(m_dir);
    host::SetDocumentsDir(m_dir);
    ForgetSettings();
    g_settings = GameSettings();
    g_onlineInfoState = 5;
    if (!g_platform) g_platform = new Platform;
    m_app = new GameApp;
  }
  void TearDown() override {
    StateManager::DestroyAll();
    delete m_app;
    SoundMgr::DestroyInstance();
    AnimationCache::SetPack(nullptr);
    AnimationCache::Clear();
    g_platform->m_inactive = false;
    host::SetBundleDir(m_savedBundle);
    host::SetDocumentsDir(m_savedDocuments);
    host::SetClock({});
    SetPrintSink(nullptr);
  }
  // Makes the state current (its Enter runs) in one step.
  void MakeCurrent(GameState* state) {
    StateManager::SetNextState(state);
    m_clock.Advance(40);
    m_app->Tick();
  }

  host::ManualClock m_clock{5000};
  GameApp* m_app = nullptr;
  std::string m_dir, m_savedBundle, m_savedDocuments;
};

TEST_F(GameAppTest, SoundGroupsStartAtTheSettingsVolumesNotSilence) {
  m_app->Init();
  SoundMgr* sound = SoundMgr::GetInstance();
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(1), 1.0f);
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(2), 1.0f);
  m_app->Shutdown();
}

TEST_F(GameAppTest, TheMemoryPurgeReleasesAnimationKeysAndShutdownClearsTheCaches) {
  std::ifstream file(std::string(SS_SOURCE_DIR) + "/assets/demo/anims/arm_wave.anim");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  bake::AnimRecord wave;
  std::string error;
  ASSERT_TRUE(bake::ParseAnimSource(text.str(), &wave, &error)) << error;
  bake::PackWriter anims;
  anims.Add("arm_wave", bake::BuildAnimation(wave));
  ASSERT_TRUE(anims.WriteTo(m_dir + "/anims"));
  PackArchive pack;
  ASSERT_TRUE(pack.Open(InternedString("anims")));
  AnimationCache::SetPack(&pack);
  Animation* animation = AnimationCache::Get(InternedString("arm_wave"));
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(animation->KeysLoaded());

  m_clock.Advance(40);
  m_app->Tick();
  EXPECT_TRUE(animation->KeysLoaded());
  m_app->OnMemoryWarning();
  m_clock.Advance(40);
  m_app->Tick();
  EXPECT_FALSE(animation->KeysLoaded());

  // Shutdown: the cached animations, the material ids and the SoundDef table go.
  ObjectTable<SoundDef>::GetOrCreate()->Add(new SoundDef, 5);
  LoadSettings(-1);
  m_app->Shutdown();
  EXPECT_EQ(AnimationCache::NameCount(), 0u);
  EXPECT_EQ(Material::IdTableSize(), 0u);
  EXPECT_EQ(ObjectTable<SoundDef>::Get(), nullptr);
  AnimationCache::SetPack(nullptr);
}

TEST_F(GameAppTest, ThePauseMenuOpensOnlyOverALevelInPlay) {
  m_app->PauseIfPlaying();  // no state yet: nothing to pause
  auto* level = new GameplayState(1, false, false);
  MakeCurrent(level);
  ASSERT_EQ(StateManager::GetCurrentKind(), GameState::kGameplay);
  level->SetSubState(GameplayState::kSubLoading);
  m_app->PauseIfPlaying();
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubLoading);
  level->SetSubState(GameplayState::kSubPlaying);
  m_app->PauseIfPlaying();
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPause);

  // Back from the background: only after a real resign, and only while playing.
  level->SetSubState(GameplayState::kSubPlaying);
  m_app->OnDidBecomeActive();
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPlaying);
  m_app->OnWillResignActive();
  m_app->OnDidBecomeActive();
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPause);
  level->SetSubState(GameplayState::kSubMainMenu);
  m_app->OnWillResignActive();
  m_app->OnDidBecomeActive();
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubMainMenu);
}

TEST_F(GameAppTest, TheOnlineBannersPrintThreeTimesAroundTheirWork) {
  // No online configuration in the bundle: the server configuration cannot be asked for.
  ArcnetSereverConfig::ResetLoaded();
  g_onlineInfoState = 0;
  testing::internal::CaptureStdout();
  m_app->StepOnlineInfo();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "SendAppleUserInfo case 1!"), 3) << out;
  EXPECT_EQ(Count(out, "case 1!!!!!!!!!!!!!!!!!!\n"), 3) << "each banner is a line of its own: " << out;
  ASSERT_EQ(g_onlineInfoState, 4);

  g_onlineInfoState = 2;
  testing::internal::CaptureStdout();
  m_app->StepOnlineInfo();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "SendAppleUserInfo case 3 !"), 3) << out;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 10 && g_onlineInfoState != 5; ++i) {
    m_app->StepOnlineInfo();
    m_clock.Advance(GameApp::kOnlineAnswerTimeoutMs);
  }
  ASSERT_EQ(g_onlineInfoState, 5);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "SendAppleUserInfo case 5!"), 1) << out;
}

}  // namespace
