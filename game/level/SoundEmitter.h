// SoundEmitter (record type 90): plays one SoundDef at a place in the level, at level start with
// "PlayAtStart" or when a script asks. The sound follows a bound or path-running placement and
// stops while the emitter is disabled, hidden or hidden by its visibility cell; the playing flag
// remembers what the level wants, and enabling or showing it again brings the sound back.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/ModelObject.h"
#include "game/sound/SoundDef.h"

// Its model instance answers through the emitter: showing, cell hiding, moves and the position
// and rotation queries are the sound's.
class SoundEmitter : public ModelObject, private ModelHooks {
 public:
  static constexpr int32_t kRecordType = 90;

  SoundEmitter() { m_model.SetHooks(this); }
  ~SoundEmitter() override { m_model.SetHooks(nullptr); }

  static void RegisterLevelKind();

  // "SoundDef", "Position" (a placement of its own, attached so that it starts) and "PlayAtStart".
  void Load(LevelNode* record) override;
  // Copies the definition; nothing plays yet.
  void Start() override;
  // Places the sound and starts it when the level wants it.
  void Begin() override;
  void SetEnabled(bool enabled) override;
  void Update(int32_t dtMs) override;
  void GetPosition(float (&out)[3]) const override;
  void PrepareRender() override {}
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;

  void SetVisible(bool visible);
  // Hidden stops the sound; the cell showing it again leaves it stopped until the next enable
  // or show.
  void SetHiddenByCell(bool hidden);
  // Where the sound plays (no model moves); the cells that hold that point become its mask.
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation) { (void)rotation; }
  Quaternion GetRotation() const { return Quaternion(); }
  const Vector3& GetSoundPosition() const { return m_soundPosition; }

  // The script bindings "PlaySoundEntity" and "StopSoundEntity".
  void Play();
  void Stop();

  bool IsPlayingWanted() const { return m_playing != 0; }
  int32_t GetSoundId() const { return m_soundId; }
  SoundDef& GetSound() { return m_sound; }

 private:
  void Resume();
  bool OnModelVisible(bool visible) override {
    SetVisible(visible);
    return true;
  }
  bool OnModelHiddenByCell(bool hidden) override {
    SetHiddenByCell(hidden);
    return true;
  }
  bool OnModelPosition(const Vector3& position) override {
    SetPosition(position);
    return true;
  }
  bool OnModelRotation(const Quaternion& rotation) override {
    SetRotation(rotation);
    return true;
  }
  bool OnModelGetPosition(Vector3& out) const override {
    out = m_soundPosition;
    return true;
  }
  bool OnModelGetRotation(Quaternion& out) const override {
    out = Quaternion();
    return true;
  }

  int32_t m_soundId = 0;
  SoundDef m_sound;
  Vector3 m_soundPosition;
  uint8_t m_playAtStart = 0;
  uint8_t m_playing = 0;
};
