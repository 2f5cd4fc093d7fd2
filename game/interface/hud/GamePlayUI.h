// GamePlayUI: the in-game HUD singleton. This holds what the achievements need: the achievement
// popup it owns, fed by ShowAchievement and stepped by the HUD's update. Controls, gauges,
// cinematic mode, fades and panels arrive with the HUD.
#pragma once
#include <cstdint>

#include "game/application/AchievementPopup.h"

class GamePlayUI {
 public:
  // The HUD, created when missing.
  static GamePlayUI* GetInstance();
  static GamePlayUI* PeekInstance();
  static void DestroyInstance();

  // Queues the achievement's popup.
  void ShowAchievement(int32_t index) { m_achievementPopup.Push(index); }
  AchievementPopup& GetAchievementPopup() { return m_achievementPopup; }
  // One step of the HUD: the popup's timeline.
  void Update(int32_t dtMs) { m_achievementPopup.Update(dtMs); }

 private:
  AchievementPopup m_achievementPopup;
};
