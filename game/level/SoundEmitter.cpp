// Sound emitters: the definition copy, following the placement and the stops and restarts.
#include "game/level/SoundEmitter.h"

#include <new>

#include "core/InternedString.h"
#include "core/Stream.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PlacementStep.h"
#include "game/level/SpatialCellMgr.h"

namespace {
// The box round the sound point that the visibility cells are asked about.
constexpr float kCellProbeHalfSize = 0.5f;
}  // namespace

// The maker loads the emitter at once. Start later copies the sound definition, Begin places and
// starts the sound, and Update keeps it at the placement. Null is returned when out of memory.
void SoundEmitter::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SoundEmitter* emitter = new (std::nothrow) SoundEmitter();
    if (emitter) emitter->Load(&record);
    return emitter;
  });
}

void SoundEmitter::Load(LevelNode* record) {
  LevelObject::Load(record);
  delete m_placement;
  m_placement = new PlacementBlock();
  // Started with the object, so that a bound or path-attached emitter resolves what it follows.
  AttachBlock(m_placement);
  if (!record) return;
  // Only the id is kept here; Start looks it up in the definition table.
  record->GetPropertyInt(InternedString("SoundDef"), m_soundId);
  record->LoadBlock(InternedString("Position"), *m_placement);
  bool playAtStart = false;
  record->GetPropertyBool(InternedString("PlayAtStart"), playAtStart);
  m_playAtStart = playAtStart ? 1 : 0;
}

void SoundEmitter::Start() {
  LevelObject::Start();
  const ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::GetOrCreate();
  // An unknown id leaves m_sound as it was built, without an error.
  if (const SoundDef* definition = table ? table->Find(m_soundId) : nullptr) m_sound.CopyFrom(*definition);
  m_playing = m_playAtStart;
}

void SoundEmitter::Begin() {
  // The position comes first, because Play is given the sound point on the next lines.
  if (m_placement) SetPosition(m_placement->m_position);
  if (m_playing && !m_sound.IsPlaying()) {
    m_sound.Play(&m_soundPosition.x);
    m_playing = 1;
  }
}

// Brings back a sound that was cut by disabling or hiding, but only if it is still wanted.
void SoundEmitter::Resume() {
  if (m_playing) m_sound.Play(&m_soundPosition.x);
}

void SoundEmitter::SetEnabled(bool enabled) {
  LevelObject::SetEnabled(enabled);
  if (!enabled) {
    // m_playing is left set on purpose of Resume, which reads it when the emitter is enabled
    // again.
    m_sound.Stop(0.0f);
  } else {
    Resume();
  }
}

void SoundEmitter::Update(int32_t dtMs) {
  // The cell mask is worked out again only when the placement moved, while the sound gets its
  // position every step.
  if (m_placement && StepPlacement(*m_placement, dtMs).moved) SetPosition(m_placement->m_position);
  m_sound.Update(dtMs, &m_soundPosition.x);
}

void SoundEmitter::GetPosition(float (&out)[3]) const {
  out[0] = m_soundPosition.x;
  out[1] = m_soundPosition.y;
  out[2] = m_soundPosition.z;
}

void SoundEmitter::SetVisible(bool visible) {
  m_model.SetVisibleFlag(visible);
  if (!visible) {
    m_sound.Stop(0.0f);
  } else {
    Resume();
  }
}

void SoundEmitter::SetHiddenByCell(bool hidden) {
  m_model.SetHiddenByCellFlag(hidden);
  // Showing the cell again brings nothing back: the sound waits for the next enable or show.
  if (hidden) m_sound.Stop(0.0f);
}

void SoundEmitter::SetPosition(const Vector3& position) {
  m_soundPosition = position;
  const float h = kCellProbeHalfSize;
  // A box one unit wide round the point: x = 10 asks about 9.5 to 10.5.
  const float box[6] = {position.x - h, position.y - h, position.z - h, position.x + h, position.y + h, position.z + h};
  m_model.m_cellMask = SpatialCellMgr::GetOverlapMask(box);
  m_model.m_transformChanged = false;
}

void SoundEmitter::Play() {
  // A sound already running is neither restarted nor moved.
  if (m_sound.IsPlaying()) return;
  m_sound.Play(&m_soundPosition.x);
  m_playing = 1;
}

void SoundEmitter::Stop() {
  if (!m_playing) return;
  m_sound.Stop(0.0f);
  // Clearing the flag keeps a later enable or show from starting the sound again.
  m_playing = 0;
}

bool SoundEmitter::SaveState(Stream& out) {
  const bool ok = LevelObject::SaveState(out);
  // The flag is written even if the base part failed, and success needs both. LoadState must read
  // in this same order.
  return WriteU8(out, m_playing) && ok;
}

bool SoundEmitter::LoadState(Stream& in) {
  if (!LevelObject::LoadState(in)) return false;
  uint8_t playing = 0;
  if (!ReadU8(in, playing)) return false;
  // Restores only the wish to play and starts nothing; Begin or Resume acts on it. A failed read
  // leaves the old flag.
  m_playing = playing ? 1 : 0;
  return true;
}
