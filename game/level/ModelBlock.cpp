// Reading a model block and copying it.
#include "game/level/ModelBlock.h"

#include <new>

#include "core/InternedString.h"
#include "game/level/LevelNode.h"

// Fills a block from a level record by key and duplicates it through the copy constructor, so a
// newly added field needs a read in Load but no change in Clone.
void ModelBlock::Load(const LevelNode& record) {
  static const InternedString kModel("Model"), kAnimation("Animation"), kLod("LOD_Factor"), kFace("FaceCamera"),
      kLoop("Loop");
  record.GetPropertyInt(kModel, m_modelId);
  record.GetPropertyInt(kAnimation, m_animationId);
  record.GetPropertyFloat(kLod, m_lodFactor);
  record.GetPropertyInt(kFace, m_faceCamera);
  record.GetPropertyBool(kLoop, m_loop);
}

ModelBlock* ModelBlock::Clone() const { return new (std::nothrow) ModelBlock(*this); }
