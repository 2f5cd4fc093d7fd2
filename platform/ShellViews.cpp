// The shell's views drawn through the game's 2D layer.
#include "platform/ShellViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/FontSet.h"
#include "host/Paths.h"
#include "host/Surface.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/MoviePlayer.h"
#include "platform/RemoteNotifications.h"
#include "platform/SubstView.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"
#include "host/ads/AdNetworkClient.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// The subtitle's font slot of the current language's set.
constexpr int32_t kSubtitleFontSlot = 2;

std::unique_ptr<PictureSprite> s_moviePicture;
const MoviePlayer* s_moviePictureOwner = nullptr;
int64_t s_movieSerial = -1;
std::unique_ptr<PictureSprite> s_skipPicture;
std::unique_ptr<PictureSprite> s_buttonPicture;
std::unique_ptr<PictureSprite> s_buttonHighlightPicture;
bool s_triedSkip = false;
bool s_triedButton = false;
}  // namespace

PictureSprite::PictureSprite(Texture* texture, int32_t texW, int32_t texH, int32_t w, int32_t h) : m_w(w), m_h(h) {
  SpriteModule m;
  m.width = w;
  m.height = h;
  m.fwidth = static_cast<float>(w);
  m.fheight = static_cast<float>(h);
  m_modules.push_back(m);
  AddImage(texture, texW > 0 ? 1.0f / static_cast<float>(texW) : 0.0f, texH > 0 ? 1.0f / static_cast<float>(texH) : 0.0f);
}

void PictureSprite::DrawPicture(float x, float y, float width, float height, float turn, float alpha) {
  if (alpha <= 0.0f || m_w < 1 || m_h < 1) return;
  const int a = static_cast<int>(std::lround((alpha > 1.0f ? 1.0f : alpha) * 255.0f));
  SetScale(width / static_cast<float>(m_w), height / static_cast<float>(m_h), 1.0f);
  SetRotation(0.0f, 0.0f, turn);
  BeginDraw();
  SetColor(static_cast<uint32_t>(a) << 24 | 0xFFFFFFu);
  const bool transformed = IsScaleOn() || IsRotationOn();
  // Turned or scaled pictures are placed by their centre.
  if (transformed) DrawModule(0, x + width / 2, y + height / 2, kSpriteCentred);
  else DrawModule(0, x, y, 0);
  EndDraw();
  SetScale(1.0f, 1.0f, 1.0f);
  SetRotation(0.0f, 0.0f, 0.0f);
}

std::unique_ptr<PictureSprite> LoadBundlePicture(const std::string& file, int32_t w, int32_t h) {
  static std::set<std::string> said;
  auto fail = [&](const char* why) {
    if (said.insert(file).second) Log("shell: the picture %s %s", file.c_str(), why);
    return std::unique_ptr<PictureSprite>();
  };
  std::ifstream in(host::BundleDir() + "/" + file, std::ios::binary);
  if (!in) return fail("is not in the bundle");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() > (1u << 24)) return fail("is empty or too large");
  Texture* texture = CreateTexture();
  if (!texture) return fail("has no texture to go to (no render driver)");
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
    int pw = 0, ph = 0;
    std::vector<uint8_t> rgba;
    if (!host::ReadPngBytes(std::string(bytes.begin(), bytes.end()), &pw, &ph, &rgba) ||
        !texture->UploadRgba(pw, ph, rgba.data())) {
      delete texture;
      return fail("does not load");
    }
    // The upload's storage is the picture's size rounded up to powers of two.
    int32_t texW = 1, texH = 1;
    while (texW < pw) texW *= 2;
    while (texH < ph) texH *= 2;
    return std::make_unique<PictureSprite>(texture, texW, texH, pw, ph);
  }
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  if (!texture->Load(stream, InternedString(file.c_str()))) {
    delete texture;
    return fail("does not load");
  }
  // The picture's storage size is its PVR size: the baker writes these at powers of two.
  const int32_t texW = static_cast<int32_t>(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8);
  const int32_t texH = static_cast<int32_t>(static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8);
  return std::make_unique<PictureSprite>(texture, texW, texH, w, h);
}

host::Rect PortraitToLandscape(const host::Rect& r, int orientation) {
  if (orientation == 4) return {480.0f - r.y - r.height, r.x, r.height, r.width};
  return {r.y, 320.0f - r.x - r.width, r.height, r.width};
}

namespace {
// A turn in portrait as it shows on the landscape picture.
float LandscapeTurn(float portraitTurn, int orientation) {
  return orientation == 4 ? portraitTurn + kPi / 2 : portraitTurn - kPi / 2;
}

// The box of a view of size w x h centred at (cx, cy) in portrait, turned by `turn`, on the
// landscape picture; its own turn there comes back in *landscapeTurn.
host::Rect ViewBox(float cx, float cy, float w, float h, float turn, int orientation, float* landscapeTurn) {
  *landscapeTurn = LandscapeTurn(turn, orientation);
  // The picture is drawn unturned w x h about its centre, then turned by the landscape turn.
  const host::Rect centre = PortraitToLandscape({cx, cy, 0, 0}, orientation);
  return {centre.x - w / 2, centre.y - h / 2, w, h};
}

void DrawSubtitle(const SubstView& overlay) {
  FontSet* fonts = FontSet::GetInstance();
  if (!fonts || overlay.Text().empty() || overlay.LabelsHidden() || overlay.LabelAlpha() <= 0.0f) return;
  Font* font = fonts->GetFont(kSubtitleFontSlot);
  if (!font) return;
  // The labels' frames on the landscape picture (the movie's turn is 3); a flipped overlay is
  // drawn as a plain one through the half-turned picture.
  const host::Rect label = PortraitToLandscape(SubstView::LabelFrame(), 3);
  const host::Rect shadow = PortraitToLandscape(SubstView::ShadowFrame(), 3);
  const int32_t savedIndex = font->GetColorIndex(), savedAlpha = font->GetAlpha();
  font->SetColorIndex(0);
  font->SetAlpha(static_cast<int32_t>(std::lround(overlay.LabelAlpha() * 255.0f)));
  const std::string& text = overlay.Text();
  // The label wraps at word breaks and keeps two lines, as many of them as its height holds.
  TextLayout layout;
  if (fonts->WrapText(text.c_str(), static_cast<int32_t>(label.width), &layout, kSubtitleFontSlot, false, 0) <= 0)
    return;
  int32_t lines = 1, height = layout.lineHeights[0];
  while (lines < std::min<int32_t>(2, layout.lineCount) && height + layout.lineHeights[lines] <= label.height)
    height += layout.lineHeights[lines++];
  const int32_t anchor = FontSet::kHCenter | FontSet::kVCenter;
  auto drawLines = [&](const host::Rect& box, bool black) {
    int32_t y = static_cast<int32_t>(box.y + box.height / 2) - height / 2;
    for (int32_t i = 0; i < lines; ++i) {
      const int32_t start = i == 0 ? 0 : layout.lineEnds[i - 1], end = layout.lineEnds[i];
      fonts->DrawTextRange(text.c_str(), start, end, static_cast<int32_t>(box.x + box.width / 2),
                           y + layout.lineHeights[i] / 2, anchor, kSubtitleFontSlot, 0, true, black);
      y += layout.lineHeights[i];
    }
  };
  font->GetSprite()->BeginDraw();
  // The black copy under the white text, each centred in its own label.
  drawLines(shadow, true);
  drawLines(label, false);
  font->GetSprite()->EndDraw();
  font->SetColorIndex(savedIndex);
  font->SetAlpha(savedAlpha);
}
}  // namespace

void DrawMovieOverlay(const SubstView& overlay) {
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return;
  const bool began = driver->Begin2D();
  // The flipped overlay is the plain one turned half a turn about the picture's centre, letters
  // and all: it is drawn as the plain one through the half-turned 2D projection.
  const int orientation = driver->GetOrientation();
  const bool flip = overlay.IsFlipped() && (orientation == 1 || orientation == 3);
  auto project = [driver](int to) {
    driver->End2D();
    driver->SetOrientation(to);
    driver->SetViewport(driver->GetViewport());
    driver->Begin2D();
  };
  if (flip) project(orientation == 3 ? 1 : 3);
  if (overlay.SkipAlpha() > 0.0f) {
    if (!s_skipPicture && !s_triedSkip) {
      s_triedSkip = true;
      s_skipPicture = LoadBundlePicture("skip.pvr", 70, 40);
    }
    if (s_skipPicture) {
      const host::Rect f = SubstView::SkipFrame();
      float turn = 0;
      // The button is turned a quarter turn with the labels.
      const host::Rect box = ViewBox(f.x + f.width / 2, f.y + f.height / 2, 70, 40, kPi / 2, 3, &turn);
      s_skipPicture->DrawPicture(box.x, box.y, box.width, box.height, turn, overlay.SkipAlpha());
    }
  }
  DrawSubtitle(overlay);
  if (flip) project(orientation);
  if (began) driver->End2D();
}

void DrawMovieViews(const MoviePlayer& player) {
  RenderDriver* driver = GetRenderDriver();
  const host::MovieDecoder& movie = player.Decoder();
  if (!driver || movie.Picture().empty()) return;
  if (!s_moviePicture) {
    Texture* texture = CreateTexture();
    if (!texture) return;
    s_moviePicture = std::make_unique<PictureSprite>(texture, 512, 512, host::MovieDecoder::kFrameWidth,
                                                     host::MovieDecoder::kFrameHeight);
    s_movieSerial = -1;
  }
  if (s_moviePictureOwner != &player || s_movieSerial != movie.PictureSerial()) {
    Texture* texture = s_moviePicture->GetImage(0);
    if (!texture || !texture->UploadRgba(host::MovieDecoder::kFrameWidth, host::MovieDecoder::kFrameHeight,
                                         movie.Picture().data()))
      return;
    s_moviePictureOwner = &player;
    s_movieSerial = movie.PictureSerial();
  }
  const bool began = driver->Begin2D();
  s_moviePicture->DrawPicture(0, 0, 480, 320, 0, 1.0f);
  if (const SubstView* overlay = player.Subtitles()) DrawMovieOverlay(*overlay);
  if (began) driver->End2D();
}

namespace {
std::unique_ptr<PictureSprite> s_bannerPicture;
int s_bannerSerial = -1;
int s_bannerW = 0, s_bannerH = 0;

// The ad mediator's banner picture at the banner view's place and turn.
void DrawBanner(int orientation) {
  const BannerView banner = GetBannerView();
  int serial = 0;
  const host::AdPicture* picture = BannerPicture(&serial);
  if (!banner.shown || !picture || picture->width < 1 || picture->height < 1) return;
  if (!s_bannerPicture || s_bannerW != picture->width || s_bannerH != picture->height) {
    Texture* texture = CreateTexture();
    if (!texture) return;
    // The upload's storage is the picture's size rounded up to powers of two.
    int32_t texW = 1, texH = 1;
    while (texW < picture->width) texW *= 2;
    while (texH < picture->height) texH *= 2;
    s_bannerPicture = std::make_unique<PictureSprite>(texture, texW, texH, picture->width, picture->height);
    s_bannerW = picture->width;
    s_bannerH = picture->height;
    s_bannerSerial = -1;
  }
  if (s_bannerSerial != serial) {
    Texture* texture = s_bannerPicture->GetImage(0);
    if (!texture || !texture->UploadRgba(picture->width, picture->height, picture->rgba.data())) return;
    s_bannerSerial = serial;
  }
  float turn = 0;
  const host::Rect box = ViewBox(banner.centreX, banner.centreY, kBannerWidth, kBannerHeight, banner.turn, orientation, &turn);
  s_bannerPicture->DrawPicture(box.x, box.y, box.width, box.height, turn, 1.0f);
}
}  // namespace

namespace {
std::unique_ptr<PictureSprite> s_whitePicture;
int s_activityStep = 0;

// The redirect's large white activity indicator: twelve spokes about its centre, the brightest
// one moving on a spoke each frame.
void DrawActivity(int orientation) {
  float cx = 0, cy = 0;
  if (!RedirectActivity(&cx, &cy)) return;
  if (!s_whitePicture) {
    Texture* texture = CreateTexture();
    if (!texture) return;
    s_whitePicture = std::make_unique<PictureSprite>(texture, 4, 4, 4, 4);
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    if (!texture->UploadRgba(4, 4, white.data())) {
      s_whitePicture.reset();
      return;
    }
  }
  const host::Rect centre = PortraitToLandscape({cx, cy, 0, 0}, orientation);
  const int lead = s_activityStep++ % 12;
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * kPi / 6;
    // Spokes 3 x 10 points, their middles 12 points out.
    const float x = centre.x + 12.0f * std::sin(a), y = centre.y - 12.0f * std::cos(a);
    const int behind = (lead - i + 12) % 12;
    s_whitePicture->DrawPicture(x - 1.5f, y - 5.0f, 3.0f, 10.0f, a, 1.0f - static_cast<float>(behind) * 0.07f);
  }
}
}  // namespace

void DrawShellViews() {
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return;
  StepAndDrawMovie();
  const int orientation = AppController::GameOrientation() == 4 ? 4 : 3;
  const ButtonView button = GetVButtonView();
  const BannerView banner = GetBannerView();
  const bool activity = RedirectActivity(nullptr, nullptr);
  if (!button.shown && !banner.shown && !activity) return;
  const bool began = driver->Begin2D();
  DrawBanner(orientation);
  if (button.shown) {
    if (!s_triedButton) {
      s_triedButton = true;
      s_buttonPicture = LoadBundlePicture("FREEMIUMXPR_RES/VN_button_00.png", 0, 0);
      s_buttonHighlightPicture = LoadBundlePicture("FREEMIUMXPR_RES/VN_button_01.png", 0, 0);
    }
    PictureSprite* picture = button.highlighted && s_buttonHighlightPicture ? s_buttonHighlightPicture.get()
                                                                           : s_buttonPicture.get();
    if (picture) {
      float turn = 0;
      const host::Rect box =
          ViewBox(button.centreX, button.centreY, kVButtonSize, kVButtonSize, button.turn, orientation, &turn);
      picture->DrawPicture(box.x, box.y, box.width, box.height, turn, 1.0f);
    }
  }
  DrawActivity(orientation);
  if (began) driver->End2D();
}

void ReleaseShellViewPictures() {
  s_moviePicture.reset();
  s_moviePictureOwner = nullptr;
  s_movieSerial = -1;
  s_skipPicture.reset();
  s_buttonPicture.reset();
  s_buttonHighlightPicture.reset();
  s_bannerPicture.reset();
  s_bannerSerial = -1;
  s_whitePicture.reset();
  s_triedSkip = false;
  s_triedButton = false;
}
