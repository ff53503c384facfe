/*
 * Tries the file helpers on real files in a temporary folder that is made before each test and
 * removed after it. The module name override outlives a single test, so the teardown clears it as
 * well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/system/files.hpp"

namespace plat {
namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/tolvi_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        OverrideModuleFileName("");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

TEST_F(FilesTest, ModuleFileNameIsThisProgramUnlessOverridden) {
    const std::string own = ModuleFileName();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), '/');
    EXPECT_NE(own.find("platform_tests"), std::string::npos) << own;
    EXPECT_TRUE(FileExists(own));

    // One folder name of 300 characters is longer than common Linux file systems accept, so this
    // path can only be handed back as text.
    const std::string pretend = dir_ + "/" + std::string(300, 'd') + "/tolvi05.scr";
    OverrideModuleFileName(pretend);
    EXPECT_EQ(ModuleFileName(), pretend) << "not cut to any length";
    OverrideModuleFileName("");
    EXPECT_EQ(ModuleFileName(), own);
}

TEST_F(FilesTest, FileExistsOnlyForFiles) {
    const std::string file = dir_ + "/frame.bmp";
    EXPECT_FALSE(FileExists(file));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next check.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir_)) << "a folder is not a file";
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FilesTest, FoldersAreMadeOnceAndFilesDeletedOnce) {
    const std::string folder = dir_ + "/sub";
    EXPECT_TRUE(CreateDirectory(folder));
    EXPECT_FALSE(CreateDirectory(folder)) << "already there";
    struct stat info{};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the last folder of a path is made; here its parent does not exist.
    EXPECT_FALSE(CreateDirectory(dir_ + "/missing/deeper"));

    const std::string file = folder + "/tolvi.avi";
    std::ofstream(file) << "x";
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(DeleteFile(file));
}

}  // namespace
}  // namespace plat
