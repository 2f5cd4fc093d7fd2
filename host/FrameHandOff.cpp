// The frames between the game thread and the window.
#include "host/FrameHandOff.h"

namespace host {

bool FrameHandOff::Put(Frame frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The newest frame not kept as a screenshot gives way.
  if (!m_frames.empty() && !m_frames.back().shot) {
    m_frames.pop_back();
    ++m_dropped;
  }
  if (m_frames.size() >= kMaxKept) {
    m_frames.erase(m_frames.begin());
    ++m_dropped;
  }
  m_frames.push_back(std::move(frame));
  const bool ask = !m_asked;
  m_asked = true;
  return ask;
}

std::vector<FrameHandOff::Frame> FrameHandOff::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_asked = false;
  std::vector<Frame> frames;
  frames.swap(m_frames);
  return frames;
}

int FrameHandOff::Dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

}  // namespace host
