// The mesh data list and its purge.
#include "scene/MeshRegistry.h"

#include "scene/MeshData.h"

namespace {
// Holds the owning list in a function-local static, built on first use, to which Load adds only
// data that was read without error.
std::vector<MeshData*>& Meshes() {
  static std::vector<MeshData*> meshes;
  return meshes;
}
}  // namespace

MeshData* MeshRegistry::Load(Stream& stream) {
  MeshData* data = new MeshData;
  if (data->Load(stream) < 0) {
    delete data;
    return nullptr;
  }
  Meshes().push_back(data);
  return data;
}

int MeshRegistry::PurgeUnused() {
  std::vector<MeshData*>& list = Meshes();
  int deleted = 0;
  size_t kept = 0;
  for (MeshData* data : list) {
    if (data->m_refCount < 1) {
      delete data;
      ++deleted;
    } else {
      // Survivors slide forward in load order: with B unused in A, B, C, C moves to index 1 and
      // the list shrinks to 2.
      list[kept++] = data;
    }
  }
  list.resize(kept);
  return deleted;
}

void MeshRegistry::Clear() {
  for (MeshData* data : Meshes()) delete data;
  std::vector<MeshData*>().swap(Meshes());
}

void MeshRegistry::Reset() { std::vector<MeshData*>().swap(Meshes()); }

const std::vector<MeshData*>& MeshRegistry::List() { return Meshes(); }
