// MenuScreen: the base of the menu screens the GUI manager owns and stacks. A screen is bound
// to one GUI layout, builds its sprite buttons from the layout's button rows, draws the
// layout's sprites and its buttons, plays the UI sound of each state code it is sent and
// holds its slide. The protected Standard* helpers are the behaviour nearly every screen
// shares: slide in on enter and return, out when covered or leaving, act on clicks only while
// active.
#pragma once
#include <cstdint>

#include "game/interface/menus/SlideTransition.h"

class SpriteButton;

class MenuScreen {
 public:
  // The state codes the GUI manager sends.
  enum StateCode : int32_t { kEnter = 0, kActive = 1, kCovered = 2, kExit = 3, kReturn = 4, kHidden = 5 };
  // UI sounds of the state codes.
  static constexpr int32_t kSoundEnter = 286;
  static constexpr int32_t kSoundCovered = 285;
  static constexpr int32_t kSoundExit = 280;
  static constexpr int32_t kSoundReturn = 281;
  static constexpr int32_t kSoundChange = 282;

  explicit MenuScreen(int32_t layout) : m_layout(layout) {}
  virtual ~MenuScreen();
  MenuScreen(const MenuScreen&) = delete;
  MenuScreen& operator=(const MenuScreen&) = delete;

  // The buttons of the screen's layout (GuiManager::CreateButtons).
  virtual void CreateButtons();
  // Steps the buttons; 1 would mean the screen's transition has finished.
  virtual int32_t Update(int32_t dtMs);
  // The layout's sprites, then the buttons, at (dx, dy).
  virtual void Draw(int32_t dx, int32_t dy);
  // Plays the code's sound; the state field is the subclass's to set.
  virtual void SetState(int32_t code);
  // 0; 8 for the message dialog.
  virtual int32_t GetDialogKind() const { return 0; }

  // The sound index of a state code, -1 for none.
  static int32_t SoundForState(int32_t code);
  // Plays a UI sound in the effects group, not looped, unplaced, at full gain and pitch (nothing
  // before the sound manager exists).
  static void PlayUiSound(int32_t sound);

  int32_t GetState() const { return m_state; }
  int32_t GetLayout() const { return m_layout; }
  int32_t GetButtonCount() const { return m_buttonCount; }
  SpriteButton* GetButton(int32_t i) const { return i >= 0 && i < m_buttonCount ? m_buttons[i] : nullptr; }
  uint32_t GetClickedRows() const { return m_clickedRows; }
  const SlideTransition& GetSlide() const { return m_slide; }

 protected:
  // Enter and return slide in from the left, covered and exit slide out to the left; hidden
  // keeps the state. Plays the code's sound.
  void StandardSetState(int32_t code);
  // The base update, then: the slide's result in states 0, 2 and 3; in state 1 the clicked
  // rows are read into m_clickedRows (the caller acts on them) and 0 is returned.
  int32_t StandardUpdate(int32_t dtMs);
  // The slide offset in states 0, 2 and 3, then the base draw and, with texts, the layout's
  // texts at the same offset.
  void StandardDraw(int32_t dx, int32_t dy, bool withTexts);
  // The two-answer screens' update: the base update, then in state 1 the clicked rows are kept
  // in *answerRows as well (the caller acts on them); leaving, once the slide has finished, the
  // first or second answer's state change runs by the rows kept; entering and covered, the
  // slide's result.
  int32_t AnswerUpdate(int32_t dtMs, uint32_t firstRows, uint32_t secondRows, uint32_t* answerRows);
  void DeleteButtons();
  // Deletes a button array made by GuiManager::CreateButtons and clears it and its count.
  static void DeleteButtonArray(SpriteButton**& buttons, int32_t& count);

  int32_t m_state = -1;
  int32_t m_layout = 0;
  SpriteButton** m_buttons = nullptr;
  int32_t m_buttonCount = 0;
  uint32_t m_clickedRows = 0;
  SlideTransition m_slide;
};
