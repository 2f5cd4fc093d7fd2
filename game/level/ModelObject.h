// ModelObject: the base of level objects that show a model: a LevelObject with an embedded
// ModelInstance, a placement read from "Position" and a model block read from "Model". It adds
// the object-level effects that follow the model: a timed straight move (accelerate, cruise,
// decelerate), runtime emitters stuck to the model's "DummyE_" nodes, and up to 15 effect slots
// that keep emitters on model nodes (hit impacts); and its checkpoint state.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelObject.h"
#include "game/level/ModelInstance.h"

class ModelBlock;
class PlacementBlock;
class SceneNode;

class ModelObject : public LevelObject {
 public:
  static constexpr int32_t kEffectCapacity = 15;
  // The dummy group of the emitter nodes ("DummyE_").
  static constexpr int kEmitterDummyGroup = 13;
  enum MoveMode : int32_t { kMoveNone = 0, kMoveAccelerating = 1, kMoveCruising = 2, kMoveDecelerating = 3 };

  ModelObject();
  ~ModelObject() override;

  // Setup with both halves.
  void Start() override;
  void Update(int32_t dtMs) override;
  // Creates the placement and (when owned) the model block and reads "Position" and "Model".
  void Load(LevelNode* record) override;
  // The model's root position.
  void GetPosition(float (&out)[3]) const override;
  void PrepareRender() override;
  // The model instance, then its engine model, then the model's pose data.
  void PrefetchPrepare(int stage) const override;
  bool HasModel() const override { return true; }
  bool HasPlacement() const override { return true; }
  // The enabled switch, the model instance, the placement, then the timed move.
  bool SaveState(Stream& out) override;
  // The same order; afterwards the placement takes the model's root transform. A move mode out
  // of range is skipped (no move runs); false when the record is cut short.
  bool LoadState(Stream& in) override;
  LevelObject* GetParent() const override;
  // Stops a timed move and hands the curve to the placement; with a curve the model follows at once.
  void RunPath(PathCurve* path, int32_t durationMs) override;

  virtual void OnStateEntered(int32_t state) { (void)state; }
  virtual void OnStateLeft(int32_t state) { (void)state; }
  // Where others aim at this object: its position here; characters return an aim point.
  virtual Vector3 GetTargetPoint() const;
  virtual void CopyPathAttachment(const PlacementBlock& source);
  virtual void DetachFromPath(const PlacementBlock& source);
  virtual PlacementBlock* GetPlacement() const { return m_placement; }
  // Called when another object's placement binds to this one; props keep a list.
  virtual void AddAttachedObject(PlacementBlock* placement) { (void)placement; }

  // The start sequence: initialise loads the model and places it, play starts the block's
  // animation.
  void Setup(bool playAnimation, bool initialiseModel);
  // A straight move over durationMs with the given percentages of it spent accelerating and
  // decelerating; a duration of 0 or less jumps to the target.
  void StartMove(const Vector3& from, const Vector3& to, int32_t durationMs, int32_t accelerationPercent,
                 int32_t decelerationPercent);
  // A steady move from the model's position at speed units per second; a speed of 0 or less is
  // refused (logged).
  void MoveTo(const Vector3& target, float speed);
  // Turns the model about the vertical axis towards the point (the placement keeps its rotation).
  void FaceToYaw(const Vector3& point);
  // Script bindings that turn nothing.
  void FaceToPitch(const Vector3& point) { (void)point; }
  void FaceToRoll(const Vector3& point) { (void)point; }
  // Runtime emitters (EmmiterMgr indices) on the "DummyE_" nodes: setting one finishes the
  // emitter the slot held; a slot outside the nodes is ignored.
  void SetDummyEmitter(int32_t index, int32_t emitterIndex);
  void StopDummyEmitters();
  // Keeps a runtime emitter on a model node; dropped when all 15 slots are in use.
  void AttachEffect(int32_t emitterIndex, SceneNode* node);
  // Empties the effect slots without touching their emitters.
  void ResetEffects();
  void FreeModelBlock();

  // Bits 8 and 9 of the object's address (0 to 3) spread the skipped pose evaluations of
  // animated props over frames. Tests put a source of their own in its place (null restores it).
  using StaggerSource = int32_t (*)(const ModelObject& object);
  static void SetStaggerSource(StaggerSource source) { s_staggerSource = source; }
  int32_t GetStagger() const;

  ModelInstance& GetModelInstance() { return m_model; }
  const ModelInstance& GetModelInstance() const { return m_model; }
  ModelBlock* GetModelBlock() const { return m_modelBlock; }
  int32_t GetEffectCount() const { return m_effectCount; }
  int32_t GetEffectEmitter(int32_t slot) const;
  int32_t GetMoveMode() const { return m_moveMode; }
  int32_t GetDummyEmitterCount() const { return static_cast<int32_t>(m_dummyEmitters.size()); }
  int32_t GetDummyEmitter(int32_t index) const;
  bool AreDummyEmittersActive() const { return m_dummyEmittersActive; }

 protected:
  void UpdateEffects();
  void UpdateDummyEmitters();
  void AdvanceMove(int32_t dtMs);
  // The step without the model instance's own update: moves, placement, emitters and effects.
  void UpdateAroundModel(int32_t dtMs);

  ModelInstance m_model;
  PlacementBlock* m_placement = nullptr;  // owned
  ModelBlock* m_modelBlock = nullptr;     // owned when m_ownsModelBlock
  bool m_ownsModelBlock = true;
  bool m_dummyEmittersActive = false;
  std::vector<EmitterHandle> m_dummyEmitters;  // one per "DummyE_" node
  int32_t m_moveMode = kMoveNone;
  Vector3 m_moveFrom;
  Vector3 m_moveAccelerationEnd;
  Vector3 m_moveDecelerationStart;
  Vector3 m_moveTarget;
  int32_t m_moveClock = 0;
  int32_t m_cruiseTime = 0;
  int32_t m_accelerationTime = 0;
  int32_t m_decelerationTime = 0;
  float m_moveSpeed = 0.0f;  // units per millisecond
  float m_acceleration = 0.0f;
  float m_deceleration = 0.0f;
  bool m_effectsActive = false;
  EmitterHandle m_effectEmitters[kEffectCapacity];
  SceneNode* m_effectNodes[kEffectCapacity] = {};
  int32_t m_effectCount = 0;
  int32_t m_nextEffectSlot = 0;

 private:
  static inline StaggerSource s_staggerSource = nullptr;
};
