// ModelObject: the base of level objects that show a model: a LevelObject with an embedded
// ModelInstance, a placement read from "Position" and a model block read from "Model". It also
// keeps up to 15 effect slots that hold runtime particle emitters on model nodes (hit impacts).
// Timed moves, "DummyE_" emitters, placement binding and checkpoint state of the model arrive
// with the kinds that need them.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/LevelObject.h"
#include "game/level/ModelInstance.h"

class ModelBlock;
class PlacementBlock;
class SceneNode;

class ModelObject : public LevelObject {
 public:
  static constexpr int32_t kEffectCapacity = 15;

  ModelObject();
  ~ModelObject() override;

  // Setup with both halves.
  void Start() override;
  void Update(int32_t dtMs) override;
  // Creates the placement and (when owned) the model block and reads "Position" and "Model".
  void Load(LevelNode* record) override;
  void GetPosition(float (&out)[3]) const override;
  void PrepareRender() override;
  bool HasModel() const override { return true; }
  bool HasPlacement() const override { return true; }
  LevelObject* GetParent() const override;

  // The start sequence: initialise loads the model and places it, play starts the block's
  // animation.
  void Setup(bool playAnimation, bool initialiseModel);
  // Keeps a runtime emitter on a model node; dropped when all 15 slots are in use.
  void AttachEffect(int32_t emitterIndex, SceneNode* node);
  void FreeModelBlock();

  ModelInstance& GetModelInstance() { return m_model; }
  const ModelInstance& GetModelInstance() const { return m_model; }
  PlacementBlock* GetPlacement() const { return m_placement; }
  ModelBlock* GetModelBlock() const { return m_modelBlock; }
  int32_t GetEffectCount() const { return m_effectCount; }
  int32_t GetEffectEmitter(int32_t slot) const;

 protected:
  void UpdateEffects();

  ModelInstance m_model;
  PlacementBlock* m_placement = nullptr;  // owned
  ModelBlock* m_modelBlock = nullptr;     // owned when m_ownsModelBlock
  bool m_ownsModelBlock = true;
  bool m_effectsActive = false;
  int32_t m_effectEmitters[kEffectCapacity] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  SceneNode* m_effectNodes[kEffectCapacity] = {};
  int32_t m_effectCount = 0;
  int32_t m_nextEffectSlot = 0;
};
