// The weapon screen's display models: loading, start, the keyframe animation and its target side.
#include "game/level/WeaponDisplayObject.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelMaterialKeys.h"
#include "game/level/ModelBlock.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"

// Shows a model that a keyframe animation can move and turn, findable by its weapon set id. Load
// builds the animation with this object as its target, Start puts it at time 0 and hides the
// model, and Update advances it while it is playing and has keys. Key values reach the model in
// three steps that share m_animatedPosition and m_animatedRotation: ClearChanges, SetProperty for
// the tracks, then ApplyChanges.
void WeaponDisplayObject::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    WeaponDisplayObject* display = new (std::nothrow) WeaponDisplayObject();
    if (display) display->Load(&record);
    return display;
  });
}

WeaponDisplayObject::~WeaponDisplayObject() { delete m_animation; }

void WeaponDisplayObject::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kSet("WeaponSetId"), kAnimation("Animation"), kEnabled("animEnabled");
  record->GetPropertyInt(kSet, m_weaponSetId);
  // A second Load replaces the animation. If the allocation fails the pointer stays null, which
  // the other methods check for.
  delete m_animation;
  m_animation = new (std::nothrow) PropertyAnimation(this);
  if (m_animation) {
    record->GetTypedTable(kAnimation, *m_animation);
    // Starts from the table's own flag, so "animEnabled" overrides it only when the record has
    // that key.
    bool playing = m_animation->m_playing;
    record->GetPropertyBool(kEnabled, playing);
    m_animation->m_playing = playing;
  }
  LoadModelMaterialKeys(*record, m_model);
}

void WeaponDisplayObject::Start() {
  ModelObject::Start();
  if (m_placement && (!m_modelBlock || m_modelBlock->m_animationId <= 0)) {
    const Vector3& p = m_placement->m_position;
    // A placement within 5e-5 of the origin on all three axes leaves the model where it is.
    if (std::fabs(p.x) > 5e-5f || std::fabs(p.y) > 5e-5f || std::fabs(p.z) > 5e-5f) m_model.SetPosition(p);
  }
  if (m_modelBlock && m_modelBlock->m_modelId > 0) {
    if (AnimatedModel* model = m_model.GetModel()) model->SetCutoff(false);
  }
  if (m_animation) m_animation->Seek(0);
  SetVisible(false);
}

void WeaponDisplayObject::Update(int32_t dtMs) {
  ModelObject::Update(dtMs);
  if (m_animation && m_animation->GetKeyCount() > 0 && m_animation->m_playing) m_animation->Advance(dtMs);
}

void WeaponDisplayObject::PrepareRender() {
  ModelObject::PrepareRender();
  m_model.AddToRenderList();
}

bool WeaponDisplayObject::ClearChanges() {
  m_changed = false;
  // Seeds both values from the model, so when tracks write just one of them, ApplyChanges sets the
  // other to what it already was.
  m_animatedPosition = m_model.GetPosition();
  m_animatedRotation = m_model.GetRotation();
  return true;
}

bool WeaponDisplayObject::SetProperty(PropertyAnimationTrack& track, const void* value) {
  // The names are compared only until the track is bound to one of this object's two values. An
  // unknown name returns false and marks no change.
  if (track.boundProperty != &m_animatedPosition && track.boundProperty != &m_animatedRotation) {
    if (CompareNoCase(track.name, "Position/Position") == 0) track.boundProperty = &m_animatedPosition;
    else if (CompareNoCase(track.name, "Position/Rotation") == 0) track.boundProperty = &m_animatedRotation;
    else return false;
  }
  StorePlacementKey(track, value, m_animatedPosition, m_animatedRotation);
  m_changed = true;
  return true;
}

bool WeaponDisplayObject::ApplyChanges() {
  if (!m_changed) return true;
  // Measured before SetPosition, while the model still has its old place. Squared steps are
  // summed: two moves of 0.5 add up to 0.5.
  m_accumulatedMovement += (m_animatedPosition - m_model.GetPosition()).LengthSquared();
  SetPosition(m_animatedPosition);
  SetRotation(m_animatedRotation);
  if (m_accumulatedMovement >= kCellRefreshMovement) {
    m_accumulatedMovement = 0.0f;
    m_model.m_transformChanged = true;
  } else {
    // Written after both setters, so this value stands: small moves gather until their sum reaches
    // the threshold.
    m_model.m_transformChanged = false;
  }
  return true;
}

WeaponDisplayObject* FindWeaponDisplayObject(int32_t weaponSetId) {
  for (LevelObject* object : WeaponDisplayList) {
    // The class id is checked before the cast because the list holds plain LevelObject pointers.
    // If two displays share an id, the first in the list wins.
    if (object && object->GetClassId() == WeaponDisplayObject::kRecordType) {
      auto* display = static_cast<WeaponDisplayObject*>(object);
      if (display->GetWeaponSetId() == weaponSetId) return display;
    }
  }
  return nullptr;
}
