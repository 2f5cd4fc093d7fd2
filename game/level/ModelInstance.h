// ModelInstance: the component that ties a game object to one animated engine model loaded from
// the model cache by pack index. It plays animations with cross-fades, keeps the model shown
// exactly while it is visible, not hidden by its visibility cell and allowed to draw, turns it
// towards the camera on request, sorts the model's dummies into 28 groups by name prefix and
// answers dummy queries from them, drives the animation towards a target percentage, applies the
// level materials and writes its checkpoint state.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class AnimatedModel;
class Animation;
class DummyRecord;
class Material;
class MaterialLayerState;
struct IdList;
class SceneNode;
class Stream;
struct IdList;

// An object whose component has no model of its own takes the component's transform,
// visibility and cell-mask calls (a particle emitter object moves and hides its emitter).
class ModelRedirect {
 public:
  virtual void SetEmitterPosition(const Vector3& position) = 0;
  virtual void SetEmitterRotation(const Quaternion& rotation) = 0;
  virtual Vector3 GetEmitterPosition() const = 0;
  virtual Quaternion GetEmitterRotation() const = 0;
  virtual void SetEmitterVisible(bool visible) = 0;
  virtual void SetEmitterHidden(bool hidden) = 0;
  virtual void UpdateEmitterCells() = 0;

 protected:
  ~ModelRedirect() = default;
};

// The object a model instance belongs to may take over its model interface: the visibility and
// cell-hiding setters, the animation start, the position and rotation setters, the root-motion
// reset and the position and rotation queries. A
// hook returns true when it has answered the call itself (a character answers for its mount while
// it rides and turns its facing with its model; an orb or turret keeps its parts with the model).
// While a hook runs, its own calls on the instance reach the model.
class ModelHooks {
 public:
  virtual bool OnModelVisible(bool visible) {
    (void)visible;
    return false;
  }
  virtual bool OnModelHiddenByCell(bool hidden) {
    (void)hidden;
    return false;
  }
  virtual bool OnModelPlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) {
    (void)animationId;
    (void)loop;
    (void)restart;
    (void)crossFadeMs;
    return false;
  }
  virtual bool OnModelPosition(const Vector3& position) {
    (void)position;
    return false;
  }
  virtual bool OnModelRotation(const Quaternion& rotation) {
    (void)rotation;
    return false;
  }
  virtual bool OnModelResetRootMotion() { return false; }
  virtual bool OnModelGetPosition(Vector3& out) const {
    (void)out;
    return false;
  }
  virtual bool OnModelGetRotation(Quaternion& out) const {
    (void)out;
    return false;
  }

 protected:
  ~ModelHooks() = default;
};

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
  // Gives the engine model back to the model cache and forgets it; the prototype stays unless
  // dropped (a cinematic prop unloading its model).
  void ReleaseModel(bool dropPrototype = false);

  // Below 1 stops playing (the pose stays). Otherwise starts the animation of that pack index;
  // restarting the running one fades over at least 100 ms. An index the cache cannot provide
  // leaves the animation null and the id unchanged.
  virtual void PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs);
  // The same on the model itself, whatever the owner's hooks (the owner's own start).
  void PlayOwnAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs);
  virtual void SetVisible(bool visible);
  virtual void SetHiddenByCell(bool hidden);
  virtual void SetDrawEnabled(bool enabled);
  // Moves the root node unless every axis is within 5e-5 of where it is.
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  // The root node itself, whatever the redirect and the owner's hooks (the owner's own moves).
  void SetRootPosition(const Vector3& position);
  virtual void OnAnimationStarted() {}
  // The root node's position and rotation; origin and identity without a model.
  virtual Vector3 GetPosition() const;
  virtual Quaternion GetRotation() const;
  // Nothing of its own: the owner's, when it has taken it over.
  virtual void ResetRootMotion();
  // The root node itself, whoever owns the instance.
  void SetRootRotation(const Quaternion& rotation);
  Vector3 GetRootPosition() const;
  Quaternion GetRootRotation() const;
  // The node GetRootPosition reads; null without a model.
  SceneNode* GetRootNode() const { return m_root; }
  // Counts every instance's root node coming or going (a model set or released), so that what
  // was learnt of the roots can tell it is out of date.
  static uint32_t RootChanges() { return s_rootChanges; }

  // The model's cell mask from the visibility cells; 0 without a model.
  virtual void UpdateCellMask();
  // Appends the engine model to its scene's draw list.
  virtual void AddToRenderList();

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

  // Drives the animation towards a percentage of its length (the clock starts at the model's
  // time when it was 0).
  void SetAnimPercent(int32_t percent);
  // Model time x 100 / range length; 0 for an empty range or without a model.
  int32_t GetAnimPercent() const;
  // Unpauses the model and stops the percentage drive.
  void ResumeAnimation();
  // Runs the animation backwards from `from` to `to`.
  void PlayInverse(int32_t to, int32_t from);

  // Level materials (ModelInstanceMaterials.cpp). The whole-model material is a MaterialDef id;
  // -1 uses the per-node table, one material id per material slot of the model.
  void SetMaterial(int32_t materialId) { m_materialId = materialId; }
  // Resolves the material (or the node materials) through the material manager and copies it
  // into the model's material slots.
  void ApplyMaterial();
  // Replaces the node-material table with a copy of the list's ids (resolved by ApplyMaterial).
  void SetNodeMaterials(const IdList& ids);
  void FreeNodeMaterials();
  void ClearMaterialLayer() { m_materialLayer = nullptr; }
  // Re-applies a changed layer (or every node material) unless the scene culled the model last
  // frame; true when the whole-model layer was applied.
  bool RefreshMaterials();
  // The material half of Update: marks the layer used and applies it (else the node materials).
  void UpdateMaterials();
  // The material half of PrepareRender for a drawn model: a dirty layer, then dirty node layers.
  void PrepareMaterials();
  MaterialLayerState* GetMaterialLayer() const { return m_materialLayer; }
  const std::vector<int32_t>& GetNodeMaterialIds() const { return m_nodeMaterialIds; }
  // Copies a layer's engine material into one mesh material by the layer's apply switches.
  static void ApplyLayerToMesh(MaterialLayerState& layer, Material& target);
  // A hint ahead of the step's layer copy: the slots it was last made to, as kept.
  void PrefetchLayerTargets() const {
    for (int32_t i = 0; i < m_layerTargetCount; ++i) __builtin_prefetch(m_layerTargets[i]);
  }
  // Whether the material layer's texture animation runs (a model without animation then counts
  // as finished).
  bool MaterialLayerAnimatesTexture() const;

  // Per step: face the camera, keep the model shown, advance the animation, apply materials.
  void Update(int32_t dtMs);
  // Per drawn frame: evaluates the pose (without cross-fade when culled behind the camera) and
  // applies the materials that changed.
  void PrepareRender();
  // Hints ahead of a crowd's render preparation, each reading only what the one before brought
  // in: the instance up to its dummy groups, then its engine model, then the model's pose data.
  void PrefetchInstance() const;
  void PrefetchModel() const;
  void PrefetchPose() const;

  // Empties the groups and fills them again from the model's dummy records.
  void BuildDummyTables();
  // The dummy record of a group member; null when missing.
  DummyRecord* GetDummy(int group, int index) const;
  int32_t GetDummyCount(int group) const;
  // Dummy queries by group (0 to 27) and index; a missing dummy gives the origin, the identity,
  // null or the empty name.
  Vector3 GetDummyWorldPosition(int group, int index) const;
  // Also cached in the dummy record.
  Quaternion GetDummyWorldRotation(int group, int index) const;
  // With its world transform brought up to date.
  SceneNode* GetDummyNode(int group, int index) const;
  Vector3 GetDummyLocalPosition(int group, int index) const;
  // The local rotation of the group's first dummy.
  Quaternion GetDummyLocalRotation(int group) const;
  const char* GetDummyName(int group, int index) const;
  // Hangs the other instance's root node on this model's dummy; the other model's attached flag
  // says whether the dummy was found.
  void AttachModelToDummy(int group, int index, ModelInstance& other);
  void DetachModel(ModelInstance& other);
  // Debug overlay: the axes of every grouped dummy and its name 10 pixels below it.
  void DrawDummies() const;

  // Checkpoint state: the three switches, then with a model its root transform and animation.
  // LoadState skips an animation id outside the animation pack; false when the record is cut short.
  bool SaveState(Stream& out) const;
  bool LoadState(Stream& in);

  AnimatedModel* GetModel() const { return m_model; }
  Animation* GetAnimation() const { return m_animation; }
  bool IsVisible() const { return m_visible; }
  bool IsHiddenByCell() const { return m_hiddenByCell; }
  // The visibility cells the model touches (0: seen from everywhere), recomputed after a move.
  uint32_t GetCellMask() const { return m_cellMask; }
  bool IsCellMaskStale() const { return m_transformChanged; }
  void MarkCellMaskStale() { m_transformChanged = true; }
  // The mask worked out by a redirect; the transform counts as seen.
  void SetCellMask(uint32_t mask) {
    m_transformChanged = false;
    m_cellMask = mask;
  }
  // From now on the transform, visibility and cell-mask calls go to the target (not owned).
  void SetRedirect(ModelRedirect* target) { m_redirect = target; }
  ModelRedirect* GetRedirect() const { return m_redirect; }
  // The owner's hooks (not owned); null: none.
  void SetHooks(ModelHooks* hooks) { m_hooks = hooks; }
  // The component's own flags, whatever the redirect (the redirect's setters use them).
  void SetVisibleFlag(bool visible);
  void SetHiddenByCellFlag(bool hidden);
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
  SceneNode* m_root = nullptr;  // the model's node 0: its nodes stay put for its life
  static uint32_t s_rootChanges;
  ModelRedirect* m_redirect = nullptr;  // not owned
  ModelHooks* m_hooks = nullptr;  // not owned
  // Set while a hook runs: its own calls on the instance reach the model.
  mutable bool m_inHook = false;
  // Whether a call goes to the hooks; the guard then stays set until the call returns.
  class HookCall;
  Animation* m_animation = nullptr;
  MaterialLayerState* m_materialLayer = nullptr;  // not owned
  // The model's material slots as they stood at StaticModel::MaterialListChanges() ==
  // m_layerTargetsAt: the per-step layer copy goes straight to them instead of through the
  // model's list and entries (three dependent reads per model, mostly cache misses in a crowd).
  static constexpr int kLayerTargetSlots = 2;
  Material* m_layerTargets[kLayerTargetSlots] = {nullptr, nullptr};
  // -1: not taken (or more slots than kept), the list is walked.
  int32_t m_layerTargetCount = -1;
  const AnimatedModel* m_layerTargetsModel = nullptr;
  uint64_t m_layerTargetsAt = 0;
  std::vector<int32_t> m_nodeMaterialIds;
  std::vector<MaterialLayerState*> m_nodeMaterialLayers;  // resolved from the ids, not owned
  // Applies the layer to every material slot of the model.
  void ApplyLayerToModel(MaterialLayerState& layer);
  void TakeLayerTargets();
  // Applies the node layers to their slots (only the dirty ones when asked); true when any was.
  bool ApplyNodeMaterials(bool onlyDirty);
  int32_t m_materialId = -1;
  bool m_visible = true;
  bool m_hiddenByCell = false;
  bool m_drawEnabled = true;
  int32_t m_animationId = -1;
  std::vector<DummyRecord*> m_dummyGroups[kDummyGroupCount];
};
