// Scenery props: start, reset, the deferred animation start and the property animation that
// moves them.
#include "game/level/LevelProp.h"

#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"

namespace {

// Moved this far (squared) since the last refresh, the visibility-cell mask is recomputed.
constexpr float kCellRefreshMovement = 225.0f;

}  // namespace

void LevelProp::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, 0, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    LevelProp* prop = new (std::nothrow) LevelProp();
    if (prop) prop->Load(&record);
    return prop;
  });
}

void LevelProp::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kAnimation("Animation"), kEnabled("animEnabled");
  record->GetTypedTable(kAnimation, m_propertyAnimation);
  bool playing = true;
  record->GetPropertyBool(kEnabled, playing);
  m_propertyAnimation.m_playing = playing;
  static const InternedString kMaterial("Material"), kNodeMaterials("NodeMaterials");
  int32_t material = -1;
  record->GetPropertyInt(kMaterial, material);
  m_model.SetMaterial(material);
  if (material < 0) {
    IdList nodeMaterials;
    nodeMaterials.header = -1;
    if (record->GetIdList(kNodeMaterials, nodeMaterials)) m_model.SetNodeMaterials(nodeMaterials);
  }
}

void LevelProp::PrepareRender() {
  ModelObject::PrepareRender();
  if (m_model.IsVisible()) m_model.RefreshMaterials();
}

void LevelProp::Start() {
  const bool play = !s_deferAnimations;
  Setup(play, true);
  m_animationStarted = play;
  m_propertyAnimation.Seek(0);
}

void LevelProp::Update(int32_t dtMs) {
  ModelObject::Update(dtMs);
  if (m_propertyAnimation.GetTrackCount() > 0 && m_propertyAnimation.GetKeyCount() > 0 && m_propertyAnimation.m_playing) {
    m_propertyAnimation.Advance(dtMs);
  }
}

bool LevelProp::ClearChanges() {
  m_animatedChanged = false;
  if (m_placement) {
    m_animatedPosition = m_placement->m_position;
    m_animatedRotation = m_placement->m_rotation;
  } else {
    m_animatedPosition = m_model.GetPosition();
    m_animatedRotation = m_model.GetRotation();
  }
  return true;
}

bool LevelProp::SetProperty(PropertyAnimationTrack& track, const void* value) {
  if (!track.boundProperty) {
    if (CompareNoCase(track.name, "Position/Position") == 0 && (track.type == 64 || track.type == 32)) {
      track.boundProperty = &m_animatedPosition;
    } else if (CompareNoCase(track.name, "Position/Rotation") == 0 && track.type == 128) {
      track.boundProperty = &m_animatedRotation;
    } else {
      return false;
    }
  }
  float v[4];
  if (track.boundProperty == &m_animatedPosition) {
    std::memcpy(v, value, 12);
    m_animatedPosition = Vector3(v[0], v[1], v[2]);
  } else {
    std::memcpy(v, value, 16);
    m_animatedRotation = Quaternion(v[0], v[1], v[2], v[3]);
  }
  m_animatedChanged = true;
  return true;
}

bool LevelProp::ApplyChanges() {
  if (!m_animatedChanged) return true;
  const Vector3 current = m_placement ? m_placement->m_position : m_model.GetPosition();
  m_accumulatedMovement += (m_animatedPosition - current).LengthSquared();
  if (m_placement) {
    m_placement->m_position = m_animatedPosition;
    m_placement->m_rotation = m_animatedRotation;
  }
  m_model.SetPosition(m_animatedPosition);
  m_model.SetRotation(m_animatedRotation);
  if (m_accumulatedMovement >= kCellRefreshMovement) {
    m_accumulatedMovement = 0.0f;
    m_model.m_transformChanged = true;
  } else {
    m_model.m_transformChanged = false;
  }
  return true;
}

void LevelProp::Reset() {
  if (m_animationStarted) return;
  Setup(true, false);
  m_animationStarted = true;
}
