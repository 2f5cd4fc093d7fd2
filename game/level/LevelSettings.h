// LevelSettings (record type 25): what applies to a level as a whole: the default fog, the
// default camera (a preset camera object), the normal and combat music tracks and the switch
// between them while enemies are engaged with the hero, the weapon sets the hero may use, two
// tutorial prompts the level script answers, and the initial script. The menu level (100) also
// names its four menu cameras and the sixteen level-select entries.
// Music: track 0 is the normal track, 1 the combat track; a track is a SoundDef of the level;
// fades are in seconds, as the sound manager takes them. Music state: 0 stopped, 1 playing,
// 2 paused; it is saved with checkpoints and restored by Begin.
#pragma once
#include <cstdint>

#include <memory>

#include "game/collision/camera/CameraConfig.h"
#include "game/level/LevelObject.h"

class CameraData;
class FogParams;
class GameState;
class ScriptInstance;
class SoundDef;

// The finishing-move tutorial's two global switches: pending (set by the settings' constructor)
// and icon shown (set by the finishing-move icon drawing while pending). The settings clear both
// when the tutorial fires.
struct FatalityTutorialSwitches {
  static inline bool pending = false;
  static inline bool iconShown = false;
};

class LevelSettings : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 25;
  static constexpr int32_t kEntryCount = 16;
  static constexpr int32_t kMenuCameraCount = 4;
  enum Track : int32_t { kNormalTrack = 0, kCombatTrack = 1 };
  enum MusicState : int32_t { kMusicStopped = 0, kMusicPlaying = 1, kMusicPaused = 2 };
  enum MenuCamera : int32_t { kMainMenuCamera = 0, kSelectLevelCamera, kLevelSelectedCamera, kPracticeCamera };
  // Fade of the combat switch, seconds.
  static constexpr float kCombatFade = 3.0f;
  // A character closer than this (squared) to the hero triggers the block-breaker prompt.
  static constexpr float kBlockBreakerDistanceSq = 16.0f;

  explicit LevelSettings(GameState* state);
  ~LevelSettings() override;

  // The factory's creator for record type 25 (sets the weapon-set globals and the start set).
  static void RegisterLevelKind();

  void Load(LevelNode* record) override;
  void Start() override;
  void Reset() override;
  void Begin() override;
  void Update(int32_t dtMs) override;
  bool SaveState(Stream& out) override;
  // Stops both tracks first; the first update afterwards is skipped, so Begin restarts the music.
  bool LoadState(Stream& in) override;

  // Starts the track looping unless its voice still plays; music state 1 in every case.
  void PlayTrack(int32_t track, float fade);
  void PauseTrack(int32_t track, float fade);
  void ResumeTrack(int32_t track, float fade);
  // Stops the track's voice; music state 0 (also for another track number).
  void StopTrack(int32_t track, float fade);
  // The script's "EnableBGMusic" / "DisableBGMusic": switch the track on and play it, or off and
  // stop it.
  void EnableTrack(int32_t track, float fade);
  void DisableTrack(int32_t track, float fade);
  // The current track (combat while in combat) paused or resumed.
  void PauseMusic(float fade);
  void ResumeMusic(float fade);

  // Camera switches; a camera that was not found switches nothing. Blends are in ms.
  void ShowFlyDeadCamera();
  void ShowPracticeCamera();
  void ShowMainMenuCamera();
  void BlendToMainMenuCamera();
  void ShowSelectLevelCamera();
  void ShowLevelSelectedCamera();

  // Starts the new-game script's "OnEnter" with the settings as "this", when bound.
  void RunNewGameScript();
  // True once that event no longer runs.
  bool IsNewGameScriptDone() const;

  int32_t GetWeaponSetsAvailable() const { return m_weaponSetsAvailable; }
  int32_t GetWeaponSetToStart() const { return m_weaponSetToStart; }
  FogParams* GetDefaultFog() const { return m_defaultFog; }
  CameraData* GetDefaultCamera() const { return m_defaultCamera; }
  // The configuration handed to the camera manager: the preset's, else the settings' own block.
  CameraConfig* GetDefaultCameraConfig() const;
  CameraData* GetFlyDeadCamera() const { return m_flyDeadCamera; }
  CameraData* GetMenuCamera(MenuCamera which) const { return m_menuCameras[which]; }
  bool UsesPreset() const { return m_usePreset; }
  int32_t GetNormalTrack() const { return m_trackIds[kNormalTrack]; }
  int32_t GetCombatTrack() const { return m_trackIds[kCombatTrack]; }
  SoundDef* GetTrackSound(int32_t track) const;
  int32_t GetVoice(int32_t track) const;
  bool IsTrackEnabled(int32_t track) const;
  int32_t GetMusicState() const { return m_musicState; }
  bool IsCombat() const { return m_inCombat; }
  int32_t GetMainMenuCamera() const { return m_menuCameraIds[kMainMenuCamera]; }
  int32_t GetPracticeCamera() const { return m_menuCameraIds[kPracticeCamera]; }
  bool IsMenuLevelSettings() const { return m_isMenuLevel; }
  bool IsFatalityTutorialArmed() const { return m_fatalityTutorial; }
  bool IsBlockBreakerTutorialArmed() const { return m_blockBreakerTutorial; }
  ScriptInstance* GetInitialScript() const { return m_initialScript; }
  ScriptInstance* GetScript() const { return m_script; }
  GameState* GetState() const { return m_state; }

  // The level-select entries (index 0 .. 15): the objects shown for each entry, their unselected
  // twins, each entry object's model height at Reset and the level each entry starts.
  LevelObject* GetEntryObject(int32_t entry) const;
  LevelObject* GetUnselectedObject(int32_t entry) const;
  float GetEntryHeight(int32_t entry) const;
  int32_t GetEntryLevel(int32_t entry) const;

 private:
  static bool IsTrack(int32_t track) { return track == kNormalTrack || track == kCombatTrack; }
  int32_t CurrentTrack() const { return m_inCombat ? kCombatTrack : kNormalTrack; }
  // Plays the track's sound looping on the music group; its voice, or -1.
  int32_t PlaySound(int32_t track, int32_t durationMs, float fade);
  void UpdateCombatMusic();
  void KeepMusicAlive();
  void UpdateTutorials();
  // Makes the camera current with a blend (0 cuts).
  void SwitchCamera(CameraData* camera, int32_t blendMs);

  GameState* m_state = nullptr;  // not owned
  int32_t m_weaponSetsAvailable = 1;
  int32_t m_weaponSetToStart = -1;
  FogParams* m_defaultFog = nullptr;        // owned
  CameraData* m_defaultCamera = nullptr;    // a level object
  std::unique_ptr<CameraConfig> m_ownCamera;  // "CameraData" when there is no preset
  ScriptInstance* m_script = nullptr;       // owned
  int32_t m_trackIds[2] = {0, 0};
  SoundDef* m_tracks[2] = {nullptr, nullptr};  // in the sound definition table
  int32_t m_voices[2] = {-1, -1};
  bool m_inCombat = false;
  int32_t m_musicState = kMusicStopped;
  ScriptInstance* m_initialScript = nullptr;  // in the script instance table
  int32_t m_initialScriptId = 0;
  bool m_fatalityTutorial = false;
  bool m_blockBreakerTutorial = false;
  bool m_trackEnabled[2] = {false, false};
  bool m_usePreset = false;
  int32_t m_cameraPresetId = 0;
  CameraData* m_flyDeadCamera = nullptr;
  bool m_isMenuLevel = false;
  int32_t m_menuCameraIds[kMenuCameraCount] = {0, 0, 0, 0};
  CameraData* m_menuCameras[kMenuCameraCount] = {nullptr, nullptr, nullptr, nullptr};
  int32_t m_entryIds[kEntryCount] = {};
  LevelObject* m_entryObjects[kEntryCount] = {};
  int32_t m_unselectedIds[kEntryCount] = {};
  LevelObject* m_unselectedObjects[kEntryCount] = {};
  float m_entryHeights[kEntryCount] = {};
  int32_t m_entryLevels[kEntryCount] = {};
  int32_t m_newGameScriptId = -1;
  ScriptInstance* m_newGameScript = nullptr;  // in the script instance table
  bool m_skipNextUpdate = false;
};
