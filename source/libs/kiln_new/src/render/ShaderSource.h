// Shader texts may pull in bundle files with "#include" lines, which the OpenGL ES shading
// language has no notion of; ExpandShaderIncludes splices the files in before compiling.
#pragma once
#include <string>

// Include nesting deeper than this is treated as a missing file (it is a cycle in practice).
constexpr int kMaxShaderIncludeDepth = 16;

// Replaces every "#include" line by the named file (folder + "/" + name, the name between the
// line's first and last double quote, else the whole rest of the line), expanded in turn.
// When a file cannot be opened, or nesting passes kMaxShaderIncludeDepth, the text given to
// that call comes back unexpanded.
std::string ExpandShaderIncludes(const std::string& source, const std::string& folder);
