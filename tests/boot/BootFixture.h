// Shared set-up of the boot tests: the demo bundle as the baker makes it (once per program), a
// fresh Documents folder, a headless GLES context of the test's version with the platform's
// driver, a GameApp, and the state manager stepped 40 ms at a time.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/CheatState.h"
#include "game/sound/SoundMgr.h"
#include "host/Locale.h"
#include "host/Paths.h"
#include "platform/Bridges.h"
#include "render/RenderDriver.h"
#include "render/Technique.h"
#include "support/GLTestContext.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace boot_test {

// The demo bundle, baked once; empty when the baker failed.
inline const std::string& DemoBundle() { return ss_test::BakedDemoBundle(); }

class BootTest : public ::testing::Test {
 protected:
  // version: 2 or 1; language: the system's preferred language.
  void Start(int version, const std::string& language, const std::string& bundle = DemoBundle()) {
    ASSERT_FALSE(bundle.empty()) << "bake demo failed";
    m_surface = ss_test::GLTestContext::Get(version, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES " << version << " context on this machine";
    m_oldBundle = host::BundleDir();
    m_oldDocuments = host::DocumentsDir();
    host::SetBundleDir(bundle);
    host::SetDocumentsDir(ss_test::TempDir("boot_docs"));
    host::SetPreferredLanguageOverride(language);
    // The system language reaches the game through the shell's bridge, as in the program.
    InstallGameBridge();
    if (!g_platform) g_platform = new Platform;
    m_savedDriver = g_platform->m_renderDriver;
    if (!std::getenv("SS_TEST_LOG")) SetPrintSink([](const char*, bool) {});
    g_contextIsGLES2 = version == 2 ? 1 : 0;
    g_platform->CreateRenderDriver();
    g_onlineInfoState = 5;
    ForgetSettings();
    m_app = new GameApp;
    m_app->Init();
    m_started = true;
  }
  void TearDown() override {
    if (!m_started) return;
    StateManager::DestroyAll();
    m_app->Shutdown();
    delete m_app;
    // The driver keeps the boot's techniques for the whole run and does not own them.
    for (const char* name : {"uber", "uberlight", "solid", "solidlight", "bump", "bump_mc", "bump_add"})
      delete g_platform->m_renderDriver->FindTechnique(InternedString(name));
    delete g_platform->m_renderDriver;
    g_platform->m_renderDriver = m_savedDriver;
    SetPrintSink(nullptr);
    SetRenderScreenScale(1.0f);
    host::SetPreferredLanguageOverride("");
    SetShellBridge(nullptr);
    host::SetBundleDir(m_oldBundle);
    host::SetDocumentsDir(m_oldDocuments);
  }
  // One simulation step as the application's tick runs it (no clock involved).
  void Step() {
    m_app->GetInputState()->Update(m_app->m_totalSimTime, 40);
    m_app->UpdateStep();
    m_app->GetInputState()->ClearStepTouches();
    m_app->m_totalSimTime += 40;
  }
  // Steps (at least once) until a state is pending or the limit passes; the steps taken.
  int StepUntilPending(int limit) {
    int n = 0;
    do {
      Step();
      ++n;
    } while (n < limit && !StateManager::GetPendingState());
    return n;
  }

  host::Surface* m_surface = nullptr;
  GameApp* m_app = nullptr;
  RenderDriver* m_savedDriver = nullptr;
  std::string m_oldBundle, m_oldDocuments;
  bool m_started = false;
};

}  // namespace boot_test
