// The social client's native screens, opened by page signals and header buttons over the pages:
// the avatar chooser, the social-login screen and its friends table, the interaction sheet, the
// mail invitation composer and the friend message composer. Each is a view the controller puts
// on its own view and that takes itself off when done.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/Views.h"

// One friend of the social network.
struct FaceBookUsersFields {
  std::string uid;
  std::string urlToPicture;
  std::string name;
  std::string email;
};

class KinnetScreen {
 public:
  explicit KinnetScreen(const char* name, const host::ui::Rect& frame = host::ui::Rect{0, 0, 320, 480});
  virtual ~KinnetScreen();
  KinnetScreen(const KinnetScreen&) = delete;
  KinnetScreen& operator=(const KinnetScreen&) = delete;
  host::ui::View* view() { return &m_view; }
  // Takes the screen off the client's view.
  void Dismiss() { m_view.RemoveFromSuperview(); }
  bool IsShown() const { return m_view.Superview() != nullptr; }

 protected:
  host::ui::View m_view;
};

class ChooseAvatarViewController : public KinnetScreen {
 public:
  ChooseAvatarViewController();
  bool makePhoto = false;
  // Starts choosing a picture file over the window (there is no camera: a camera photo gets the
  // no-camera alert); false when nothing was shown.
  bool startPhotoLibraryPiker(host::ui::Window* parent, bool doPhoto);
  // The chooser's answer: a picture file, or "" when the user cancelled.
  void didFinishPicking(const std::string& path);
  // The last chosen picture, 64 x 64.
  const host::ui::ImageRef& myImage() const { return m_image; }
  // The picture stretched to exactly width x height (bilinear; the aspect ratio is not kept).
  static host::ui::ImageRef ResizeImage(const host::ui::Image& image, int width, int height);
  // PNG bytes of a picture; empty when it cannot be encoded.
  static std::vector<uint8_t> UIImageToPNGBuffer(const host::ui::Image& image);

 private:
  host::ui::ImageRef m_image;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class FaceBookSessionViewController : public KinnetScreen {
 public:
  FaceBookSessionViewController();
  bool m_bIsLoggedIn = false;
  bool m_bSearchFriends = false;
  bool m_bSetStatus = false;
  bool m_bLogin = false;
  bool m_bLogout = false;
  std::string userName;
  std::string statusString;
  std::vector<FaceBookUsersFields> facebookFriends;
  void setStatusString(const std::string& text) { statusString = text; }
  // Restores a stored sign-in of the social network; false when there is none.
  bool resume();
  void initView();
};

class FaceBookFriendsTableViewController : public KinnetScreen {
 public:
  FaceBookFriendsTableViewController();
  void setListOfItems(const std::vector<FaceBookUsersFields>& items);
  const std::vector<FaceBookUsersFields>& listOfItems() const { return m_items; }

 private:
  std::vector<FaceBookUsersFields> m_items;
};

class InteractViewController : public KinnetScreen {
 public:
  InteractViewController();
  std::string userIdString;
  std::string userNameString;
  std::string iGameid;
  std::string sGameName;
  std::string sMessage;
  bool bRecommendGame = false;
  bool bInteractFriend = false;
  bool bIsFriend = false;
  bool bShowRate = false;
  bool bShowAddFriend = false;
  // Shows the menu for the member or the game (nothing when neither flag is set).
  void showActionSheet();
  // A button of the menu (numbered from 0, "Cancel" last) or of its alerts, as the user picks it.
  void actionSheetClickedButtonAtIndex(int index);
  void alertViewClickedButtonAtIndex(int buttonCount, int index);
  // The buttons of the menu showActionSheet builds, and its title.
  std::vector<std::string> SheetButtons() const;
  std::string SheetTitle() const;

 private:
  void OpenPage(const std::string& path);
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class SendMailViewController : public KinnetScreen {
 public:
  SendMailViewController();
  void setUrlView(const std::string& url) { m_url = url; }
  void setGameId(const std::string& id) { m_gameId = id; }
  const std::string& UrlView() const { return m_url; }
  const std::string& GameId() const { return m_gameId; }
  void reinit();

 private:
  std::string m_url;
  std::string m_gameId;
};

class SendSmsViewController : public KinnetScreen {
 public:
  SendSmsViewController();
  std::vector<std::string> recipientsNamesArray;
  std::vector<std::string> recipientsUsersIdArray;
  void setAllowAddRecipients(bool on) { m_allowAdd = on; }
  bool AllowAddRecipients() const { return m_allowAdd; }
  void initArrays();
  void addTextFieldWithString(const std::string& name);
  void refreshRecipientsList();

 private:
  bool m_allowAdd = true;
};
