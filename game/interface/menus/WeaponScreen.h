// WeaponScreen: screen 9 (layout 24), where the player upgrades the hero's weapon sets. The set
// shown turns as a 3D model through the screen's own camera; two arrows switch sets; holding the
// two invest buttons spends collected orbs into the set's damage and magic; the twelve collected
// signs sit as icons on a ring that the finger spins, and an icon dragged onto one of the set's
// three upgrade slots equips it there (dragged back, it comes off). Opened from the pause menu,
// and after the first sign taken, with a short tutorial overlay first.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/menus/MenuScreen.h"

class Camera;
class CollectableDef;
class Sprite;
class SpriteAnimPlayer;
class TouchManager;
class WeaponDisplayObject;

class WeaponScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 24;
  static constexpr int32_t kEntryCount = 12;
  static constexpr int32_t kSlotCount = 3;
  static constexpr int32_t kSignsPerKind = 3;
  static constexpr int32_t kKindCount = 4;
  static constexpr int32_t kIconBank = 46;
  enum RingMode : int32_t { kIdle = 0, kPressing = 1, kSpinning = 2, kDraggingFromRing = 3, kDraggingFromSlot = 4 };
  // Ring event bits of a step's touch test.
  static constexpr uint32_t kOnBand = 1;
  static constexpr uint32_t kPreviousArrow = 2;
  static constexpr uint32_t kNextArrow = 4;
  static constexpr uint32_t kFirstIconBit = 8;
  static constexpr uint32_t kFirstSlotBit = 0x8000;
  // Layout rows.
  static constexpr int32_t kRingRow = 3;
  static constexpr int32_t kSlotsRow = 7;
  static constexpr int32_t kBackRow = 15;
  static constexpr int32_t kDamageRow = 18;
  static constexpr int32_t kMagicRow = 19;
  static constexpr int32_t kPreviousRow = 20;
  static constexpr int32_t kNextRow = 21;
  static constexpr int32_t kTutorialButton = 14;
  // Sounds.
  static constexpr int32_t kSpendLoopSound = 193;
  static constexpr int32_t kSpendStopSound = 194;
  static constexpr int32_t kSetSound = 298;
  static constexpr int32_t kLiftSound = 322;
  static constexpr int32_t kDropSound = 188;
  static constexpr int32_t kRatchetSound = 186;
  // Orbs invested per millisecond a button is held (two a 40 ms step).
  static constexpr float kSpendRate = 0.05f;
  static constexpr int32_t kTopLevel = 3;
  // Radians a millisecond the ring turns when it snaps (270 degrees a second).
  static constexpr float kSnapRate = 0.0047123893f;
  static constexpr int32_t kDragDelayMs = 201;

  WeaponScreen();
  ~WeaponScreen() override;

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  // Shows the set's model and reads its slots and the ring's availability.
  void SelectSet(int32_t set);
  // Every ring icon at its place on the ring, the slots' icons in their slots.
  void LayoutRing();
  // This step's ring event bits from the followed touch.
  void UpdateTouch();
  // One step of the ring's modes.
  void UpdateRing(int32_t dtMs);
  // The model pass: the shown set's model through the screen's camera.
  void DrawModel();
  void DrawSlots();

  // The orb gauge's filled fraction for an orb count.
  static float OrbGaugeFraction(int32_t orbs);
  // Where entry i sits on the ring at the ring's current angle.
  void EntryPlace(int32_t i, float* x, float* y) const;

  struct Entry {
    std::unique_ptr<SpriteAnimPlayer> icon;
    uint8_t equipped = 0;
    uint8_t available = 0;
    int32_t ownerSet = -1;
    int32_t sign = -1;
  };

  const Entry& GetEntry(int32_t i) const { return m_entries[i]; }
  int32_t GetRingMode() const { return m_ringMode; }
  float GetRingAngle() const { return m_ringAngle; }
  void SetRingAngle(float angle) { m_ringAngle = angle; }
  float GetVelocity() const { return m_velocity; }
  uint32_t GetRingEvents() const { return m_ringEvents; }
  int32_t GetCurrentSet() const { return m_currentSet; }
  int32_t GetSlotEntry(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_slotEntry[slot] : -1; }
  int32_t GetDraggedEntry() const { return m_draggedEntry; }
  int32_t GetSourceSlot() const { return m_sourceSlot; }
  bool IsSnapping() const { return m_snapping != 0; }
  float GetTargetAngle() const { return m_targetAngle; }
  const TouchRect& GetSlotZone(int32_t slot) const { return m_slotZones[slot]; }
  const TouchRect& GetRemoveZone() const { return m_removeZone; }
  const TouchRect& GetPreviousArrowZone() const { return m_previousArrowZone; }
  const TouchRect& GetNextArrowZone() const { return m_nextArrowZone; }
  int32_t GetSelectionX() const { return m_selectionX; }
  int32_t GetSelectionY() const { return m_selectionY; }
  int32_t GetTutorialStep() const { return m_tutorialStep; }
  float GetTutorialFade() const { return m_tutorialFade; }
  float GetDamageSpendFraction() const { return m_damageSpendFraction; }
  bool IsDamageLoopPlaying() const { return m_damageLoopSound >= 0; }
  Camera* GetCamera() const { return m_camera.get(); }
  SpriteButton* GetTutorialButton() const { return m_tutorialButton.get(); }
  // The display object of the set shown, null when the level has none.
  WeaponDisplayObject* GetShownModel() const;

 private:
  struct Spend {
    int32_t row;
    float* fraction;
    int32_t* loopSound;
  };
  void SetUp();
  void BuildEntries();
  void ReadGeometry();
  void EnterPressOrSpin(int32_t mode);
  void FreeSpin(int32_t dtMs);
  void ReleaseFlick();
  void ShiftMovements();
  void Snap(int32_t dtMs);
  // Equips the dragged entry in slot k of the current set (the one there comes off).
  void EquipDragged(int32_t slot);
  void Unequip(int32_t entry);
  // Places the dragged icon at the drag point, or at the centre of a zone containing it.
  void PlaceDraggedIcon(bool withRemoveZone);
  void UpdateSpend(int32_t dtMs, bool magic);
  void StopLoop(int32_t* slot);
  void UpdateTutorial(int32_t dtMs);
  void DrawPanel(int32_t dx, int32_t dy);
  void DrawTexts(int32_t dx, int32_t dy);
  void DrawUpgradeSummary(int32_t dx, int32_t dy);
  // The sign definition of an entry (null when its sign has none in this level).
  static CollectableDef* SignDefinition(int32_t sign);
  int32_t SetCount() const;

  uint8_t m_adsHidden = 0;
  int32_t m_ringMode = kIdle;
  int32_t m_ringCentreX = 0, m_ringCentreY = 0;
  int32_t m_innerRadius2 = 0, m_outerRadius2 = 0;
  int32_t m_startX = 0, m_startY = 0;
  float m_startAngle = 0.0f;
  float m_ringAngle = 0.0f;
  float m_velocity = 0.0f;
  int32_t m_dy1 = 0, m_dy2 = 0, m_dy3 = 0;
  TouchManager* m_touchManager = nullptr;
  int32_t m_touchSlot = -1;
  int32_t m_touchX = 0, m_touchY = 0;
  int32_t m_lastY = 0;
  int32_t m_dragX = 0, m_dragY = 0;
  uint32_t m_ringEvents = 0;
  int32_t m_pressTime = 0;
  int32_t m_iconCentreX = 0, m_iconCentreY = 0;
  int32_t m_pickRadius2 = 0;
  float m_ringRadius = 0.0f;
  Entry m_entries[kEntryCount];
  bool m_entriesBuilt = false;
  int32_t m_draggedEntry = -1;
  int32_t m_sourceSlot = -1;
  int32_t m_currentSet = 0;
  int32_t m_slotEntry[kSlotCount] = {-1, -1, -1};
  TouchRect m_slotZones[kSlotCount];
  TouchRect m_removeZone;
  float m_savedAngle = 0.0f;
  float m_targetAngle = 0.0f;
  uint8_t m_snapping = 0;
  int32_t m_selectionX = 0, m_selectionY = 0;
  std::unique_ptr<Camera> m_camera;
  Vector3 m_modelPosition;
  TouchRect m_previousArrowZone;
  TouchRect m_nextArrowZone;
  float m_damageSpendFraction = 0.0f;
  float m_magicSpendFraction = 0.0f;
  char m_text[64] = {};
  int32_t m_tutorialStep = -1;
  float m_tutorialFade = 0.0f;
  std::unique_ptr<SpriteButton> m_tutorialButton;
  int32_t m_damageLoopSound = -1;
  int32_t m_magicLoopSound = -1;
  int32_t m_spinDirection = 0;
};
