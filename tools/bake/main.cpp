// bake: makes the game's data files from readable sources and prints what our readers see in
// them. `bake` alone lists the commands.
#include "tools/bake/Command.h"

int main(int argc, char** argv) { return bake::Run(argc, argv); }
