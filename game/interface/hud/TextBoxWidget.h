// TextBoxWidget: the level script's text box, shown by the script and dismissed by a tap. This
// holds the shown text, its tap-to-dismiss over the touch manager and a plain draw of the text in
// the bottom band of the screen; the framed box and its page animation arrive with the HUD.
#pragma once
#include <cstdint>
#include <string>

class TouchManager;

class TextBoxWidget {
 public:
  static constexpr int32_t kTextFont = 4;
  static constexpr int32_t kTextX = 240;
  static constexpr int32_t kTextY = 290;

  explicit TextBoxWidget(TouchManager* touchManager) : m_touchManager(touchManager) {}

  void Show(const char* text);
  void Hide() { m_shown = false; }
  bool IsShown() const { return m_shown; }
  // While shown: counts the time shown and closes on a touch that ended in this step.
  void Update(int32_t dtMs);
  void Draw();
  int32_t GetShownTime() const { return m_shownTime; }
  const std::string& GetText() const { return m_text; }

 private:
  TouchManager* m_touchManager = nullptr;  // not owned
  std::string m_text;
  bool m_shown = false;
  int32_t m_shownTime = 0;
};
