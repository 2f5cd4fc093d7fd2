// The level script's object functions (see ObjectBindings.h).
#include "game/script/ObjectBindings.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>

#include "core/Math3D.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Boss.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/ImpactDef.h"
#include "game/level/Destructible.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelProp.h"
#include "game/level/MaterialDef.h"
#include "game/level/ModelObject.h"
#include "game/level/ObjectGroups.h"
#include "game/level/OrbMgr.h"
#include "game/level/Path.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptHost.h"
#include "scene/AnimatedModel.h"

namespace script_objects {
namespace {

// Nearest dummies are searched from this distance down.
constexpr float kFarthestDummy = 9999999.0f;

// The flag widens the test from heroes and NPCs to bosses as well. SetState passes true; GetState
// and EnableGroundRotation pass false, so a boss is refused there.
bool IsCharacterType(int32_t type, bool withBoss) {
  return type == Character::kHeroRecordType || type == Character::kNpcRecordType || (withBoss && type == Boss::kRecordType);
}

// Objects that report a model are model objects (the level object factory's rule).
ModelObject* AsModel(LevelObject* object) { return object && object->HasModel() ? static_cast<ModelObject*>(object) : nullptr; }

// Null for a null object or a type the test rejects. The static_cast has no check of its own, so
// the class id must be tested before it.
Character* AsCharacter(LevelObject* object, bool withBoss) {
  return object && IsCharacterType(object->GetClassId(), withBoss) ? static_cast<Character*>(object) : nullptr;
}

// Where a script sees an object: what its model interface reports (a camera target's centroid).
Vector3 PositionOf(const LevelObject& object) {
  // Zeroed first, so that an object whose GetPosition writes nothing gives the origin and not
  // stray stack values.
  float p[3] = {0.0f, 0.0f, 0.0f};
  object.GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}

// Null both for an object without a model and for a model object that has no placement, so callers
// need only one test before using the result.
PlacementBlock* PlacementOf(LevelObject* object) {
  ModelObject* model = AsModel(object);
  return model ? model->GetPlacement() : nullptr;
}

// The engine model's pose follows a new animation at once while this lives.
class ImmediatePose {
 public:
  // A null model is allowed and turns both the constructor and the destructor into no-ops. The
  // guard keeps the bare pointer, so the model has to outlive it.
  explicit ImmediatePose(AnimatedModel* model) : m_model(model) {
    if (!m_model) return;
    // The old mode is saved before it is overwritten, because the destructor puts back this value
    // and not a fixed one. A guard inside another on the same model therefore leaves the pose
    // immediate when the inner one ends.
    m_saved = m_model->m_updateMode;
    m_model->m_updateMode = AnimatedModel::kUpdateImmediate;
  }
  ~ImmediatePose() {
    if (m_model) m_model->m_updateMode = m_saved;
  }
  // A copy would write the saved mode back a second time, perhaps after someone else had changed
  // it, so each guard has a single owner.
  ImmediatePose(const ImmediatePose&) = delete;
  ImmediatePose& operator=(const ImmediatePose&) = delete;

 private:
  AnimatedModel* m_model;
  int32_t m_saved = AnimatedModel::kUpdateDeferred;
};

// The time (ms) a move of that distance takes at speed units per second, truncated.
int32_t MoveTime(float distance, float speed) {
  // Units divided by units per second give seconds, times 1000 for ms: a distance of 12.5 at speed
  // 5 takes 2500 ms. Callers must rule out a speed of 0 first, since it is the divisor.
  const double ms = static_cast<double>(distance) * 1000.0 / static_cast<double>(speed);
  // Converting a double beyond the int32_t range is undefined in C++, so very slow moves are held
  // at INT32_MAX: 3000000 units at speed 1 would be 3000000000 ms.
  return ms >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(ms);
}

// A steady move toward the point; a speed of 0 or less would never arrive, so the object is put
// there at once and the move takes no time.
int32_t MoveToward(ModelObject& object, const Vector3& target, float speed) {
  // Written as a negated comparison so that a NaN speed also lands here and never reaches the
  // division in MoveTime.
  if (!(speed > 0.0f)) {
    // Start and end are the same point and the duration is 0, which leaves no way to travel.
    object.StartMove(target, target, 0, 0, 0);
    return 0;
  }
  // Measured before MoveTo gets the object, so the time returned covers the whole way from where
  // it stands now.
  const float distance = (target - object.GetModelInstance().GetPosition()).Length();
  object.MoveTo(target, speed);
  return MoveTime(distance, speed);
}

// The dummy of the target's first group nearest to the point; -1 when the group is empty.
int32_t NearestDummy(const ModelObject& target, const Vector3& from, float& distance) {
  // A linear scan of group 0. The comparison is strict, so of two equally near dummies the lower
  // index wins: distances 4, 2, 2 give index 1 and a distance of 2.
  const ModelInstance& model = target.GetModelInstance();
  int32_t best = -1;
  // Also what the caller finds in distance when the result is -1, so the index must be checked
  // before the distance is used. A dummy at this distance or further is not picked either.
  distance = kFarthestDummy;
  for (int32_t i = 0; i < model.GetDummyCount(0); ++i) {
    // Brings the dummy's world transform up to date with a model moved since its last pose.
    model.GetDummyNode(0, i);
    const float d = (model.GetDummyWorldPosition(0, i) - from).Length();
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

// The direction is a template argument, which lets Enable and Disable share one body while each
// stays a plain function that Lua can call. The name is passed along only for the log.
template <bool kEnable>
int SwitchEnabled(lua_State* L, const char* name) {
  ScriptArgs args(L, name);
  LevelObject* object = args.Entity(1);
  // The order used throughout this file: read every argument, call Done, then test what the
  // references gave. Done empties the Lua stack, so nothing can be read after it, and an argument
  // of the wrong type is reported as such before any Refuse.
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object");
  object->SetEnabled(kEnable);
  return 0;
}

// One argument serves for objects and groups alike. The object reading is tried first, and the
// whole group is switched only when the reference names no object.
template <bool kShow>
int SwitchVisible(lua_State* L, const char* name) {
  ScriptArgs args(L, name);
  LevelObject* object = args.Entity(1);
  // Read only when no object was found, so a reference that could name both means the object. It
  // has to happen before Done, while the argument is still on the stack.
  const int32_t group = object ? -1 : args.Group(1);
  if (!args.Done()) return 0;
  if (object) {
    // Characters, props, lights and sound emitters answer through their model's hooks.
    ModelObject* model = AsModel(object);
    // An object without a model ends the call here; its reference is not tried again as a group.
    if (!model) return args.Refuse(1, "object with a model");
    model->GetModelInstance().SetVisible(kShow);
    return 0;
  }
  // A negative index, a missing group manager and an unknown group all end in the same null and
  // the same refusal.
  ObjectGroups* groups = group >= 0 ? ObjectGroups::Get() : nullptr;
  ObjectGroup* g = groups ? groups->GetGroup(group) : nullptr;
  if (!g) return args.Refuse(1, "object or group");
  g->SetVisible(kShow);
  return 0;
}

// Shared body of LightFadeIn and LightFadeOut. The class id is compared before the cast to
// LevelLight, and the time goes to StartFade as the script gave it, with no range check here.
template <bool kOn>
int LightFade(lua_State* L, const char* name) {
  ScriptArgs args(L, name);
  LevelObject* object = args.Entity(1);
  const int32_t time = args.Int(2);
  if (!args.Done()) return 0;
  if (!object || object->GetClassId() != LevelLight::kRecordType) return args.Refuse(1, "light");
  static_cast<LevelLight*>(object)->StartFade(kOn, time);
  return 0;
}

}  // namespace

// ---- State, enabling and visibility ----

int SetState(lua_State* L) {
  // Bosses are accepted here. The label is handed on unchecked and the script gets no result, so
  // it cannot tell from this call whether the state changed.
  ScriptArgs args(L, "SetState");
  Character* character = AsCharacter(args.Entity(1), true);
  const int32_t label = args.Int(2);
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  character->SetStateByLabel(label, 0);
  return 0;
}

// Returns the state's name for a hero or an NPC. A refused reference returns no value, which the
// script sees as nil, while a character without a state gives an empty string.
int GetState(lua_State* L) {
  ScriptArgs args(L, "GetState");
  Character* character = AsCharacter(args.Entity(1), false);
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  const CharacterState* state = character->GetStateMachine()->GetState(-1);
  // Lua makes its own copy of the text, so the name need not outlive this call.
  lua_pushstring(L, state ? state->GetName().c_str() : "");
  return 1;
}

int Enable(lua_State* L) { return SwitchEnabled<true>(L, "Enable"); }
int Disable(lua_State* L) { return SwitchEnabled<false>(L, "Disable"); }

// A refused reference returns no value. In a script condition that nil counts as false, the same
// as a disabled object.
int IsEnabled(lua_State* L) {
  ScriptArgs args(L, "IsEnabled");
  LevelObject* object = args.Entity(1);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object");
  lua_pushboolean(L, object->IsEnabled());
  return 1;
}

int Show(lua_State* L) { return SwitchVisible<true>(L, "Show"); }
int Hide(lua_State* L) { return SwitchVisible<false>(L, "Hide"); }

// Takes objects only: unlike Show and Hide it does not fall back to a group, so a group reference
// is refused.
int IsVisible(lua_State* L) {
  ScriptArgs args(L, "IsVisible");
  ModelObject* object = AsModel(args.Entity(1));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  lua_pushboolean(L, object->GetModelInstance().IsVisible());
  return 1;
}

// Turns the general actor clipping off and lets one group draw. ResetClip is the counterpart for
// the clipping.
int SetGroupClip(lua_State* L) {
  ScriptArgs args(L, "SetGroupClip");
  const int32_t index = args.Group(1);
  if (!args.Done()) return 0;
  ObjectGroups* groups = index >= 0 ? ObjectGroups::Get() : nullptr;
  ObjectGroup* group = groups ? groups->GetGroup(index) : nullptr;
  if (!group) return args.Refuse(1, "group");
  // Comes after the group check, so that a refused call leaves the clipping setting as it was.
  SetActorsClipping(false);
  group->EnableDrawing();
  return 0;
}

// Only switches actor clipping back on; it does not touch the group that SetGroupClip had enabled
// for drawing.
int ResetClip(lua_State* L) {
  lua_settop(L, 0);
  SetActorsClipping(true);
  return 0;
}

// Shows one group and hides the others, or shows them all when the reference names no group. With
// four groups, index 2 hides 0, 1 and 3, then makes 2 current and visible; index -1 makes all four
// visible and leaves the current group alone.
int SetVisibility(lua_State* L) {
  ScriptArgs args(L, "SetVisibility");
  const int32_t index = args.Group(1);
  if (!args.Done()) return 0;
  ObjectGroups* groups = ObjectGroups::Get();
  if (!groups) return 0;
  // Null is a valid choice here and means every group, which is why this function has no Refuse
  // for an unknown group.
  ObjectGroup* chosen = index >= 0 ? groups->GetGroup(index) : nullptr;
  for (int32_t i = 0; i < ObjectGroups::GetCount(); ++i) {
    ObjectGroup* group = groups->GetGroup(i);
    // The chosen group is skipped so that it is not switched in the loop; it gets its own
    // SetVisible after it has become the current one.
    if (group && group != chosen) group->SetVisible(chosen == nullptr);
  }
  if (!chosen) return 0;
  groups->SetCurrent(chosen);
  chosen->SetVisible(true);
  return 0;
}

// Adds a group to what is already visible: the others are not hidden and the current group stays
// the same, unlike in SetVisibility.
int AddVisibility(lua_State* L) {
  ScriptArgs args(L, "AddVisibility");
  const int32_t index = args.Group(1);
  if (!args.Done()) return 0;
  ObjectGroups* groups = index >= 0 ? ObjectGroups::Get() : nullptr;
  ObjectGroup* group = groups ? groups->GetGroup(index) : nullptr;
  if (!group) return args.Refuse(1, "group");
  group->SetVisible(true);
  return 0;
}

// ---- Animation ----

int PlayAnim(lua_State* L) {
  // Starts the animation and returns its length. The inner block ends the immediate pose mode
  // before the length is read.
  ScriptArgs args(L, "PlayAnim");
  ModelObject* object = AsModel(args.Entity(1));
  const int32_t id = args.Int(2);
  const bool loop = args.Flag(3);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  ModelInstance& model = object->GetModelInstance();
  {
    // Takes the model as it is before PlayAnimation. If there is none yet, the guard does nothing,
    // and a model loaded inside the block keeps its own update mode.
    ImmediatePose immediate(model.GetModel());
    // A hidden cinematic prop loads its model here.
    model.PlayAnimation(id, loop, true, 100);
  }
  // The model is asked for again because the call above may have loaded it. With no model even
  // now, the script gets 0.
  lua_pushinteger(L, model.GetModel() ? model.GetAnimationLength() : 0);
  return 1;
}

// Works in two steps: the animation is started the normal way so that its length can be asked for,
// then it is played inversely over the span from 0 to that length. The length is also the result.
int PlayInverseAnim(lua_State* L) {
  ScriptArgs args(L, "PlayInverseAnim");
  ModelObject* object = AsModel(args.Entity(1));
  const int32_t id = args.Int(2);
  const bool loop = args.Flag(3);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  ModelInstance& model = object->GetModelInstance();
  model.PlayAnimation(id, loop, true, 100);
  const int32_t length = model.GetAnimationLength();
  {
    // Created after PlayAnimation, so a model loaded by that call is already there to be switched
    // to the immediate pose.
    ImmediatePose immediate(model.GetModel());
    model.PlayInverse(0, length);
  }
  lua_pushinteger(L, length);
  return 1;
}

// The percentage is passed on as given; values below 0 or above 100 are not held back here.
int SetAnimPercent(lua_State* L) {
  ScriptArgs args(L, "SetAnimPercent");
  ModelObject* object = AsModel(args.Entity(1));
  const int32_t percent = args.Int(2);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  object->GetModelInstance().SetAnimPercent(percent);
  return 0;
}

// Pushed as a Lua number and not as an integer, so a fraction in the model's answer is kept.
int GetAnimPercent(lua_State* L) {
  ScriptArgs args(L, "GetAnimPercent");
  ModelObject* object = AsModel(args.Entity(1));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  lua_pushnumber(L, object->GetModelInstance().GetAnimPercent());
  return 1;
}

// Sets the flag on the engine model directly, so an object whose model is not loaded is left
// alone, without a log line. ResumeAnim goes through the model instance instead.
int PauseAnim(lua_State* L) {
  ScriptArgs args(L, "PauseAnim");
  ModelObject* object = AsModel(args.Entity(1));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (AnimatedModel* model = object->GetModelInstance().GetModel()) model->m_paused = 1;
  return 0;
}

int ResumeAnim(lua_State* L) {
  ScriptArgs args(L, "ResumeAnim");
  ModelObject* object = AsModel(args.Entity(1));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  object->GetModelInstance().ResumeAnimation();
  return 0;
}

// What is left is the length minus the time already played: 1200 with 450 played gives 750.
// Without an engine model the answer is 0, the same as for an animation that has just ended.
int GetEntityTimeToFinishAnim(lua_State* L) {
  ScriptArgs args(L, "GetEntityTimeToFinishAnim");
  ModelObject* object = AsModel(args.Entity(1));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  const ModelInstance& model = object->GetModelInstance();
  const AnimatedModel* engine = model.GetModel();
  lua_pushinteger(L, engine ? model.GetAnimationLength() - engine->m_time : 0);
  return 1;
}

// A material definition is recognised by its class id alone; it does not have to be an object with
// a model.
int ResetMaterialAnim(lua_State* L) {
  ScriptArgs args(L, "ResetMaterialAnim");
  LevelObject* object = args.Entity(1);
  if (!args.Done()) return 0;
  if (!object || object->GetClassId() != MaterialDef::kRecordType) return args.Refuse(1, "material definition");
  static_cast<MaterialDef*>(object)->ResetAnimations();
  return 0;
}

// ---- Movement, paths and facing ----

int RunPath(lua_State* L) {
  // Any level object will do, with or without a model, but the second argument must be a path
  // record, since its curve is what gets passed on. The first reference that fails is the one
  // named in the log.
  ScriptArgs args(L, "RunPath");
  LevelObject* object = args.Entity(1);
  LevelObject* path = args.Entity(2);
  const int32_t duration = args.Int(3);
  args.Int(4);  // read and not used
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object");
  if (!path || path->GetClassId() != Path::kRecordType) return args.Refuse(2, "path");
  // A skipped cinematic puts the object at the path's end at once.
  object->RunPath(static_cast<Path*>(path)->GetCurve(), ScriptHost::IsFastForwarding() ? 0 : duration);
  return 0;
}

// The second argument is not the path itself but another object, whose placement supplies the
// attachment that is copied to the first.
int AttachToPath(lua_State* L) {
  ScriptArgs args(L, "AttachToPath");
  ModelObject* object = AsModel(args.Entity(1));
  PlacementBlock* source = PlacementOf(args.Entity(2));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!source) return args.Refuse(2, "object with a placement");
  object->CopyPathAttachment(*source);
  return 0;
}

// As in AttachToPath, the second object only lends its placement, and without one the call is
// refused.
int DettachFromPath(lua_State* L) {
  ScriptArgs args(L, "DettachFromPath");
  ModelObject* object = AsModel(args.Entity(1));
  PlacementBlock* source = PlacementOf(args.Entity(2));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!source) return args.Refuse(2, "object with a placement");
  object->DetachFromPath(*source);
  return 0;
}

int SetStateInPath(lua_State* L) {
  ScriptArgs args(L, "SetStateInPath");
  PlacementBlock* placement = PlacementOf(args.Entity(1));
  const int32_t state = args.Int(2);
  if (!args.Done()) return 0;
  if (!placement) return args.Refuse(1, "object with a placement");
  // A negative state, or an object not on a path at the moment, leaves the state untouched and
  // logs nothing.
  if (state >= 0 && placement->IsOnPath()) placement->m_pathState = state;
  return 0;
}

// Returns the travel time in ms. The target needs no model, and its position is read once here, so
// the object does not follow a target that moves later.
int MoveEntityToEntity(lua_State* L) {
  ScriptArgs args(L, "MoveEntityToEntity");
  ModelObject* object = AsModel(args.Entity(1));
  LevelObject* target = args.Entity(2);
  const float speed = args.Float(3);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object");
  lua_pushinteger(L, MoveToward(*object, PositionOf(*target), speed));
  return 1;
}

int MoveEntity(lua_State* L) {
  ScriptArgs args(L, "MoveEntity");
  ModelObject* object = AsModel(args.Entity(1));
  LevelObject* from = args.Entity(2);
  LevelObject* to = args.Entity(3);
  const int32_t duration = args.Int(4);
  // Parts of the duration, in percent: together no more than all of it.
  const int32_t acceleration = std::clamp(args.Int(5), 0, 100);
  // Depends on the acceleration already being limited: 70 and 50 become 70 and 30, and an
  // acceleration of 100 leaves 0 for this part.
  const int32_t deceleration = std::clamp(args.Int(6), 0, 100 - acceleration);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!from) return args.Refuse(2, "object");
  if (!to) return args.Refuse(3, "object");
  // The move begins at the second argument's position, not where the object stands now.
  object->StartMove(PositionOf(*from), PositionOf(*to), duration, acceleration, deceleration);
  return 0;
}

// Like MoveEntityToEntity, but the goal is the nearest dummy of the target's model, so the target
// must have a model too.
int MoveToClosestEntityPositionDummy(lua_State* L) {
  ScriptArgs args(L, "MoveToClosestEntityPositionDummy");
  ModelObject* object = AsModel(args.Entity(1));
  ModelObject* target = AsModel(args.Entity(2));
  const float speed = args.Float(3);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object with a model");
  float distance = 0.0f;
  const int32_t dummy = NearestDummy(*target, object->GetModelInstance().GetPosition(), distance);
  // No dummy was found: the script gets no value at all, which differs from the 0 it gets for an
  // instant move.
  if (dummy < 0) return 0;
  const Vector3 point = target->GetModelInstance().GetDummyWorldPosition(0, dummy);
  // The same rule for speeds of 0 or less as in MoveToward, which is not called here because the
  // distance is already known from the search.
  if (!(speed > 0.0f)) {
    object->StartMove(point, point, 0, 0, 0);
    lua_pushinteger(L, 0);
    return 1;
  }
  object->MoveTo(point, speed);
  lua_pushinteger(L, MoveTime(distance, speed));
  return 1;
}

// A single placement, not a lasting link: position and rotation are copied once, and later
// movement of the target does not carry the object along.
int LinkToClosestEntityPositionDummy(lua_State* L) {
  ScriptArgs args(L, "LinkToClosestEntityPositionDummy");
  ModelObject* object = AsModel(args.Entity(1));
  ModelObject* target = AsModel(args.Entity(2));
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object with a model");
  float distance = 0.0f;
  const int32_t dummy = NearestDummy(*target, object->GetModelInstance().GetPosition(), distance);
  if (dummy < 0) return 0;
  ModelInstance& model = object->GetModelInstance();
  model.SetPosition(target->GetModelInstance().GetDummyWorldPosition(0, dummy));
  model.SetRotation(target->GetModelInstance().GetDummyWorldRotation(0, dummy));
  return 0;
}

// Needs a model on the object that turns, but only a position from the one it turns to.
int FaceToYaw(lua_State* L) {
  ScriptArgs args(L, "FaceToYaw");
  ModelObject* object = AsModel(args.Entity(1));
  LevelObject* target = args.Entity(2);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object");
  object->FaceToYaw(PositionOf(*target));
  return 0;
}

// Turning about the other axes is not a thing level objects do: the calls only check their
// arguments.
int FaceToPitch(lua_State* L) {
  ScriptArgs args(L, "FaceToPitch");
  ModelObject* object = AsModel(args.Entity(1));
  LevelObject* target = args.Entity(2);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object");
  object->FaceToPitch(PositionOf(*target));
  return 0;
}

int FaceToRoll(lua_State* L) {
  ScriptArgs args(L, "FaceToRoll");
  ModelObject* object = AsModel(args.Entity(1));
  LevelObject* target = args.Entity(2);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object with a model");
  if (!target) return args.Refuse(2, "object");
  object->FaceToRoll(PositionOf(*target));
  return 0;
}

// Bosses are refused, and so is a character without a placement. The flag follows Lua's truth, so
// a script that passes the number 0 switches this on.
int EnableGroundRotation(lua_State* L) {
  ScriptArgs args(L, "EnableGroundRotation");
  Character* character = AsCharacter(args.Entity(1), false);
  const bool flag = args.Flag(2);
  if (!args.Done()) return 0;
  if (!character || !character->GetPlacement()) return args.Refuse(1, "character with a placement");
  character->m_groundRotation = flag;
  return 0;
}

// ---- Effects and props ----

int LightFadeIn(lua_State* L) { return LightFade<true>(L, "LightFadeIn"); }
int LightFadeOut(lua_State* L) { return LightFade<false>(L, "LightFadeOut"); }

int EnableDestructDeco(lua_State* L) {
  ScriptArgs args(L, "EnableDestructDeco");
  LevelObject* object = args.Entity(1);
  const bool flag = args.Flag(2);
  if (!args.Done()) return 0;
  LevelProp* prop = object && object->GetClassId() == LevelProp::kRecordType ? static_cast<LevelProp*>(object) : nullptr;
  // The checks build on each other: the class id allows the cast to LevelProp, and only a prop
  // that says it is destructible may be cast to Destructible below. A destructible without a
  // placement is refused as well.
  if (!prop || !prop->IsDestructible() || !prop->GetPlacement()) return args.Refuse(1, "destructible");
  static_cast<Destructible*>(prop)->SetHitsEnabled(flag);
  return 0;
}

int SpawnImpact(lua_State* L) {
  ScriptArgs args(L, "SpawnImpact");
  const int32_t id = args.DefinitionId(1);
  LevelObject* object = args.Entity(2);
  if (!args.Done()) return 0;
  ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::Get();
  // A missing table and an unknown id both give null and are refused as argument 1.
  ImpactDef* impact = table ? table->Find(id) : nullptr;
  if (!impact) return args.Refuse(1, "impact definition");
  if (!object) return args.Refuse(2, "object");
  const ModelObject* model = AsModel(object);
  // An object without a model has no rotation to lend, so a default-constructed one is used and
  // the impact still spawns.
  const Quaternion rotation = model ? model->GetModelInstance().GetRotation() : Quaternion();
  ImpactDef::Spawn(impact, PositionOf(*object), rotation, true);
  return 0;
}

int SpawnOrbs(lua_State* L) {
  ScriptArgs args(L, "SpawnOrbs");
  LevelObject* object = args.Entity(1);
  const int32_t id = args.DefinitionId(2);
  int32_t count = args.Int(3);
  if (!args.Done()) return 0;
  if (!object) return args.Refuse(1, "object");
  // Zero or a negative count is a quiet no-op, checked before the orb manager is asked for.
  if (count <= 0) return 0;
  OrbMgr* orbs = OrbMgr::Get();
  if (!orbs) return 0;
  // More orbs than the pool holds would only take the same orbs again and again.
  if (count > OrbMgr::kPoolSize) {
    Log("script: SpawnOrbs: %d orbs asked for; %d spawn, as many as the orb pool holds", count, OrbMgr::kPoolSize);
    count = OrbMgr::kPoolSize;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Read afresh for every orb, so whatever Spawn does to the array or the object cannot carry a
    // stale position into the next round.
    float position[3] = {0.0f, 0.0f, 0.0f};
    object->GetPosition(position);
    orbs->Spawn(id, position);
  }
  return 0;
}

}  // namespace script_objects
