// The social client's native screens.
#include "online/kinnet/KinnetScreens.h"

#include "host/Keychain.h"
#include "host/Log.h"
#include "online/kinnet/KinnetTexts.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

KinnetScreen::KinnetScreen(const char* name, const Rect& frame) : m_view(frame) { m_view.SetName(name); }
KinnetScreen::~KinnetScreen() = default;

ChooseAvatarViewController::ChooseAvatarViewController() : KinnetScreen("avatar", Rect{0, 0, 0, 0}) {}

bool ChooseAvatarViewController::startPhotoLibraryPiker(Window*, bool doPhoto) {
  if (doPhoto) {
    // No camera on this machine: the chooser says so and does not start.
    Alert::Show("", kinnet::KinnetText(kinnet::kTextNoCamera), {kinnet::KinnetText(kinnet::kTextOk)});
    return false;
  }
  host::Log("social: choosing a profile picture is not in this build");
  return false;
}

FaceBookSessionViewController::FaceBookSessionViewController() : KinnetScreen("social-login", Rect{0, 0, 0, 0}) {
  m_view.SetBackgroundColor(Color::Black());
}

bool FaceBookSessionViewController::resume() {
  std::string session;
  m_bIsLoggedIn = host::KeychainLoad("social-login-session", &session) && !session.empty();
  return m_bIsLoggedIn;
}

void FaceBookSessionViewController::initView() {
  facebookFriends.clear();
  host::Log("social: signing in to the social network is not in this build");
  Dismiss();
}

FaceBookFriendsTableViewController::FaceBookFriendsTableViewController() : KinnetScreen("social-friends-table") {
  m_view.SetBackgroundColor(Color::White());
}

void FaceBookFriendsTableViewController::setListOfItems(const std::vector<FaceBookUsersFields>& items) {
  m_items = items;
}

InteractViewController::InteractViewController() : KinnetScreen("interact", Rect{0, 0, 0, 0}) {}

void InteractViewController::showActionSheet() { host::Log("social: the interaction menus are not in this build"); }

SendMailViewController::SendMailViewController() : KinnetScreen("send-mail") {
  m_view.SetBackgroundColor(Color::White());
}

void SendMailViewController::reinit() {}

SendSmsViewController::SendSmsViewController() : KinnetScreen("send-message") {
  m_view.SetBackgroundColor(Color::White());
}

void SendSmsViewController::initArrays() {
  recipientsNamesArray.clear();
  recipientsUsersIdArray.clear();
}

void SendSmsViewController::addTextFieldWithString(const std::string&) {}
void SendSmsViewController::refreshRecipientsList() {}
