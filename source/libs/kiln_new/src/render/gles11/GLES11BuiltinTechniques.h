// The OpenGL ES 1.1 back end's built-in techniques: textured and solid 2D drawing and the plain
// textured 3D technique "default3D", each one "GLES1.1" pass with a fixed-function shader.
#pragma once

extern const char* const kGLES11Builtin2DTextureTechnique;
extern const char* const kGLES11Builtin2DSolidTechnique;
extern const char* const kGLES11BuiltinDefault3DTechnique;
