// ModelInstance: the component that ties a game object to one animated engine model loaded from
// the model cache by pack index. It plays animations with cross-fades, keeps the model shown
// exactly while it is visible, not hidden by its visibility cell and allowed to draw, turns it
// towards the camera on request and sorts the model's dummies into 28 groups by name prefix.
// Level materials are applied once the material manager exists (material ids are kept).
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class AnimatedModel;
class Animation;
class DummyRecord;
class MaterialLayerState;
class SceneNode;

class ModelInstance {
 public:
  static constexpr int kDummyGroupCount = 28;

  ModelInstance();
  // Releases the engine model to the model cache.
  virtual ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  // The prefix of a dummy group ("Position_Dummy" for 0 ...); "" outside 0 to 27.
  static const char* DummyGroupPrefix(int group);

  // Only when no model is loaded: an animated instance of the model pack's entry, joined to the
  // application's scene with its distance cutoff on, dummies sorted. False (logged) when the
  // cache has no such model.
  bool LoadModel(int32_t modelId);
  // Gives the engine model back to the model cache (its prototype stays) and forgets it.
  void ReleaseModel();

  // Below 1 stops playing (the pose stays). Otherwise starts the animation of that pack index;
  // restarting the running one fades over at least 100 ms. An index the cache cannot provide
  // leaves the animation null and the id unchanged.
  virtual void PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs);
  virtual void SetVisible(bool visible);
  virtual void SetHiddenByCell(bool hidden);
  virtual void SetDrawEnabled(bool enabled);
  // Moves the root node unless every axis is within 5e-5 of where it is.
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  virtual void OnAnimationStarted() {}
  // The root node's position and rotation; origin and identity without a model.
  virtual Vector3 GetPosition() const;
  virtual Quaternion GetRotation() const;

  void SetAnimationTime(int32_t ms);

  // Animation control of the character state machines.
  // Cross-fade time of the next animation start (0 cuts).
  void SetBlendTime(int32_t ms);
  // Plays only start..end of the current animation and moves the time to start.
  void SetAnimationRange(int32_t startMs, int32_t endMs);
  // The part that repeats when the animation loops.
  void SetLoopRange(int32_t startMs, int32_t endMs);
  // Length in ms of the current animation range, 0 without an engine model.
  int32_t GetAnimationLength() const;
  // The engine model's time of this and of the previous step (0 and 0 without a model).
  int32_t GetAnimationTime() const;
  int32_t GetPreviousAnimationTime() const;
  bool IsAnimationFinished() const;
  bool IsAnimationLooping() const;
  // The engine model's level-of-detail distances become its defaults times the factor.
  void SetLodFactor(float factor);

  // The whole-model material (a MaterialDef id, -1 for the per-node table).
  void SetMaterial(int32_t materialId) { m_materialId = materialId; }
  // Resolves and applies the level material; without the material manager nothing resolves.
  void ApplyMaterial();
  void FreeNodeMaterials() { m_nodeMaterialIds.clear(); }
  void ClearMaterialLayer() { m_materialLayer = nullptr; }

  // Per step: face the camera, keep the model shown, advance the animation.
  void Update(int32_t dtMs);
  // Per drawn frame: evaluates the pose of a shown, animated model.
  void PrepareRender();

  // Empties the groups and fills them again from the model's dummy records.
  void BuildDummyTables();
  // The dummy record of a group member; null when missing.
  DummyRecord* GetDummy(int group, int index) const;
  int32_t GetDummyCount(int group) const;

  AnimatedModel* GetModel() const { return m_model; }
  Animation* GetAnimation() const { return m_animation; }
  bool IsVisible() const { return m_visible; }
  bool IsHiddenByCell() const { return m_hiddenByCell; }
  // The visibility cells the model touches (0: seen from everywhere), recomputed when stale.
  uint32_t GetCellMask() const { return m_cellMask; }
  bool IsCellMaskStale() const { return m_cellMaskStale; }
  void MarkCellMaskStale() { m_cellMaskStale = true; }
  void UpdateCellMask();
  bool IsDrawEnabled() const { return m_drawEnabled; }
  bool IsDrawable() const { return m_visible && !m_hiddenByCell && m_drawEnabled; }
  int32_t GetMaterialId() const { return m_materialId; }
  int32_t GetAnimationId() const { return m_animationId; }

  int32_t m_faceCamera = 0;  // 0 none, 1 about the vertical axis, 2 fully
  bool m_staticPose = false;
  bool m_transformChanged = true;
  uint32_t m_cellMask = 0;
  bool m_restoreShown = false;
  bool m_placementDrivesModel = false;
  int32_t m_targetPercent = -1;
  float m_animationClock = 0.0f;

 private:
  void ApplyShown();

  AnimatedModel* m_model = nullptr;
  Animation* m_animation = nullptr;
  MaterialLayerState* m_materialLayer = nullptr;  // not owned
  std::vector<int32_t> m_nodeMaterialIds;
  int32_t m_materialId = -1;
  bool m_visible = true;
  bool m_hiddenByCell = false;
  bool m_cellMaskStale = true;
  bool m_drawEnabled = true;
  int32_t m_animationId = -1;
  std::vector<DummyRecord*> m_dummyGroups[kDummyGroupCount];
};
