// The debug menu: hold timer and pages, rows that act on a tap, the option switches and the
// list drawing.
#include "game/application/DebugMenu.h"

#include <cstdio>
#include <cstring>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/ProfilerOverlay.h"
#include "game/application/ImpactEffects.h"
#include "game/application/StateManager.h"
#include "game/characters/AISwitch.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/ImpactDef.h"
#include "game/level/TrailPool.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/CheatState.h"
#include "game/interface/sprites/FontSet.h"
#include "game/level/Checkpoint.h"
#include "game/sound/SoundMgr.h"
#include "render/RenderDriver.h"

// Keeps the debug switches as globals and lets a touch-driven menu change them. Update does
// nothing unless the cheat flag is set; otherwise each pass tests the hot area, advances the hold
// timer that opens the menu and turns its pages, and then handles taps on the rows of the current
// page. A tap ends in ActOnRow, which flips an option, respawns at a checkpoint or adjusts the
// timing values. DrawList is separate from this input path and shows the text lines stored through
// SetLine.
uint8_t g_debugParticles = 1;
uint8_t g_debugCollisionOff = 0;
// Cycles through 0, 1, 2 and 3 with option 12 instead of switching on and off.
int32_t g_collisionDebugMode = 0;
uint8_t g_debugTopCamera = 0;
uint8_t g_debugShowDummies = 0;
uint8_t g_debugActorCollisionBox = 0;
uint8_t g_debugSphynx = 0;
uint8_t g_debugClawPath = 0;
uint8_t g_debugInstantKill = 0;
uint8_t g_debugNoDamage = 0;
uint8_t g_debugNpcInfo = 0;
uint8_t g_debugAttachToPath = 0;
uint8_t g_debugMcBodyShader = 1;
uint8_t g_debugMcWeaponShader = 1;
// Rows 17 and 18 of page 6 raise and lower this by one for each tap.
int32_t g_referenceFrameRate = 12;

namespace {

// Entries stay empty for options that ToggleOption leaves without a status: 0 to 7, 11, 12 and 29.
char s_optionStatus[DebugMenu::kOptionCount][32] = {};

// The order is fixed: the index is the option number used in the switches below and also the row
// number on page 4.
const char* const kOptionLabels[DebugMenu::kOptionCount] = {
    "Disable Draw Primitives", "Disable Textures",       "Disable Batches",
    "Disable Skinning",        "Disable Lighting",       "Enable Fog",
    "Enable Blending",         "Enable Alpha Testing",   "Disable Trails",
    "Disable Particles",       "Disable Collisions",     "Draw bounding boxes",
    "Draw collisions",         "Disable AI",             "Disable Impacts",
    "Disable GUI",             "Top Camera",             "Debug Blob",
    "Debug Camera",            "Show Dummy info",        "Show Actor Collision Box",
    "Show Sphynx Debug",       "Show Claw path Debug",   "Enable slow Update mode",
    "Enable instant Kill",     "Enable no damage",       "Enable NPC Info",
    "Disable Sound",           "Debug Attach to Path",   "Debug Proyectiles",
    "Enable MC Body Shader",   "Enable MC Weapon Shader"};

// The plain switches, by option; null for options with another target.
uint8_t* PlainSwitch(int32_t option) {
  // A null result sends ToggleOption to its own switch, where the target is reached through calls
  // instead of a flag.
  switch (option) {
    case 9: return &g_debugParticles;
    case 10: return &g_debugCollisionOff;
    case 16: return &g_debugTopCamera;
    case 19: return &g_debugShowDummies;
    case 20: return &g_debugActorCollisionBox;
    case 21: return &g_debugSphynx;
    case 22: return &g_debugClawPath;
    case 24: return &g_debugInstantKill;
    case 25: return &g_debugNoDamage;
    case 26: return &g_debugNpcInfo;
    case 28: return &g_debugAttachToPath;
    case 30: return &g_debugMcBodyShader;
    case 31: return &g_debugMcWeaponShader;
    default: return nullptr;
  }
}

int32_t StepLength() {
  GameApp* app = GameApp::GetInstance();
  return app ? app->m_stepLength : GameApp::kStepMs;
}

RenderDriver* Driver() { return g_platform ? g_platform->m_renderDriver : nullptr; }

}  // namespace

DebugMenu::DebugMenu(InputState* input) : m_input(input) {
  // Twice each: every target ends where it started and every status text shows it.
  for (int32_t i = 0; i < kOptionCount; ++i) {
    ToggleOption(i, true);
    ToggleOption(i, true);
  }
}

// Clears only the hold timer; the open flag and the page keep their values.
void DebugMenu::Reset() { m_holdTimer = 0; }

bool DebugMenu::HitTest(int32_t left, int32_t top, int32_t right, int32_t bottom, bool* began, bool* ended,
                        bool* down) {
  bool b = false, e = false, d = false;
  auto inside = [&](const InputState::Position& p) {
    // The right and bottom edges are exclusive, so neighbouring rows never share a pixel: row 0
    // covers y 15 to 24 and row 1 starts at 25.
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  };
  if (m_input) {
    for (int s = 0; s < InputState::kSlotCount; ++s) {
      const InputState::Slot& slot = m_input->GetSlot(s);
      if (slot.began.IsSet()) b = inside(slot.began);
      if (slot.ended.IsSet()) e = inside(slot.ended);
      if (slot.current.IsSet()) d = inside(slot.current);
    }
  }
  // These record the fixed hot area whatever rectangle was tested, so row tests leave the same
  // values.
  m_hotX = kHotLeft;
  m_hotY = kHotTop;
  m_hotWidth = kHotWidth;
  m_hotHeight = kHotHeight;
  if (began) *began = b;
  if (ended) *ended = e;
  if (down) *down = d;
  return b || e || d;
}

void DebugMenu::Update() {
  const CheatState* cheats = CheatState::GetInstance();
  if (!cheats->GetFlag(CheatState::kDebugMenuFlag)) return;
  const int32_t step = StepLength();
  // Each pass adds a full step, so one call advances a running hold by kPassesPerStep steps. The
  // input is not changed between passes, so they all see the same touches.
  for (int32_t pass = 0; pass < kPassesPerStep; ++pass) {
    bool began = false, ended = false, down = false;
    HitTest(kHotLeft, kHotTop, kHotLeft + kHotWidth, kHotTop + kHotHeight, &began, &ended, &down);
    StepHoldTimer(step, began, ended);
    StepRows();
  }
}

void DebugMenu::StepHoldTimer(int32_t step, bool began, bool ended) {
  const int32_t t = m_holdTimer + step;
  // Zero means idle, and only a touch that begins in the hot area starts the timer. With a step of
  // 50 the first pass stores 50 and the next one reaches 100.
  if (m_holdTimer == 0) {
    if (began) m_holdTimer = step;
    return;
  }
  m_holdTimer = t;
  if (!m_open) {
    if (ended) {
      // While the menu is closed, lifting the finger early cancels the hold and the next touch
      // starts from zero.
      m_holdTimer = 0;
    } else if (t > kHoldMs) {
      m_holdTimer = 0;
      m_open = 1;
      m_page = 0;
      m_lineCount = 1;
      m_shown = 1;
      if (GameApp* app = GameApp::GetInstance()) app->SetFpsAveraging(true);
    }
    return;
  }
  // Open: a finger lifted early does not stop the timer.
  if (!ended && t > kHoldMs) {
    // Back to idle, so the next page turn needs another touch that begins in the hot area.
    m_holdTimer = 0;
    // Moving past the last page closes the menu; the next completed hold opens it again at page 0.
    if (++m_page >= kPageCount) {
      m_open = 0;
      if (GameApp* app = GameApp::GetInstance()) app->SetFpsAveraging(true);
    }
  }
}

void DebugMenu::StepRows() {
  int32_t rows = 0;
  if (m_page == 4) rows = kOptionCount;
  else if (m_page == 5) rows = static_cast<int32_t>(Checkpoint::GetList().size());
  else if (m_page == 6) rows = 20;
  if (rows <= 0) return;
  RenderDriver* driver = Driver();
  const ScreenRect v = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  for (int32_t i = 0; i < rows; ++i) {
    bool began = false, ended = false, down = false;
    // The right edge is the viewport's height: rows answer only on the left two thirds.
    if (!HitTest(0, 15 + 10 * i, v.bottom - v.top, 25 + 10 * i, &began, &ended, &down)) continue;
    if (!ended) {
      // The stored line is one-based. It follows the finger while it is down, so after a slide
      // only the row touched last can act on release.
      m_pressedLine = i + 1;
    } else if (m_pressedLine == i + 1) {
      // Cleared before acting, because the release is still set in the remaining passes of the
      // same update and would otherwise trigger the row again, flipping an option straight back.
      m_pressedLine = -1;
      ActOnRow(i);
    }
  }
}

void DebugMenu::ActOnRow(int32_t row) {
  if (m_page == 4) {
    ToggleOption(row, false);
  } else if (m_page == 5) {
    const auto& list = Checkpoint::GetList();
    // A null entry or a row past the end of the list gives id -1, which is still passed on.
    const int32_t id = row < static_cast<int32_t>(list.size()) && list[row] ? list[row]->GetId() : -1;
    Checkpoint::RespawnAt(id);
  } else if (m_page == 6) {
    // Only the last three of the page's 20 rows do anything; taps on rows 0 to 16 are ignored.
    if (row == 17) ++g_referenceFrameRate;
    else if (row == 18) --g_referenceFrameRate;
    else if (row == 19) ProfilerOverlay::ResetTimings();
  }
}

// Flips the option's target, reads the state back and stores it as the status text, so the text
// shows what the target reports and not what was asked of it. The start argument matters only to
// option 12.
void DebugMenu::ToggleOption(int32_t option, bool start) {
  if (option < 8 || option >= kOptionCount || option == 11 || option == 29) return;
  if (option == 12) {
    // After 3 comes 0. The constructor passes start as true because its two calls would otherwise
    // leave the mode at 2, not 0.
    if (!start) g_collisionDebugMode = g_collisionDebugMode + 1 >= 4 ? 0 : g_collisionDebugMode + 1;
    return;
  }
  bool on = false;
  if (uint8_t* flag = PlainSwitch(option)) {
    *flag = *flag ? 0 : 1;
    on = *flag != 0;
  } else {
    switch (option) {
      case 8: {
        TrailPool* trails = TrailPool::Get();
        // Without a trail pool the status still becomes "Off".
        if (!trails) break;
        trails->SetEnabled(!trails->IsEnabled());
        on = trails->IsEnabled();
        break;
      }
      case 13:
        ToggleAIEnabled();
        on = IsAIEnabled();
        break;
      case 14: {
        uint8_t* impacts = ToggleImpactEffects();
        ToggleImpactSpawns();
        // The status follows the switch behind the returned pointer; null counts as off.
        on = impacts && *impacts;
        break;
      }
      case 15: {
        GamePlayUI* hud = GamePlayUI::GetInstance();
        if (hud->IsVisible()) hud->Hide(true);
        else hud->Show(true);
        on = hud->IsVisible();
        break;
      }
      case 17: {
        BlobSystem* blobs = BlobSystem::Get();
        if (!blobs) break;
        blobs->SetDebug(!blobs->IsDebug());
        on = blobs->IsDebug();
        break;
      }
      case 18: {
        CameraMgr::GetInstance();
        CameraMgr::SetDebugDraw(!CameraMgr::IsDebugDraw());
        on = CameraMgr::IsDebugDraw();
        break;
      }
      case 23:
        StateManager::SetSlowMotion(!StateManager::IsSlowMotion());
        on = StateManager::IsSlowMotion();
        break;
      case 27: {
        SoundMgr* sound = SoundMgr::GetInstance();
        if (sound->IsEnabled()) sound->Disable();
        else sound->Enable();
        on = sound->IsEnabled();
        break;
      }
      default:
        return;
    }
  }
  // The text gives the target's state, not whether the label's wording applies: "Disable
  // Particles" reads "On" while g_debugParticles is 1.
  std::snprintf(s_optionStatus[option], sizeof s_optionStatus[option], "%s", on ? "On" : "Off");
}

const char* DebugMenu::GetOptionLabel(int32_t option) {
  return option >= 0 && option < kOptionCount ? kOptionLabels[option] : "";
}

const char* DebugMenu::GetOptionStatus(int32_t option) {
  return option >= 0 && option < kOptionCount ? s_optionStatus[option] : "";
}

void DebugMenu::SetLine(int32_t index, const char* text) {
  if (index < 0 || index >= kLineCount) return;
  // Text longer than kLineBytes - 1 characters is cut, and null empties the line. The "%s" keeps
  // percent signs in the text literal. The number of lines drawn does not change here.
  std::snprintf(m_lines[index], kLineBytes, "%s", text ? text : "");
}

const char* DebugMenu::GetLine(int32_t index) const {
  return index >= 0 && index < kLineCount ? m_lines[index] : "";
}

void DebugMenu::DrawList(int32_t font, int32_t highlighted) {
  if (!m_shown) return;
  RenderDriver* driver = Driver();
  if (!driver) return;
  const ScreenRect v = driver->GetViewport();
  const int32_t width = v.right - v.left;
  // Clamped so that a larger line count cannot read past the stored lines.
  const int32_t count = m_lineCount < kLineCount ? m_lineCount : kLineCount;
  // Ten pixels per line plus 6 for the margins: three lines give a half-transparent black panel 36
  // high.
  driver->FillRect(ScreenRect{0, 0, width, 10 * count + 6}, 0x7F000000u);
  FontSet* fonts = FontSet::GetInstance();
  for (int32_t i = 0; i < count; ++i) {
    // Filled before the text so the string stays on top. An index outside the drawn lines, such as
    // -1, highlights nothing.
    if (i == highlighted) driver->FillRect(ScreenRect{0, 10 * i + 5, width, 10 * i + 15}, 0x7F00FF00u);
    if (fonts) fonts->DrawString(m_lines[i], 4, 4 + 10 * i, 0, font, 0, false, true);
  }
}
