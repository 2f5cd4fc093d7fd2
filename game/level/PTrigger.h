// PTrigger: the player trigger (record types 119 and 185). Each step it tests the hero against
// its box and fires the script events "OnEnter", "OnExit", "WhileIn", "WhileOut", "OnBackFace"
// and "OnInteract" by its type: 1 volume, 2 one-way face, 3 two-way face, 4 interaction, 5 claw
// point (type 4 with interaction icon 3). Type 185 is the same record read as type 4.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SwitchableObject.h"

class MainCharacter;
class ModelObject;
class ParticleEmitterObject;
class PathCurve;
class ScriptHost;
class ScriptInstance;

class PTrigger : public SwitchableObject {
 public:
  static constexpr int32_t kRecordType = 119;
  static constexpr int32_t kForcedRecordType = 185;
  enum Type : int32_t { kVolume = 1, kOneWayFace = 2, kTwoWayFace = 3, kInteraction = 4, kClawPoint = 5 };
  static constexpr int32_t kClawIcon = 3;
  static constexpr uint32_t kNeedsClawState = 1;

  explicit PTrigger(ScriptHost* host);
  ~PTrigger() override;

  static void RegisterLevelKind();
  // The request mask of a trigger type; 0 for an unknown one.
  static uint32_t MaskOfType(int32_t type);

  // SwitchableObject::Load, the type (4 when forced, else "PTriggerType"), the keys it needs,
  // then the event scripts.
  void LoadRecord(LevelNode* record, bool forceInteraction);
  void Start() override;
  void Update(int32_t dtMs) override;
  // A restored hero inside gets "OnEnter" again.
  bool LoadState(Stream& in) override;
  void GetPosition(float (&out)[3]) const override;
  LevelObject* GetParent() const override { return m_placement.m_parent; }
  bool HasPlacement() const override { return true; }

  // Interactions that need the claw state wait for a hero state that allows it (bit 0 of its
  // state flags: a jump or a fall).
  bool CanInteract() const;
  // What the step does with the volume's result bits.
  void HandleVolume(uint32_t bits);
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  Quaternion GetRotation() const;

  int32_t GetType() const { return m_type; }
  int32_t GetInteractionIcon() const { return m_interactionIcon; }
  ScriptInstance* GetScript() const { return m_script.get(); }
  bool IsClawPointActive() const { return m_clawActiveEffect >= 0; }

 private:
  void FireEvent(int32_t event);
  // On the ground and with no parasite on him.
  bool IsHeroReadyToInteract() const;
  void SetInteractHighlight(bool on);
  void SetClawPointActive(bool on);
  void SetClawInTriggerEffect(bool on);
  // The camera manager switches to camera 1 or 2 with its transition time (a camera that could
  // not be found switches nothing).
  void SwitchToCamera(int32_t which);
  CameraConfig* LinkCamera(bool set, bool usePreset, int32_t presetId, const char* key, CameraConfig& inlineCamera);

  PlacementBlock m_placement;
  CollisionBlock m_box;
  std::unique_ptr<ScriptInstance> m_script;
  ScriptHost* m_host = nullptr;  // creator context, not owned
  MainCharacter* m_hero = nullptr;  // not owned
  ModelObject* m_clawPoint = nullptr;
  PathCurve* m_clawPath = nullptr;
  ParticleEmitterObject* m_clawActiveEmitter = nullptr;
  ParticleEmitterObject* m_clawInTriggerEmitter = nullptr;
  int32_t m_type = 0;
  int32_t m_cameraPreset1 = 0;
  int32_t m_cameraPreset2 = 0;
  int32_t m_transitionTime1 = 0;
  int32_t m_transitionTime2 = 0;
  int32_t m_inputAxisUpdate1 = 0;
  int32_t m_inputAxisUpdate2 = 0;
  int32_t m_interactionIcon = -1;
  int32_t m_clawPointId = 0;
  int32_t m_clawPointActiveAnim = -1;
  int32_t m_rememberedAnim = -1;
  int32_t m_clawPathId = 0;
  int32_t m_clawTime = 0;
  int32_t m_clawActiveEmitterId = 0;
  int32_t m_clawInTriggerEmitterId = 0;
  int32_t m_clawActiveEffect = -1;
  int32_t m_clawInTriggerEffect = -1;
  uint32_t m_flags = 0;
  bool m_setCamera = false;
  bool m_setCamera2 = false;
  bool m_usePreset = false;
  bool m_usePreset2 = false;
  // Camera 1 and 2: the inline "Camera"/"Camera2" configurations, or borrowed from a preset's
  // camera data.
  CameraConfig m_inlineCamera1;
  CameraConfig m_inlineCamera2;
  CameraConfig* m_camera1 = nullptr;
  CameraConfig* m_camera2 = nullptr;
};
