// MeshRegistry: the engine-wide owner of every loaded MeshData, in load order. Mesh instances
// count their uses; PurgeUnused deletes what no instance uses any more.
#pragma once
#include <cstddef>
#include <vector>

class MeshData;
class Stream;

class MeshRegistry {
 public:
  // A new mesh data read from the stream and registered. A record of another version gives an
  // empty mesh data (still registered); a corrupt one gives null and registers nothing.
  static MeshData* Load(Stream& stream);
  // Deletes every mesh data whose reference count is below 1; answers how many.
  static int PurgeUnused();
  // Deletes every mesh data, referenced or not (only once every model is gone).
  static void Clear();
  // Forgets the list without deleting anything (engine start).
  static void Reset();
  static const std::vector<MeshData*>& List();
  static size_t Count() { return List().size(); }
};
