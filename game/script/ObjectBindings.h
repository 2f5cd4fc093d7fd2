// The level script's object functions: states, enabling, showing and hiding objects and their
// visibility groups, their animations, moves, paths and facing, and the effects they spawn. A
// reference that names nothing (or an object of the wrong kind) makes a call do nothing and
// return nothing; an argument of a wrong type is logged with the function's name.
#pragma once

struct lua_State;

namespace script_objects {

// State, enabling and visibility.
int SetState(lua_State* L);
int GetState(lua_State* L);
int Enable(lua_State* L);
int Disable(lua_State* L);
int IsEnabled(lua_State* L);
int Show(lua_State* L);
int Hide(lua_State* L);
int IsVisible(lua_State* L);
int SetGroupClip(lua_State* L);
int ResetClip(lua_State* L);
int SetVisibility(lua_State* L);
int AddVisibility(lua_State* L);

// Animation.
int PlayAnim(lua_State* L);
int PlayInverseAnim(lua_State* L);
int SetAnimPercent(lua_State* L);
int GetAnimPercent(lua_State* L);
int PauseAnim(lua_State* L);
int ResumeAnim(lua_State* L);
int GetEntityTimeToFinishAnim(lua_State* L);
int ResetMaterialAnim(lua_State* L);

// Movement, paths and facing.
int RunPath(lua_State* L);
int AttachToPath(lua_State* L);
int DettachFromPath(lua_State* L);
int SetStateInPath(lua_State* L);
int MoveEntityToEntity(lua_State* L);
int MoveEntity(lua_State* L);
int MoveToClosestEntityPositionDummy(lua_State* L);
int LinkToClosestEntityPositionDummy(lua_State* L);
int FaceToYaw(lua_State* L);
int FaceToPitch(lua_State* L);
int FaceToRoll(lua_State* L);
int EnableGroundRotation(lua_State* L);

// Effects and props.
int LightFadeIn(lua_State* L);
int LightFadeOut(lua_State* L);
int EnableDestructDeco(lua_State* L);
int SpawnImpact(lua_State* L);
int SpawnOrbs(lua_State* L);

}  // namespace script_objects
