// The demo world's procedural pieces: seeded value noise, images painted from it (grass, stone,
// sky, a soft blob, the characters' cloth-and-skin atlases, metal and wood) written as PVR
// textures, and the shapes built on them (a height-field ground, a sky dome, a disc, tapered
// prisms for limbs and blades). Everything is a pure function of its arguments, so a bake is
// the same on every machine. Level space: z up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bake/writers/ModelWriter.h"

namespace bake {

// Smooth value noise on an integer lattice, and its sum over octaves (about -1..1).
class ValueNoise {
 public:
  explicit ValueNoise(uint32_t seed) : m_seed(seed) {}
  float At(float x, float y) const;
  float Fbm(float x, float y, int octaves, float lacunarity = 2.0f, float gain = 0.5f) const;
  // Noise that wraps every `period` lattice cells, for textures that tile.
  float TiledAt(float x, float y, int period) const;
  float TiledFbm(float x, float y, int period, int octaves) const;

 private:
  float Lattice(int32_t x, int32_t y) const;
  uint32_t m_seed;
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4
  void Set(uint32_t x, uint32_t y, uint32_t argb);
};

// Paints an image of size x size by calling paint(u, v) (0..1 across the image) for each pixel;
// the painter returns ARGB.
Image PaintImage(uint32_t size, const std::function<uint32_t(float u, float v)>& paint);

// The demo's painted textures by name: "grass", "stone", "sky", "blob", "hero_atlas",
// "grunt_atlas", "metal", "wood", "rock", "crate", "floor" (square tiles), "marker" (a rune stone). `size` is the edge in pixels; a "@2x" bake asks for
// twice the size and gets the same picture, finer. Empty for an unknown name.
Image PaintDemoTexture(const std::string& name, uint32_t size);
// The image as a PVR file of that format with a full mip chain; empty when it cannot be built.
std::string ImagePvr(const Image& image, uint32_t format);

// A square grid of cells x cells quads over [-half, half]^2, z from height(x, y), normals from
// its slope, the texture repeated every `tile` units.
SubMeshRecord MakeHeightField(float half, int cells, float tile, const std::function<float(float, float)>& height,
                              const std::string& material, const std::vector<std::string>& textures);
// Drops the triangles that lie wholly at height z (the vertices stay).
void DropTrianglesAtHeight(SubMeshRecord* sub, float z);
// A dome of radius r seen from inside (faces inward), from the horizon (and `below` under it)
// up to the zenith; v runs from the horizon (1) to the zenith (0).
SubMeshRecord MakeDome(float radius, float below, int segments, int rings, const std::string& material,
                       const std::vector<std::string>& textures);
// A flat disc in the x-y plane facing +z: the whole texture across it.
SubMeshRecord MakeDisc(float radius, int segments, const std::string& material,
                       const std::vector<std::string>& textures);
// A closed prism along z from z0 to z1 around (cx, cy): `sides` sides, radii (rx, ry) at the
// bottom scaled by `taper` at the top; uv from the atlas rectangle (u0, v0)-(u1, v1).
SubMeshRecord MakePrism(float cx, float cy, float z0, float z1, float rx, float ry, float taper, int sides,
                        const float uvRect[4], const std::string& material, const std::vector<std::string>& textures);
// Appends b's vertices and triangles to a (same material and textures assumed).
void AppendSubMesh(SubMeshRecord* a, const SubMeshRecord& b);
// A box whose every face maps to the atlas rectangle (u0, v0)-(u1, v1).
SubMeshRecord MakeAtlasBox(float cx, float cy, float cz, float hx, float hy, float hz, const float uvRect[4],
                           const std::string& material, const std::vector<std::string>& textures);

// A box whose faces repeat the texture every `tile` units of the level, unstretched.
SubMeshRecord MakeTiledBox(float cx, float cy, float cz, float hx, float hy, float hz, float tile,
                           const std::string& material, const std::vector<std::string>& textures);

// Level 1's ground height at (x, y): flat (0) over the play field, rising into noisy hills
// beyond 16 units from the middle.
float DemoGroundHeight(float x, float y);

}  // namespace bake
