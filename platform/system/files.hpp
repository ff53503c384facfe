// The running program's path and a few file-system calls.
#pragma once

#include <cstddef>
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

// Reads the whole of a regular file of at most `limit` bytes, at the path as
// given. False, with a short reason in `why`, for anything else: a folder, a
// device or a FIFO (never waited on), a file over the limit, a read error.
bool ReadRegularFile(const std::string& path, size_t limit, std::string& out, std::string& why);

// Faults a test can inject into the file operations: looking for a file
// (FileExists) and opening one to read or write (settings files, pictures).
struct FileFaults {
    int failAt = 0;  // the n-th operation (1-based) fails as if the file could not be opened; 0: none
};
FileFaults& InjectedFileFaults();
// Also sets the operation counter back to 0.
void ResetFileFaults();
int FileOperations();
// For the platform's own use: counts one operation; true when it is to fail.
bool FileOperationFails();

}  // namespace plat
