// ModelCache: the engine's single store of models. The first request for a name reads the
// model data stream from the model pack into a prototype; every request returns a fresh clone.
// Releasing an instance may drop its prototype, and releasing the last live instance drops
// them all. Game thread only.
#pragma once
#include <cstddef>

#include "core/InternedString.h"

class PackArchive;
class StaticModel;

class ModelCache {
 public:
  // Makes a model of another class (the animated model): a default one for a null prototype,
  // else a clone of the prototype.
  using ModelMaker = StaticModel* (*)(const StaticModel* prototype);

  // The pack model data streams are read from (not owned); null forgets it.
  static void SetPack(PackArchive* pack);
  static PackArchive* GetPack();
  // The maker of animated models; until one is set, animated requests are refused (logged).
  static void SetAnimatedMaker(ModelMaker maker);

  // A new instance of the named model; null when the pack lacks the name or its stream is
  // refused (nothing is cached then). While SubMesh::KeepSourceData is set, a cached prototype
  // that has let its CPU geometry go is read from the pack again.
  static StaticModel* Load(const InternedString& name, bool animated = false);
  // Load by the pack's entry name for the index; null for an unnamed or empty-named entry.
  static StaticModel* LoadByIndex(int index, bool animated = false);
  // Deletes the instance (null does nothing); with dropPrototype its prototype goes too, and
  // when no instance is left every prototype goes.
  static void Release(StaticModel* instance, bool dropPrototype = false);
  // ReleaseMaterials on every prototype; answers how many.
  static int ReleaseMaterials();
  // Deletes every prototype and every live instance.
  static void Clear();
  // Forgets the pack, the prototypes and the instances without deleting anything (engine start).
  static void Reset();

  // For tools and tests.
  static size_t PrototypeCount();
  static size_t InstanceCount();
  static StaticModel* FindPrototype(const InternedString& name);
  // How many prototypes were read from the pack since start.
  static int PrototypeReadCount();
};
