// The level kinds of the camera: camera data and shared offsets, camera targets, shakes,
// orientation areas and model camera areas, with their per-level tables.
#pragma once

// Registers the creators, the table set-up before the records and the link steps.
void RegisterCameraKinds();
// Deletes the level's shake, orientation-area and model-area tables.
void DestroyCameraLevelTables();
