// The program: picks the back end, then runs the saver's entry.
#include <string>

#include "draw/text.hpp"
#include "platform/backend.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "resources/builtin.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    plat::StartBackend();
    plat::gdi::SetBuiltinResources(tolvi::kBuiltinBitmaps);
    tolvi::gFpsMeter.nextUpdate = plat::TimeMs();
    // The saver gets the tail of its command line as one text.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const int code = tolvi::ProcessEntry(nullptr, nullptr, commandLine.c_str(), 1);
    plat::FinishBackend(code);
    return code;
}
