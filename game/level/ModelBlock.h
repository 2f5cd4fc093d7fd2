// ModelBlock: the property block that names a level object's model (its index in the model
// pack) and the animation it starts with, with the level-of-detail factor, the face-camera mode
// and the loop switch. Effect models (impacts, props) are spawned from such blocks.
#pragma once
#include <cstdint>

#include "game/level/DefinitionBlock.h"

class ModelBlock : public DefinitionBlock {
 public:
  ModelBlock() = default;
  ModelBlock(const ModelBlock&) = default;
  ModelBlock& operator=(const ModelBlock&) = default;
  // A collectable definition is a model block too and is deleted through either type.
  virtual ~ModelBlock() = default;

  // "Model", "Animation", "LOD_Factor", "FaceCamera", "Loop"; a missing key keeps its default.
  void Load(const LevelNode& record) override;
  // A new block with the same five values; null when out of memory.
  ModelBlock* Clone() const;

  int32_t m_modelId = -1;      // 0 or below: no model
  int32_t m_animationId = -1;  // 0 or below: none
  float m_lodFactor = 1.0f;
  int32_t m_faceCamera = 0;  // 0 none, 1 about the vertical axis, 2 fully
  bool m_loop = false;
};
