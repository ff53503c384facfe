// What the window service asks of a back end that shows a real screen:
// other programs' windows it knows of (adopted by id, found by class and
// title, gone when the server says so), and Alt+F4 in the default procedure.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/gdi/screen.hpp"
#include "tests/platform/headless_support.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::testing {
namespace {

// Stands for a server holding other programs' windows by id.
class ServerBackend final : public WindowBackend {
public:
    // What the server would tell about a window: the names by which it can be found.
    struct Other {
        std::string className, title;
    };
    std::map<WindowId, Other> server;
    // Counts the questions, failed ones included, so that tests can see when the service answers
    // from its own records.
    int adoptions = 0;

    void Pump(bool) override {}
    int ShowBox(WindowId, const char*, const char*, uint32_t) override { return mb::IdOk; }
    void Beep(uint32_t) override {}
    // Succeeds only if the server knows the id and the service accepts it under that same number.
    // The 152x112 rectangle is what the tests later read back.
    bool AdoptWindow(WindowId window) override {
        ++adoptions;
        const auto it = server.find(window);
        return it != server.end() &&
               wm::AddForeignWindow(it->second.className, it->second.title, {0, 0, 152, 112}, window) != 0;
    }
    // A window that has left the server is removed from the service's records before false is
    // returned, so that it does not linger there.
    bool ForeignWindowAlive(WindowId window) override {
        if (server.count(window) != 0) return true;
        wm::RemoveForeignWindow(window);
        return false;
    }
    // A null name matches everything, as in FindWindow. The match is registered if it is not known
    // yet, with an empty rectangle, so that the id returned can be used at once.
    WindowId FindOtherWindow(const char* className, const char* title) override {
        for (const auto& [id, other] : server) {
            if ((className == nullptr || other.className == className) && (title == nullptr || other.title == title)) {
                // Adding an id twice is refused, hence the check first.
                if (!wm::IsForeignWindow(id)) wm::AddForeignWindow(other.className, other.title, {}, id);
                return id;
            }
        }
        return 0;
    }
};

class RealScreenTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Replaces the headless back end, so it has to come after the base class's SetUp.
        SetWindowBackend(&backend);
    }
    ServerBackend backend;
};

TEST_F(RealScreenTest, AnUnknownIdIsAskedOfTheServerOnceAndThenKnown) {
    backend.server[0x400007] = {"Host", "control panel"};
    // This first question makes the service adopt the window; the IsWindow after it is answered
    // without asking again.
    EXPECT_EQ(GetClientRect(0x400007), (Rect{0, 0, 152, 112}));
    EXPECT_TRUE(IsWindow(0x400007));
    EXPECT_EQ(backend.adoptions, 1);
    EXPECT_FALSE(IsWindow(0x400009)) << "an id the server does not know either";
    EXPECT_FALSE(IsWindow(0));
    // One question for each of the two ids. The unknown one costs a question as well, but 0 can
    // never be a window.
    EXPECT_EQ(backend.adoptions, 2) << "0 is never asked about";
}

TEST_F(RealScreenTest, AnOtherProgramsWindowGoneFromTheServerIsGoneHereAtTheNextQuestion) {
    backend.server[0x400007] = {"Host", "control panel"};
    ASSERT_TRUE(IsWindow(0x400007));
    // The service still holds its record at this point, and only the next question brings out that
    // the window is gone.
    backend.server.clear();
    EXPECT_FALSE(IsWindow(0x400007));
    EXPECT_FALSE(wm::IsForeignWindow(0x400007)) << "removed, not only reported";
}

TEST_F(RealScreenTest, FindWindowPrefersAnotherProcessesWindowOverTheProgramsOwn) {
    const WindowId own = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1, 1);
    // While the server has no match, the program's own window is found.
    EXPECT_EQ(FindWindow("TEST", "tolvi"), own);
    backend.server[0x600003] = {"TEST", "tolvi"};
    // The server's window has the same class and title and now wins. Finding it also registers it,
    // so IsWindow accepts it below.
    EXPECT_EQ(FindWindow("TEST", "tolvi"), 0x600003u);
    EXPECT_TRUE(IsWindow(0x600003));
    EXPECT_EQ(FindWindow("TEST", "else"), 0u);
}

TEST_F(RealScreenTest, WindowRecordsAreReadableByTheBackEnd) {
    const WindowId window = Captioned(10, 10, 200, 100, "tolvi");
    EXPECT_EQ(wm::WindowClassName(window), "TEST");
    EXPECT_EQ(wm::WindowTitle(window), "tolvi");
    EXPECT_EQ(wm::WindowStyle(window), style::Caption | style::SysMenu | style::MinimizeBox);
    // Ids without a record give empty answers, so the back end may ask without checking first.
    EXPECT_EQ(wm::WindowTitle(0x123456), "");
    EXPECT_EQ(wm::WindowStyle(0x123456), 0u);
}

TEST_F(RealScreenTest, AltF4InTheDefaultProcedureClosesTheWindowOtherSystemKeysDoNot) {
    const WindowId window = Popup();
    EXPECT_EQ(DefWindowProc(window, msg::SysKeyDown, 'X', 0x20000001), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(DefWindowProc(window, msg::KeyDown, vk::F4, 1), 0);
    EXPECT_TRUE(IsWindow(window)) << "F4 without Alt";
    // F4 closes the window only when it arrives as a system key; the same key as a plain KeyDown
    // was ignored above.
    DefWindowProc(window, msg::SysKeyDown, vk::F4, 0x20000001);
    EXPECT_FALSE(IsWindow(window));
    const auto messages = LoggedMessages(window);
    ASSERT_GE(messages.size(), 3u);
    // Destroy and NcDestroy are the last two entries, which puts Close third from the end.
    EXPECT_EQ(messages[messages.size() - 3], msg::Close) << "the procedure is asked first";
}

TEST(PresentationCountTest, EveryPictureShownCountsNothingDoesNot) {
    // The count runs on through the whole process and this test has no fixture to reset it, so
    // only the difference can be checked.
    const uint64_t before = PresentationCount();
    PixelBuffer picture;
    ASSERT_TRUE(picture.Allocate(4, 4, kLayoutX8R8G8B8));
    NotePresented(&picture);
    NotePresented(&picture);
    NotePresented(nullptr);
    // Showing the same picture twice counts twice, and the null adds nothing.
    EXPECT_EQ(PresentationCount(), before + 2);
    NotePresented(nullptr);
}

}  // namespace
}  // namespace plat::testing
