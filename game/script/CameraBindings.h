// The level script's camera, cinematic and on-screen text functions: camera switches, blends,
// overrides, shakes and the field of view; cinematic mode (skippable or not, with the skip
// stopping at the cinematic's end), cinematic loops, the input lock, the HUD's visibility and
// its controls' events; the script's text box. A reference that names nothing makes a call do nothing; an argument of a wrong
// type is logged with the function's name.
#pragma once

struct lua_State;

namespace script_camera {

// Camera.
int SetCamera(lua_State* L);
int DefaultCamera(lua_State* L);
int SetPreviousCamera(lua_State* L);
int SaveCamera(lua_State* L);
int RestoreCamera(lua_State* L);
int SetCameraSource(lua_State* L);
int SetCameraTarget(lua_State* L);
int StartCameraShake(lua_State* L);
int SetCameraFov(lua_State* L);
int SaveCameraFov(lua_State* L);
int RestoreCameraFov(lua_State* L);

// Cinematics and HUD.
int SetCinematicEnabled(lua_State* L);
int SetUnskippableCinematic(lua_State* L);
int IsCinematicEnabled(lua_State* L);
int SetCinematicLoop(lua_State* L);
int SetInputEnabled(lua_State* L);
int ShowUI(lua_State* L);
int HideUI(lua_State* L);
int ShowCurrAndMaxWave(lua_State* L);
int CheckKeyEvent(lua_State* L);

// Texts.
int ShowTextBox(lua_State* L);
int HideTextBox(lua_State* L);

}  // namespace script_camera
