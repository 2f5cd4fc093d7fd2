// Skinning a 10,000-vertex mesh with 4 bones per vertex, once per frame, against a plain loop
// that does the same multiply-adds (R p + w T per influence, R n per normal) over the same
// arrays without the sub-mesh around it. Both run in one benchmark so that the ratio (skinning
// time / plain loop time) reads off one line; counter "ratio".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Math3D.h"
#include "scene/MeshData.h"
#include "scene/SkinnedMesh.h"

namespace {

constexpr int kVertices = 10000;
constexpr int kBones = 4;

struct Fixture {
  MeshData mesh;
  SkinnedSubMesh sub{&mesh};
  Matrix4 matrices[kBones];
  std::vector<float> positions = std::vector<float>(kVertices * 3);
  std::vector<float> normals = std::vector<float>(kVertices * 3);

  Fixture() {
    mesh.m_skinned = true;
    mesh.m_format = 0x01 | 0x04;
    sub.m_vertexCount = kVertices;
    sub.m_bones.resize(kBones);
    for (int b = 0; b < kBones; ++b) {
      BoneInfluences& bone = sub.m_bones[static_cast<size_t>(b)];
      bone.nodeIndex = static_cast<uint16_t>(b);
      for (int v = 0; v < kVertices; ++v) {
        // Every vertex on every bone, in a scattered order as exporters write them.
        const int vertex = (v * 7919 + b * 31) % kVertices;
        const float w = 0.25f;
        bone.vertices.push_back(static_cast<uint16_t>(vertex));
        bone.weights.push_back(w);
        bone.positions.insert(bone.positions.end(), {0.001f * vertex * w, 1.0f * w, -0.5f * w});
        bone.normals.insert(bone.normals.end(), {0.0f, w, 0.0f});
      }
      const float a = 0.3f * static_cast<float>(b + 1);
      Matrix4& m = matrices[b];
      m.m[0] = std::cos(a), m.m[1] = std::sin(a), m.m[4] = -std::sin(a), m.m[5] = std::cos(a);
      m.m[12] = 0.5f * b, m.m[13] = 1.0f, m.m[14] = -2.0f;
    }
  }

  void Skin() {
    sub.m_boneMatrices.resize(kBones);
    for (int b = 0; b < kBones; ++b) sub.m_boneMatrices[static_cast<size_t>(b)] = matrices[b].m;
    sub.Skin(positions.data(), normals.data(), kVertices);
  }

  // The same arithmetic over the same arrays, nothing else.
  void Plain() {
    float* P = positions.data();
    float* N = normals.data();
    std::memset(P, 0, positions.size() * sizeof(float));
    std::memset(N, 0, normals.size() * sizeof(float));
    for (int b = 0; b < kBones; ++b) {
      const BoneInfluences& bone = sub.m_bones[static_cast<size_t>(b)];
      // The matrix in locals, as any hand-written loop would hold it.
      const float* m = matrices[b].m;
      const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6], m8 = m[8], m9 = m[9], m10 = m[10];
      const float m12 = m[12], m13 = m[13], m14 = m[14];
      const size_t count = bone.vertices.size();
      for (size_t k = 0; k < count; ++k) {
        const float* p = &bone.positions[k * 3];
        const float w = bone.weights[k];
        float* out = P + bone.vertices[k] * 3;
        out[0] += m0 * p[0] + m4 * p[1] + m8 * p[2] + w * m12;
        out[1] += m1 * p[0] + m5 * p[1] + m9 * p[2] + w * m13;
        out[2] += m2 * p[0] + m6 * p[1] + m10 * p[2] + w * m14;
      }
      for (size_t k = 0; k < count; ++k) {
        const float* n = &bone.normals[k * 3];
        float* out = N + bone.vertices[k] * 3;
        out[0] += m0 * n[0] + m4 * n[1] + m8 * n[2];
        out[1] += m1 * n[0] + m5 * n[1] + m9 * n[2];
        out[2] += m2 * n[0] + m6 * n[1] + m10 * n[2];
      }
    }
  }
};

void BM_SkinningAgainstPlainLoop(benchmark::State& state) {
  Fixture f;
  double skinSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    f.Skin();
    benchmark::DoNotOptimize(f.positions.data());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    f.Plain();
    benchmark::DoNotOptimize(f.positions.data());
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    skinSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? skinSeconds / plainSeconds : 0;
  state.counters["skin_us"] = skinSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainSeconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SkinningAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
