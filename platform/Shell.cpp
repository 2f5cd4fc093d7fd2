// Shell services over the host layer.
#include "platform/Shell.h"

#include <cstdio>

#include "platform/host/AppHost.h"
#include "platform/host/Paths.h"
#include "platform/host/Surface.h"
#include "platform/host/SurfaceClear.h"

void GetDocumentsPath(char* buffer, const char* name) {
  std::snprintf(buffer, 1024, "%s/%s", host::DocumentsDir().c_str(), name ? name : "");
}

void PresentRenderbuffer() {
  host::Surface* surface = host::CurrentSurface();
  if (!surface) return;
  host::OnFramePresenting(*surface);
  surface->Present();
}

void ClearFrame(uint32_t argb) {
  if (host::CurrentSurface()) host::ClearCurrentSurface(argb);
}
