// LightDef and LevelLight (record type 54). A LightDef block reads a light's description from the
// record's "Params" (kind, attenuations, radius, the three colours scaled by their intensities,
// fade times). A LevelLight places that light (placement "Position") as a DynamicLight that
// shines exactly while the object is visible, enabled and not hidden by its visibility cell. An
// ordinary light joins the LightMgr at start; a template never shines itself and only gives
// timed copies (SpawnCopy, SpawnCopyRotated) to orbs, impacts and other effects.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/ModelObject.h"
#include "scene/Light.h"

class DynamicLight;

class LightDef final : public DefinitionBlock {
 public:
  LightDef() = default;
  ~LightDef() = default;
  LightDef(const LightDef&) = delete;
  LightDef& operator=(const LightDef&) = delete;

  void Load(const LevelNode& record) override;
  // Each 8-bit channel, alpha included, times the intensity, truncated and limited to 0..255.
  static uint32_t ScaleColour(uint32_t argb, float intensity);

  int32_t m_fadeInTime = 0;
  int32_t m_fadeOutTime = 0;
  LightParams m_params;
};

// Its model instance answers through the light: showing, cell hiding, moves and the position
// and rotation queries are the light's.
class LevelLight : public ModelObject, private ModelHooks {
 public:
  static constexpr int32_t kRecordType = 54;

  LevelLight();
  ~LevelLight() override;

  // Registers the kind with the level object factory.
  static void RegisterLevelKind();

  void Start() override;
  void SetEnabled(bool enabled) override;
  // Follows a bound or path-running placement with the light's position (not its rotation).
  void Update(int32_t dtMs) override;
  void Load(LevelNode* record) override;
  void PrepareRender() override {}
  // Brings the light's transform up to date, then the model object's state.
  bool SaveState(Stream& out) override;

  void SetVisible(bool visible);
  void SetHiddenByCell(bool hidden);
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  // The position and rotation of the light's engine node; the origin and no turn without one.
  Vector3 GetLightPosition() const;
  Quaternion GetLightRotation() const;
  // Makes the object visible and enabled, then fades the light on (unless hidden by its cell) or
  // off over the time (ms). The scripts' "LightFadeIn" and "LightFadeOut".
  void StartFade(bool on, int32_t timeMs);
  // A switched-on copy at the position with the lifetime (ms; negative counts steps), added to
  // the light manager. Its index; -1 when none was created.
  int32_t SpawnCopy(const Vector3& position, int32_t lifetime);
  // SpawnCopy, then turned by the rotation.
  int32_t SpawnCopyRotated(const Vector3& position, const Quaternion& rotation, int32_t lifetime);

  LightDef* GetDefinition() const { return m_def; }
  DynamicLight* GetLight() const { return m_light; }
  bool IsTemplate() const { return m_isTemplate; }

 private:
  void ApplyShiningRule();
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
    out = GetLightPosition();
    return true;
  }
  bool OnModelGetRotation(Quaternion& out) const override {
    out = GetLightRotation();
    return true;
  }

  bool m_isTemplate = false;
  LightDef* m_def = nullptr;        // owned
  // Owned by this object until the light manager takes it at Start; from then on the manager
  // deletes it (when this object is deleted first, it asks the manager to remove it).
  DynamicLight* m_light = nullptr;
  int32_t m_managerIndex = -1;      // the light's slot in the manager, -1 while not handed over
};
