// The social client's native screens.
#include "online/kinnet/KinnetScreens.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "host/Keychain.h"
#include "host/ui/Backend.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetManager.h"
#include "host/Log.h"
#include "online/kinnet/KinnetTexts.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

// Lets the user pick and upload a profile picture, and offers a menu of actions on a member or a
// game. A picture goes from the file chooser through loading, a 64 x 64 resize and PNG encoding to
// the shared KinnetManager. The menu gets its buttons from the public flags, and the index picked
// then becomes a page address, a call to the shared view controller or a second alert. The flags
// and ids are read again at the pick, so they must stay unchanged while the menu is up.
KinnetScreen::KinnetScreen(const char* name, const Rect& frame) : m_view(frame) { m_view.SetName(name); }
KinnetScreen::~KinnetScreen() = default;

ChooseAvatarViewController::ChooseAvatarViewController() : KinnetScreen("avatar") {}

bool ChooseAvatarViewController::startPhotoLibraryPiker(Window* parent, bool doPhoto) {
  host::Log("startPhotoLibraryPiker");
  if (!parent) return false;
  if (doPhoto) {
    // No camera on this machine: the chooser says so and does not start.
    Alert::Show("", kinnet::KinnetText(kinnet::kTextNoCamera), {kinnet::KinnetText(kinnet::kTextOk)});
    // The alert does not count as a start: the caller gets the same false as without a window.
    return false;
  }
  // The answer may come after this screen is gone. The weak pointer expires with m_alive, so the
  // callback tests it before it touches "this".
  std::weak_ptr<int> alive = m_alive;
  return CurrentBackend().ChooseImageFile(parent, "Profile picture", [this, alive](const std::string& path) {
    if (!alive.expired()) didFinishPicking(path);
  });
}

void ChooseAvatarViewController::didFinishPicking(const std::string& path) {
  // Comes before the checks, so the screen also goes away on a cancel or an unreadable file.
  Dismiss();
  if (path.empty()) return;
  ImageRef picked = CurrentBackend().LoadImage(path);
  if (!picked || picked->Empty()) {
    host::Log("social: the chosen picture could not be read");
    return;
  }
  ImageRef scaled = ResizeImage(*picked, 64, 64);
  if (!scaled) return;
  host::Log("return copy image size = %d x %d", scaled->width, scaled->height);
  const std::vector<uint8_t> png = UIImageToPNGBuffer(*scaled);
  if (png.empty()) {
    host::Log("social: the profile picture could not be encoded; nothing is uploaded");
    return;
  }
  // Stored only once the encoding has worked; every earlier return leaves the previous picture in
  // place.
  m_image = scaled;
  KinnetManager* state = KinnetManager::Shared();
  state->SetAvatarPicture(png.data(), static_cast<int>(png.size()));
  state->RequestAvatarUpload();
}

ImageRef ChooseAvatarViewController::ResizeImage(const Image& image, int width, int height) {
  // Also keeps the divisions by width and height below from dividing by zero.
  if (image.Empty() || width <= 0 || height <= 0) return nullptr;
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  const float sx = static_cast<float>(image.width) / width, sy = static_cast<float>(image.height) / height;
  // Reads one channel of a pixel, with coordinates outside the picture moved to its nearest edge.
  // The blend below needs this, as it asks for column -1 or one past the last.
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    return static_cast<float>(image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + c]);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The half pixels line up pixel centres. From 128 to 64 wide, sx is 2 and x = 0 gives fx =
      // 0.5, an even mix of columns 0 and 1.
      const float fx = (x + 0.5f) * sx - 0.5f, fy = (y + 0.5f) * sy - 0.5f;
      // Floor, not a plain cast, because fx can be negative: from 32 to 64 wide, x = 0 gives
      // -0.25, so x0 = -1 and tx = 0.75. A cast would give 0 and a negative weight.
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const float tx = fx - x0, ty = fy - y0;
      for (int c = 0; c < 4; ++c) {
        const float top = at(x0, y0, c) * (1 - tx) + at(x0 + 1, y0, c) * tx;
        const float bottom = at(x0, y0 + 1, c) * (1 - tx) + at(x0 + 1, y0 + 1, c) * tx;
        out[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
      }
    }
  return MakeImage(width, height, std::move(out), image.source);
}

std::vector<uint8_t> ChooseAvatarViewController::UIImageToPNGBuffer(const Image& image) {
  if (image.Empty()) return {};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed. The row stride of 0 means rows packed
  // without gaps.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr) || size == 0) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) return {};
  // The second call sets size to the bytes really written, so the buffer is cut to that.
  bytes.resize(size);
  return bytes;
}

InteractViewController::InteractViewController() : KinnetScreen("interact") {}

std::string InteractViewController::SheetTitle() const {
  using namespace kinnet;
  if (bRecommendGame) return KinnetText(kTextRecommendVia);
  return bInteractFriend ? KinnetText(kTextInteract) : "";
}

// The order here fixes the indexes actionSheetClickedButtonAtIndex switches on, so change both
// together. With neither flag set the list is empty, without even "Cancel", and showActionSheet
// takes that as nothing to show.
std::vector<std::string> InteractViewController::SheetButtons() const {
  using namespace kinnet;
  std::vector<std::string> b;
  if (bRecommendGame) {
    b = {KinnetText(kTextEmail), "Twitter", "Facebook"};
  } else if (bInteractFriend && bIsFriend) {
    b = {KinnetText(kTextInviteToPlay), KinnetText(kTextSendMessage), KinnetText(kTextCompareGames)};
    if (bShowRate) b.push_back(KinnetText(kTextRate));
    b.push_back(KinnetText(kTextDeleteFriend));
  } else if (bInteractFriend) {
    b = {KinnetText(kTextSendMessage), KinnetText(kTextCompareGames)};
    if (bShowAddFriend) b.push_back(KinnetText(kTextAddAsFriend));
  } else {
    return b;
  }
  b.push_back(KinnetText(kTextCancel));
  return b;
}

void InteractViewController::showActionSheet() {
  const std::vector<std::string> buttons = SheetButtons();
  if (buttons.empty()) {
    Dismiss();
    return;
  }
  std::weak_ptr<int> alive = m_alive;
  Alert::Show(SheetTitle(), "", buttons, [this, alive](int index) {
    if (!alive.expired()) actionSheetClickedButtonAtIndex(index);
  });
}

void InteractViewController::OpenPage(const std::string& path) {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  // gotoUrlAddress is not handed the address, so it has to be stored first.
  urlAddressKinnet = c->Settings().base + path;
  c->gotoUrlAddress(false);
}

void InteractViewController::actionSheetClickedButtonAtIndex(int index) {
  using namespace kinnet;
  Dismiss();
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  // Values from the page go into paths encoded, so they stay one path segment.
  const std::string user = ArcnetPercentEncode(userIdString);
  const std::string game = ArcnetPercentEncode(iGameid);
  std::weak_ptr<int> alive = m_alive;
  // The first argument, 3 here and 2 for the deletion, is the alert's number of buttons;
  // alertViewClickedButtonAtIndex tells the two alerts apart by it.
  auto rating = [this, alive] {
    Alert::Show("", KinnetText(kTextRate), {KinnetText(kTextThumbsUp), KinnetText(kTextThumbsDown), KinnetText(kTextCancel)},
                [this, alive](int i) {
                  if (!alive.expired()) alertViewClickedButtonAtIndex(3, i);
                });
  };
  auto deletion = [this, alive] {
    Alert::Show("", KinnetText(kTextDeleteFriend), {KinnetText(kTextCancel), KinnetText(kTextOk)}, [this, alive](int i) {
      if (!alive.expired()) alertViewClickedButtonAtIndex(2, i);
    });
  };
  if (bInteractFriend && bIsFriend) {
    switch (index) {
      case 0: OpenPage("/kinnet/challenges/create-challenge?challenged_user_id=" + user); break;
      case 1: c->sendNewMessageToFriend(userIdString, userNameString); break;
      case 2: OpenPage("/kinnet/games/compare/uid/" + user); break;
      // The optional rate button shifts the rest: with it, 3 is rate, 4 delete and 5 "Cancel";
      // without it, 3 is delete and 4 "Cancel", which must do nothing.
      case 3: bShowRate ? rating() : deletion(); break;
      case 4:
        if (bShowRate) deletion();
        break;
      default: break;
    }
  } else if (bInteractFriend) {
    switch (index) {
      case 0: c->sendNewMessageToFriend(userIdString, userNameString); break;
      case 1: OpenPage("/kinnet/games/compare/uid/" + user); break;
      case 2:
        // Without the add button, index 2 is "Cancel".
        if (bShowAddFriend) OpenPage("/kinnet/account/add-friend/uid/" + user);
        break;
      default: break;
    }
  } else if (bRecommendGame) {
    switch (index) {
      // The id goes along unencoded and the "%@" is still unfilled, unlike the finished paths
      // given to OpenPage.
      case 0: c->sendMail(false, iGameid, c->Settings().base + "/kinnet/games/recommend-via-mail/id/%@"); break;
      case 1: OpenPage("/kinnet/games/recommend-via-twitter/id/" + game); break;
      case 2: OpenPage("/kinnet/games/show-game/gid/" + game + "/fb_send/yes"); break;
      default: break;
    }
  }
}

void InteractViewController::alertViewClickedButtonAtIndex(int buttonCount, int index) {
  const std::string user = ArcnetPercentEncode(userIdString);
  if (buttonCount == 3) {
    // Thumbs up (0) sends value 1 and thumbs down (1) sends value 0; "Cancel" (2) opens nothing.
    if (index == 0 || index == 1)
      OpenPage("/kinnet/friends/evaluate/fid/" + user + "/value/" + (index == 0 ? "1" : "0") + "/iDelete=1");
  } else if (index == 1) {
    OpenPage("/kinnet/friends/delete-friend/uid/" + user);
  }
}

