// The running program's path and a few file-system calls.
#pragma once

#include <string>

namespace plat {

constexpr char kPathSeparator = '/';

// Full path of the running program file (not cut to any buffer size).
std::string ModuleFileName();
// Tests and embedders may pretend the program lives elsewhere; "" undoes it.
void OverrideModuleFileName(const std::string& path);

// Paths beside an installed program lead to the user's copies
// (user_store.hpp); CreateDirectory takes its path as given.
bool FileExists(const std::string& path);  // a file (not a folder) is there
bool PathExists(const std::string& path);  // a file or a folder is there
bool CreateDirectory(const std::string& path);
bool DeleteFile(const std::string& path);

}  // namespace plat
