// SeparationIndex: where the characters of the active list stand, on a grid of cells kept
// current as their root nodes move, so that a character's separation tests only the later ones
// near enough to touch it instead of every later one. It only narrows the walk: the candidates
// are still tested in list order, each with its position as it stands then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class Character;

class SeparationIndex {
 public:
  // Added to a body's radius: how far a character's separation reaches.
  static constexpr float kReach = 0.5f;

  // The active list was collected again: what was learnt of it is kept when it is the same list.
  static void ListCollected(const std::vector<Character*>& active);
  // The active list was dropped.
  static void Forget();
  // A body's radius changed: its reach as it now stands.
  static void NoteReach(float reach);
  // Into out, in list order: every index after `after` of a character that may stand within
  // `reach` of p or within its own reach of p. False when the grid cannot tell (p far off or
  // not a number, a reach wider than the grid serves): then every later character is one.
  static bool Candidates(const std::vector<Character*>& active, size_t after, const Vector3& p, float reach,
                         std::vector<uint32_t>& out);
};
