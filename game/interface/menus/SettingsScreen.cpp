// The settings screens' sliders, rotation buttons and back row.
#include "game/interface/menus/SettingsScreen.h"

#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/Slider.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/sound/SoundMgr.h"

namespace {
// Runs both settings screens from one class, with a Rows table telling it which layout row holds
// which control. Entering copies the group volumes into the sliders, and dragging writes them back
// at once. The rotation buttons change g_settings directly, and the back row saves the settings
// before the screen is popped.
constexpr int32_t kMusicGroup = 1;
constexpr int32_t kEffectsGroup = 2;

// UpdateSlider and SetState use the sound manager without a null check of their own, so this test
// must come first.
bool SoundAvailable() {
  SoundMgr* sound = SoundMgr::PeekInstance();
  return sound && sound->IsEnabled();
}
}  // namespace

VolumeSettingsScreen::~VolumeSettingsScreen() {
  delete m_musicSlider;
  delete m_effectsSlider;
}

void VolumeSettingsScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  // The layout may be built more than once, so the old sliders go first. SetState fills only
  // sliders that exist, so this must run before kEnter.
  delete m_musicSlider;
  delete m_effectsSlider;
  GuiManager* gui = GuiManager::GetInstance();
  m_musicSlider = gui->CreateRowSlider(m_layout, m_rows.music);
  m_effectsSlider = gui->CreateRowSlider(m_layout, m_rows.effects);
}

void VolumeSettingsScreen::SetState(int32_t code) {
  // A return from the language screen keeps the slider values as they are.
  if (code == kEnter && SoundAvailable()) {
    SoundMgr* sound = SoundMgr::PeekInstance();
    // The fraction is cut off: a volume of 0.755 becomes 75.
    const int32_t music = static_cast<int32_t>(sound->GetGroupVolume(kMusicGroup) * 100.0f);
    const int32_t effects = static_cast<int32_t>(sound->GetGroupVolume(kEffectsGroup) * 100.0f);
    // Setting both fields makes the next drag measure its report step from the real volume, not
    // from an old report.
    if (m_musicSlider) m_musicSlider->m_value = m_musicSlider->m_reportedValue = music;
    if (m_effectsSlider) m_effectsSlider->m_value = m_effectsSlider->m_reportedValue = effects;
  }
  StandardSetState(code);
}

void VolumeSettingsScreen::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  // StandardDraw is not used because the sliders go between the buttons and the texts.
  MenuScreen::Draw(dx, dy);
  if (m_musicSlider) m_musicSlider->Draw(dx, dy);
  if (m_effectsSlider) m_effectsSlider->Draw(dx, dy);
  GuiManager::GetInstance()->DrawLayoutTexts(m_layout, dx, dy);
}

void VolumeSettingsScreen::ForceRotationButton(int32_t dtMs) {
  const int32_t row = g_settings.autoRotate ? m_rows.rotationOn : m_rows.rotationOff;
  SpriteButton* button = GuiManager::GetInstance()->FindButtonByRow(m_layout, m_buttons, m_buttonCount, row);
  if (button) button->Update(dtMs, 1, 1);
}

void VolumeSettingsScreen::UpdateSlider(Slider* slider, int32_t group) {
  if (!slider) return;
  slider->Update();
  SoundMgr* sound = SoundMgr::PeekInstance();
  // The volume follows each update of a drag, 50 giving 0.5, while the sample plays only when the
  // slider reports a change.
  if (slider->m_dragging) sound->SetGroupVolume(group, static_cast<float>(slider->m_value) * 0.01f);
  if (slider->m_changed) sound->Play(kSampleSound, group, false, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
}

int32_t VolumeSettingsScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  // Runs after the base update has stepped all buttons, and in every state, so the current choice
  // is also marked during the slide.
  ForceRotationButton(dtMs);
  if (m_state != kActive) return result;
  // The range check makes a row of -1 count as never clicked and keeps the shift valid.
  const auto clicked = [&](int32_t row) { return row >= 0 && row < 32 && (m_clickedRows & (1u << row)); };
  if (clicked(m_rows.rotationOn)) {
    PlayUiSound(kSoundChange);
    g_settings.autoRotate = 1;
    ForceRotationButton(0);
  }
  // Tested apart from the row above, so if both were clicked, off is applied last and wins.
  if (clicked(m_rows.rotationOff)) {
    PlayUiSound(kSoundChange);
    g_settings.autoRotate = 0;
    ForceRotationButton(0);
  } else if (clicked(m_rows.language)) {
    GuiManager::GetInstance()->PushScreen(kLanguageScreen);
  } else if (clicked(m_rows.back)) {
    if (GameApp* app = GameApp::GetInstance()) app->SaveSettings();
    else SaveSettings();
    GuiManager::GetInstance()->PopScreen();
  }
  // Without sound the sliders are not updated at all, so they do not follow the finger.
  if (SoundAvailable()) {
    UpdateSlider(m_musicSlider, kMusicGroup);
    UpdateSlider(m_effectsSlider, kEffectsGroup);
  }
  return 0;
}
