// The device identifier the online reports send: a random identifier made once per install and
// kept in Documents ("deviceId"), never a hardware or machine id. 32 lower-case hex digits.
#pragma once
#include <cstddef>
#include <string>

namespace host {
// The install's identifier, made and stored on first use. Empty only when no random bytes
// could be had; an identifier that cannot be stored is still used for this run.
std::string InstallId();
// Copies InstallId() into out (size bytes, at least 33). False when it does not fit.
bool CopyInstallId(char* out, size_t size);
// Forgets the identifier read in this run (tests that change the Documents folder).
void ResetInstallIdCache();
}  // namespace host
