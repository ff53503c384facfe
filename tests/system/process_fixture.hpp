// A fresh saver process for each test: the start-up state of fresh_process.hpp,
// the virtual clock in charge, and a program folder of its own (tolvi05.scr's
// folder, where the settings and pictures beside the program are looked for).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/records.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/system/user_store.hpp"
#include "tests/system/fresh_process.hpp"

namespace tolvi::systest {

class ProcessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcess();
        char pattern[] = "/tmp/tolvi_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        plat::OverrideModuleFileName(dir_ + "/tolvi05.scr");
    }

    // Run after a fixture's own release of what its tests set up.
    void TearDown() override {
        EndMovie();
        FreeCapture();
        plat::OverrideModuleFileName("");
        plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::Probe);
        plat::SetClock(nullptr);
        plat::dd::ResetFaults();
        plat::gdi::ResetGdiFaults();
        plat::ResetFileFaults();
        plat::headless::ResetPriorityState();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static void SetTime(uint32_t now) { plat::headless::VirtualClockInstance().Set(now); }

    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(dir_ + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static const std::vector<plat::headless::BoxRecord>& Boxes() { return plat::headless::Recorded().boxes; }

    std::string dir_;
};

}  // namespace tolvi::systest
