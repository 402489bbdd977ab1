// Environment variables of the test process. Setting one is an operating
// system call, so each platform has its own source file (Env_<platform>.cpp).
// Set variables before the library starts threads of its own or is loaded:
// the C library does not guard the environment against concurrent readers.
#ifndef TOLM_TEST_ENV_H
#define TOLM_TEST_ENV_H

#include <optional>
#include <string>

namespace tolmtest {

void SetEnvVar(const std::string& strName, const std::string& strValue);
void UnsetEnvVar(const std::string& strName);
std::optional<std::string> GetEnvVar(const std::string& strName);

}  // namespace tolmtest

#endif
