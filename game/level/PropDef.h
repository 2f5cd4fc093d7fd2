// PropDef (record type 157): what a carried prop is made of: a model block ("PropModel") with its
// material, a template particle emitter object ("PropEmmiter") and a light object ("PropLight")
// whose light each prop clones. Definitions live in their object table by record id from level
// load to level end; the link pass resolves the two objects and preloads the model.
#pragma once
#include <cstdint>

#include "game/level/ModelBlock.h"

class LevelLight;
class LevelNode;
class ParticleEmitterObject;

class PropDef {
 public:
  static constexpr int32_t kRecordType = 157;

  PropDef() = default;
  ~PropDef() = default;
  PropDef(const PropDef&) = delete;
  PropDef& operator=(const PropDef&) = delete;

  // Registers the kind and its link step with the level object factory.
  static void RegisterLevelKind();
  // Links every definition of the table (the factory's prop link step).
  static void LinkAll();

  // Keeps the record (until Link) and reads the "PropModel" block.
  void Load(LevelNode& record);
  // Reads the material, resolves the emitter and light objects by id (an id that names no object
  // of the right kind leaves that part empty, logged) and preloads the model. Forgets the record.
  void Link();

  LevelNode* m_node = nullptr;  // the level file's record, kept from Load until Link
  ModelBlock m_model;
  int32_t m_material = -1;
  ParticleEmitterObject* m_emitter = nullptr;
  LevelLight* m_light = nullptr;
};
