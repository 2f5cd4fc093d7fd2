// The shell's views in the picture, drawn by the game's 2D layer on the game thread at the
// end of every frame: the movie with its overlay, the ad banner and the entry button, each at
// the place and turn the delegate gave it. Portrait points of the window (320 x 480) become
// points of the landscape picture (480 x 320) for the interface orientation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/interface/sprites/Sprite.h"
#include "host/View.h"

class MoviePlayer;
class Texture;

// One picture as a sprite of one module: a movie frame, a button image.
class PictureSprite : public Sprite {
 public:
  // The texture (owned from here on) holds the picture in its top-left w x h corner of a
  // texW x texH storage.
  PictureSprite(Texture* texture, int32_t texW, int32_t texH, int32_t w, int32_t h);
  // Draws the picture with its top-left at (x, y), stretched to width x height, rotated by
  // `turn` radians about its centre, with an alpha from 0 to 1.
  void DrawPicture(float x, float y, float width, float height, float turn, float alpha);
  int32_t PictureWidth() const { return m_w; }
  int32_t PictureHeight() const { return m_h; }

 private:
  int32_t m_w = 0;
  int32_t m_h = 0;
};

// Loads a PVR picture of the bundle as a sprite (w x h of its storage), or a PNG one (its own
// size; w and h unused); null (logged once per name) when it cannot.
std::unique_ptr<PictureSprite> LoadBundlePicture(const std::string& file, int32_t w, int32_t h);

// The box a portrait frame turned by `turn` about its centre covers on the landscape picture
// for the orientation (3 or 4), with the turn it has there.
host::Rect PortraitToLandscape(const host::Rect& portrait, int orientation);

class SubstView;

// The movie's overlay: its skip button and subtitle labels (game thread, inside a frame).
void DrawMovieOverlay(const SubstView& overlay);
// The movie's current picture and its overlay (game thread, inside a frame).
void DrawMovieViews(const MoviePlayer& player);
// Draws the movie, the banner and the entry button (game thread, inside a frame).
void DrawShellViews();
// Frees the pictures the views keep (game thread, before the drawing context ends).
void ReleaseShellViewPictures();
