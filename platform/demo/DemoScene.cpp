// The demo scene's parts in their drawing order: clip-space quads, the models, then 2D on top.
#include "platform/demo/DemoScene.h"

#include "core/Platform.h"
#include "platform/demo/ModelShowcase.h"
#include "platform/demo/SkinnedShowcase.h"
#include "platform/demo/SoundShowcase.h"
#include "platform/demo/TestPicture.h"

// Loads the demo's parts, steps their animation and sound, draws them and takes them down again.
// Load first runs Unload, so calling it twice starts over instead of stacking parts. Step and
// Render test each loaded part before using it, so whatever failed to load is left out while the
// rest and the popup carry on.
DemoScene::DemoScene() = default;
DemoScene::~DemoScene() { Unload(); }

void DemoScene::Load(float screenScale) {
  Unload();
  m_picture = std::make_unique<TestPicture>();
  if (!m_picture->Load()) m_picture.reset();
  m_model = std::make_unique<ModelShowcase>();
  if (!m_model->Load(InternedString("TexturedCube"), screenScale)) {
    Log("demo scene: no textured model to show");
    m_model.reset();
  }
  m_skinned = std::make_unique<SkinnedShowcase>();
  // The object is kept even when Init fails; m_skinnedReady, not the pointer, guards Advance and
  // Draw, while Unload still calls Shutdown on it.
  m_skinnedReady = m_skinned->Init();
  if (!m_skinnedReady) Log("demo scene: no skinned model to show");
  m_sound = std::make_unique<SoundShowcase>();
}

void DemoScene::Unload() {
  m_popup.Clear();
  // The skinned showcase may use the packs the model showcase opened: it goes first.
  if (m_skinned) m_skinned->Shutdown();
  m_skinned.reset();
  m_skinnedReady = false;
  if (m_model) m_model->Unload();
  m_model.reset();
  if (m_sound) m_sound->Stop();
  m_sound.reset();
  m_picture.reset();
}

void DemoScene::Step(int32_t dtMs) {
  m_timeMs += static_cast<uint32_t>(dtMs);
  if (m_skinnedReady) m_skinned->Advance(dtMs);
  if (m_sound) m_sound->Step(dtMs);
  if (!m_popup.IsBusy()) {
    m_popup.Push(m_nextAchievement);
    // Runs from 0 to 51 and wraps: after 51 comes (51 + 1) % 52 = 0.
    m_nextAchievement = (m_nextAchievement + 1) % 52;
  }
  m_popup.Update(dtMs);
}

void DemoScene::Render() {
  if (m_picture) m_picture->Draw3D();
  if (m_model) m_model->Draw(m_timeMs);
  if (m_skinnedReady) m_skinned->Draw();
  if (m_picture) m_picture->Draw2D();
  m_popup.Draw(0, 0);
}

bool DemoScene::HasPicture() const { return m_picture != nullptr; }
bool DemoScene::HasModel() const { return m_model != nullptr; }
bool DemoScene::HasSkinned() const { return m_skinnedReady; }
