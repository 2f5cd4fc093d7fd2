// Level materials: the animations that drive emissive and custom colours and the texture matrices.
#include "game/application/GameApp.h"
#include "game/application/StateManager.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialDefColors.h"
#include "render/Technique.h"

using namespace material_detail;

namespace {

// Moves a material's animations forward and carries their values into the engine material.
// PrepareRender passes the frame time to AdvanceAnimations, which steps the layers marked as used.
// SetProperty stores an incoming value in the layer or its blocks and raises a change flag;
// ApplyChanges turns flagged values into matrices and shader parameters, and ClearChanges drops
// the flags. These last three take no layer argument and share m_currentLayer, so it must name the
// right layer before they run.
constexpr int kPausedSubState = 2;

// Track codes remembered in a track's bound property (never 0, which means unbound).
enum MaterialTrack : uintptr_t {
  kTrackNone = 0,
  kTrackEmissiveColor,
  kTrackEmissiveIntensity,
  // The Matrix1 and Matrix2 codes must keep the same inner order, with Matrix1 first, since
  // SetProperty maps one group onto the other by a fixed offset.
  kTrackM1Translation,
  kTrackM1Translation2,
  kTrackM1Rotation,
  kTrackM1Scale,
  kTrackM2Translation,
  kTrackM2Translation2,
  kTrackM2Rotation,
  kTrackM2Scale,
  kTrackCustomColor1,
  kTrackCustomColor2,
};

const struct {
  const char* name;
  MaterialTrack code;
} kTrackNames[] = {
    {"MaterialColors/Emissive_Color", kTrackEmissiveColor},
    {"MaterialColors/Emissive_Intensity", kTrackEmissiveIntensity},
    {"Matrix1/Translation", kTrackM1Translation},
    {"Matrix1/Translation2", kTrackM1Translation2},
    {"Matrix1/Rotation", kTrackM1Rotation},
    {"Matrix1/Scale", kTrackM1Scale},
    {"Matrix2/Translation", kTrackM2Translation},
    {"Matrix2/Translation2", kTrackM2Translation2},
    {"Matrix2/Rotation", kTrackM2Rotation},
    {"Matrix2/Scale", kTrackM2Scale},
    {"CustomColor1", kTrackCustomColor1},
    {"CustomColor2", kTrackCustomColor2},
};

bool Playable(const PropertyAnimation* animation) {
  return animation && animation->GetTrackCount() > 0 && animation->GetKeyCount() > 0 && animation->m_playing;
}

}  // namespace

void MaterialDef::PrepareRender() {
  // Without a current state, or in the paused sub-state, nothing is stepped and the layers keep
  // m_usedThisFrame until a later call.
  if (!StateManager::GetCurrentState() || StateManager::GetSubState() == kPausedSubState) return;
  GameApp* app = GameApp::GetInstance();
  AdvanceAnimations(app ? app->m_frameSimTime : 0);
}

void MaterialDef::AdvanceAnimations(int32_t dtMs) {
  for (size_t i = 0; i < m_layers.size(); ++i) {
    m_currentLayer = static_cast<int32_t>(i);
    MaterialLayer& layer = m_layers[i];
    MaterialLayerState* state = layer.state.get();
    if (!state || !state->m_usedThisFrame) continue;
    // Both flags are cleared before the steps, so a change made during them can set m_dirty again
    // through TouchLayer. A layer that is not marked as used again is skipped next time and its
    // animations hold their position.
    state->m_usedThisFrame = false;
    state->m_dirty = false;
    if (layer.colors && Playable(layer.colors->m_colorAnimation.get())) layer.colors->m_colorAnimation->Advance(dtMs);
    if (Playable(layer.customColorAnimation.get())) layer.customColorAnimation->Advance(dtMs);
    if (layer.matrix1 && Playable(layer.matrix1->m_animation.get())) layer.matrix1->m_animation->Advance(dtMs);
    // The second matrix is stepped only when the first pass has a second texture binding, the one
    // ApplyChanges copies it to.
    if (state->BindingCount() >= 2 && layer.matrix2 && Playable(layer.matrix2->m_animation.get()))
      layer.matrix2->m_animation->Advance(dtMs);
  }
  m_currentLayer = 0;
}

void MaterialDef::ResetAnimations() {
  for (MaterialLayer& layer : m_layers) {
    if (layer.state) {
      // A layer with a state is marked changed whether or not it has an animation to rewind.
      layer.state->m_dirty = true;
      layer.state->m_material.Touch();
    }
    if (layer.customColorAnimation) layer.customColorAnimation->Seek(0);
    if (layer.matrix1 && layer.matrix1->m_animation) layer.matrix1->m_animation->Seek(0);
    if (layer.matrix2 && layer.matrix2->m_animation) layer.matrix2->m_animation->Seek(0);
  }
}

void MaterialDef::PlayAnimations(int32_t layerIndex, int32_t loopMode) {
  const int32_t count = GetLayerCount();
  // A negative index means every layer: with three layers, -1 runs from 0 up to 3 and 1 runs from
  // 1 up to 2. The loop's test against count makes an index past the end do nothing.
  const int32_t from = layerIndex < 0 ? 0 : layerIndex;
  const int32_t to = layerIndex < 0 ? count : layerIndex + 1;
  for (int32_t i = from; i < to && i < count; ++i) {
    MaterialLayer& layer = m_layers[static_cast<size_t>(i)];
    if (layer.customColorAnimation) layer.customColorAnimation->Play(loopMode);
    if (layer.colors && layer.colors->m_colorAnimation) layer.colors->m_colorAnimation->Play(loopMode);
    if (layer.state && layer.state->BindingCount() >= 2) {
      if (layer.matrix1 && layer.matrix1->m_animation) layer.matrix1->m_animation->Play(loopMode);
      if (layer.matrix2 && layer.matrix2->m_animation) layer.matrix2->m_animation->Play(loopMode);
    }
  }
}

bool MaterialDef::ClearChanges() {
  if (MaterialLayer* layer = GetLayer(m_currentLayer)) {
    layer->matrix1Changed = layer->matrix2Changed = layer->emissiveChanged = false;
    layer->customColor1Changed = layer->customColor2Changed = false;
  }
  return true;
}

bool MaterialDef::SetProperty(PropertyAnimationTrack& track, const void* value) {
  MaterialLayer* layer = GetLayer(m_currentLayer);
  if (!layer || !value) return false;
  // boundProperty holds a small track code here, not an address, so it must not be dereferenced.
  // The name search is skipped once it has succeeded; a track with an unknown name stays at 0 and
  // is searched for again on each call.
  uintptr_t code = reinterpret_cast<uintptr_t>(track.boundProperty);
  if (code == kTrackNone) {
    for (const auto& entry : kTrackNames) {
      if (CompareNoCase(track.name, entry.name) == 0) {
        code = entry.code;
        track.boundProperty = reinterpret_cast<void*>(code);
        break;
      }
    }
    if (code == kTrackNone) return false;
  }
  auto vec3 = [value](float (&out)[3]) { std::memcpy(out, value, sizeof out); };
  uint32_t color = 0;
  switch (code) {
    case kTrackEmissiveColor:
      // Without a colour block the value is dropped, yet the result is true because the track name
      // is known.
      if (!layer->colors) return true;
      std::memcpy(&color, value, sizeof color);
      layer->colors->m_emissiveColor = color;
      layer->emissiveChanged = true;
      return true;
    case kTrackEmissiveIntensity:
      if (!layer->colors) return true;
      std::memcpy(&layer->colors->m_emissiveIntensity, value, sizeof(float));
      layer->emissiveChanged = true;
      return true;
    case kTrackCustomColor1:
      std::memcpy(&layer->customColor1, value, sizeof(uint32_t));
      layer->customColor1Changed = true;
      return true;
    case kTrackCustomColor2:
      std::memcpy(&layer->customColor2, value, sizeof(uint32_t));
      layer->customColor2Changed = true;
      return true;
    default:
      break;
  }
  const bool first = code <= kTrackM1Scale;
  UvAnimBlock* block = first ? layer->matrix1.get() : layer->matrix2.get();
  if (!block) return true;
  // Matrix2 codes are shifted down by 7 - 3 = 4 to share the cases: Matrix2/Rotation is 9, becomes
  // 5, and so writes m_rotation of the second block.
  switch (first ? code : code - (kTrackM2Translation - kTrackM1Translation)) {
    case kTrackM1Translation: vec3(block->m_translation); break;
    case kTrackM1Translation2: vec3(block->m_translation2); break;
    case kTrackM1Rotation: vec3(block->m_rotation); break;
    case kTrackM1Scale: vec3(block->m_scale); break;
    default: return false;
  }
  (first ? layer->matrix1Changed : layer->matrix2Changed) = true;
  return true;
}

void MaterialDef::TouchLayer(MaterialLayer& layer) {
  MaterialLayerState* state = layer.state.get();
  if (!state) return;
  state->m_dirty = true;
  state->m_material.Touch();
  // The id is reset here only on the move to mark 1, so the matrix branches of ApplyChanges reset
  // it themselves.
  if (state->m_material.changeMark != 1) {
    state->m_material.changeMark = 1;
    state->m_material.id = -1;
  }
}

bool MaterialDef::ApplyChanges() {
  static const InternedString kEmissive("MaterialEmissive"), kCustom0("CustomColor0"), kCustom1("CustomColor1");
  MaterialLayer* layer = GetLayer(m_currentLayer);
  MaterialLayerState* state = layer ? layer->state.get() : nullptr;
  if (!state) return true;
  // The change flags are not cleared here, so a second call without ClearChanges does the same
  // work again.
  if (layer->matrix1Changed && layer->matrix1) {
    layer->matrix1->BuildMatrix();
    // A material whose first pass has no binding has nowhere to show the matrix.
    if (TextureBinding* binding = state->Binding(0)) {
      binding->matrix = layer->matrix1->m_matrix;
      state->m_material.id = -1;
      TouchLayer(*layer);
    }
  }
  if (layer->matrix2Changed && layer->matrix2 && state->BindingCount() >= 2) {
    layer->matrix2->BuildMatrix();
    // The count test above guarantees that Binding(1) is not null.
    state->Binding(1)->matrix = layer->matrix2->m_matrix;
    state->m_material.id = -1;
    TouchLayer(*layer);
  }
  if (layer->emissiveChanged && layer->colors) {
    float rgb[3];
    RgbOf(ScaleColor(layer->colors->m_emissiveColor, layer->colors->m_emissiveIntensity), rgb);
    state->SetVector(kEmissive, rgb, 3);
    TouchLayer(*layer);
  }
  auto custom = [&](uint32_t argb, const InternedString& param) {
    // Packed ARGB goes out as red, green, blue, alpha: 0x80FF0000 gives about 1.0, 0, 0 and 0.502.
    const float rgba[4] = {ChannelValue(ChannelOf(argb, 16)), ChannelValue(ChannelOf(argb, 8)),
                           ChannelValue(ChannelOf(argb, 0)), ChannelValue(ChannelOf(argb, 24))};
    // A material that does not declare the parameter is left unmarked.
    if (state->SetVector(param, rgba, 4)) TouchLayer(*layer);
  };
  if (layer->customColor1Changed) custom(layer->customColor1, kCustom0);
  if (layer->customColor2Changed) custom(layer->customColor2, kCustom1);
  return true;
}
