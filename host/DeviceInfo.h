// Facts about the device the game asks for: the machine model ("hw.machine" on the phone;
// here uname's machine, or $STORMSPEAR_MACHINE so tests can play other device models).
#pragma once
#include <string>

namespace host {
std::string MachineName();
void SetMachineNameOverride(const std::string& name);
}  // namespace host
