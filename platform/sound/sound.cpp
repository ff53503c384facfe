// The sound device: made and released, never played.
#include "platform/sound/sound.hpp"

#include "platform/display/faults.hpp"

namespace plat::sound {
namespace {

// Raised by the constructor and lowered by the destructor, so a device that was never released
// still shows here.
int gLiveDevices = 0;

class SilentBuffer final : public Buffer {
public:
    void Stop() override {}
    void Release() override { delete this; }
};

// Keeps no list of the buffers it hands out: releasing the device leaves them alive, and each
// needs its own Release.
class SilentDevice final : public Device {
public:
    SilentDevice() { ++gLiveDevices; }
    ~SilentDevice() override { --gLiveDevices; }
    bool SetCooperativeLevel(WindowId /*window*/) override { return true; }
    bool CreatePrimaryBuffer(Buffer** out) override {
        if (!out) return false;
        *out = new SilentBuffer;
        return true;
    }
    // The object deletes itself, so the pointer is dead after this call.
    void Release() override { delete this; }
};

}  // namespace

Device* CreateDevice() {
    if (dd::InjectedFaults().failSound) return nullptr;
    return new SilentDevice;
}

int LiveDevices() { return gLiveDevices; }

}  // namespace plat::sound
