// The one place that registers every level object kind that has a class with the level object
// factory: the gameplay state's loader calls it before the factory runs, and tests that load
// levels call it instead of registering kinds by hand.
#pragma once
#include <cstdint>
#include <vector>

// Registers the creator, prepare and link steps of every built kind. Calling it again only
// registers the same creators again.
void RegisterLevelKinds();
// The record types RegisterLevelKinds gives a creator (type 61 for its prop variant), in order.
const std::vector<int32_t>& GetRegisteredLevelKinds();
// Takes every creator, prepare and link step away again (tests that want an empty factory).
void UnregisterLevelKinds();
