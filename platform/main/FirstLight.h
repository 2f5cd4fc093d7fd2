// A test picture drawn with plain clears before the engine's drivers exist.
#pragma once
void DrawFirstLight(int glesVersion);
