// The one way code outside the OpenGL ES 2.0 back end makes its driver (keeps the OpenGL
// headers inside the back end's folder).
#pragma once

class RenderDriver;

// A new, not yet started OpenGL ES 2.0 driver.
RenderDriver* CreateGLES2Driver();
