// DebugMenu: the hidden developer menu over the running game. A held touch on the top-right
// strip opens it (while cheat flag 9 is set) and turns its seven pages; rows of the option,
// checkpoint and timing pages act on a tap. Also the debug option switches the rest of the
// game reads, and the reference frame rate of the profiler's slow-frame capture.
#pragma once
#include <cstdint>

class InputState;

// Option switches (1 on): the game's code reads them.
extern uint8_t g_debugParticles;          // particles are updated and drawn (on at start)
extern uint8_t g_debugCollisionOff;       // collisions are skipped
extern int32_t g_collisionDebugMode;      // 0 none, 1 boxes, 2 meshes, 3 all
extern uint8_t g_debugTopCamera;
extern uint8_t g_debugShowDummies;        // the actors' dummies are drawn
extern uint8_t g_debugActorCollisionBox;
extern uint8_t g_debugSphynx;
extern uint8_t g_debugClawPath;           // claw paths draw their curve
extern uint8_t g_debugInstantKill;        // one hit kills
extern uint8_t g_debugNoDamage;           // the hero takes no damage
extern uint8_t g_debugNpcInfo;
extern uint8_t g_debugAttachToPath;
extern uint8_t g_debugMcBodyShader;       // on at start
extern uint8_t g_debugMcWeaponShader;     // on at start
// Frames at or below this rate are candidates for the slow-frame capture (12 at start; the
// timing page moves it without bounds).
extern int32_t g_referenceFrameRate;

class DebugMenu {
 public:
  static constexpr int32_t kLineCount = 60;
  static constexpr int32_t kLineBytes = 100;
  static constexpr int32_t kOptionCount = 32;
  static constexpr int32_t kPageCount = 7;
  static constexpr int32_t kHoldMs = 1000;
  static constexpr int32_t kPassesPerStep = 10;
  // The hot strip: x 240..479, y 0..31.
  static constexpr int32_t kHotLeft = 240, kHotTop = 0, kHotWidth = 240, kHotHeight = 32;

  explicit DebugMenu(InputState* input);
  virtual ~DebugMenu() = default;
  DebugMenu(const DebugMenu&) = delete;
  DebugMenu& operator=(const DebugMenu&) = delete;

  // Hold timer := 0.
  virtual void Reset();
  // One simulation step: ten passes of the hold timer and the rows of the current page.
  virtual void Update();

  // Looks at the began, ended and current positions of every touch slot; each flag is the last
  // present position's answer. True when any flag is set.
  bool HitTest(int32_t left, int32_t top, int32_t right, int32_t bottom, bool* began, bool* ended,
               bool* down);
  // Flips the option's target and writes its status text; start is set from the constructor.
  static void ToggleOption(int32_t option, bool start);
  static const char* GetOptionLabel(int32_t option);
  // "On", "Off" or empty; empty outside 0..31.
  static const char* GetOptionStatus(int32_t option);
  // The background, the highlighted line and the first line-count lines.
  void DrawList(int32_t font, int32_t highlighted);

  // Line text, cut to 99 bytes; ignored outside 0..59.
  void SetLine(int32_t index, const char* text);
  const char* GetLine(int32_t index) const;

  bool IsOpen() const { return m_open != 0; }
  int32_t GetPage() const { return m_page; }
  int32_t GetHoldTimer() const { return m_holdTimer; }
  int32_t GetPressedLine() const { return m_pressedLine; }
  int32_t GetLineCount() const { return m_lineCount; }
  bool IsShown() const { return m_shown != 0; }

  InputState* m_input = nullptr;
  uint8_t m_open = 0;
  int32_t m_holdTimer = 0;
  int32_t m_pressedLine = -1;
  uint8_t m_shown = 0;
  int32_t m_lineCount = 0;
  char m_lines[kLineCount][kLineBytes] = {};
  int32_t m_page = 0;
  int32_t m_hotX = kHotLeft, m_hotY = kHotTop, m_hotWidth = kHotWidth, m_hotHeight = kHotHeight;
  // Written by nothing yet; bit 12 asks the frame render for the collision world's debug view.
  uint32_t m_optionWord = 0;

 private:
  void StepHoldTimer(int32_t step, bool began, bool ended);
  void StepRows();
  void ActOnRow(int32_t row);
};
