// LevelSettings: the per-level settings object (record type 25): the weapon sets the hero may
// use and starts with, the level's two music tracks and the menu level's cameras. The loader
// reads the weapon-set figures after Load; PlayTrack and ResumeMusic run the music through the
// sound manager.
#pragma once
#include <cstdint>

#include "game/level/LevelObject.h"

class GameState;
class ScriptInstance;

class LevelSettings : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 25;
  enum MusicState : int32_t { kMusicStopped = 0, kMusicPlaying = 1 };

  explicit LevelSettings(GameState* state) : m_state(state) {}
  ~LevelSettings() override = default;

  // The factory's creator for record type 25 (sets the weapon-set globals and the start set).
  static void RegisterLevelKind();

  void Load(LevelNode* record) override;
  // Finds the initial script ("InitialScript", a script object's id) among the script instances.
  void Start() override;
  // A fresh start of the level runs the initial script's "OnEnter".
  void Reset() override;
  // Starts the normal (combat 0) or combat track, looping at full volume, unless it already
  // plays; a track of -1 plays nothing.
  void PlayTrack(int32_t combat, float fadeTime);
  // Plays the current track (normal or combat by the combat flag) again.
  void ResumeMusic(float fadeTime);
  // Switches the camera to the camera data the settings name, without a blend.
  void ShowMainMenuCamera();
  void ShowPracticeCamera();

  int32_t GetWeaponSetsAvailable() const { return m_weaponSetsAvailable; }
  int32_t GetWeaponSetToStart() const { return m_weaponSetToStart; }
  int32_t GetNormalTrack() const { return m_normalTrack; }
  int32_t GetCombatTrack() const { return m_combatTrack; }
  int32_t GetMusicState() const { return m_musicState; }
  int32_t GetMusicSlot() const { return m_musicSlot; }
  bool IsCombat() const { return m_combat != 0; }
  int32_t GetMainMenuCamera() const { return m_mainMenuCamera; }
  int32_t GetPracticeCamera() const { return m_practiceCamera; }
  bool IsMenuLevelSettings() const { return m_isMenuLevel; }
  ScriptInstance* GetInitialScript() const { return m_initialScript; }
  GameState* GetState() const { return m_state; }

 private:
  void ShowCamera(int32_t cameraId);

  GameState* m_state = nullptr;  // not owned
  int32_t m_weaponSetsAvailable = 0;
  int32_t m_weaponSetToStart = -1;
  int32_t m_normalTrack = -1;
  int32_t m_combatTrack = -1;
  int32_t m_mainMenuCamera = -1;
  int32_t m_practiceCamera = -1;
  int32_t m_initialScriptId = 0;
  ScriptInstance* m_initialScript = nullptr;  // in the script instance table
  bool m_isMenuLevel = false;
  int32_t m_combat = 0;
  int32_t m_musicState = kMusicStopped;
  int32_t m_musicSlot = -1;
  int32_t m_musicTrack = -1;
};
