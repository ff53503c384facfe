// Where the files beside the program really live.
//
// The saver keeps tolvi.ini, tolvi.avi and its replacement pictures in the
// folder of the program file. An installed program's folder (/usr/bin) is not
// the user's to write, so there the files beside the program live in the
// user's own folders instead, the way a virtual store works:
//   - a movie (a name ending in ".avi"): the user's videos folder, that is
//     XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Videos;
//   - everything else (settings, pictures): $XDG_CONFIG_HOME/tolvi, else
//     ~/.config/tolvi.
// Reads take the user's copy when there is one, else the file beside the
// program. A picture (any file but settings, ".ini", and movies, ".avi") is
// found in either folder whatever the case of its name, as on the system the
// pictures were made for; a name that matches exactly wins over one that
// differs only in case. Writes always go to the user's copy; a copy that does
// not exist yet starts as a copy of the file beside the program, so an edited
// tolvi.ini keeps what an administrator put into it.
//
// The program's folder counts as installed when the user cannot write it, or
// when it lies under /usr (so a run as root does not drop files among the
// system's programs). A program in a folder the user can write (a build
// folder) uses every path as given. Paths that are not directly beside the
// program are never moved.
//
// The file calls of platform/ (files, profile, pictures, movies) pass their
// paths through here; callers above platform/ keep naming the file beside the
// program.
#pragma once

#include <string>

namespace plat {

// The file to read for `path`.
std::string ReadLocation(const std::string& path);

// The file to write for `path`. Makes the user's folder as needed (mode 0700
// for the settings folder, as the XDG rules ask). Empty when the user's copy
// cannot be made (no home folder, a folder that cannot be created, a copy
// that failed), so the write fails instead of losing the administrator's file.
std::string WriteLocation(const std::string& path);

// The folders the user's copies go to, whatever the program's folder is.
std::string UserSettingsFolder();  // $XDG_CONFIG_HOME/tolvi or ~/.config/tolvi; "" without a home
std::string UserVideosFolder();    // XDG_VIDEOS_DIR or ~/Videos; "" without a home

// Tests: treat the program's folder as writable or not instead of asking the
// file system (root can write everywhere).
enum class ProgramFolderAccess { Probe, Writable, ReadOnly };
void OverrideProgramFolderAccess(ProgramFolderAccess access);

}  // namespace plat
