// Shell services over the host layer.
#include "platform/Shell.h"

#include <cstdio>

#include "platform/host/Paths.h"
#include "platform/host/Surface.h"

void GetDocumentsPath(char* buffer, const char* name) {
  std::snprintf(buffer, 1024, "%s/%s", host::DocumentsDir().c_str(), name ? name : "");
}

void PresentRenderbuffer() {
  if (host::Surface* surface = host::CurrentSurface()) surface->Present();
}
