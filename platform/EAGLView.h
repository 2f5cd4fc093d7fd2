// The game's full-screen view: the drawable the game thread renders into (its bounds and
// scale size the surface) and the receiver of every touch, which it hands to the game as a
// point on the 480 x 320 landscape screen for the interface orientation.
#pragma once
#include <vector>

#include "host/AppHost.h"
#include "host/View.h"

class EAGLView : public host::View, public host::TouchTarget {
 public:
  explicit EAGLView(const host::Rect& frame);
  ~EAGLView() override;

  void TouchesBegan(const std::vector<host::Touch>& touches) override;
  void TouchesMoved(const std::vector<host::Touch>& touches) override;
  void TouchesEnded(const std::vector<host::Touch>& touches) override;
  void TouchesCancelled(const std::vector<host::Touch>& touches) override;
  // Touches the views over the game take: the movie's overlay while it is up, the entry button
  // under the finger. True when they are taken (the game does not see them).
  bool RouteToViews(const std::vector<host::Touch>& touches);
  // Touches reach the views and the game: no promotion page is up and the window takes input.
  static bool TakesTouches();
  // Delivers each touch to the game by its phase.
  void TouchesChanged(const std::vector<host::Touch>& touches);

  // The landscape point of a view point for an interface orientation (truncated toward zero;
  // 0, 0 for an orientation other than 3 or 4).
  static void MapToLandscape(float viewX, float viewY, int orientation, int* x, int* y);
};
