// Touch delivery of the OpenGL view.
#include "platform/EAGLView.h"

#include "game/application/GameApp.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/GameThread.h"

EAGLView::EAGLView(const host::Rect& frame) : host::View(frame) {
  SetContentScaleFactor(host::MainScreen().scale);
  host::SetTouchTarget(this);
}

EAGLView::~EAGLView() { host::SetTouchTarget(nullptr); }

void EAGLView::MapToLandscape(float viewX, float viewY, int orientation, int* x, int* y) {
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

void EAGLView::TouchesBegan(const std::vector<host::Touch>& touches) {
  if (!IsXPROpen()) TouchesChanged(touches);
}
void EAGLView::TouchesMoved(const std::vector<host::Touch>& touches) {
  if (!IsXPROpen()) TouchesChanged(touches);
}
void EAGLView::TouchesEnded(const std::vector<host::Touch>& touches) {
  if (!IsXPROpen()) TouchesChanged(touches);
}
void EAGLView::TouchesCancelled(const std::vector<host::Touch>& touches) {
  if (!IsXPROpen()) TouchesChanged(touches);
}

void EAGLView::TouchesChanged(const std::vector<host::Touch>& touches) {
  GameApp* game = GetGameInstance();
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
        game->OnTouchEnded(t.id, x, y);
        LockMenuClicks();
        break;
      case host::TouchPhase::kStationary: break;
    }
  }
}
