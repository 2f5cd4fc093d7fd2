// The records shared by particle definitions, runtime emitters and the particle pool: emitter
// keys (emission parameters sampled every 50 ms), particle keys (size, alpha, forces), texture
// keys (a texture rectangle) and the Particle pool record. Angles are radians, speeds per second.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Material;
class ParticleEmitter;

struct EmitterKey {
  int32_t count = 0;               // particles per distribution time
  float distributionTime = 0.0f;   // ms; 0 or less is one burst
  Vector3 direction;
  Vector3 randomDirection;
  Vector3 forces;
  Vector3 randomOffset;
  float initialAngle = 0.0f;
  float angleSpeed = 0.0f;
};

struct ParticleKey {
  float size = 0.0f;   // full quad edge
  float alpha = 0.0f;  // a byte value 0..255
  Vector3 forces;
};

struct ParticleTextureKey {
  float u = 0.0f, v = 0.0f, w = 0.0f, h = 0.0f;
};

struct Particle {
  ParticleEmitter* emitter = nullptr;
  const float* emitterRotation = nullptr;  // the owner's rotation matrix (16 floats)
  Material* material = nullptr;
  const ParticleKey* keys = nullptr;
  const ParticleKey* currentKey = nullptr;
  const ParticleTextureKey* textureKeys = nullptr;
  const ParticleTextureKey* currentTextureKey = nullptr;
  Vector3 position;
  Vector3 history[3];
  Vector3 velocity;
  Vector3 emitterForce;
  Vector3 acceleration;
  Vector3 groundNormal;
  int32_t life = 0;
  int32_t groundTimeLeft = 0;
  int32_t groundTimeTotal = 0;
  int32_t keyTimer = 50;
  int32_t keyCount = 0;
  int32_t keyIndex = 0;
  int32_t textureKeyCount = 0;
  int32_t textureKeyIndex = 0;
  float forceScale = 1.0f;
  float angleSpeed = 0.0f;
  float sizeScale = 1.0f;
  float angle = 0.0f;
  uint16_t type = 0;
  bool bornOnGround = false;
  bool modulateAlpha = true;
  bool isLine = false;
  bool useDirectionalAngle = false;
  bool keepHistory = false;
  bool spinning = false;
  bool active = false;
  bool faceCamera = false;
};
