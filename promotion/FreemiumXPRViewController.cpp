// Opening the freemium window: nothing to show yet, so it closes at once.
#include "promotion/FreemiumXPRViewController.h"

#include <atomic>

#include "host/Log.h"

void FreemiumXPRViewController::ButtonPressed(int language) {
  static std::atomic<bool> said{false};
  m_language = language;
  if (!said.exchange(true)) host::Log("promotion: the freemium window has no pages in this build; it closes at once");
  m_shown = false;
  if (m_closed) m_closed();
}
