// MovieDecoder: the file read and bounded here, the decoding handed to a codec of the movie module.
#include "host/movie/MovieDecoder.h"

#include <atomic>
#include <cstdio>

#include "host/Log.h"
#include "host/Module.h"

namespace host {
namespace {
// Null sends MakeCodec to the movie module. Being atomic, it can be set on one thread while
// another opens a movie.
std::atomic<MovieCodecMaker> s_maker{nullptr};

// These are returned by reference while there is no codec or no track, so they must outlive the
// call; a local would leave the caller a dangling reference.
const std::vector<std::string> kNoStreams;
const std::vector<uint8_t> kNoPicture;
const std::vector<MovieSubtitleCue> kNoCues;

std::atomic<bool> s_said{false};

// The caller owns the returned codec. error must not be null, because the log line below reads it.
MovieCodec* MakeCodec(std::string* error) {
  MovieCodecMaker maker = s_maker.load();
  // An installed maker wins over the module. The module's answer is not stored in s_maker, so each
  // later movie asks for the symbol again.
  if (!maker) maker = reinterpret_cast<MovieCodecMaker>(ModuleSymbol(kMovieModule, kMovieCodecMaker, error));
  if (!maker) {
    // Each movie says it was skipped; the terminal hears why once.
    if (!s_said.exchange(true)) Log("stormspear: movies are not played (%s)", error->c_str());
    return nullptr;
  }
  return maker(error);
}
}  // namespace

void SetMovieCodecMaker(MovieCodecMaker maker) { s_maker = maker; }

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

// The first reason sticks, and the false lets callers return the call directly. m_failed and
// m_reason show through Failed() and FailureReason() only while m_codec is null; after that the
// codec answers.
bool MovieDecoder::Fail(const std::string& reason) {
  m_failed = true;
  m_ended = true;
  if (m_reason.empty()) m_reason = reason;
  return false;
}

bool MovieDecoder::Open(const std::string& path, std::string* reason, const MovieLimits& limits) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> bytes;
  if (!f) {
    Fail("no such file");
  } else {
    // The size is compared with the limit before bytes is resized, so an oversized file costs no
    // memory for its contents.
    bool tooLarge = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      if (size < 0) Fail("cannot read the file");
      else if (size > limits.maxFileBytes) tooLarge = true;
      else {
        bytes.resize(static_cast<size_t>(size));
        std::rewind(f);
        if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail("cannot read the file");
      }
    } else {
      Fail("cannot read the file");
    }
    std::fclose(f);
    if (tooLarge) Fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes");
  }
  if (m_failed) {
    if (reason) *reason = m_reason;
    return false;
  }
  return OpenMemory(std::move(bytes), reason, limits);
}

bool MovieDecoder::OpenMemory(std::vector<uint8_t> bytes, std::string* reason, const MovieLimits& limits) {
  auto done = [&](bool ok) {
    if (!ok && reason) *reason = FailureReason();
    return ok;
  };
  // Callers can come here without Open, so the size is tested here too. Both tests run before
  // MakeCodec: a refused file does not cause the module to be loaded.
  if (static_cast<int64_t>(bytes.size()) > limits.maxFileBytes)
    return done(Fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes"));
  if (bytes.empty()) return done(Fail("empty file"));
  std::string why;
  MovieCodec* codec = MakeCodec(&why);
  if (!codec) return done(Fail("no movie decoder (" + why + ")"));
  m_codec.reset(codec);
  // The codec gets no reason pointer: once m_codec is set, FailureReason() reads the codec's own
  // text and done copies that.
  return done(m_codec->OpenMemory(std::move(bytes), m_outputRate, nullptr, limits));
}

bool MovieDecoder::AdvanceTo(int64_t ms) {
  // m_ended is set by Close or Fail; the codec reports its own end through its return value.
  if (m_ended || !m_codec) return false;
  return m_codec->AdvanceTo(ms);
}

const std::vector<std::string>& MovieDecoder::StreamDescriptions() const {
  return m_codec ? m_codec->StreamDescriptions() : kNoStreams;
}

const std::vector<uint8_t>& MovieDecoder::Picture() const { return m_codec ? m_codec->Picture() : kNoPicture; }

namespace {
// The game's languages as ISO 639-2 tags: the terminology code and, where it differs, the
// bibliographic one (MP4 files carry either).
struct LanguageTags {
  const char* game;
  const char* terminology;
  const char* bibliographic;
};
constexpr LanguageTags kLanguageTags[] = {{"en", "eng", "eng"}, {"fr", "fra", "fre"}, {"de", "deu", "ger"},
                                          {"it", "ita", "ita"}, {"es", "spa", "spa"}, {"ja", "jpn", "jpn"},
                                          {"ko", "kor", "kor"}, {"zh", "zho", "chi"}};

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether a stream's tag names the language (a game code or a tag of either kind).
bool TagNames(const std::string& tag, const std::string& language) {
  const std::string t = Lower(tag), l = Lower(language);
  // An unset language matches nothing, so ChosenTrack goes on to English.
  if (l.empty()) return false;
  // Equality also covers languages outside the table. Otherwise the table bridges the codes: "fr"
  // matches a stream tagged "fra" or "fre".
  if (t == l) return true;
  for (const LanguageTags& k : kLanguageTags)
    if (l == k.game || l == k.terminology || l == k.bibliographic) return t == k.terminology || t == k.bibliographic;
  return false;
}
}  // namespace

const std::vector<MovieSubtitleTrack>& MovieDecoder::SubtitleTracks() const {
  static const std::vector<MovieSubtitleTrack> kNoTracks;
  return m_codec ? m_codec->SubtitleTracks() : kNoTracks;
}

const MovieSubtitleTrack* MovieDecoder::ChosenTrack() const {
  const std::vector<MovieSubtitleTrack>& tracks = SubtitleTracks();
  if (tracks.empty()) return nullptr;
  // The wanted language is the outer loop, so it beats stream order: with streams "eng" and "jpn",
  // "ja" picks the second, while "ko" finds nothing and falls to "eng".
  for (const std::string& want : {m_subtitleLanguage, std::string("en")})
    for (const MovieSubtitleTrack& t : tracks)
      if (TagNames(t.language, want)) return &t;
  return &tracks.front();
}

std::string MovieDecoder::SubtitleLanguage() const {
  const MovieSubtitleTrack* track = ChosenTrack();
  return track ? track->language : std::string();
}

const std::vector<MovieSubtitleCue>& MovieDecoder::Subtitles() const {
  const MovieSubtitleTrack* track = ChosenTrack();
  return track ? track->cues : kNoCues;
}

std::string MovieDecoder::SubtitleAt(int64_t ms) const {
  // The start counts and the end does not: a line from 1000 to 2000 shows at 1999 but not at 2000.
  // Where lines overlap, the one read first wins.
  for (const MovieSubtitleCue& c : Subtitles())
    if (ms >= c.startMs && ms < c.endMs) return c.text;
  return std::string();
}

int MovieDecoder::ReadAudio(int16_t* out, int frames) {
  if (!m_codec || !out || frames < 1) return 0;
  return m_codec->ReadAudio(out, frames);
}

}  // namespace host
