// PVR files written byte by byte from the container's description (52-byte little-endian
// header, "PVR!" tag, surfaces of levels), and a read-back of a texture: it is drawn with
// nearest sampling over a viewport of the level's size and the framebuffer is read.
#pragma once
#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "render/gles2/GLStateCache.h"
#include "tools/bake/writers/ByteWriter.h"

namespace render_test {

struct PvrHeaderFields {
  uint32_t headerSize = 52;
  uint32_t height = 2;
  uint32_t width = 2;
  uint32_t mipmapCount = 0;
  uint32_t flags = 18;
  uint32_t dataSize = 0;  // 0: the payload's size divided by the surfaces
  uint32_t bitsPerPixel = 32;
  std::string tag = "PVR!";
  uint32_t surfaceCount = 1;
};

inline std::string PvrBytes(PvrHeaderFields h, const std::string& payload) {
  if (h.dataSize == 0 && h.surfaceCount > 0) h.dataSize = static_cast<uint32_t>(payload.size() / h.surfaceCount);
  bake::ByteWriter w;
  w.U32(h.headerSize).U32(h.height).U32(h.width).U32(h.mipmapCount).U32(h.flags).U32(h.dataSize);
  w.U32(h.bitsPerPixel).U32(0xF800).U32(0x07E0).U32(0x001F).U32(0);
  w.Bytes(h.tag.data(), h.tag.size() < 4 ? h.tag.size() : 4);
  w.U32(h.surfaceCount);
  w.Bytes(payload);
  return w.AsString();
}

// Draws what a texture unit samples into the bottom-left w x h pixels of framebuffer 0 and
// reads them (RGBA8, bottom row first). For a cube map, the centre of one face per call.
class TextureReadback {
 public:
  TextureReadback() {
    const char* vs =
        "attribute vec2 pos; varying vec2 uv;"
        "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }";
    const char* fs2d =
        "precision mediump float; uniform sampler2D t; varying vec2 uv;"
        "void main() { gl_FragColor = texture2D(t, uv); }";
    const char* fsCube =
        "precision mediump float; uniform samplerCube t; uniform vec3 dir; varying vec2 uv;"
        "void main() { gl_FragColor = textureCube(t, dir); }";
    m_program2D = Link(vs, fs2d);
    m_programCube = Link(vs, fsCube);
  }
  ~TextureReadback() {
    glDeleteProgram(m_program2D);
    glDeleteProgram(m_programCube);
  }
  bool Ok() const { return m_program2D != 0 && m_programCube != 0; }

  std::vector<uint8_t> Read2D(int w, int h) { return Draw(m_program2D, w, h, nullptr); }
  std::vector<uint8_t> ReadCubeFace(int face) {
    static const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    return Draw(m_programCube, 1, 1, dirs[face]);
  }

 private:
  static GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
  }
  static GLuint Link(const char* vs, const char* fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "pos");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
  }
  std::vector<uint8_t> Draw(GLuint program, int w, int h, const float* dir) {
    static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, w, h);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    if (dir) glUniform3fv(glGetUniformLocation(program, "dir"), 1, dir);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glUseProgram(0);
    GLStateCache::Get().Reset();  // the cache no longer knows what OpenGL holds
    return pixels;
  }
  GLuint m_program2D = 0;
  GLuint m_programCube = 0;
};

}  // namespace render_test
