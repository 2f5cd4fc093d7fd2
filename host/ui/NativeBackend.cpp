// The native screens' back end, opened on first use: a stand-in that forwards every call to the
// module's back end once something has to be shown or measured.
#include "host/RunLog.h"
#include "host/Module.h"
#include "host/ui/Backend.h"

namespace host {
namespace ui {
namespace {
using BackendMaker = Backend* (*)(std::string* error);

class OnDemandBackend : public Backend {
 public:
  const char* Name() const override { return Real().Name(); }
  std::unique_ptr<WebEngine> MakeWebEngine(WebView* view) override { return Real().MakeWebEngine(view); }
  void WindowShown(Window* window) override { Real().WindowShown(window); }
  void WindowClosed(Window* window) override { Real().WindowClosed(window); }
  void AlertShown(Alert* alert) override { Real().AlertShown(alert); }
  // Nothing is on screen before the first window, so nothing to bring up to date.
  void Update() override {
    if (m_real) m_real->Update();
  }
  bool Snapshot(Window* window, const std::string& path) override { return Real().Snapshot(window, path); }
  bool ChooseImageFile(Window* parent, const std::string& title,
                       std::function<void(const std::string& path)> done) override {
    return Real().ChooseImageFile(parent, title, std::move(done));
  }
  ImageRef LoadImage(const std::string& path) override { return Real().LoadImage(path); }
  void MeasureText(const std::string& text, const Font& font, float maxWidth, float* width, float* height) override {
    Real().MeasureText(text, font, maxWidth, width, height);
  }
  int LineHeight(const Font& font) override { return Real().LineHeight(font); }
  void EmptyPageCache() override {
    Backend::EmptyPageCache();
    Real().EmptyPageCache();
  }

 private:
  Backend& Real() const {
    if (m_real) return *m_real;
    std::string why;
    auto maker = reinterpret_cast<BackendMaker>(ModuleSymbol(kNativeScreensModule, kNativeBackendMaker, &why));
    if (maker) m_real.reset(maker(&why));
    if (!m_real) {
      Say("stormspear: native screens are not shown (%s)", why.c_str());
      m_real = std::make_unique<RecordingBackend>();
    }
    return *m_real;
  }

  mutable std::unique_ptr<Backend> m_real;
};
}  // namespace

std::unique_ptr<Backend> MakeNativeBackend() { return std::make_unique<OnDemandBackend>(); }

}  // namespace ui
}  // namespace host
