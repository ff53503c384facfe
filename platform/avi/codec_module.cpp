// The codec writer lives in a module of its own, tolvi-codecs.so, with the
// FFmpeg libraries it needs: a run that records no compressed movie (nearly
// every run) never loads them, and its start-up is the shorter for it. The
// module is looked for beside the program, then in the program's own lib
// folder (bin/../lib/tolvi), where the package installs it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/avi/writer.hpp"

namespace plat::avi {
namespace {

using MakeWriter = Writer* (*)(Sink&, const StreamHeader&, const BitmapFormat&, const CompressOptions&);

constexpr const char* kModuleName = "tolvi-codecs.so";

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash);
}

// Loaded once, at the first compressed movie; null when the module cannot be
// found or loaded (said once on standard error): no codec opens then.
MakeWriter LoadModule() {
    static MakeWriter make = [] () -> MakeWriter {
        const std::string folder = ProgramFolder();
        std::string error;
        for (const std::string& candidate : {folder + "/" + kModuleName, folder + "/../lib/tolvi/" + kModuleName}) {
            if (access(candidate.c_str(), F_OK) != 0) continue;
            if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                if (auto entry = reinterpret_cast<MakeWriter>(dlsym(module, "TolviMakeCodecWriter"))) return entry;
                error = candidate + ": no codec writer in it";
            } else {
                const char* why = dlerror();
                error = why != nullptr ? why : candidate;
            }
            break;
        }
        std::fprintf(stderr, "tolvi05.scr: the movie codecs cannot be loaded (%s)\n",
                     error.empty() ? (std::string(kModuleName) + " is not installed").c_str() : error.c_str());
        return nullptr;
    }();
    return make;
}

}  // namespace

std::unique_ptr<Writer> MakeCodecWriter(Sink& sink, const StreamHeader& header, const BitmapFormat& format,
                                        const CompressOptions& options) {
    const MakeWriter make = LoadModule();
    if (make == nullptr) return nullptr;
    return std::unique_ptr<Writer>(make(sink, header, format, options));
}

}  // namespace plat::avi
