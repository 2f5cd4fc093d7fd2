// MessageDialog: screen 8 (layout 19), the yes/no dialog with a title and a message whose text
// ids and two answer actions come with GuiManager::PushDialog. Row 11 is the first answer, row 10
// the second; an answer's navigation runs on the tap, its state change once the dialog is gone.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class MessageDialog : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 19;
  static constexpr int32_t kDialogKind = 8;
  static constexpr uint32_t kRowFirstAnswer = 1u << 11;
  static constexpr uint32_t kRowSecondAnswer = 1u << 10;
  static constexpr int32_t kTitleRow = 8;
  static constexpr int32_t kMessageRow = 9;

  MessageDialog() : MenuScreen(kLayout) {}

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;
  int32_t GetDialogKind() const override { return kDialogKind; }
  int32_t GetTitleText() const { return m_titleText; }
  int32_t GetMessageText() const { return m_messageText; }
  uint32_t GetExitRows() const { return m_exitRows; }

 private:
  uint32_t m_exitRows = 0;
  int32_t m_titleText = -1;
  int32_t m_messageText = -1;
};
