// The sound device: made and released, never played.
#pragma once

#include "platform/types.hpp"

namespace plat::sound {

class Buffer {
public:
    virtual ~Buffer() = default;
    virtual void Stop() = 0;
    virtual void Release() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool SetCooperativeLevel(WindowId window) = 0;
    virtual bool CreatePrimaryBuffer(Buffer** out) = 0;
    virtual void Release() = 0;
};

Device* CreateDevice();  // null when there is no device (or a fault is injected)
int LiveDevices();

}  // namespace plat::sound
