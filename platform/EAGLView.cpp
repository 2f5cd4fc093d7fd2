// Touch delivery of the OpenGL view.
#include "platform/EAGLView.h"

#include "game/application/GameApp.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/GameThread.h"
#include "platform/MoviePlayer.h"
#include "host/RunLoop.h"

// Filters touches before the game sees them. Each touch handler first checks that input is open,
// then offers the batch to the views lying over the game, and only an untaken batch is mapped to
// landscape and passed on by phase. The button and banner tracking state lives at file level and
// links a touch's beginning to its later events by id, so a batch must be offered to the views
// before the game gets it.
EAGLView::EAGLView(const host::Rect& frame) : host::View(frame) {
  SetContentScaleFactor(host::MainScreen().scale);
  host::SetTouchTarget(this);
}

// Registration took a plain pointer to this view, so it is withdrawn before the object goes away.
EAGLView::~EAGLView() { host::SetTouchTarget(nullptr); }

void EAGLView::MapToLandscape(float viewX, float viewY, int orientation, int* x, int* y) {
  // View point (50, 100) becomes (380, 50) in orientation 4 and (100, 270) in orientation 3.
  if (orientation == 4) {
    *x = static_cast<int>(480.0f - viewY);
    *y = static_cast<int>(viewX);
  } else if (orientation == 3) {
    *x = static_cast<int>(viewY);
    *y = static_cast<int>(320.0f - viewX);
  } else {
    *x = 0;
    *y = 0;
  }
}

namespace {
// The entry button's touch, from its beginning on the button to its end.
uint32_t s_buttonTouch = 0;
bool s_buttonTracking = false;
// The same for the banner: a touch that begins and ends on it is a tap on the ad.
uint32_t s_bannerTouch = 0;
bool s_bannerTracking = false;
}  // namespace

bool EAGLView::RouteToViews(const std::vector<host::Touch>& touches) {
  // The movie's overlay lies over everything while it is up; its work is the game thread's.
  if (IsMovieOverlayShown()) {
    // The task holds its own copy of the touches, so it does not depend on the caller's list when
    // the game loop runs it.
    host::PerformOn(GameRunLoop(), [touches] { DeliverMovieTouches(touches); }, false);
    return true;
  }
  // A batch of several touches goes whole to the game, even if one lies on the button or banner.
  if (touches.size() != 1) return false;
  const host::Touch& t = touches[0];
  if (t.phase == host::TouchPhase::kBegan && VButtonContains(t.viewX, t.viewY)) {
    s_buttonTracking = true;
    s_buttonTouch = t.id;
    SetVButtonHighlighted(true);
    return true;
  }
  // Tested after the button, so the button wins where the two overlap.
  if (t.phase == host::TouchPhase::kBegan && BannerContains(t.viewX, t.viewY)) {
    s_bannerTracking = true;
    s_bannerTouch = t.id;
    return true;
  }
  // Matching by id keeps the touch with the banner after the finger slides off; only an end back
  // on it counts as a tap.
  if (s_bannerTracking && t.id == s_bannerTouch) {
    if (t.phase == host::TouchPhase::kEnded || t.phase == host::TouchPhase::kCancelled) {
      s_bannerTracking = false;
      if (t.phase == host::TouchPhase::kEnded && BannerContains(t.viewX, t.viewY)) BannerTapped();
    }
    return true;
  }
  if (!s_buttonTracking || t.id != s_buttonTouch) return false;
  if (t.phase == host::TouchPhase::kEnded || t.phase == host::TouchPhase::kCancelled) {
    s_buttonTracking = false;
    SetVButtonHighlighted(false);
    // A cancelled touch, or one released elsewhere, only drops the highlight.
    if (t.phase == host::TouchPhase::kEnded && VButtonContains(t.viewX, t.viewY)) ShowXPR();
  } else {
    SetVButtonHighlighted(VButtonContains(t.viewX, t.viewY));
  }
  return true;
}

bool EAGLView::TakesTouches() { return !IsXPROpen() && AppController::WindowInteractionEnabled(); }

void EAGLView::TouchesBegan(const std::vector<host::Touch>& touches) {
  if (TakesTouches() && !RouteToViews(touches)) TouchesChanged(touches);
}
void EAGLView::TouchesMoved(const std::vector<host::Touch>& touches) {
  if (TakesTouches() && !RouteToViews(touches)) TouchesChanged(touches);
}
void EAGLView::TouchesEnded(const std::vector<host::Touch>& touches) {
  if (TakesTouches() && !RouteToViews(touches)) TouchesChanged(touches);
}
void EAGLView::TouchesCancelled(const std::vector<host::Touch>& touches) {
  if (TakesTouches() && !RouteToViews(touches)) TouchesChanged(touches);
}

void EAGLView::TouchesChanged(const std::vector<host::Touch>& touches) {
  GameApp* game = GetGameInstance();
  // No instance exists until StartGame stores one; earlier touches are dropped.
  if (!game) return;
  const int orientation = AppController::GameOrientation();
  for (const host::Touch& t : touches) {
    int x = 0, y = 0;
    MapToLandscape(t.viewX, t.viewY, orientation, &x, &y);
    switch (t.phase) {
      case host::TouchPhase::kBegan: game->OnTouchBegan(t.id, x, y); break;
      case host::TouchPhase::kMoved: game->OnTouchMoved(t.id, x, y); break;
      case host::TouchPhase::kEnded: game->OnTouchEnded(t.id, x, y); break;
      case host::TouchPhase::kCancelled:
        // The game receives a cancel as an ordinary end, so its touch does not stay down.
        game->OnTouchEnded(t.id, x, y);
        LockMenuClicks();
        break;
      case host::TouchPhase::kStationary: break;
    }
  }
}
