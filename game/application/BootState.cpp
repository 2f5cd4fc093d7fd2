// The boot state: movie, language, the step-by-step loading under the splash, the hand-over.
#include "game/application/BootState.h"

#include "host/AppHost.h"

#include "core/Math3D.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/DebugMenu.h"
#include "game/application/MathHelpers.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/interface/input/TouchManager.h"
#include "game/application/StateManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/level/ModelInstance.h"
#include "render/RenderDriver.h"
#include "render/Technique.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"

// Runs the start of the game as a sequence that Update advances: wait for the movie to load, play
// it, ask for a language if none is known, create the splash, then run numbered loading steps
// beside the splash animation. Enter settles the language and frees old sprite banks beforehand.
// m_started, m_choosing, m_splash and m_stepCounter together record the stage reached, and Render
// reads most of the same state to pick what to draw. The hand-over waits for both the animation
// and the step counter, so a short animation cannot cut the loading off.
InternedString g_dummyNameTable[kDummyNameCount];

// The position in this table is the button index, not the language: entry 1 at (66, 150) picks
// language 4, while entry 2 at (66, 192) picks language 1.
const BootState::LanguageButton BootState::kLanguageButtons[kLanguageButtonCount] = {
    {33, 66, 108, 0},  {41, 66, 150, 4},  {49, 66, 192, 1},   {57, 185, 108, 2},
    {65, 186, 150, 3}, {73, 186, 192, 5}, {138, 306, 108, 7}, {146, 306, 150, 6}};

namespace {

// The boot screen's ad banner is placed once per run.
bool s_bootBannerPlaced = false;

RenderDriver* Driver() { return g_platform ? g_platform->m_renderDriver : nullptr; }

// Loads pack entries [first, end) of "sprites" into the application's sprite bank table.
void LoadSpriteBanks(ResourcePack& pack, int32_t first, int32_t end) {
  GameApp* app = GameApp::GetInstance();
  // Without the application or its table nothing is loaded and nothing is logged, so callers look
  // at the bank pointer afterwards.
  if (!app || !app->GetSpriteBanks()) return;
  LoadSpritesFromPack(&pack, app->GetSpriteBanks(), GameApp::kSpriteBankCount, first, end);
}

// The callers close the pack only after true; after false they carry on with null banks instead of
// stopping the boot.
bool OpenSprites(ResourcePack& pack) {
  if (pack.Open("sprites")) return true;
  Log("boot: no \"sprites\" pack");
  return false;
}

}  // namespace

BootState::BootState() { m_kind = kBoot; }

BootState::~BootState() {
  delete m_splash;
  if (m_buttons) {
    for (int32_t i = 0; i < m_buttonCount; ++i) delete m_buttons[i];
    delete[] m_buttons;
  }
}

SpriteButton* BootState::GetButton(int32_t index) const {
  return m_buttons && index >= 0 && index < m_buttonCount ? m_buttons[index] : nullptr;
}

void BootState::Enter() {
  GetShellBridge()->LoadMovieOnMainThread();
  GameApp* app = GameApp::GetInstance();
  if (app) app->LoadSettings();
  const int32_t system = GameApp::GetSystemLanguageIndex();
  // A negative stored language means none has been chosen. The system's language fills the gap and
  // is saved at once; if that is negative too, the value stays negative and the next test turns
  // the button screen on.
  if (g_settings.language < 0 && system >= 0) {
    if (app) app->m_language = system;
    g_settings.language = system;
    SaveSettings();
  }
  m_choosing = g_settings.language < 0 ? 1 : 0;

  Sprite::InitBatch();
  // A fresh table; banks of an earlier boot are freed, not dropped.
  if (app && app->GetSpriteBanks())
    for (int32_t i = 0; i < GameApp::kSpriteBankCount; ++i) {
      delete app->GetSpriteBanks()[i];
      // The null matters as much as the delete: loading step 0 loads a pair of banks only where
      // the first slot is null.
      app->GetSpriteBanks()[i] = nullptr;
    }
  if (m_choosing) {
    ResourcePack pack;
    if (OpenSprites(pack)) {
      // The end is exclusive, so this loads entries 48 and 49. The buttons need them now, long
      // before step 0 loads the other menu banks.
      LoadSpriteBanks(pack, kLanguageBank, kLanguageBank + 2);
      pack.Close();
    }
    CreateLanguageButtons();
  }
  if (app) {
    app->CreateTextResources();
    app->SetLanguage(g_settings.language);
  }
  m_stepCounter = 0;
}

void BootState::CreateLanguageButtons() {
  GameApp* app = GameApp::GetInstance();
  Sprite* bank = app && app->GetSpriteBanks() ? app->GetSpriteBanks()[kLanguageBank] : nullptr;
  if (!bank) Log("boot: the language buttons' sprite bank %d is missing", kLanguageBank);
  // The trailing parentheses zero the array, so each slot is null until its button exists.
  m_buttons = new SpriteButton*[kLanguageButtonCount]();
  m_buttonCount = kLanguageButtonCount;
  for (int32_t i = 0; i < kLanguageButtonCount; ++i) {
    const LanguageButton& b = kLanguageButtons[i];
    m_buttons[i] = new SpriteButton;
    m_buttons[i]->Init(app ? app->GetTouchManager() : nullptr, bank, b.animation, b.x, b.y, 0, 0, 0);
  }
}

// All buttons are updated before any event is read, and the click lock ticks once per call, not
// once per button. If two buttons report a click in the same call, the higher index wins.
int32_t BootState::UpdateLanguageChoice(int32_t dtMs) {
  int32_t language = -1;
  for (int32_t i = 0; i < m_buttonCount; ++i) m_buttons[i]->Update(dtMs, 0, -1);
  SpriteButton::TickClickLock();
  for (int32_t i = 0; i < m_buttonCount; ++i)
    if (m_buttons[i]->GetEvents() & SpriteButton::kClicked) language = kLanguageButtons[i].language;
  // Language 0 is a real choice (button 0), so only a negative value means that nothing was
  // clicked.
  if (language < 0) return 0;
  if (GameApp* app = GameApp::GetInstance()) {
    app->SetLanguage(language);
    app->SaveSettings();
  }
  return 1;
}

bool BootState::IsSplashDone() const {
  // No player yet means the splash has not begun, which must not count as finished.
  if (!m_splash) return false;
  // Without its bank the splash has no animation to wait for.
  return m_splash->GetAnimation() < 0 || m_splash->IsFinished();
}

void BootState::Update(int32_t dtMs) {
  if (!m_started) {
    // Holds the whole boot while the platform is inactive or the movie is still loading; m_started
    // stays 0, so the test repeats on the next update.
    if ((g_platform && g_platform->m_inactive) || GetShellBridge()->IsMovieLoading()) return;
    m_started = 1;
    GetShellBridge()->StartMovieOnMainThread();
    return;
  }
  if (GetShellBridge()->IsMoviePlaying()) return;
  GetShellBridge()->StopMovieOnMainThread();

  if (m_choosing) {
    if (!UpdateLanguageChoice(dtMs)) return;
    m_choosing = 0;
  }

  // The update that creates the splash runs no loading step. Steps start with the next update, one
  // per call, so the splash can be drawn before the heavier work begins.
  if (!m_splash) {
    ResourcePack pack;
    if (OpenSprites(pack)) {
      LoadSpriteBanks(pack, kSplashBank, kSplashBank + 2);
      pack.Close();
    }
    GameApp* app = GameApp::GetInstance();
    Sprite* bank = app && app->GetSpriteBanks() ? app->GetSpriteBanks()[kSplashBank] : nullptr;
    m_splash = new SpriteAnimPlayer(bank);
    m_splash->SetAnimation(kSplashAnimation, false);
    m_splash->SetPosition(240, 80);
    if (m_splash->GetAnimation() < 0) Log("boot: the splash animation %d is missing", kSplashAnimation);
    GuiManager::GetInstance()->LoadLayouts();
  } else {
    m_splash->Update(dtMs);
    // The step runs before the increment, so the counter holds the number of steps done: it reads
    // 81 after step 80.
    RunLoadingStep(m_stepCounter);
    ++m_stepCounter;
  }

  // The last step with work is 75, so the threshold of 81 guarantees that scene, camera and
  // techniques exist before the next state is requested. m_handedOver keeps later updates from
  // requesting a second one.
  if (!m_handedOver && !m_choosing && IsSplashDone() && m_stepCounter >= kHandOverStep) {
    m_handedOver = true;
    // A level asked for on the command line is played without the menus (development runs).
    const int32_t level = host::CurrentRunOptions().startLevel;
    if (level > 0) StateManager::SetNextState(new GameplayState(level, false, false));
    else StateManager::SetNextState(new GameplayState(kMenuLevel, true, false));
  }
}

void BootState::LoadTechnique(const char* file) {
  RenderDriver* driver = Driver();
  if (!driver) return;
  Technique* technique = new Technique(InternedString(""));
  // A technique that failed to load is registered all the same; its passes are empty.
  if (!technique->Load(InternedString(file))) Log("boot: technique \"%s\" did not load", file);
  // The driver receives the pointer and nothing here frees it afterwards.
  driver->AddTechnique(technique);
}

// Only steps 0, 18, 46, 62 and 75 do work. The others fall through to the default, leaving updates
// in which just the splash advances.
void BootState::RunLoadingStep(int32_t step) {
  GameApp* app = GameApp::GetInstance();
  switch (step) {
    case 0: {
      GetShellBridge()->SendGameInfo(app ? app->GetXprLanguage() : 0);
      ResourcePack pack;
      if (OpenSprites(pack)) {
        Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
        // Banks go in pairs: 40 and 41, 42 and 43, up to 54 and 55. The null test skips 48 if the
        // language screen loaded it, and 50, which the splash is already using.
        for (int32_t k = 40; k <= 54; k += 2)
          if (banks && !banks[k]) LoadSpriteBanks(pack, k, k + 2);
        if (banks && !banks[GamePlayUI::kHudBank]) LoadSpriteBanks(pack, GamePlayUI::kHudBank, GamePlayUI::kHudBank + 2);
        // The pause menu's and the dialogs' pieces, before the screens build their buttons.
        if (banks && !banks[kMenuDialogBank]) LoadSpriteBanks(pack, kMenuDialogBank, kMenuDialogBank + 2);
        pack.Close();
      }
      GuiManager::GetInstance()->CreateScreens(app ? app->GetTouchManager() : nullptr);
      if (app) app->OpenEnginePacks(GetRenderScreenScale() > 1.0f);
      break;
    }
    case 18:
      LoadTechnique("uber.xml");
      break;
    case 46:
      LoadTechnique("uberlight.xml");
      break;
    case 62:
      LoadTechnique("solid.xml");
      break;
    case 75: {
      LoadTechnique("solidlight.xml");
      RenderDriver* driver = Driver();
      // The bump techniques are loaded only when the driver supports shaders; the four before them
      // are loaded regardless.
      if (driver && driver->SupportsShaders()) {
        LoadTechnique("bump.xml");
        LoadTechnique("bump_mc.xml");
        LoadTechnique("bump_add.xml");
      }
      if (app) {
        app->LoadAchievementImages();
        // The constructor flips its options twice, reaching the HUD, sound, AI and other targets,
        // so those must be usable by this step.
        DebugMenu* menu = new DebugMenu(app->GetInputState());
        menu->Reset();
        app->SetDebugMenu(menu);
      }
      Random::SeedFromTime();
      if (app) {
        Scene* scene = new Scene;
        scene->SetLightQuota(0, 6);
        scene->SetLightQuota(1, 0);
        scene->SetLightQuota(2, 2);
        scene->SetCutoffRadiusLimit(18.0f);
        // The scene must be set before CreateCamera, which fetches it back from the application to
        // attach the camera.
        app->SetScene(scene);
        CreateCamera();
      }
      for (int i = 0; i < kDummyNameCount; ++i) g_dummyNameTable[i] = InternedString(ModelInstance::DummyGroupPrefix(i));
      break;
    }
    default:
      break;
  }
}

void BootState::CreateCamera() {
  GameApp* app = GameApp::GetInstance();
  if (!app) return;
  Camera* camera = new Camera(nullptr, Vector3(), Quaternion());
  camera->SetExtraRotation(CameraAxisRotation());
  // The angle is in radians: pi / 4 is 45 degrees.
  camera->SetFieldOfView(3.14159265358979f / 4.0f);
  camera->SetFarPlane(10000.0f);
  RenderDriver* driver = Driver();
  const ScreenRect v = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  const int32_t height = v.bottom - v.top;
  // A 480 by 320 viewport gives 1.5, the same value used when the height is 0 and the division is
  // impossible.
  camera->SetAspectRatio(height != 0 ? static_cast<float>(v.right - v.left) / static_cast<float>(height) : 1.5f);
  camera->SetAxisScene(app->GetScene());
  if (app->GetScene()) app->GetScene()->SetCamera(camera);
  app->SetCamera(camera);
}

void BootState::Render() {
  if (GetShellBridge()->IsMoviePlaying()) return;
  if (m_choosing) {
    // The buttons are drawn without the Begin2D and End2D pair that encloses the splash below.
    for (int32_t i = 0; i < m_buttonCount; ++i) m_buttons[i]->Draw(0, 0);
    return;
  }
  if (!m_splash) return;
  RenderDriver* driver = Driver();
  if (driver) driver->Begin2D();
  if (!s_bootBannerPlaced) {
    s_bootBannerPlaced = true;
    GetShellBridge()->ReleaseSharedAdView();
    GetShellBridge()->EnableAdRefresh();
    GetShellBridge()->HideAds();
    GetShellBridge()->ReshowAds(24, 240);
  }
  // Drawing order is stacking order: the splash lies at the bottom, the layout texts above it and
  // the GUI on top.
  m_splash->Draw();
  GuiManager* gui = GuiManager::GetInstance();
  gui->DrawLayoutTexts(kBootTextLayout, 0, 0);
  gui->Draw();
  if (driver) driver->End2D();
}
