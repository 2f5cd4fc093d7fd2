// SpriteData: reading a sprite-data entry (little-endian, sections back to back) and the
// geometric queries on frames, markers and animations.
#include "game/interface/sprites/SpriteData.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/BoundedReader.h"
#include "core/Platform.h"

// Reads a sprite bank into flat lists that refer to each other by index: animations to animation
// frames, those to frames, frames to parts and rectangles, and parts to modules or to other
// frames. Load fills the lists in stream order, then checks the indices and counts nested parts
// before it reports success. The queries rely on those checks: they test the index the caller
// passes and follow the stored ones without testing them again. A two-byte signature, tested here,
// tells such an entry from others.
bool IsSpriteData(const uint8_t* data, int32_t size) {
  return data && size >= 2 && data[0] == kSpriteMagic0 && data[1] == kSpriteMagic1;
}

// Load runs this first and again on each failure, so a refused entry leaves an empty bank whose
// lookups return null or 0 instead of a half-read one.
void SpriteData::Clear() {
  m_flags = 0;
  m_modules.clear();
  m_parts.clear();
  m_rects.clear();
  m_frames.clear();
  m_animFrames.clear();
  m_anims.clear();
  m_expandedParts.clear();
}

bool SpriteData::Load(Stream& stream) {
  Clear();
  BoundedReader in(stream);
  // The two signature bytes are read past without being compared; IsSpriteData is the test for
  // them.
  in.U8();
  in.U8();
  m_flags = in.U32();
  const bool hasRects = (m_flags & kSpriteHasFrameRects) != 0;

  const uint32_t moduleCount = in.U16();
  // Markers take 5 bytes, image modules 9: the smaller size bounds the count.
  if (!in.Need(static_cast<int64_t>(moduleCount) * 5)) {
    Log("sprite data: %u modules do not fit the entry", moduleCount);
    Clear();
    return false;
  }
  m_modules.resize(moduleCount);
  for (SpriteModule& m : m_modules) {
    m.kind = in.U8();
    m.x = in.U16();
    m.y = in.U16();
    // A marker's record ends after its position. Reading a size for it would shift everything that
    // follows by four bytes.
    if (m.kind != kSpriteModuleMarker) {
      m.width = in.U16();
      m.height = in.U16();
    }
    m.fx = static_cast<float>(m.x);
    m.fy = static_cast<float>(m.y);
    m.fwidth = static_cast<float>(m.width);
    m.fheight = static_cast<float>(m.height);
  }

  const uint32_t partCount = in.U16();
  if (in.Need(static_cast<int64_t>(partCount) * 7)) {
    m_parts.resize(partCount);
    for (SpriteFramePart& p : m_parts) {
      p.part = in.U16();
      p.x = in.S16();
      p.y = in.S16();
      p.flags = in.U8();
    }
  }

  if (hasRects) {
    const uint32_t rectCount = in.U16();
    if (in.Need(static_cast<int64_t>(rectCount) * 8)) {
      m_rects.resize(rectCount);
      for (SpriteRect& r : m_rects) {
        r.x = in.S16();
        r.y = in.S16();
        r.width = in.U16();
        r.height = in.U16();
      }
    }
  }

  const uint32_t frameCount = in.U16();
  // A frame record is part count, a skipped byte and a two-byte first part, plus a rectangle count
  // when the bank has rectangles. The 8 added below are the bounds, stored after the last record:
  // 10 frames with rectangles need 10 * 13 = 130 bytes.
  const int64_t frameRecord = hasRects ? 5 : 4;
  if (in.Need(static_cast<int64_t>(frameCount) * (frameRecord + 8))) {
    m_frames.resize(frameCount);
    uint32_t nextRect = 0;
    for (SpriteFrame& f : m_frames) {
      f.partCount = in.U8();
      in.U8();
      f.firstPart = in.U16();
      f.rectCount = hasRects ? in.U8() : 0;
      // The stream holds no first rectangle, so it is the running sum of the counts before it:
      // counts 2, 0, 3 give 0, 2, 2. This holds only while the rectangles lie in frame order.
      f.firstRect = nextRect;
      nextRect += f.rectCount;
    }
    in.Need(static_cast<int64_t>(frameCount) * 8);
    // GetFrameBounds works the box out from the parts, so the stored bounds are not kept, but they
    // must be passed for the next count to be read from the right place.
    in.GetStream().Seek(static_cast<int32_t>(frameCount) * 8, kSeekCur);  // frame bounds
  }

  const uint32_t animFrameCount = in.U16();
  if (in.Need(static_cast<int64_t>(animFrameCount) * 7)) {
    m_animFrames.resize(animFrameCount);
    for (SpriteAnimFrame& a : m_animFrames) {
      // One byte wide, so an animation can show only frames 0 to 255 of the bank.
      a.frame = in.U8();
      a.duration = in.U8();
      a.x = in.S16();
      a.y = in.S16();
      a.flags = in.U8();
    }
  }

  const uint32_t animCount = in.U16();
  if (in.Need(static_cast<int64_t>(animCount) * 4)) {
    m_anims.resize(animCount);
    for (SpriteAnim& a : m_anims) {
      a.frameCount = in.U8();
      in.U8();
      a.firstFrame = in.U16();
    }
  }

  // A section that does not fit is left empty above and reading goes on; the entry is refused
  // here, once for the sections after the modules.
  if (!in.Ok()) {
    Log("sprite data: the entry ends inside its sections");
    Clear();
    return false;
  }
  // The order matters: ExpandNesting uses part and frame indices without bounds checks, so it may
  // run only after Validate has accepted them.
  if (!Validate() || !ExpandNesting()) {
    Clear();
    return false;
  }
  return true;
}

// Every index the drawing and queries follow must land inside its section.
bool SpriteData::Validate() {
  for (size_t i = 0; i < m_frames.size(); ++i) {
    const SpriteFrame& f = m_frames[i];
    // Ending exactly at the end of the list is allowed: first part 10 with 5 parts fits a list of
    // 15. An empty frame may therefore start at the list's size.
    if (static_cast<size_t>(f.firstPart) + f.partCount > m_parts.size()) {
      Log("sprite data: frame %zu's parts %u..%u pass the %zu frame-modules", i, f.firstPart,
          f.firstPart + f.partCount, m_parts.size());
      return false;
    }
    if (static_cast<size_t>(f.firstRect) + f.rectCount > m_rects.size()) {
      Log("sprite data: frame %zu's rectangles pass the %zu rectangles", i, m_rects.size());
      return false;
    }
  }
  for (size_t i = 0; i < m_parts.size(); ++i) {
    const SpriteFramePart& p = m_parts[i];
    // The flag decides which list the index belongs to, so the same number can be valid for a
    // module and out of range for a frame.
    const size_t limit = (p.flags & kSpritePartIsFrame) ? m_frames.size() : m_modules.size();
    if (p.part >= limit) {
      Log("sprite data: frame-module %zu names %s %u of %zu", i,
          (p.flags & kSpritePartIsFrame) ? "frame" : "module", p.part, limit);
      return false;
    }
  }
  for (size_t i = 0; i < m_anims.size(); ++i) {
    const SpriteAnim& a = m_anims[i];
    if (static_cast<size_t>(a.firstFrame) + a.frameCount > m_animFrames.size()) {
      Log("sprite data: animation %zu passes the %zu animation frames", i, m_animFrames.size());
      return false;
    }
  }
  for (size_t i = 0; i < m_animFrames.size(); ++i) {
    if (m_animFrames[i].frame >= m_frames.size()) {
      Log("sprite data: animation frame %zu shows frame %u of %zu", i, m_animFrames[i].frame,
          m_frames.size());
      return false;
    }
  }
  return true;
}

// Counts each frame's module parts with nested frames expanded; a frame that contains itself
// cannot be drawn and refuses the data. Iterative: nesting chains may be long.
bool SpriteData::ExpandNesting() {
  const size_t frames = m_frames.size();
  std::vector<uint8_t> state(frames, 0);  // 0 unseen, 1 on the path, 2 counted
  m_expandedParts.assign(frames, 0);
  std::vector<std::pair<size_t, uint32_t>> path;  // frame, next part
  for (size_t root = 0; root < frames; ++root) {
    if (state[root]) continue;
    state[root] = 1;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      const size_t f = path.back().first;
      const SpriteFrame& frame = m_frames[f];
      if (path.back().second < frame.partCount) {
        // The cursor moves on before a nested frame is pushed, so the parent resumes at its next
        // part once that frame is counted.
        const SpriteFramePart& p = m_parts[static_cast<size_t>(frame.firstPart) + path.back().second++];
        if (!(p.flags & kSpritePartIsFrame)) continue;
        // State 1 means the frame is still open further up the path, so reaching it again closes a
        // cycle. A frame in state 2 may be named again, since sharing is no cycle.
        if (state[p.part] == 1) {
          Log("sprite data: frame %u contains itself", p.part);
          return false;
        }
        if (state[p.part] == 0) {
          state[p.part] = 1;
          path.emplace_back(p.part, 0);
        }
        continue;
      }
      // The nested frames are counted by now, so their totals can be added. A frame with 2 modules
      // that names a 3-module frame twice gets 2 + 3 + 3 = 8.
      uint64_t sum = 0;
      for (uint32_t i = 0; i < frame.partCount; ++i) {
        const SpriteFramePart& p = m_parts[static_cast<size_t>(frame.firstPart) + i];
        sum += (p.flags & kSpritePartIsFrame) ? m_expandedParts[p.part] : 1u;
      }
      // Totals can double with each level: a one-module frame doubled 32 times passes 32 bits. The
      // cap keeps such a count huge instead of letting it wrap to a small one.
      m_expandedParts[f] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
      state[f] = 2;
      path.pop_back();
    }
  }
  return true;
}

uint32_t SpriteData::GetExpandedPartCount(int32_t frame) const {
  return GetFrame(frame) ? m_expandedParts[static_cast<size_t>(frame)] : 0;
}

void SpriteData::DrawModuleAt(int32_t module, int32_t x, int32_t y, uint32_t flags) {
  DrawModule(module, static_cast<float>(x), static_cast<float>(y), flags);
}

// The base class draws nothing; DrawModuleAt reaches the drawing through this virtual call, which
// Sprite overrides.
void SpriteData::DrawModule(int32_t, float, float, uint32_t) {}

// The pointer leads into the list, so it is valid only until the next Load or Clear.
const SpriteModule* SpriteData::GetModule(int32_t module) const {
  if (module < 0 || static_cast<size_t>(module) >= m_modules.size()) return nullptr;
  return &m_modules[static_cast<size_t>(module)];
}

const SpriteFrame* SpriteData::GetFrame(int32_t frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size()) return nullptr;
  return &m_frames[static_cast<size_t>(frame)];
}

const SpriteFramePart* SpriteData::GetFramePart(int32_t frame, int32_t part) const {
  const SpriteFrame* f = GetFrame(frame);
  if (!f || part < 0 || part >= f->partCount) return nullptr;
  return &m_parts[static_cast<size_t>(f->firstPart) + static_cast<size_t>(part)];
}

// Unlike GetFramePart, this is bounded by the whole list: with first part 0, 5 parts and 300 in
// the list, n = 200 is null there and a record here.
const SpriteFramePart* SpriteData::GetFrameModuleFromFrame(int32_t frame, int32_t n) const {
  const SpriteFrame* f = GetFrame(frame);
  if (!f || n < 0) return nullptr;
  const size_t index = static_cast<size_t>(f->firstPart) + static_cast<size_t>(n);
  return index < m_parts.size() ? &m_parts[index] : nullptr;
}

int32_t SpriteData::GetFramePartCount(int32_t frame) const {
  const SpriteFrame* f = GetFrame(frame);
  return f ? f->partCount : 0;
}

int32_t SpriteData::GetFrameRectCount(int32_t frame) const {
  const SpriteFrame* f = GetFrame(frame);
  return f ? f->rectCount : 0;
}

bool SpriteData::GetFrameRect(int32_t frame, int32_t n, int32_t* x, int32_t* y, int32_t* width,
                              int32_t* height) const {
  const SpriteFrame* f = GetFrame(frame);
  // On failure the outputs are left untouched. SpriteBar::ReadRect depends on that: its zeros then
  // stand as an empty rectangle.
  if (!f || n < 0 || n >= f->rectCount) return false;
  const SpriteRect& r = m_rects[f->firstRect + static_cast<uint32_t>(n)];
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.width;
  if (height) *height = r.height;
  return true;
}

void SpriteData::AddBounds(int32_t frame, int32_t x, int32_t y, int depth, SpriteBounds* box,
                           bool* any) const {
  const SpriteFrame* f = GetFrame(frame);
  if (!f || depth > kSpriteMaxNesting) return;
  for (int32_t i = 0; i < f->partCount; ++i) {
    const SpriteFramePart& p = m_parts[static_cast<size_t>(f->firstPart) + static_cast<size_t>(i)];
    const int32_t px = x + p.x, py = y + p.y;
    if (p.flags & kSpritePartIsFrame) {
      // The depth limit alone would not bound the work, because wide nesting multiplies parts at
      // each level; the count from ExpandNesting lets a frame that is too large be skipped before
      // it is walked.
      if (m_expandedParts[p.part] <= kSpriteMaxExpandedParts) AddBounds(p.part, px, py, depth + 1, box, any);
      continue;
    }
    const SpriteModule& m = m_modules[p.part];
    // Offsets add up through the nesting: a 16 x 8 module at (4, 2) in a frame placed at (10, 20)
    // covers 14, 22 to 30, 30.
    const SpriteBounds part{px, py, px + m.width, py + m.height};
    // The first part replaces the box instead of being merged, so its starting values never widen
    // the result.
    if (!*any) {
      *box = part;
      *any = true;
    } else {
      box->left = std::min(box->left, part.left);
      box->top = std::min(box->top, part.top);
      box->right = std::max(box->right, part.right);
      box->bottom = std::max(box->bottom, part.bottom);
    }
  }
}

bool SpriteData::GetFrameBounds(int32_t frame, SpriteBounds* out) const {
  SpriteBounds box;
  bool any = false;
  AddBounds(frame, 0, 0, 0, &box, &any);
  if (out) *out = any ? box : SpriteBounds();
  return any;
}

bool SpriteData::GetMarkerPosition(int32_t frame, int32_t n, int32_t* x, int32_t* y) const {
  const SpriteFrame* f = GetFrame(frame);
  if (!f || n < 0) return false;
  int32_t seen = 0;
  for (int32_t i = 0; i < f->partCount; ++i) {
    const SpriteFramePart& p = m_parts[static_cast<size_t>(f->firstPart) + static_cast<size_t>(i)];
    // The frame flag has to be tested first, because the index of a nested part counts frames, not
    // modules. Markers inside nested frames are not searched.
    if ((p.flags & kSpritePartIsFrame) || m_modules[p.part].kind != kSpriteModuleMarker) continue;
    // Counts markers only: in the order module, marker, module, marker, n = 1 finds the fourth
    // part. The position returned is the part's offset in the frame, not the module's own x and y.
    if (seen++ == n) {
      if (x) *x = p.x;
      if (y) *y = p.y;
      return true;
    }
  }
  return false;
}

int32_t SpriteData::GetAnimFrameCount(int32_t anim) const {
  if (anim < 0 || static_cast<size_t>(anim) >= m_anims.size()) return 0;
  return m_anims[static_cast<size_t>(anim)].frameCount;
}

const SpriteAnimFrame* SpriteData::GetAnimFrame(int32_t anim, int32_t n) const {
  // An unknown animation has a count of 0, so this one test also keeps m_anims from being indexed
  // out of range.
  if (n < 0 || n >= GetAnimFrameCount(anim)) return nullptr;
  return &m_animFrames[static_cast<size_t>(m_anims[static_cast<size_t>(anim)].firstFrame) + static_cast<size_t>(n)];
}

int32_t SpriteData::GetAnimFrameIndex(int32_t anim, int32_t n) const {
  const SpriteAnimFrame* a = GetAnimFrame(anim, n);
  return a ? a->frame : -1;
}

// A missing animation frame gives 0, the same as a stored duration of 0, which
// SpriteAnimPlayer::Update passes over.
int32_t SpriteData::GetAnimFrameDuration(int32_t anim, int32_t n) const {
  const SpriteAnimFrame* a = GetAnimFrame(anim, n);
  return a ? a->duration : 0;
}
