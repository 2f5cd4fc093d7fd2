// The game thread's finished frames on their way to the window, which the main thread draws. The
// game never waits for the main thread: a frame the window has not taken yet gives way to a newer
// one (a frame to be kept as a screenshot stays, a few at most), and the main thread is asked to
// take them only when it has not been asked already.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class FrameHandOff {
 public:
  struct Frame {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool shot = false;  // to be written as a screenshot
    int number = 0;
  };
  // Screenshot frames kept while the main thread is busy; older ones beyond it are dropped.
  static constexpr size_t kMaxKept = 4;

  // Game thread. True when the main thread must be asked to take the frames (it was not yet).
  bool Put(Frame frame);
  // Main thread: the frames to show, oldest first; the last is the newest frame.
  std::vector<Frame> Take();
  // Frames that never reached the window (given way to newer ones).
  int Dropped() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Frame> m_frames;
  bool m_asked = false;
  int m_dropped = 0;
};

}  // namespace host
