// The ad mediator: the order script, the order walk, the reward offers and the banner transforms.
#include "promotion/AdViewController.h"

#include <cmath>
#include <cstdio>

#include "host/Log.h"
#include "host/DeviceInfo.h"
#include "host/RunLoop.h"
#include "promotion/PromoServices.h"

namespace {
// Asks the ad server for an order script, a list of keywords parted by bars, and walks it until
// one network has been sent a request or the list runs out. A body that starts with "FREE:" feeds
// the reward walk instead, which can lead to a video page, an offer page or an alert. A callback
// may resume either walk, so the lists are members consumed from the front. A slot per ad type
// holds its client, picture and state, and m_adType with m_bannerIsVisible picks the one picture
// on show. SendOrder stores the language and game code the address builders read, so an order has
// to come first.
constexpr float kPi = 3.14159265358979f;
// Indexed by language number, in the same order as kNoFreeCash. The range checks in LanguageCode
// and SendOrder use a literal 10, so a new language has to change both tables and both checks.
const char* const kAdLanguageCodes[] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "CN", "KO", "RU"};
const char kGameVersion[] = "1.0.3";
// The ready question, the video's page and the result poll all carry this hook, so they must go on
// sharing one value.
const char kVideoHook[] = "UNIQUE_HOOK_1";

// The reward-offer alert, by ad language index.
const char* const kNoFreeCash[] = {
    "No free cash available at the moment. Please try again later",
    "Aucun cash gratuit disponible pour le moment. Veuillez réessayer plus tard",
    "Im Moment ist kein kostenloses Geld verfügbar. Bitte versuche es später noch einmal",
    "No hay dinero gratis disponible en este momento. Por favor, inténtalo más tarde",
    "Nessun denaro gratuito disponibile al momento. Riprova più tardi",
    "現在、無料キャッシュはありません。のちほどもう一度お試しください",
    "Nenhum dinheiro grátis disponível no momento. Tente novamente mais tarde",
    "目前没有免费现金。请稍后重试",
    "현재 무료 캐시가 없습니다. 나중에 다시 시도하세요",
    "Сейчас бесплатных денег нет. Пожалуйста, попробуйте позже",
};

// Empty pieces are kept: "APPLE||ADMOB" gives "APPLE", "" and "ADMOB", and an empty text gives one
// empty string, so a new list has at least one entry. Both walks log an empty piece as unknown and
// pass over it.
std::unique_ptr<std::deque<std::string>> Split(const std::string& text) {
  auto list = std::make_unique<std::deque<std::string>>();
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    // For "A|BC" the first bar is at 1, giving substr(0, 1) = "A"; start becomes 2, no bar
    // follows, and the rest, "BC", is taken. After a trailing bar start equals the text's size,
    // which substr accepts and answers with an empty string.
    list->push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return list;
}

// The match is exact, case and spaces included, so "ADMOB\n" counts as unknown. The number is also
// the slot's index, and 0 makes the banner walk skip the word.
int TypeOfKeyword(const std::string& keyword) {
  static const struct {
    const char* keyword;
    int type;
  } kTypes[] = {{"INMOBI", 1}, {"APPLE", 2}, {"ADMOB", 3}, {"VANTOR", 4}, {"TAPJOY", 5}, {"FLURRY", 6}};
  for (const auto& t : kTypes)
    if (keyword == t.keyword) return t.type;
  return 0;
}

// The inverse of TypeOfKeyword, so the two tables must change together. Entry 0 only fills the
// place of "no type"; numbers out of range give an empty name.
const char* NetworkName(int type) {
  static const char* const kNames[] = {"", "INMOBI", "APPLE", "ADMOB", "VANTOR", "TAPJOY", "FLURRY"};
  return type >= 1 && type <= 6 ? kNames[type] : "";
}

// The platform's affine "translate": the translation applied before the transform so far.
void Translate(AdTransform* t, float x, float y) {
  // The step is taken along the transform's own axes, so the order of calls matters. After a
  // quarter turn (a = 0, b = 1, c = -1, d = 0) a step of (10, 0) adds 0 to tx and 10 to ty.
  t->tx += t->a * x + t->c * y;
  t->ty += t->b * x + t->d * y;
}

// (a, b) is where the x axis goes and (c, d) where the y axis goes: for pi / 2, (1, 0) lands on
// (0, 1) and (0, 1) on (-1, 0), up to rounding.
AdTransform Rotation(float radians) {
  AdTransform t;
  t.a = std::cos(radians);
  t.b = std::sin(radians);
  t.c = -t.b;
  t.d = t.a;
  return t;
}
}  // namespace

AdViewController::AdViewController(host::RunLoop* loop) : m_loop(loop), m_connection(loop), m_bannerLink(loop) {}

AdViewController::~AdViewController() {
  // The poll timer's callback holds this object's pointer, so a timer still pending must not
  // outlive it. An id of 0 means none is pending.
  if (m_takeoverTimer && m_loop) m_loop->CancelTimer(m_takeoverTimer);
}

const char* AdViewController::LanguageCode(int language) {
  return kAdLanguageCodes[language >= 0 && language < 10 ? language : 0];
}

// Has to run before loadView and before any banner is placed, as both the strip's size and the
// transforms depend on what is set here. A machine name that does not begin with "iPad" gets the
// 320 x 480 screen.
void AdViewController::init() {
  m_isDeviceIPad = host::MachineName().compare(0, 4, "iPad") == 0;
  m_screenW = m_isDeviceIPad ? 768.0f : 320.0f;
  m_screenH = m_isDeviceIPad ? 1024.0f : 480.0f;
}

void AdViewController::loadView() {
  m_view.SetFrame(m_isDeviceIPad ? host::Rect{0, 0, 768, 90} : host::Rect{0, 0, 320, 50});
  m_view.SetBackgroundColor(0);
  checkSDK40Available();
}

void AdViewController::viewDidLoad() {
  // Dropping the slots drops their clients too, so the next request builds new ones and reads the
  // settings again.
  for (Slot& slot : m_slots) slot = Slot();
  m_offerWall.reset();
  m_adType = kNone;
  m_bannerIsVisible = false;
  m_connection.Cancel();
  ReleaseLists();
}

void AdViewController::checkSDK40Available() {
  std::string version = m_systemVersion;
  // A version set in m_systemVersion takes precedence over the device's own.
  if (version.empty()) version = CurrentPromoDevice().firmware;
  int major = 0, minor = 0;
  // One number is enough: "4" and "4.0" both give true, "3.1.3" gives major 3 and false. Text
  // without a leading number leaves the flag as it was.
  if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) >= 1) m_isSDK40Available = major > 3;
}

host::Rect AdViewController::BannerFrame() const {
  const float w = m_isDeviceIPad ? 728.0f : 320.0f, h = m_isDeviceIPad ? 90.0f : 50.0f;
  // The banner sits on the bottom edge of the strip: with m_y = 430 and a strip and banner both 50
  // high, y is 430 + 50 - 50 = 430.
  return {static_cast<float>(m_x), static_cast<float>(m_y) + m_view.Frame().height - h, w, h};
}

void AdViewController::ReleaseLists() {
  m_adTypeEnumer.reset();
  m_freeCashTypeEnumer.reset();
}

std::string AdViewController::OrderAddress(bool freeCash) const {
  const PromoSettings settings = CurrentPromoSettings();
  const PromoDevice device = CurrentPromoDevice();
  std::string text = freeCash ? "/redir/appleads.php?game_code=GAME_CODE&udid=UDID&d=DEVICE&f=FIRMWARE&lg=LANG"
                                "&freecash=1&qainf=QADATA&game_ver=GAMEVERSION"
                              : "/redir/appleads.php?game_code=GAME_CODE&udid=UDID&d=DEVICE&f=FIRMWARE&lg=LANG"
                                "&qainf=QADATA&game_ver=GAMEVERSION";
  // The networks' identifiers and keys travel to the maker's server, which hands them to the
  // networks: the address is therefore never logged.
  const std::string data =
      freeCash ? "FLURRYAPIKEY_" + settings.analyticsApiKey + "_TAPJOYAPPID_" + settings.offerWallAppId +
                     "_TAPJOYSECRET_" + settings.offerWallSecret
               : "ADMOB_" + settings.network3PublisherId + "_INMOBI_" + settings.network1SiteId + "_TAPJOYAPPID_" +
                     settings.offerWallAppId + "_TAPJOYSECRET_" + settings.offerWallSecret;
  // The game code, the device's values and the joined keys go through AddressValue; the version
  // constant and the language, which SendOrder takes from kAdLanguageCodes, are put in as they
  // are.
  text = FillWords(std::move(text), {{"GAME_CODE", AddressValue(m_gameCode)},
                                     {"UDID", AddressValue(device.udid)},
                                     {"DEVICE", AddressValue(device.machine)},
                                     {"FIRMWARE", AddressValue(device.firmware)},
                                     {"GAMEVERSION", kGameVersion},
                                     {"LANG", m_gameLang},
                                     {"QADATA", AddressValue(data)}});
  return settings.adServer + text;
}

std::string AdViewController::MakerBannerAddress() const {
  const PromoDevice device = CurrentPromoDevice();
  const std::string text = FillWords(
      "/redir/ads/appleads_view.php?from=GAME_CODE&lg=LANGUAGE&udid=DEVICE_UDID&d=DEVICE_NAME&f=FIRMWARE"
      "&country=G_COUNTRY&game_ver=GAMEVERSION",
      {{"GAME_CODE", AddressValue(m_gameCode)},
       {"G_COUNTRY", AddressValue(device.country)},
       {"LANGUAGE", m_gameLang},
       {"DEVICE_NAME", AddressValue(device.machine)},
       {"GAMEVERSION", kGameVersion},
       {"FIRMWARE", AddressValue(device.firmware)},
       {"DEVICE_UDID", AddressValue(device.udid)}});
  return CurrentPromoSettings().adServer + text;
}

bool AdViewController::SendOrder(int language, const std::string& gameCode, bool freeCash) {
  // showFreeCashTypeEnumerator indexes kNoFreeCash with the stored number unchecked, so it must be
  // brought into range here.
  if (language < 0 || language >= 10) language = 0;
  m_gameLangIndex = language;
  m_gameLang = LanguageCode(language);
  m_gameCode = gameCode;
  // Without a server no request is made, but the new language and game code have already been
  // stored.
  if (CurrentPromoSettings().adServer.empty()) return false;
  host::HttpRequest request;
  request.url = OrderAddress(freeCash);
  request.timeoutSeconds = 13;
  request.maxBytes = 64 * 1024;
  return m_connection.Start(
      request,
      [this](const host::HttpResult& result) {
        // A failure with no error text of its own is described by its status: 404 becomes "the
        // server answered 404".
        if (result.Ok()) connectionDidFinish(result.body);
        else connectionDidFail(result.error.empty() ? "the server answered " + std::to_string(result.status)
                                                    : result.error);
      },
      true);
}

// Only stores the position, alignment and orientation; the transform stays as it is until
// setBannerOrientation works it out from them.
bool AdViewController::showBanner(int language, const std::string& gameCode, int x, int y, int align,
                                  int orientation) {
  m_newAds2 = false;
  m_bannerLoading = false;
  m_x = x;
  m_y = y;
  m_currentAlign = align;
  m_currentOrientation = orientation;
  return SendOrder(language, gameCode, false);
}

bool AdViewController::showBanner2(int language, const std::string& gameCode) {
  m_slots[kMakerBanner].onScreen = false;
  if (m_bannerLoading) return false;
  if (!SendOrder(language, gameCode, false)) return false;
  // Raised only after the order has started, so a refused start does not block the next refresh.
  m_bannerLoading = true;
  return true;
}

bool AdViewController::showFreeCash(int language, const std::string& gameCode) {
  // Both kinds of order share m_connection, so a reward request gives way to an order still
  // running.
  if (m_connection.InFlight()) return false;
  return SendOrder(language, gameCode, true);
}

void AdViewController::connectionDidFinish(const std::string& body) {
  // "FREE:TAPOFFERS|FLURRY" is cut after five characters and leaves "TAPOFFERS|FLURRY" for the
  // reward walk. A body shorter than the prefix simply does not match.
  if (body.compare(0, 5, "FREE:") == 0) {
    m_freeCashTypeEnumer = Split(body.substr(5));
    showFreeCashTypeEnumerator();
  } else {
    m_adTypeEnumer = Split(body);
    showBannerUsingAdTypeEnumerator();
  }
}

void AdViewController::connectionDidFail(const std::string& error) {
  m_adTypeEnumer.reset();
  m_bannerLoading = false;
  hideBanner();
  PromoLog("AD script: Connection failed! Error - %s", host::LogText(error).c_str());
}

// With "FOO|ADMOB|INMOBI", FOO is logged and skipped, ADMOB is requested and the walk returns;
// INMOBI stays in the list until a failed ADMOB picture brings bannerDidFailToLoadAD back here.
// With no list the call does nothing.
void AdViewController::showBannerUsingAdTypeEnumerator() {
  while (m_adTypeEnumer) {
    if (m_adTypeEnumer->empty()) {
      m_adTypeEnumer.reset();
      // Nothing to show: later refreshes may ask again.
      m_bannerLoading = false;
      return;
    }
    // Copied, because pop_front destroys the string that front refers to.
    const std::string keyword = m_adTypeEnumer->front();
    m_adTypeEnumer->pop_front();
    const int type = TypeOfKeyword(keyword);
    // The refusal has to happen here: showBannerUsingAdType would also turn this type down, but
    // without a request there would be no failed answer to move the walk on.
    if (type == kSystemBanner && !m_isSDK40Available) {
      PromoLog("AD script: Warning! iAd is not available because SDK 4.0 is not found!");
      continue;
    }
    if (type == kNone) {
      PromoLog("AD script: Warning! Unknown AD type found! %s", host::LogText(keyword).c_str());
      continue;
    }
    showBannerUsingAdType(type);
    return;
  }
}

// Numbers out of range share slot 0, which no known type uses, so the reference is valid for any
// number.
AdViewController::Slot& AdViewController::SlotOf(int type) { return m_slots[type >= 1 && type <= 6 ? type : 0]; }

host::AdNetworkClient* AdViewController::Client(int type, const char* network) {
  Slot& slot = SlotOf(type);
  // The client is made on first use and kept in its slot. Server and identifier are read only
  // then, so changed settings take effect once the slot has been cleared.
  if (!slot.client) {
    const PromoSettings settings = CurrentPromoSettings();
    slot.client = std::make_unique<host::AdNetworkClient>(network, m_loop);
    slot.client->SetServer(settings.adClientServer);
    if (type == kNetwork1) slot.client->SetIdentifier(settings.network1SiteId);
    else if (type == kNetwork3) slot.client->SetIdentifier(settings.network3PublisherId);
    else if (type == kOfferWallAds) slot.client->SetIdentifier(settings.offerWallAppId);
  }
  return slot.client.get();
}

void AdViewController::RequestPicture(int type) {
  const host::Rect frame = BannerFrame();
  const int w = type == kMakerBanner ? (m_isDeviceIPad ? 576 : 320) : static_cast<int>(frame.width);
  const int h = static_cast<int>(frame.height);
  // The type is captured because m_adType may have moved on by the time the answer comes;
  // comparing the two is how a late answer is told apart.
  auto answer = [this, type](const host::AdPicture* picture, const std::string& error) {
        Slot& slot = SlotOf(type);
        if (picture) {
          slot.picture = *picture;
          slot.hasPicture = true;
          // Goes up even for a late answer, as the slot's picture has been replaced.
          // bannerDidLoadAD and hideBanner raise it too, when what is visible changes.
          ++m_pictureSerial;
        }
        // The analytics hook reports no result; answers for a type no longer shown are late.
        if (type == kAnalyticsHook || type != m_adType || !slot.exists) return;
        if (picture) {
          bannerDidLoadAD();
        } else if (type == kMakerBanner) {
          PromoLog("vantorAd: Did fail to receive ad!");
        } else {
          PromoLog("%s: Did fail to receive ad (%s)", NetworkName(type), host::LogText(error).c_str());
          bannerDidFailToLoadAD();
        }
      };
  host::AdNetworkClient* client = Client(type, NetworkName(type));
  // The maker's banner is its own page on the ad server; the networks' come from their clients.
  if (type == kMakerBanner) client->RequestPicture(MakerBannerAddress(), answer);
  else client->RequestBanner(w, h, answer);
}

void AdViewController::showBannerUsingAdType(int type) {
  if (type != m_adType) {
    // Must come before the new type is stored: hideBanner finds the slot to clear through
    // m_adType.
    hideBanner();
    m_adType = type;
  }
  Slot& slot = SlotOf(type);
  switch (type) {
    case kNetwork1:
    case kNetwork3:
      // Set before the request, since the answer callback ignores results for a slot that does not
      // exist.
      slot.exists = true;
      RequestPicture(type);
      break;
    case kSystemBanner:
      if (slot.exists) break;
      if (!m_isSDK40Available) {
        PromoLog("Try to load new iAd banner, but SDK 4.0 is not available!");
        break;
      }
      slot.exists = true;
      RequestPicture(type);
      break;
    case kMakerBanner:
      // Throws away the old picture and flags but keeps the client, which is moved into the
      // temporary before the slot is overwritten. The values are positional and must follow the
      // order of Slot's fields.
      slot = Slot{false, false, false, {}, std::move(slot.client)};
      slot.exists = true;
      RequestPicture(type);
      break;
    case kOfferWallAds:
      slot.exists = true;
      RequestPicture(type);
      break;
    case kAnalyticsHook:
      slot.exists = true;
      // Marked as shown at once, because the answer callback returns early for this type and never
      // reaches bannerDidLoadAD. VisiblePicture still gives null while the slot has no picture.
      slot.onScreen = true;
      m_bannerIsVisible = true;
      RequestPicture(type);
      break;
    default:
      break;
  }
}

void AdViewController::bannerDidLoadAD() {
  if (m_bannerIsVisible) return;
  // VisiblePicture wants this flag, m_bannerIsVisible and hasPicture together; the answer callback
  // has set the last one before calling here.
  SlotOf(m_adType).onScreen = true;
  m_bannerIsVisible = true;
  m_bannerLoading = false;
  ++m_pictureSerial;
}

void AdViewController::bannerDidFailToLoadAD() {
  if (!m_bannerIsVisible) showBannerUsingAdTypeEnumerator();
  m_newAds2 = false;
  m_bannerLoading = false;
  hideBanner();
}

void AdViewController::hideBanner() {
  if (!m_bannerIsVisible) return;
  Slot& slot = SlotOf(m_adType);
  slot.onScreen = false;
  switch (m_adType) {
    case kNetwork1:
    case kNetwork3:
      break;  // kept for the next request
    case kSystemBanner:
    case kOfferWallAds:
    case kAnalyticsHook:
    case kMakerBanner:
      // With exists cleared, an answer still on its way may store its picture but cannot bring the
      // banner back.
      slot.exists = false;
      slot.hasPicture = false;
      break;
    default:
      break;
  }
  PromoLog("hide %s banner", NetworkName(m_adType));
  m_bannerIsVisible = false;
  ++m_pictureSerial;
}

// The pointer leads into the slot, where a later answer overwrites the picture in place and
// clearing the slot resets it, so a caller should fetch it anew instead of keeping it. Null means
// there is nothing to draw or tap.
const host::AdPicture* AdViewController::VisiblePicture() const {
  if (!m_bannerIsVisible || m_adType < 1 || m_adType > 6) return nullptr;
  const Slot& slot = m_slots[m_adType];
  return slot.onScreen && slot.hasPicture ? &slot.picture : nullptr;
}

// Returns 0 when the address stays inside the banner and the caller should load it, 1 for a store
// page and 2 for any other address. In the last two cases the address has been handed to
// OpenPromoLink and the banner hidden.
int AdViewController::makerBannerNavigation(const std::string& address) {
  const PromoSettings settings = CurrentPromoSettings();
  // An empty store address would be a prefix of every address and send them all down this branch,
  // hence the check.
  if (!settings.storeAddresses.empty() && !settings.storeAddresses[0].empty() &&
      address.compare(0, settings.storeAddresses[0].size(), settings.storeAddresses[0]) == 0) {
    OpenPromoLink(address);
    hideBanner();
    return 1;
  }
  for (const char* inside : {"/redir/ads/ads_server_click", "/redir/ads/appleads_view", "/redir/?from="}) {
    const std::string prefix = settings.adServer + inside;
    if (!settings.adServer.empty() && address.compare(0, prefix.size(), prefix) == 0) return 0;
  }
  OpenPromoLink(address);
  hideBanner();
  return 2;
}

// The path begins with the first prefix that makerBannerNavigation keeps inside, which is how the
// first hop comes to be requested and its redirect read.
std::string AdViewController::MakerClickAddress() const {
  return CurrentPromoSettings().adServer + "/redir/ads/ads_server_click.php?from=" + AddressValue(m_gameCode) +
         "&lg=" + m_gameLang;
}

// True means a picture was showing to take the tap, even when no page could be opened for it.
// Networks open their click page directly; the maker's banner goes through FollowBannerLink.
bool AdViewController::bannerTapped() {
  if (!VisiblePicture()) return false;
  if (m_adType != kMakerBanner) {
    host::AdNetworkClient* client = Client(m_adType, NetworkName(m_adType));
    if (client) OpenPromoLink(client->PageAddress("click"));
    return true;
  }
  if (CurrentPromoSettings().adServer.empty()) return true;
  FollowBannerLink(MakerClickAddress(), 0);
  return true;
}

void AdViewController::FollowBannerLink(const std::string& address, int hops) {
  // Addresses that leave the banner are opened (or refused) by the navigation itself.
  if (makerBannerNavigation(address) != 0) return;
  // Checked after the navigation, so a last redirect that leaves the banner is still handled. Hops
  // count from 0, so at most kMaxBannerHops requests are sent for one tap.
  if (hops >= kMaxBannerHops) {
    PromoLog("vantorAd: the banner's link still redirects after %d hops (last to %s); stopped there, nothing opened",
             hops, host::LogText(address).c_str());
    return;
  }
  host::HttpRequest request;
  request.url = address;
  // Each redirect has to come back here so that makerBannerNavigation can judge its target; the
  // loader would follow it unseen.
  request.followRedirects = false;
  request.timeoutSeconds = 13;
  request.maxBytes = 64 * 1024;
  m_bannerLink.Start(
      request,
      [this, hops](const host::HttpResult& result) {
        // An ordinary page, such as a 200 answer, ends the chain without a word and leaves the
        // banner up.
        if (result.status >= 300 && result.status < 400 && !result.location.empty())
          FollowBannerLink(result.location, hops + 1);
        else if (!result.error.empty())
          PromoLog("vantorAd: the banner's link did not load: %s", host::LogText(result.error).c_str());
      },
      true);
}

void AdViewController::videoDidFinish(const std::string& hook, const std::string& cookies) {
  PromoLog("flurry video completed for hook:%s\n", host::LogText(hook).c_str());
  if (!cookies.empty()) PromoLog("give award for hook:%s\n", host::LogText(hook).c_str());
}

void AdViewController::videoDidNotFinish(const std::string& hook) {
  PromoLog("flurry video did not finish for hook:%s\n", host::LogText(hook).c_str());
}

// This flag keeps the polling alive: once takeoverWillClose has lowered it, WatchTakeover drops
// the next answer and sets no new timer.
void AdViewController::takeoverWillDisplay(const std::string&) { m_isInTakeover = true; }
void AdViewController::takeoverWillClose(const std::string&) { m_isInTakeover = false; }

void AdViewController::showFreeCashTypeEnumerator() {
  while (m_freeCashTypeEnumer) {
    // Reached when no word led anywhere. A bare "FREE:" gives one empty word, which is logged as
    // unknown, and the next turn of the loop shows the alert.
    if (m_freeCashTypeEnumer->empty()) {
      ShowPromoAlert(kNoFreeCash[m_gameLangIndex], m_gameLangIndex == 4 ? "Acep." : "OK");
      m_freeCashTypeEnumer.reset();
      return;
    }
    const std::string keyword = m_freeCashTypeEnumer->front();
    m_freeCashTypeEnumer->pop_front();
    if (keyword == "FLURRY") {
      // Whether a video is ready is the analytics client's answer: the walk goes on there.
      Client(kAnalyticsHook, NetworkName(kAnalyticsHook))
          ->RequestStatus(std::string("video_") + kVideoHook, [this](bool ready) {
            // viewDidLoad may have released the list while the question was out; the walk is then
            // given up with no alert.
            if (!m_freeCashTypeEnumer) return;
            if (ready) {
              showFlurryClip();
              return;
            }
            PromoLog("freecash script: Warning! Unknown freeCash type found! %s", "FLURRY");
            // FLURRY was taken off the list before the question went out, so the walk resumes with
            // the word after it.
            showFreeCashTypeEnumerator();
          });
      return;
    }
    if (keyword == "TAPOFFERS") {
      showTapjoyOffers();
      return;
    }
    PromoLog("freecash script: Warning! Unknown freeCash type found! %s", host::LogText(keyword).c_str());
  }
}

void AdViewController::showFlurryClip() {
  host::AdNetworkClient* client = Client(kAnalyticsHook, NetworkName(kAnalyticsHook));
  // The video plays outside the game, in the desktop's browser: the analytics server tells
  // how it ended.
  if (!OpenPromoLink(client->PageAddress(std::string("video/") + kVideoHook +
                                         "?image=reward_icon&message=1%20cash&rewardCurrency=cash&rewardAmount=1")))
    return;
  // Must be raised before the first poll, whose callback returns at once while the flag is down.
  // When the page cannot be opened, neither step is reached.
  takeoverWillDisplay(kVideoHook);
  WatchTakeover(0);
}

// The next question is timed only after the last one has been answered, so polls do not overlap.
// polls counts from 0: with a limit of 3, the answers to polls 0 and 1 can set a timer, and poll 2
// ends the takeover as unfinished, since 2 + 1 >= 3.
void AdViewController::WatchTakeover(int polls) {
  Client(kAnalyticsHook, NetworkName(kAnalyticsHook))
      ->RequestAnswer(std::string("video_") + kVideoHook + "_result", [this, polls](bool answered, const std::string& text) {
        if (!m_isInTakeover) return;
        // "completed" (then the reward cookies it came back with) or "unfinished".
        if (answered && text.compare(0, 9, "completed") == 0) {
          // "completed" is nine letters long, so the search starts just after it:
          // "completed\r\nabc" finds position 11 and passes "abc" on. The word alone finds nothing
          // and passes an empty string, for which videoDidFinish logs no award.
          const size_t at = text.find_first_not_of(" \r\n", 9);
          videoDidFinish(kVideoHook, at == std::string::npos ? std::string() : text.substr(at));
          takeoverWillClose(kVideoHook);
          return;
        }
        if ((answered && text.compare(0, 10, "unfinished") == 0) || polls + 1 >= kMaxTakeoverPolls) {
          videoDidNotFinish(kVideoHook);
          takeoverWillClose(kVideoHook);
          return;
        }
        if (!m_loop) return;
        m_takeoverTimer = m_loop->AddTimer(kTakeoverPollMs, [this, polls] {
          // The timer has fired, so its id is forgotten before the next poll; otherwise the
          // destructor could cancel a spent one.
          m_takeoverTimer = 0;
          WatchTakeover(polls + 1);
        });
      });
}

void AdViewController::showTapjoyOffers() {
  // Separate from the client in the kOfferWallAds slot, which fetches banners; this one only
  // builds the offer page's address and is kept until viewDidLoad drops it.
  if (!m_offerWall) {
    m_offerWall = std::make_unique<host::AdNetworkClient>("TAPOFFERS", m_loop);
    m_offerWall->SetServer(CurrentPromoSettings().adClientServer);
  }
  OpenPromoLink(m_offerWall->PageAddress("offers?currency=" + AddressValue(CurrentPromoSettings().offerWallAppId) +
                                         "&selector=1"));
}

void AdViewController::setBannerOrientation(int code) {
  if (code < 1 || code > 4) return;
  const host::Rect bounds = m_view.Bounds();
  const float w = bounds.width, h = bounds.height;
  const float X = static_cast<float>(m_x), Y = static_cast<float>(m_y), S = m_screenW, T = m_screenH;
  // Indexed by orientation code: 1 is upright, 2 a half turn, 3 and 4 a quarter turn each way.
  // Entry 0 is only a filler, as codes start at 1.
  static const float kTurn[] = {0, 0, kPi, kPi / 2, -kPi / 2};
  AdTransform t;
  auto turned = [&] { t = code == 1 ? AdTransform() : Rotation(kTurn[code]); };
  switch (m_currentAlign) {
    case 1:
      // The turn is set first, so the steps after it run along turned axes. On a 320 x 480 screen
      // with a 320 x 50 strip and X = Y = 0, code 2 gives (160, 0) and then (0, 430), while code 3
      // gives (0, 240) and then (135, 215).
      turned();
      if (code == 1) Translate(&t, X + S / 2, Y), Translate(&t, -w / 2, 0);
      else if (code == 2) Translate(&t, X - S / 2, Y), Translate(&t, w / 2, h - T);
      else if (code == 3) Translate(&t, X + T / 2, Y), Translate(&t, -h / 2, (h - S) / 2);
      else Translate(&t, X - T / 2, Y), Translate(&t, h / 2, (h - S) / 2);
      break;
    case 2:
      if (code == 3) turned(), Translate(&t, S - h / 2, (h - S) / 2);
      else if (code == 4) turned(), Translate(&t, (h - S) / 2, (h - S) / 2);
      break;
    case 3:
      turned();
      // With the same sizes and X = Y = 0, code 1 gives no offset; code 2 goes to (320, 480) and
      // back by (w, h) to (0, 430).
      if (code == 1) Translate(&t, X, Y);
      else if (code == 2) Translate(&t, X - S, Y - T), Translate(&t, w, h);
      else if (code == 3) Translate(&t, X, Y - S), Translate(&t, (w - h) / 2, (w + h) / 2);
      else Translate(&t, X - T, Y), Translate(&t, (w + h) / 2, (h - w) / 2);
      break;
    case 4:
      turned();
      // Here code 1 goes to (160, 480) and back by (160, 50), ending at (0, 430), so the strip's
      // offset is T - h; code 2 ends at (0, 0).
      if (code == 1) Translate(&t, X + S / 2, Y + T), Translate(&t, -w / 2, -h);
      else if (code == 2) Translate(&t, X - S / 2, Y), Translate(&t, w / 2, 0);
      else if (code == 3) Translate(&t, X + T / 2, Y), Translate(&t, -h / 2, (w - h) / 2);
      else Translate(&t, X - T / 2, Y + S), Translate(&t, h / 2, -(h + w) / 2);
      break;
    default:
      PromoLog("Wrong align mode!");
      return;
  }
  // Transform and orientation are written together at the end, so an unknown alignment, which
  // returns above, leaves the earlier pair matching.
  m_transform = t;
  m_currentOrientation = code;
}
