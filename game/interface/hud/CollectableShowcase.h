// CollectableShowcase: the full-screen picture after the hero takes a stat upgrade (kind 1: a ring
// of segments in which the new one lights up) or a sign (kind 2: the ring of the twelve signs in
// which the new one grows into place with a flash). It runs in the gameplay state's showcase
// sub-state while the HUD is in cinematic mode; when it ends the reward is applied to the orb
// progress and the hero. Art: sprite bank 46 (rings, segments, sign icons, flash), bank 52's
// text panel (frame 42).
#pragma once
#include <cstdint>
#include <memory>

#include "game/interface/sprites/SpriteAnimPlayer.h"

class CollectableDef;
class Sprite;

class CollectableShowcase {
 public:
  enum Kind : int32_t { kUpgrade = 1, kSign = 2 };
  static constexpr int32_t kArtBank = 46;
  static constexpr int32_t kPanelBank = 52;
  static constexpr int32_t kPanelFrame = 42;
  static constexpr int32_t kSignRingFrame = 7;
  static constexpr int32_t kSignFlashFrame = 115;
  static constexpr int32_t kSegmentBaseFrame = 111;
  static constexpr int32_t kFlashAnimation = 14;
  static constexpr int32_t kPickupSound = 184;
  static constexpr int32_t kTextLayout = 29;
  static constexpr int32_t kSignsPerGroup = 3;

  CollectableShowcase() = default;
  ~CollectableShowcase() = default;
  CollectableShowcase(const CollectableShowcase&) = delete;
  CollectableShowcase& operator=(const CollectableShowcase&) = delete;

  // The flash player on bank 46 of the application's sprite table.
  void Init();
  // The same on the given banks (null draws nothing).
  void Init(Sprite* artBank, Sprite* panelBank);
  void Release() { m_flashPlayer.reset(); }
  void Start(int32_t kind, int32_t stat, int32_t definitionId);
  // Straight to the closing state, which applies the reward.
  void Skip() { m_state = 4; }
  // One step of the kind's states; 1 while running (or while the first sign leads to the weapon
  // screen), 0 once finished.
  int32_t Update(int32_t dtMs);
  void Draw(int32_t dx, int32_t dy);

  int32_t GetState() const { return m_state; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetStat() const { return m_stat; }
  int32_t GetDefinitionId() const { return m_definitionId; }
  float GetItemAlpha() const { return m_itemAlpha; }
  float GetRingAlpha() const { return m_ringAlpha; }
  float GetRingOffset() const { return m_ringOffset; }
  int32_t GetSegmentCount() const { return m_segmentCount; }
  // Set when a sign showcase ended in the weapon screen (the first sign taken).
  bool WantsWeaponScreen() const { return m_weaponScreen; }

 private:
  void UpdateUpgrade(int32_t dt);
  void UpdateSign(int32_t dt);
  // The close of either kind: the pickup cinematic ends, the HUD leaves cinematic mode and the
  // pickup sound stops.
  void CloseCinematic();
  void GiveUpgrade();
  void DrawUpgrade(int32_t dx, int32_t dy);
  void DrawSign(int32_t dx, int32_t dy);
  void DrawPanel(int32_t textId, int32_t signText, int32_t dx, int32_t dy);
  // Logs what of the definitions cannot be shown: no segments, a sign or group out of range,
  // a fourth sign of a group.
  void ReportBadData() const;
  const CollectableDef* Definition() const;

  int32_t m_state = -1;
  int32_t m_kind = 0;
  int32_t m_stat = 0;
  int32_t m_definitionId = -1;
  float m_itemAlpha = 0.0f;
  float m_ringAlpha = 0.0f;
  float m_fillAlpha = 0.0f;
  int32_t m_time = 0;
  int32_t m_segmentCount = 0;
  float m_ringOffset = 0.0f;
  float m_flashAlpha = 0.0f;
  float m_ownedAlpha = 0.0f;
  int32_t m_groupCounts[4] = {};
  std::unique_ptr<SpriteAnimPlayer> m_flashPlayer;
  Sprite* m_artBank = nullptr;    // not owned
  Sprite* m_panelBank = nullptr;  // not owned
  bool m_weaponScreen = false;
};
