// The game's ad mediator. It asks the maker's ad server for the ad order of this game, language
// and device (the order script), then shows one banner at a time, walking down the order when
// a network fails to deliver; the same channel can carry reward offers ("FREE:" replies). The
// networks' clients are our own (host/ads): they fetch banner pictures from a configured
// server, and the shell draws the banner that is on screen in the game's picture.
// Words: "keyword" an entry of the reply ("INMOBI", ...); "type" its banner type 1..6;
// "walk" the order walk over the keywords of one reply. Everything runs on one loop (the one
// given at construction): requests answer there.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/View.h"
#include "host/ads/AdNetworkClient.h"
#include "host/net/AsyncHttp.h"

// The view transform of setBannerOrientation: x' = a x + c y + tx, y' = b x + d y + ty.
struct AdTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

class AdViewController {
 public:
  enum BannerType { kNone = 0, kNetwork1 = 1, kSystemBanner = 2, kNetwork3 = 3, kMakerBanner = 4, kOfferWallAds = 5,
                    kAnalyticsHook = 6 };

  // Answers land on `loop` (the caller's thread runs it).
  explicit AdViewController(host::RunLoop* loop);
  ~AdViewController();
  AdViewController(const AdViewController&) = delete;
  AdViewController& operator=(const AdViewController&) = delete;

  // init, loadView and viewDidLoad: the device's idiom and screen size, the view, a clean state.
  void init();
  void loadView();
  void viewDidLoad();

  // showBanner:::::: - asks for the ad order; false when no request could be made.
  bool showBanner(int language, const std::string& gameCode, int x, int y, int align, int orientation);
  // showBanner2:: - refused (false) while a banner or an order is loading.
  bool showBanner2(int language, const std::string& gameCode);
  // showFreeCash:: - the reward offers; refused while a request is in flight.
  bool showFreeCash(int language, const std::string& gameCode);
  void hideBanner();
  void setBannerOrientation(int orientation);

  // The walk and its results (also what the clients' answers call).
  void showBannerUsingAdTypeEnumerator();
  void showFreeCashTypeEnumerator();
  void showBannerUsingAdType(int type);
  void bannerDidLoadAD();
  void bannerDidFailToLoadAD();
  void showFlurryClip();
  void showTapjoyOffers();
  void checkSDK40Available();
  // The order request's outcome.
  void connectionDidFinish(const std::string& body);
  void connectionDidFail(const std::string& error);
  // Where a navigation inside the maker's banner goes: 0 stays in the banner, 1 the store,
  // 2 the browser (the banner is then hidden).
  int makerBannerNavigation(const std::string& address);
  // A tap on the banner on screen. The maker's banner goes to its click address as its page
  // would: each address, and each redirect the server answers with, passes through
  // makerBannerNavigation until one leaves the banner (at most kMaxBannerHops). A network
  // banner opens its network's click page. False when no banner picture is on screen.
  static constexpr int kMaxBannerHops = 5;
  bool bannerTapped();
  std::string MakerClickAddress() const;
  bool BannerLinkInFlight() const { return m_bannerLink.InFlight(); }
  // The analytics client's reports on its video takeover: the video finished (with the reward
  // cookies it came back with, "" when none) or was left unfinished; the takeover opens and
  // closes.
  void videoDidFinish(const std::string& hook, const std::string& cookies);
  void videoDidNotFinish(const std::string& hook);
  void takeoverWillDisplay(const std::string& hook);
  void takeoverWillClose(const std::string& hook);
  bool IsInTakeover() const { return m_isInTakeover; }

  // The two-letter code of an ad language index (10 or more counts as 0).
  static const char* LanguageCode(int language);
  // The order script's address for the request kind (with or without "&freecash=1").
  std::string OrderAddress(bool freeCash) const;
  std::string MakerBannerAddress() const;

  bool bannerIsVisible() const { return m_bannerIsVisible; }
  void setBannerIsVisible(bool visible) { m_bannerIsVisible = visible; }
  bool bannerLoading() const { return m_bannerLoading; }
  void setBannerLoading(bool loading) { m_bannerLoading = loading; }
  bool newAds2() const { return m_newAds2; }
  void setNewAds2(bool value) { m_newAds2 = value; }
  int AdType() const { return m_adType; }
  int CurrentOrientation() const { return m_currentOrientation; }
  int CurrentAlign() const { return m_currentAlign; }
  const AdTransform& Transform() const { return m_transform; }
  bool RequestInFlight() const { return m_connection.InFlight(); }
  bool IsSDK40Available() const { return m_isSDK40Available; }
  void SetSystemVersion(const std::string& version) { m_systemVersion = version; }
  bool IsDeviceIPad() const { return m_isDeviceIPad; }
  const host::View& View() const { return m_view; }
  // The banner on screen (null when none): its picture, and a serial that changes with it.
  const host::AdPicture* VisiblePicture() const;
  int PictureSerial() const { return m_pictureSerial; }
  // Banner size of the network banners and of the maker's banner on this device.
  host::Rect BannerFrame() const;

 private:
  struct Slot {
    bool exists = false;    // the banner view was made
    bool onScreen = false;  // added to the controller's view
    bool hasPicture = false;
    host::AdPicture picture;
    std::unique_ptr<host::AdNetworkClient> client;
  };
  Slot& SlotOf(int type);
  host::AdNetworkClient* Client(int type, const char* network);
  bool SendOrder(int language, const std::string& gameCode, bool freeCash);
  void RequestPicture(int type);
  void ReleaseLists();
  void FollowBannerLink(const std::string& address, int hops);
  // Asks the analytics server how the open takeover's video ended; again every
  // kTakeoverPollMs while it has no answer, at most kMaxTakeoverPolls times.
  void WatchTakeover(int polls);
  static constexpr int64_t kTakeoverPollMs = 2000;
  static constexpr int kMaxTakeoverPolls = 300;
  int m_takeoverTimer = 0;

  host::RunLoop* m_loop;
  host::View m_view;
  std::string m_gameCode;
  std::string m_gameLang = "EN";
  int m_gameLangIndex = 0;
  int m_x = 0, m_y = 0;
  int m_adType = kNone;
  bool m_newAds2 = false;
  bool m_bannerLoading = false;
  bool m_bannerIsVisible = false;
  bool m_isSDK40Available = false;
  bool m_isDeviceIPad = false;
  bool m_isInTakeover = false;
  float m_screenW = 320, m_screenH = 480;
  int m_currentOrientation = 0;
  int m_currentAlign = 0;
  AdTransform m_transform;
  std::string m_systemVersion;
  std::unique_ptr<std::deque<std::string>> m_adTypeEnumer;
  std::unique_ptr<std::deque<std::string>> m_freeCashTypeEnumer;
  Slot m_slots[7];
  std::unique_ptr<host::AdNetworkClient> m_offerWall;
  host::AsyncHttp m_connection;
  host::AsyncHttp m_bannerLink;  // the maker banner's click, one at a time
  int m_pictureSerial = 0;
};
