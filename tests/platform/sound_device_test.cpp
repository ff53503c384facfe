/*
 * Follows a sound device through creation, a primary buffer and release by the count of live
 * devices, then has an injected fault refuse creation.
 */
#include <gtest/gtest.h>

#include "platform/display/faults.hpp"
#include "platform/sound/sound.hpp"

namespace plat::testing {
namespace {

TEST(SoundDevice, IsMadeAndReleasedOrRefusedByFault) {
    dd::ResetFaults();
    // Counts are compared with this start value, not with zero.
    const int before = sound::LiveDevices();
    sound::Device* device = sound::CreateDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(sound::LiveDevices(), before + 1);
    EXPECT_TRUE(device->SetCooperativeLevel(1));
    sound::Buffer* buffer = nullptr;
    EXPECT_TRUE(device->CreatePrimaryBuffer(&buffer));
    ASSERT_NE(buffer, nullptr);
    buffer->Stop();
    buffer->Release();
    EXPECT_FALSE(device->CreatePrimaryBuffer(nullptr));
    device->Release();
    EXPECT_EQ(sound::LiveDevices(), before);
    dd::InjectedFaults().failSound = true;
    EXPECT_EQ(sound::CreateDevice(), nullptr);
    EXPECT_EQ(sound::LiveDevices(), before);
    // Cleared again, or later tests would get no device.
    dd::ResetFaults();
}

}  // namespace
}  // namespace plat::testing
