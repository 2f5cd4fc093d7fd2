// The base of property blocks: small objects that read a group of keys from an embedded record
// (LevelNode::LoadBlock) and may take part in their owner's start and in linking by id. Blocks
// have no virtual destructor: the object that created a block deletes it as its own type.
#pragma once

class LevelNode;

class DefinitionBlock {
 public:
  // Reads the block's keys. The record lives only during the call: copy what is needed.
  virtual void Load(const LevelNode& record) = 0;
  virtual void Start() {}
  virtual void Link(const LevelNode& record) { (void)record; }

 protected:
  ~DefinitionBlock() = default;
};
