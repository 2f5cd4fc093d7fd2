// Model data stream writer, the shape builders and the demo source reader.
#include "tools/bake/writers/ModelWriter.h"

#include <sstream>
#include <utility>

#include "tools/bake/writers/DescriptionLines.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {
// Writes exactly `count` values whatever the vector holds: a short vector is padded with 0 and
// surplus values are left out. For count 6 and four values, the last two come out as 0.
void FloatStream(ByteWriter& out, const std::vector<float>& values, size_t count) {
  for (size_t i = 0; i < count; ++i) out.F32(i < values.size() ? values[i] : 0.0f);
}
}  // namespace

// The record carries no format word of its own, so the caller passes the one the mesh wrote. The
// streams go out in a fixed order: positions, normals, colours, first and second texture
// coordinates. With format 0x25 and 4 vertices that is 12 + 12 + 8 = 32 floats.
void WriteSubMesh(ByteWriter& out, const SubMeshRecord& sub, uint32_t format) {
  const size_t n = sub.vertexCount;
  out.U32(sub.version);
  // With any version but 100 the record is the version word alone. WriteMeshData and WriteLodSet
  // stop in the same way.
  if (sub.version != 100) return;
  out.U16(sub.vertexCount);
  if (format & 0x01) FloatStream(out, sub.positions, n * 3);
  if (format & 0x04) FloatStream(out, sub.normals, n * 3);
  if (format & 0x10) {
    // Missing colours are padded with all bits set, not with zero as in the float streams.
    for (size_t i = 0; i < n; ++i) out.U32(i < sub.colors.size() ? sub.colors[i] : 0xFFFFFFFFu);
  }
  if (format & 0x20) FloatStream(out, sub.uv0, n * 2);
  if (format & 0x40) FloatStream(out, sub.uv1, n * 2);
  out.U16(static_cast<uint32_t>(sub.indices.size()));
  for (uint16_t index : sub.indices) out.U16(index);
  out.Str(sub.material);
  out.U16(static_cast<uint32_t>(sub.textures.size()));
  for (const std::string& t : sub.textures) out.Str(t);
}

// The format word is written once, ahead of the sub-meshes, and handed on to WriteSubMesh, so all
// sub-meshes of a mesh share one vertex layout.
void WriteMeshData(ByteWriter& out, const MeshDataRecord& mesh) {
  out.U32(mesh.version);
  if (mesh.version != 100) return;
  out.U8(mesh.skinned ? 1 : 0);
  out.U32(mesh.format);
  for (float f : mesh.boxMin) out.F32(f);
  for (float f : mesh.boxMax) out.F32(f);
  out.U16(static_cast<uint32_t>(mesh.subMeshes.size()));
  for (const SubMeshRecord& sub : mesh.subMeshes) WriteSubMesh(out, sub, mesh.format);
}

void WriteLodSet(ByteWriter& out, const LodSetRecord& set) {
  out.U32(set.version);
  if (set.version != 100) return;
  out.U32(set.nodeIndex);
  out.U16(static_cast<uint32_t>(set.levels.size()));
  for (const LodLevelRecord& level : set.levels) {
    // The level byte stands outside the mesh data, so it is present even when the mesh stops after
    // its version word.
    out.U8(level.level);
    WriteMeshData(out, level.mesh);
  }
}

// The model's version is written but not tested: both lists follow whatever its value. LOD sets
// refer to nodes by position in the node list, so reordering the nodes means renumbering every
// nodeIndex.
std::string BuildModel(const ModelRecord& model) {
  ByteWriter out;
  out.U32(model.version);
  out.U16(static_cast<uint32_t>(model.nodes.size()));
  for (const NodeRecord& node : model.nodes) WriteNode(out, node);
  out.U16(static_cast<uint32_t>(model.lodSets.size()));
  for (const LodSetRecord& set : model.lodSets) WriteLodSet(out, set);
  return out.AsString();
}

NodeRecord MakeNode(const char* name, int16_t parent, float x, float y, float z, bool dummy) {
  NodeRecord node;
  node.name = name;
  node.parentIndex = parent;
  node.position[0] = x, node.position[1] = y, node.position[2] = z;
  node.dummy = dummy;
  return node;
}

namespace {
// Builds a set whose one level has number 0. Its format of positions, normals and first texture
// coordinates matches the streams that MakeBox and MakeFloor fill.
LodSetRecord OneLevel(uint32_t node, std::vector<SubMeshRecord> subMeshes) {
  LodSetRecord set;
  set.nodeIndex = node;
  LodLevelRecord level;
  level.level = 0;
  level.mesh.format = 0x01 | 0x04 | 0x20;
  level.mesh.subMeshes = std::move(subMeshes);
  // Has to come after the sub-meshes are moved in, because the bounds are read from the mesh
  // itself, and before the level is moved into the set.
  FitBox(&level.mesh);
  set.levels.push_back(std::move(level));
  return set;
}
}  // namespace

// Appends a new LOD set on each call, even if the node already has one. MeshFor, by contrast,
// looks for the node's existing set first.
void AddMesh(ModelRecord* model, uint32_t node, SubMeshRecord sub) {
  std::vector<SubMeshRecord> subMeshes;
  subMeshes.push_back(std::move(sub));
  model->lodSets.push_back(OneLevel(node, std::move(subMeshes)));
}

ModelRecord SingleMesh(std::vector<SubMeshRecord> subMeshes) {
  ModelRecord model;
  model.nodes.push_back(MakeNode("Root", -1, 0, 0, 0));
  model.lodSets.push_back(OneLevel(0, std::move(subMeshes)));
  return model;
}

// Recomputes the bounds from scratch over all sub-meshes together. A mesh without a whole position
// triple keeps the box it had, and a trailing incomplete triple is ignored.
void FitBox(MeshDataRecord* mesh) {
  bool first = true;
  for (const SubMeshRecord& sub : mesh->subMeshes) {
    for (size_t i = 0; i + 2 < sub.positions.size(); i += 3) {
      for (int a = 0; a < 3; ++a) {
        const float v = sub.positions[i + static_cast<size_t>(a)];
        // The first vertex overwrites both bounds. Otherwise the default box of -1 to 1 would
        // survive around a smaller mesh, such as one spanning 0.2 to 0.5.
        if (first || v < mesh->boxMin[a]) mesh->boxMin[a] = v;
        if (first || v > mesh->boxMax[a]) mesh->boxMax[a] = v;
      }
      // Cleared only after the axis loop, so that all three axes start from the same vertex.
      first = false;
    }
  }
}

// Corners are not shared between faces, because each face needs its own normal and texture
// coordinates at the same point.
SubMeshRecord MakeBox(float cx, float cy, float cz, float hx, float hy, float hz, float repeat,
                      const std::string& material, const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  // Per face: the outward axis, then the two axes spanning it (u and v), counter-clockwise.
  static const int kFaces[6][3][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  const float centre[3] = {cx, cy, cz};
  const float half[3] = {hx, hy, hz};
  static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; ++f) {
    // Taken before the face's four vertices are added, so it is the index of the first of them: 0,
    // 4, 8 and so on. Face 2 therefore gets the indices 8, 9, 10, 8, 10, 11.
    const uint16_t base = static_cast<uint16_t>(sub.positions.size() / 3);
    for (const auto& corner : kCorners) {
      for (int a = 0; a < 3; ++a) {
        // The corner is the outward axis plus or minus the two spanning axes, in units of the half
        // extents. For face 0 and corner (-1, -1) the offset is (1, -1, 1); with half extents (2,
        // 1, 3) round the origin the vertex is (2, -1, 3).
        const float offset = static_cast<float>(kFaces[f][0][a]) + corner[0] * static_cast<float>(kFaces[f][1][a]) +
                             corner[1] * static_cast<float>(kFaces[f][2][a]);
        sub.positions.push_back(centre[a] + offset * half[a]);
        sub.normals.push_back(static_cast<float>(kFaces[f][0][a]));
      }
      sub.uv0.push_back((corner[0] + 1.0f) * 0.5f * repeat);
      // The second coordinate runs downwards: the lower corners get `repeat` and the upper ones 0.
      sub.uv0.push_back((1.0f - corner[1]) * 0.5f * repeat);
    }
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t q : quad) sub.indices.push_back(static_cast<uint16_t>(base + q));
  }
  sub.vertexCount = static_cast<uint16_t>(sub.positions.size() / 3);
  return sub;
}

SubMeshRecord MakeFloor(float y, float hx, float hz, float repeat, const std::string& material,
                        const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  // The corners go round in the same order as on the box's top face, so the triangles 0, 1, 2 and
  // 0, 2, 3 are counter-clockwise seen from above, which agrees with the +y normals.
  sub.positions = {-hx, y, hz, hx, y, hz, hx, y, -hz, -hx, y, -hz};
  sub.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  sub.uv0 = {0, repeat, repeat, repeat, repeat, 0, 0, 0};
  sub.indices = {0, 1, 2, 0, 2, 3};
  sub.vertexCount = 4;
  return sub;
}

}  // namespace bake

// ---- The readable demo source ------------------------------------------------------------

namespace bake {
namespace {
// Names must match exactly, case included. `*format` is left alone when nothing matches.
bool ParseFormat(const std::string& word, uint32_t* format) {
  static const std::pair<const char*, uint32_t> kFormats[] = {
      {"rgba8888", 18}, {"rgb565", 19}, {"rgba4444", 16}, {"rgba5551", 17}, {"rgb888", 21}};
  for (const auto& f : kFormats) {
    if (word == f.first) {
      *format = f.second;
      return true;
    }
  }
  return false;
}

// With duplicate names the earliest node wins. Callers test for a negative result before casting
// it to an index.
int FindNodeIndex(const ModelRecord& model, const std::string& name) {
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    if (model.nodes[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The sub-mesh list of the mesh hung on (node, level), made on first use.
MeshDataRecord* MeshFor(ModelRecord* model, uint32_t node, uint8_t level) {
  for (LodSetRecord& set : model->lodSets) {
    if (set.nodeIndex != node) continue;
    for (LodLevelRecord& l : set.levels) {
      if (l.level == level) return &l.mesh;
    }
    // The node has a set but not this level, so the level joins that set instead of opening a
    // second one. The pointer returned leads into a vector and holds only until that vector grows,
    // so use it before the next call.
    set.levels.emplace_back();
    set.levels.back().level = level;
    set.levels.back().mesh.format = 0x01 | 0x04 | 0x20;
    return &set.levels.back().mesh;
  }
  model->lodSets.emplace_back();
  LodSetRecord& set = model->lodSets.back();
  set.nodeIndex = node;
  set.levels.emplace_back();
  set.levels.back().level = level;
  set.levels.back().mesh.format = 0x01 | 0x04 | 0x20;
  return &set.levels.back().mesh;
}
}  // namespace

// Results are appended to `out` as the statements are read, so after a failure it still holds what
// came before the bad line. `error` must not be null.
bool ParseModelSource(const std::string& text, ModelSource* out, std::string* error) {
  DescriptionLines source(text);
  std::istringstream in;
  std::string verb;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(source.Number()) + ": " + reason;
    return false;
  };
  while (source.Next(&verb, &in)) {
    if (verb == "texture") {
      TextureSource t;
      std::string format, kind;
      // std::hex follows CELLS so that sizes are read as decimal and the two colours as
      // hexadecimal: FF000000 is opaque black.
      if (!(in >> t.name >> format >> t.width >> t.height >> kind >> t.cells >> std::hex >> t.argb[0] >> t.argb[1])) {
        return fail("texture NAME FORMAT WIDTH HEIGHT checker CELLS ARGB1 ARGB2");
      }
      if (!ParseFormat(format, &t.format)) return fail("unknown texture format '" + format + "'");
      if (kind != "checker" || t.cells == 0 || t.width == 0 || t.height == 0 || t.width > 1024 || t.height > 1024) {
        return fail("a checker texture needs cells and a size of 1 to 1024");
      }
      out->textures.push_back(t);
      continue;
    }
    if (verb == "model") {
      std::string name;
      if (!(in >> name)) return fail("model NAME");
      out->models.emplace_back(name, ModelRecord());
      continue;
    }
    // Textures and model lines are handled above, so everything from here on belongs to the model
    // started last.
    if (out->models.empty()) return fail("'" + verb + "' before any model");
    ModelRecord& model = out->models.back().second;
    if (verb == "node") {
      NodeRecord node;
      std::string parent, flag;
      if (!(in >> node.name >> parent >> node.position[0] >> node.position[1] >> node.position[2])) {
        return fail("node NAME PARENT X Y Z [dummy]");
      }
      if (in >> flag) {
        if (flag != "dummy") return fail("unknown node flag '" + flag + "'");
        node.dummy = true;
      }
      if (parent != "-") {
        // The lookup runs before the new node is added, so a parent always stands earlier in the
        // list than its children.
        const int index = FindNodeIndex(model, parent);
        if (index < 0) return fail("parent '" + parent + "' is not an earlier node");
        node.parentIndex = static_cast<int16_t>(index);
      }
      model.nodes.push_back(node);
      continue;
    }
    if (verb == "box" || verb == "floor") {
      std::string nodeName, material, texture;
      int level = 0;
      float h[3] = {0, 0, 0};
      float repeat = 1.0f;
      if (!(in >> nodeName >> level >> material >> texture)) return fail(verb + " NODE LEVEL MATERIAL TEXTURE ...");
      const bool box = verb == "box";
      // A floor has no height: its two numbers go to h[0] and h[2], and h[1] stays 0.
      if (box ? !(in >> h[0] >> h[1] >> h[2]) : !(in >> h[0] >> h[2])) return fail("half extents missing");
      // The repeat count is optional. It is set again here because a failed read can leave 0 in
      // the variable.
      if (!(in >> repeat)) repeat = 1.0f;
      const int node = FindNodeIndex(model, nodeName);
      if (node < 0) return fail("no node '" + nodeName + "' in this model");
      // Checked before the cast to eight bits, where -1 would turn into 255, and before MeshFor
      // could add a level for a bad statement.
      if (level < 0 || level > 3) return fail("levels are 0 to 3");
      MeshDataRecord* mesh = MeshFor(&model, static_cast<uint32_t>(node), static_cast<uint8_t>(level));
      std::vector<std::string> textures;
      if (texture != "-") textures.push_back(texture);
      mesh->subMeshes.push_back(box ? MakeBox(0, 0, 0, h[0], h[1], h[2], repeat, material, textures)
                                    : MakeFloor(0, h[0], h[2], repeat, material, textures));
      // Fitted again after each shape, over the shapes already there too. A box of half extent 1
      // followed by a floor of 5 by 5 gives x from -5 to 5 and y from -1 to 1.
      FitBox(mesh);
      continue;
    }
    return fail("unknown statement '" + verb + "'");
  }
  // This can be checked only once the text has ended, since nodes follow their model line. The
  // message names the model instead of a line.
  for (const auto& model : out->models) {
    if (model.second.nodes.empty()) {
      *error = "model '" + model.first + "' has no nodes";
      return false;
    }
  }
  return true;
}

// Returns an empty string if the writer refuses the surface; its reason is dropped.
std::string BuildTexturePvr(const TextureSource& texture, uint32_t scale) {
  const uint32_t w = texture.width * scale;
  const uint32_t h = texture.height * scale;
  std::string rgba;
  rgba.reserve(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Multiplying before dividing spreads the cells over the whole picture at any scale, even
      // when the size is no multiple of them. With w = h = 4 and 2 cells, pixel (3, 0) gives 1 +
      // 0, the second colour, and (3, 3) gives 1 + 1 = 2, the first again.
      const uint32_t cell = (x * texture.cells / w + y * texture.cells / h) & 1u;
      const uint32_t c = texture.argb[cell];
      // Reorders the ARGB word into R, G, B, A bytes: 0xFF204060 becomes 20 40 60 FF.
      rgba.push_back(static_cast<char>((c >> 16) & 0xFF));
      rgba.push_back(static_cast<char>((c >> 8) & 0xFF));
      rgba.push_back(static_cast<char>(c & 0xFF));
      rgba.push_back(static_cast<char>((c >> 24) & 0xFF));
    }
  }
  PvrWriter writer(texture.format, w, h);
  std::string error;
  if (!writer.AddSurfaceRGBA(rgba, true, &error)) return std::string();
  return writer.Build();
}

}  // namespace bake
