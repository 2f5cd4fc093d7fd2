// The application shell's services that the engine and game call on the game thread:
// Documents paths, presenting the frame, and the shell's clear of the drawing surface. The
// engine and the game reach them through the hooks InstallShellHooks puts in place.
#pragma once
#include <cstdint>

// Writes the path of a Documents file of that name into a 1024-byte buffer (cut to fit).
void GetDocumentsPath(char* buffer, const char* name);
// Presents the finished frame on the game's surface (window or screenshots first).
void PresentRenderbuffer();
// Clears the game's surface (colour and depth) to an ARGB colour; for frames that no render
// driver draws.
void ClearFrame(uint32_t argb);
// Installs the shell under the layers below it: the engine's frame presenting
// (core/EngineHooks.h) and the game's bridge (game/application/ShellBridge.h). Called once at
// start, before the game exists.
void InstallShellHooks();
