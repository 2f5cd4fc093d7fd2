// The level script's camera, cinematic and on-screen text functions (see CameraBindings.h).
#include "game/script/CameraBindings.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchButton.h"
#include "game/level/CameraData.h"
#include "game/level/CameraShakeDef.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptHost.h"

namespace script_camera {
namespace {

// Turns Lua calls into orders to the camera manager, the HUD, the input state and the script's
// text box. Functions with arguments read them through ScriptArgs first and act only once Done
// agrees; those without arguments just clear the stack. SetCamera and DefaultCamera share
// SwitchTo, which also sets the hero's stick axis, and the two cinematic switches share
// SwitchCinematic. While the script host fast-forwards through a skipped cinematic, cinematic
// switches become instant and new texts are dropped.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kScreenWidth = 480;

// The hero's stick follows the axis of the camera switched to (unless a ride forces its own).
void SwitchTo(CameraConfig* camera, int32_t blendMs) {
  // The camera is used below without a null check, so callers must pass a real one; DefaultCamera
  // tests for that before it calls.
  CameraMgr::GetInstance()->SetCamera(camera, blendMs, true);
  if (g_hero) g_hero->SetInputAxis(camera->m_inputAxis, false);
}

CameraTarget* AsCameraTarget(LevelObject* object) {
  // Null and an object of another kind both come back as null. A caller that must tell them apart
  // has to keep the object itself, as SetCameraTarget does.
  return object && object->GetClassId() == CameraTarget::kRecordType ? static_cast<CameraTarget*>(object) : nullptr;
}

// Shared body of both cinematic switches; the name only labels log lines. The script gets back the
// time the HUD reports for the switch, or no value when an argument has a wrong type.
int SwitchCinematic(lua_State* L, const char* name, bool unskippable) {
  ScriptArgs args(L, name);
  const bool on = args.Flag(1);
  const bool instant = args.Flag(2);
  if (!args.Done()) return 0;
  GamePlayUI* hud = GamePlayUI::GetInstance();
  // A skipped cinematic switches at once; switching it off ends the skip there.
  const bool fastForwarding = ScriptHost::IsFastForwarding();
  const int32_t time = hud->SetCinematicEnabled(on, instant || fastForwarding, unskippable);
  // Only switching off a skippable cinematic ends the skip. SetUnskippableCinematic with a false
  // flag during a skip leaves the fast-forward running.
  if (fastForwarding && !on && !unskippable) ScriptHost::SetFastForwardStop();
  lua_pushinteger(L, time);
  return 1;
}

}  // namespace

// ---- Camera ----

int SetCamera(lua_State* L) {
  ScriptArgs args(L, "SetCamera");
  LevelObject* object = args.Entity(1);
  const int32_t blend = args.Int(2);
  if (!args.Done()) return 0;
  // Nothing but a camera record may pass, since the cast below is unchecked and the config is
  // taken from inside the object.
  if (!object || object->GetClassId() != CameraData::kRecordType) return args.Refuse(1, "camera");
  SwitchTo(&static_cast<CameraData*>(object)->GetConfig(), blend);
  return 0;
}

int DefaultCamera(lua_State* L) {
  ScriptArgs args(L, "DefaultCamera");
  const int32_t blend = args.Int(1);
  if (!args.Done()) return 0;
  // Without a default camera neither the view nor the hero's stick axis changes.
  if (CameraConfig* camera = CameraMgr::GetInstance()->GetDefaultCamera()) SwitchTo(camera, blend);
  return 0;
}

int SetPreviousCamera(lua_State* L) {
  ScriptArgs args(L, "SetPreviousCamera");
  const int32_t blend = args.Int(1);
  if (!args.Done()) return 0;
  // This goes straight to the manager and not through SwitchTo, so the function itself does not
  // touch the hero's stick axis.
  CameraMgr::GetInstance()->SetPreviousCamera(blend);
  return 0;
}

int SaveCamera(lua_State* L) {
  lua_settop(L, 0);
  CameraMgr::GetInstance()->SaveCamera();
  return 0;
}

int RestoreCamera(lua_State* L) {
  ScriptArgs args(L, "RestoreCamera");
  const int32_t blend = args.Int(1);
  if (!args.Done()) return 0;
  CameraMgr* cameras = CameraMgr::GetInstance();
  cameras->RestoreCamera(blend);
  // The saved camera is asked for after the restore, so this relies on RestoreCamera leaving it in
  // place. With no saved camera the stick keeps its present axis.
  if (g_hero && cameras->GetSavedCamera()) g_hero->SetInputAxis(cameras->GetSavedCamera()->m_inputAxis, false);
  return 0;
}

int SetCameraSource(lua_State* L) {
  ScriptArgs args(L, "SetCameraSource");
  CameraTarget* source = AsCameraTarget(args.Entity(1));
  const int32_t blend = args.Int(2);
  if (!args.Done()) return 0;
  // Unlike SetCameraTarget, a reference that names nothing is refused here, so a script cannot
  // clear the source override with this call.
  if (!source) return args.Refuse(1, "camera target");
  CameraMgr::GetInstance()->SetSourceOverride(source, blend);
  return 0;
}

int SetCameraTarget(lua_State* L) {
  ScriptArgs args(L, "SetCameraTarget");
  LevelObject* object = args.Entity(1);
  const int32_t blend = args.Int(2);
  if (!args.Done()) return 0;
  // Nothing named clears the override; any other kind of object changes nothing.
  CameraTarget* target = AsCameraTarget(object);
  if (object && !target) return args.Refuse(1, "camera target");
  CameraMgr::GetInstance()->SetTargetOverride(target, blend);
  return 0;
}

int StartCameraShake(lua_State* L) {
  ScriptArgs args(L, "StartCameraShake");
  const int32_t id = args.DefinitionId(1);
  if (!args.Done()) return 0;
  // A negative id is not looked up at all and is refused like an unknown one.
  const CameraShakeDef* shake = id >= 0 ? CameraShakeDef::Find(id) : nullptr;
  if (!shake) return args.Refuse(1, "camera shake");
  shake->Start();
  return 0;
}

int SetCameraFov(lua_State* L) {
  ScriptArgs args(L, "SetCameraFov");
  const float degrees = args.Float(1);
  if (!args.Done()) return 0;
  // Scripts give degrees while the manager is handed radians: 60 becomes about 1.047.
  CameraMgr::GetInstance()->SetFov(degrees * kDegreesToRadians);
  return 0;
}

int SaveCameraFov(lua_State* L) {
  lua_settop(L, 0);
  CameraMgr::GetInstance()->SaveFov();
  return 0;
}

int RestoreCameraFov(lua_State* L) {
  lua_settop(L, 0);
  CameraMgr::GetInstance()->RestoreFov();
  return 0;
}

// ---- Cinematics and HUD ----

int SetCinematicEnabled(lua_State* L) { return SwitchCinematic(L, "SetCinematicEnabled", false); }

int SetUnskippableCinematic(lua_State* L) { return SwitchCinematic(L, "SetUnskippableCinematic", true); }

int IsCinematicEnabled(lua_State* L) {
  lua_settop(L, 0);
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  // Every state other than off counts as enabled. Without a HUD the answer is false.
  lua_pushboolean(L, hud && hud->GetCinematicState() != GamePlayUI::kCinematicOff);
  return 1;
}

int SetCinematicLoop(lua_State* L) {
  ScriptArgs args(L, "SetCinematicLoop");
  LevelObject* object = args.Entity(1);
  const int32_t start = args.Int(2), end = args.Int(3), blend = args.Int(4), loops = args.Int(5);
  // Also a wrong type answers 0, so that the prelude's SetLoop still waits one step.
  const bool read = args.Done();
  if (read && !object) args.Refuse(1, "object");
  // An object without a placement also answers 0, but no log line is written for it here.
  if (!read || !object || !object->HasPlacement()) {
    lua_pushinteger(L, 0);
    return 1;
  }
  if (GameplayState* state = GetCurrentGameplayState()) state->SetCinematicLoop(object, start, end, blend, loops);
  // The answer is the loops' total length, without the blend: start 1000, end 3000 and 3 loops
  // give 6000. The product is formed in 64 bits because it can exceed 32. It is returned even when
  // no gameplay state was there to start the loop.
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int64_t>(loops) * (static_cast<int64_t>(end) - start)));
  return 1;
}

int SetInputEnabled(lua_State* L) {
  ScriptArgs args(L, "SetInputEnabled");
  const bool flag = args.Flag(1);
  if (!args.Done()) return 0;
  GameApp* app = GameApp::GetInstance();
  // Both the app and its input state may be absent; the call then does nothing.
  if (InputState* input = app ? app->GetInputState() : nullptr) input->SetEnabled(flag);
  return 0;
}

int ShowUI(lua_State* L) {
  lua_settop(L, 0);
  GamePlayUI::GetInstance()->Show(false);
  return 0;
}

int HideUI(lua_State* L) {
  lua_settop(L, 0);
  GamePlayUI::GetInstance()->Hide(false);
  return 0;
}

int ShowCurrAndMaxWave(lua_State* L) {
  lua_settop(L, 0);
  GamePlayUI::GetInstance()->ShowWaveCounter();
  return 0;
}

int CheckKeyEvent(lua_State* L) {
  ScriptArgs args(L, "CheckKeyEvent");
  const int32_t control = args.Int(1);
  // The mask is made unsigned because it is used as a set of bits, not as a number.
  const uint32_t mask = static_cast<uint32_t>(args.Int(2));
  // A wrong type is answered as a control that is none of the three: false.
  if (!args.Done()) {
    lua_pushboolean(L, false);
    return 1;
  }
  // The script's controls 0, 1 and 2: the swipe area, the button and the stick.
  static constexpr int32_t kControlIds[3] = {GamePlayUI::kSwipeArea, GamePlayUI::kButton, GamePlayUI::kStick};
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  // The range test has to come before the table is indexed. Control 1 reads the button, while 3 or
  // -1 gives no control and so the answer false.
  const TouchButton* button = hud && control >= 0 && control < 3 ? hud->GetControl(kControlIds[control]) : nullptr;
  // One shared bit is enough: mask 6 answers true when the control's events contain bit 2, bit 4
  // or both.
  lua_pushboolean(L, button && (button->GetEvents() & mask) != 0);
  return 1;
}

// ---- Texts ----

int ShowTextBox(lua_State* L) {
  ScriptArgs args(L, "ShowTextBox");
  const int32_t text = args.Int(1);
  // The box is laid out on the 480-pixel screen: a width beyond it is the whole screen.
  const int32_t width = std::clamp(args.Int(2), 0, kScreenWidth);
  args.Int(3);  // read and not used
  const int32_t hAlign = args.Int(4), vAlign = args.Int(5), time = args.Int(6);
  if (!args.Done()) return 0;
  // A skipped cinematic shows no texts.
  if (ScriptHost::IsFastForwarding() || !g_scriptTextBox) return 0;
  g_scriptTextBox->ShowAligned(text, TextBoxWidget::kScriptFont, width, TextBoxWidget::kScriptHeight, hAlign, vAlign, time);
  return 0;
}

int HideTextBox(lua_State* L) {
  lua_settop(L, 0);
  // There is no fast-forward test here, unlike in ShowTextBox, so a text shown before a skip can
  // still be cleared during it.
  if (g_scriptTextBox) g_scriptTextBox->Clear();
  return 0;
}

}  // namespace script_camera
