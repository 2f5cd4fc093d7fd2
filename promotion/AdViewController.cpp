// The ad controller's requests, kept; no network fills the banner yet.
#include "promotion/AdViewController.h"

#include <atomic>

#include "host/Log.h"

namespace {
std::atomic<bool> s_said{false};
void SayOnce() {
  if (!s_said.exchange(true)) host::Log("ads: no ad network is in this build; the banner's place stays empty");
}
}  // namespace

void AdViewController::ShowBanner(int language, const std::string& gameCode, int x, int y, int shown, int orientation) {
  (void)x, (void)y, (void)shown, (void)orientation;
  m_language = language;
  m_gameCode = gameCode;
  m_requested = true;
  SayOnce();
}

void AdViewController::HideBanner() { m_requested = false; }

void AdViewController::ShowBanner2(int language, const std::string& gameCode) {
  m_language = language;
  m_gameCode = gameCode;
  m_requested = true;
  SayOnce();
}
