// Impact effects: spawning the parts of an impact definition (ImpactDef::Spawn and
// SpawnAtDummy) and remembering what the last spawn created, so that the caller can keep and
// steer the emitter, the light and the effect model. The impact-effects switch (on at start)
// turns these spawns off; the debug menu flips it. Game thread only.
#pragma once
#include <cstdint>

#include "game/characters/ImpactDef.h"
#include "game/level/EmmiterMgr.h"

class DynamicLight;
class ModelInstance;
class ParticleEmitter;

struct ImpactSpawnResult {
  ModelInstance* model = nullptr;
  int32_t modelSlot = -1;
  EmitterHandle emitter;  // null once the emitter manager deleted it (a finished burst)
  int32_t emitterIndex = -1;
  DynamicLight* light = nullptr;
  int32_t lightIndex = -1;

  // No parts: pointers none, indices -1.
  void Reset();
};

// Copies the record of the last spawn.
void GetLastImpactSpawn(ImpactSpawnResult& out);
// Flips the impact-effects switch.
void ToggleImpactSpawns();
bool AreImpactSpawnsOn();
