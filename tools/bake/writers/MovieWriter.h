// MovieWriter: makes a movie the game's movie player reads: title cards lettered through
// FreeType with a moving shape over them, a steady tone, and timed subtitle lines in one stream
// per language, encoded with libavcodec (MPEG-4 picture, AAC sound, MP4 timed text) into an MP4
// file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

struct TrailerCard {
  int startMs = 0;  // shown from here until the next card
  std::string title;
  uint32_t rgb = 0x000000;  // background
};

struct TrailerSubtitle {
  int startMs = 0;
  int endMs = 0;
  std::string text;
};

// One subtitle stream: its lines, in time order, tagged with the language (ISO 639-2, "jpn").
struct TrailerSubtitleTrack {
  std::string language;
  std::vector<TrailerSubtitle> lines;
};

struct TrailerPlan {
  int width = 480;
  int height = 320;
  int fps = 25;
  int durationMs = 12000;
  int toneHz = 440;  // 0: no sound stream
  int sampleRate = 32000;
  std::string typeface = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  int titlePixels = 30;
  std::vector<TrailerCard> cards;
  std::vector<TrailerSubtitleTrack> subtitles;
};

// The demo bundle's trailer: three cards and a tone over 12 seconds, with the times of its three
// subtitle lines (their text empty: the lines of each language come from the game's texts).
TrailerPlan DemoTrailerPlan();
// Its lines are texts of table 0 from this one on, one per line of the plan. The movie overlay
// draws a line unwrapped in its label, 450 x 40 pixels, with the large font (slot 2).
constexpr int kTrailerFirstText = 970;
constexpr int kTrailerLabelWidth = 450;
constexpr int kTrailerLabelHeight = 40;
constexpr int kTrailerFontSlot = 2;

// Writes the movie; false with the reason (the encoder's words where it gave some).
bool WriteTrailer(const std::string& path, const TrailerPlan& plan, std::string* error);

// The colour of the shape and of the lettering, and where the shape is at a time (its centre),
// so tests can find them in decoded frames.
constexpr uint32_t kTrailerShapeRgb = 0xF0D020;
void TrailerShapeCentre(const TrailerPlan& plan, int ms, int* x, int* y);
constexpr int kTrailerShapeRadius = 22;

// A button picture as RGBA8888 in a texW x texH storage: a w x h rounded plate of the fill
// colour (ARGB) with the text lettered white in its middle; empty when the typeface fails.
std::string LetteredButton(int texW, int texH, int w, int h, const std::string& text, uint32_t fill,
                           const std::string& typeface, int pixels);

// One line of text lettered by the typeface at the pixel size, as a coverage mask of *width x
// *height bytes (the face's line height, the baseline at its ascent); false when the typeface
// does not load or has no glyph for a character of the text.
bool LetteredLine(const std::string& text, const std::string& typeface, int pixels, std::vector<uint8_t>* mask,
                  int* width, int* height);

}  // namespace bake
