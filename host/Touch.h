// A touch as the platform hands it to a view: a stable identity from began to ended, a phase,
// and a location in the view's portrait points. Hosts make them from mouse, finger and script
// events given on the 480 x 320 landscape screen, turned back into the view's portrait points
// for the interface orientation (3: home button right, 4: home button left).
#pragma once
#include <cstdint>

namespace host {

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCancelled };

struct Touch {
  uint32_t id = 0;
  TouchPhase phase = TouchPhase::kBegan;
  float viewX = 0.0f;  // portrait points, across the short side
  float viewY = 0.0f;  // portrait points, along the long side
};

// The portrait view point of a landscape screen point for the interface orientation.
inline Touch TouchFromLandscape(uint32_t id, TouchPhase phase, float x, float y, int orientation) {
  Touch t;
  t.id = id;
  t.phase = phase;
  if (orientation == 4) {
    t.viewX = y;
    t.viewY = 480.0f - x;
  } else {
    t.viewX = 320.0f - y;
    t.viewY = x;
  }
  return t;
}

}  // namespace host
