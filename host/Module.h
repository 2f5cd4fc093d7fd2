// Shared modules beside the programs. The back ends whose libraries are heavy to load (the native
// screens' toolkit and web engine, the movie decoders) are built as modules and opened only when
// a window or a movie first needs them, so a run that needs neither never loads those libraries.
// A module is opened once for the process and stays loaded.
#pragma once
#include <string>

namespace host {

// The address of `symbol` in the module file `name` ("stormspear_movie.so"); null, and the
// loader's reason in one line, when the module cannot be opened or lacks the symbol.
void* ModuleSymbol(const std::string& name, const char* symbol, std::string* error);

// The folder modules are read from: the one set here, else $STORMSPEAR_MODULE_DIR, else the
// running program's own folder when the module is there, else the build folder's top.
std::string ModulePath(const std::string& name);
// "" goes back to the default.
void SetModuleDir(const std::string& dir);

}  // namespace host
