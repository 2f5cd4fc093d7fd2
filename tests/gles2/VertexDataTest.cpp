// Vertex data of the OpenGL ES 2.0 back end: buffer layout, client streams, locks, sources,
// primitive types, and the uv-set fall-back when drawn.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"

namespace gles2_test {
namespace {

using VertexDataTest = GLES2Test;

// Builds vertex data by hand, commits it and checks what ended up in GL buffers, what stayed in
// client memory and what a draw makes of it. Flags, counts and stream pointers are set first,
// since Commit works from them to lay out and fill the buffers. Sizes are asked of GL itself and
// not of the object under test. That query binds buffers behind the state cache's back, so it
// marks both cached bindings as unknown; otherwise a later draw could skip a bind it needs.
GLint BufferSize(GLuint buffer, GLenum target) {
  GLint size = -1;
  glBindBuffer(target, buffer);
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  glBindBuffer(target, 0);
  GLStateCache::Get().applied.arrayBuffer = GLStateCache::kUnknownName;
  GLStateCache::Get().applied.elementBuffer = GLStateCache::kUnknownName;
  return size;
}

TEST_F(VertexDataTest, BufferStreamsFollowEachOtherInOneBuffer) {
  float positions[30] = {};
  float uvs[20] = {};
  auto* data = static_cast<GLES2VertexData*>(driver->NewVertexData(0, 0, 0, 0, 0));
  data->formatFlags = kVertexPositions | kVertexUV0;
  data->vertexCount = 10;
  data->SetPositions(positions);
  data->SetUVs(0, uvs);
  data->Commit();
  ASSERT_NE(data->VertexBuffer(), 0u);
  // Ten vertices of three position floats and two uv floats take 10 * 5 * 4 = 200 bytes. The
  // positions fill the first 120, so the uvs start at 120, and one vertex counts 12 + 8 = 20.
  EXPECT_EQ(BufferSize(data->VertexBuffer(), GL_ARRAY_BUFFER), 200);
  EXPECT_EQ(data->PositionsOffset(), 0);
  EXPECT_EQ(data->UVOffset(0), 120);
  EXPECT_EQ(data->VertexSize(), 20);
  EXPECT_EQ(data->LockPositions(), nullptr);
  // Streams that the format flags leave out read as null.
  EXPECT_EQ(data->GetNormals(), nullptr);
  EXPECT_EQ(data->GetUVs(1), nullptr);

  // A vertex data with a source shares its buffer and offsets.
  auto* shared = static_cast<GLES2VertexData*>(driver->NewVertexData(0, 0, 0, 0, 0));
  shared->formatFlags = data->formatFlags;
  // The source is set before Commit, which then takes over its buffer and makes none of its own;
  // the positions are read through the source as well.
  shared->source = data;
  shared->Commit();
  EXPECT_EQ(shared->VertexBuffer(), data->VertexBuffer());
  EXPECT_EQ(shared->UVOffset(0), 120);
  EXPECT_EQ(shared->GetPositions(), positions);
  delete shared;
  delete data;
}

TEST_F(VertexDataTest, ClientStreamsMakeNoVertexBufferButIndicesStillUpload) {
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  auto* data = static_cast<GLES2VertexData*>(driver->NewVertexData(1, 1, 1, 1, 0));
  data->formatFlags = kVertexPositions;
  data->vertexCount = 4;
  data->elementCount = 6;
  data->SetIndices(indices);
  // With no positions set, the lock hands out zeroed memory for 4 * 3 = 12 floats. Locking again
  // returns the same block, and Commit ends the lock.
  float* locked = data->LockPositions();
  ASSERT_NE(locked, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(locked[i], 0.0f);
  EXPECT_TRUE(data->PositionsLocked());
  EXPECT_EQ(data->LockPositions(), locked);
  EXPECT_EQ(data->GetPositions(), locked);
  data->Commit();
  EXPECT_FALSE(data->PositionsLocked());
  EXPECT_EQ(data->VertexBuffer(), 0u);
  ASSERT_NE(data->IndexBuffer(), 0u);
  // Six 16-bit indices take 12 bytes.
  EXPECT_EQ(BufferSize(data->IndexBuffer(), GL_ELEMENT_ARRAY_BUFFER), 12);
  delete data;
}

TEST_F(VertexDataTest, AMissingUVSetReadsSetZeroAndUnknownPrimitivesDrawNothing) {
  // The shader writes the uv it receives into red and green, so the pixel shows which set was
  // read.
  const char* kUV1 = R"XML(<technique name="uv1" version="100"><pass name="p" target="GLES2.0">
   <attributes><var name="inPos" val="mesh.positions"/><var name="inUV" val="mesh.uv1"/></attributes>
   <renderstate><culling val="false"/><depthTest val="false"/></renderstate>
   <shader><vshader>attribute vec3 inPos; attribute vec2 inUV; varying vec2 uv;
     void main() { uv = inUV; gl_Position = vec4(inPos, 1.0); }</vshader>
   <fshader>precision mediump float; varying vec2 uv; void main() { gl_FragColor = vec4(uv, 0.0, 1.0); }</fshader>
   </shader></pass></technique>)XML";
  Technique* technique = AddTechniqueText(kUV1);
  Quad quad(driver);
  Material material;
  material.SetTechnique(technique);
  quad.item->SetMaterial(&material);
  BeginFrame(0xFF000000u);
  driver->QueueRenderItem(quad.item);
  driver->Flush();
  // The top-right corner has uv (1, 1) in set 0; a constant attribute would read (0, 0).
  std::vector<int> p = At(m_surface->ReadPixels(), 320, 315, 4);
  // The sampled pixel lies a few pixels inside the corner, where uv is slightly below 1, hence 245
  // and not 255.
  EXPECT_GE(p[0], 245);
  EXPECT_GE(p[1], 245);
  quad.data->primitiveType = 0;
  driver->SetClearColor(0xFF0000FFu);
  EndFrame();
  BeginFrame(0xFF0000FFu);
  driver->QueueRenderItem(quad.item);
  EndFrame();
  // The centre keeps the blue clear colour; a drawn quad would have left blue at 0 there.
  EXPECT_EQ(At(m_surface->ReadPixels(), 320, 160, 240), (std::vector<int>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace gles2_test
