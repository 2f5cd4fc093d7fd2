// The application shell's services that the engine and game call: Documents paths and
// presenting the frame. The rest of the shell (game thread, view, lifecycle bridges) builds on
// these.
#pragma once

// Writes the path of a Documents file of that name into a 1024-byte buffer.
void GetDocumentsPath(char* buffer, const char* name);
// Presents the finished frame on the current surface.
void PresentRenderbuffer();
