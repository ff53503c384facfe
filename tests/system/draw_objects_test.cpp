// The object table: loading, creating, swapping, releasing, colour keys,
// the rebuild after surface loss and the error box.
#include <climits>
#include <string>

#include "draw/blit.hpp"
#include "platform/system/user_store.hpp"
#include "tests/support/files.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::drawtest {
namespace {

using plat::dd::Result;

// Drives the picture table gObjects through loading, creating, swapping, releasing and rebuilding
// in a windowed display, and reads the results back from the entries, raw pixels and recorded
// message boxes. Set-up leaves the ids from 2 upward free, so the expected ids follow directly
// from how many entries a test has claimed so far, failed ones included. Pictures come from files
// written into the program folder or from the built-in table, and tests that need to tell the two
// apart give them different sizes and colours. Boxes pile up within a test, so a comparison covers
// every failure since the start or the last reset, in order.
constexpr plat::Colour kRed = 0x0000FF;
constexpr plat::Colour kBlue = 0xFF0000;
// Green is the middle byte in both colour orders, so its raw value is 0x00FF00 as well.
constexpr plat::Colour kGreen = 0x00FF00;

// Raw X8R8G8B8 values of those colours.
constexpr uint32_t kRawRed = 0xFF0000;
// A plat::Colour keeps red in the low byte and a raw pixel keeps blue there, so kBlue 0xFF0000 is
// read back as 0x0000FF. Mixing the two sets of constants would turn red and blue around.
constexpr uint32_t kRawBlue = 0x0000FF;

class ObjectTable : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // The display has to exist before a test touches the table, since the tests use
        // gDisplay.back and gDisplay.display directly.
        Windowed();
    }
    // Returns the texts in the order they were shown, so comparing the whole vector also proves
    // that no extra box appeared.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : Boxes()) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(ObjectTable, NamesUpToThirtyCharactersLoad) {
    const std::string thirty(30, 'a');
    const std::string thirtyOne(31, 'b');
    SetResources({{thirty, SolidBmp24(2, 2, kRed)}, {thirtyOne, SolidBmp24(2, 2, kRed)}});

    EXPECT_EQ(voDraw::LoadObject(thirty.c_str(), 1), 2);
    EXPECT_EQ(voDraw::LoadObject(thirtyOne.c_str(), 1), 0);
    EXPECT_EQ(gObjects[3].name[0], '\0');  // nothing claimed
    // The length is checked before the old picture is given up: entry 2 keeps both its name and
    // its surface, unlike a swap whose name is short enough but cannot be loaded.
    EXPECT_EQ(voDraw::SwapObject(thirtyOne.c_str(), 2, 1), 0);
    EXPECT_STREQ(gObjects[2].name, thirty.c_str());
    EXPECT_NE(gObjects[2].surface, nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::LoadObject : ファイル名またはリソース名が長すぎます",
                                                    "voDraw::SwapObject : ファイル名またはリソース名が長すぎます"}));
}

TEST_F(ObjectTable, HundredAndEightEntriesThenLowestFreeFirst) {
    SetResources({{"dot.bmp", SolidBmp24(1, 1, kRed)}});
    // Even steps create and odd steps load, which shows that both calls draw from one sequence of
    // ids: 2, 3, 4 and so on up to 109.
    for (int i = 0; i < 108; ++i) {
        const ObjectId id = i % 2 ? voDraw::LoadObject("dot.bmp", 1) : voDraw::CreateObject(4, 3, 1);
        ASSERT_EQ(id, 2 + i);
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(voDraw::CreateObject(4, 3, 1), 0);
    EXPECT_EQ(voDraw::LoadObject("dot.bmp", 1), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::CreateObject : オブジェクト数が多過ぎます",
                                                    "voDraw::LoadObject : オブジェクト数が多過ぎます"}));

    // The higher id is released first, so getting 57 before 80 below proves that the lowest free
    // entry is taken and not the latest one released.
    ReleaseObject(80);
    ReleaseObject(57);
    EXPECT_EQ(gObjects[57].name[0], '\0');
    EXPECT_EQ(gObjects[57].surface, nullptr);
    EXPECT_EQ(voDraw::CreateObject(4, 3, 1), 57);
    EXPECT_EQ(voDraw::LoadObject("dot.bmp", 1), 80);
    // Both gaps are filled again, so the table is as full as before the releases.
    EXPECT_EQ(voDraw::CreateObject(4, 3, 1), 0);
}

TEST_F(ObjectTable, FileBesideTheProgramComesBeforeTheResource) {
    SetResources({{"snow.bmp", SolidBmp24(5, 4, kRed)}});
    WriteFile("snow.bmp", SolidBmp24(3, 2, kBlue));

    const ObjectId fromFile = voDraw::LoadObject("snow.bmp", 1);
    ASSERT_EQ(fromFile, 2);
    EXPECT_EQ(gObjects[2].width, 3);
    EXPECT_EQ(gObjects[2].height, 2);
    // (2, 1) is the last pixel of the 3x2 file picture, so this also checks that rows and columns
    // arrive complete.
    EXPECT_EQ(RawPixel(gObjects[2].surface, 2, 1), kRawBlue);

    std::filesystem::remove(dir_ + "/snow.bmp");
    const ObjectId fromResource = voDraw::LoadObject("SNOW.BMP", 1);  // resources match without regard to case
    ASSERT_EQ(fromResource, 3);
    EXPECT_EQ(gObjects[3].width, 5);
    EXPECT_EQ(gObjects[3].height, 4);
    EXPECT_EQ(RawPixel(gObjects[3].surface, 4, 3), kRawRed);
    EXPECT_TRUE(Boxes().empty());

    // A name found neither as file nor as resource has already claimed entry 4 when the load
    // fails. That differs from a name that is too long, which claims nothing.
    EXPECT_EQ(voDraw::LoadObject("none.bmp", 1), 0);
    EXPECT_STREQ(gObjects[4].name, "none.bmp");  // stays claimed
    EXPECT_EQ(gObjects[4].surface, nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::LoadObject : BMPファイルを読み込めません"}));

    // An entry without surface is left alone by ReleaseObject.
    ReleaseObject(4);
    EXPECT_STREQ(gObjects[4].name, "none.bmp");
    // Entry 4 still carries a name and so counts as taken; the next free id is 5.
    EXPECT_EQ(voDraw::CreateObject(2, 1, 1), 5);
}

TEST_F(ObjectTable, AnInstalledProgramTakesTheUsersPictureFirst) {
    const std::string config = dir_ + "/config";
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    // Read-only access to the program folder is what makes the load look in the user's folder
    // under XDG_CONFIG_HOME before the program's own.
    plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::ReadOnly);
    SetResources({{"snow.bmp", SolidBmp24(5, 4, kRed)}, {"frame.bmp", SolidBmp24(5, 4, kRed)}});
    WriteFile("snow.bmp", SolidBmp24(3, 2, kBlue));
    std::filesystem::create_directories(config + "/tolvi");
    WriteFile("config/tolvi/frame.bmp", SolidBmp24(2, 2, kGreen));

    // frame.bmp exists as a 2x2 user picture and a 5x4 resource, while snow.bmp has a 3x2 file
    // beside the program and a 5x4 resource. The width alone therefore tells which source was
    // used.
    ASSERT_EQ(voDraw::LoadObject("frame.bmp", 1), 2);
    EXPECT_EQ(gObjects[2].width, 2) << "the user's picture";
    EXPECT_EQ(RawPixel(gObjects[2].surface, 1, 1), 0x00FF00u);
    ASSERT_EQ(voDraw::LoadObject("snow.bmp", 1), 3);
    EXPECT_EQ(gObjects[3].width, 3) << "without one, the picture beside the program";
}

TEST_F(ObjectTable, BrokenFileFallsBackToTheResourceOrFails) {
    // The data begins with the BMP signature but ends after five bytes, well short of the 14-byte
    // file header.
    WriteFile("frame.bmp", {'B', 'M', 0x10, 0x00, 0x01});
    EXPECT_EQ(voDraw::LoadObject("frame.bmp", 1), 0);
    SetResources({{"frame.bmp", SolidBmp24(6, 6, kRed)}});
    const ObjectId id = voDraw::LoadObject("frame.bmp", 1);
    // The id is 3 because the failed load above left entry 2 claimed. The broken file is still
    // there, so the picture must come from the resource.
    ASSERT_EQ(id, 3);
    EXPECT_EQ(gObjects[id].width, 6);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::LoadObject : BMPファイルを読み込めません"}));
}

TEST_F(ObjectTable, ProgramFolderTooLongForThePathSkipsTheFile) {
    // Folder plus name needs more than 255 bytes: the file cannot be named.
    plat::OverrideModuleFileName("/" + std::string(240, 'd') + "/tolvi05.scr");
    SetResources({{"snow.bmp", SolidBmp24(2, 3, kRed)}});
    const ObjectId id = voDraw::LoadObject("snow.bmp", 1);
    ASSERT_EQ(id, 2);
    EXPECT_EQ(gObjects[id].height, 3);
    EXPECT_EQ(voDraw::LoadObject("absent_picture.bmp", 1), 0);
    // One box for two loads: skipping the file is silent, and the report comes from the name that
    // no resource matches either.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::LoadObject : BMPファイルを読み込めません"}));
}

TEST_F(ObjectTable, CreateObjectAddsOneRow) {
    // The requested height is the last row and not the count, so 479 gives 480 rows. The entry and
    // the surface must agree on that.
    const ObjectId system = voDraw::CreateObject(640, 479, 1);
    ASSERT_EQ(system, 2);
    EXPECT_STREQ(gObjects[system].name, "*");
    EXPECT_EQ(gObjects[system].width, 640);
    EXPECT_EQ(gObjects[system].height, 480);
    int w = 0, h = 0;
    bool systemMemory = false;
    gObjects[system].surface->GetSurfaceDesc(&w, &h, &systemMemory);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(systemMemory);

    // Height 0 is valid and gives a single row. The last argument picks the memory: 1 gave system
    // memory above, 2 does not.
    const ObjectId placed = voDraw::CreateObject(8, 0, 2);
    ASSERT_EQ(placed, 3);
    gObjects[placed].surface->GetSurfaceDesc(&w, &h, &systemMemory);
    EXPECT_EQ(h, 1);
    EXPECT_FALSE(systemMemory);
}

TEST_F(ObjectTable, UnusableSizesFailWithTheSpriteBox) {
    // With the extra row added, height -1 becomes 0 rows and 16384 becomes 16385, one past the
    // largest side. INT_MAX checks that adding the row cannot overflow into a size that looks
    // usable.
    const std::pair<int, int> sizes[] = {{0, 10}, {-5, 10}, {10, -1}, {10, -100}, {16385, 1},
                                         {1, 16384}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    int expectedId = 2;
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        // Clearing the records for each size leaves exactly one expected box per round.
        plat::headless::Recorded() = plat::headless::Records{};
        EXPECT_EQ(voDraw::CreateObject(w, h, 1), 0);
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::CreateObject : スプライトを作成できません"}));
        EXPECT_STREQ(gObjects[expectedId].name, "*");  // the entry stays claimed
        EXPECT_EQ(gObjects[expectedId].surface, nullptr);
        // Each failure uses up an entry, so the eight sizes occupy ids 2 to 9.
        ++expectedId;
    }
    // The largest side that fits.
    plat::headless::Recorded() = plat::headless::Records{};
    // 16383 plus the extra row is exactly 16384.
    const ObjectId tall = voDraw::CreateObject(1, 16383, 1);
    ASSERT_NE(tall, 0);
    EXPECT_EQ(gObjects[tall].height, 16384);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ObjectTable, PictureTooLargeForASurfaceFailsCleanly) {
    // 16385 is one pixel wider than the largest side a surface may have.
    SetResources({{"wide.bmp", SolidBmp24(16385, 1, kRed)}});
    EXPECT_EQ(voDraw::LoadObject("wide.bmp", 1), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::LoadObject : BMPファイルを読み込めません"}));
    EXPECT_EQ(gObjects[2].surface, nullptr);
}

TEST_F(ObjectTable, SwapObjectReplacesThePictureInPlace) {
    SetResources({{"a.bmp", SolidBmp24(2, 2, kRed)}, {"b.bmp", SolidBmp24(7, 5, kBlue)}});
    const ObjectId id = voDraw::LoadObject("a.bmp", 1);
    ASSERT_EQ(id, 2);
    // A swap makes one surface and releases one, so an unchanged count rules out a leaked old
    // picture.
    const int live = plat::dd::LiveSurfaces();
    EXPECT_EQ(voDraw::SwapObject("b.bmp", id, 1), 1);
    EXPECT_EQ(plat::dd::LiveSurfaces(), live);  // the old surface went
    EXPECT_STREQ(gObjects[id].name, "b.bmp");
    EXPECT_EQ(gObjects[id].width, 7);
    EXPECT_EQ(RawPixel(gObjects[id].surface, 6, 4), kRawBlue);

    // Here the old surface is already gone and the new name written when loading fails, so the
    // entry ends up named but empty.
    EXPECT_EQ(voDraw::SwapObject("gone.bmp", id, 1), 0);
    EXPECT_STREQ(gObjects[id].name, "gone.bmp");
    EXPECT_EQ(gObjects[id].surface, nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"voDraw::SwapObject : BMPファイルを読み込めません"}));

    // Ids outside the table are refused.
    EXPECT_EQ(voDraw::SwapObject("a.bmp", -1, 1), 0);
    // kObjectCount is the first id past the end of the table.
    EXPECT_EQ(voDraw::SwapObject("a.bmp", kObjectCount, 1), 0);
}

TEST_F(ObjectTable, ReportedFailuresComeInOrderWithBeeps) {
    voDraw::LoadObject(std::string(31, 'x').c_str(), 1);
    voDraw::LoadObject("missing.bmp", 2);
    voDraw::CreateObject(0, 5, 1);
    voDraw::SwapObject(std::string(40, 'y').c_str(), 2, 1);
    // Entries 2 and 3 were claimed by the failed load and the failed create above and have no
    // surface, so both swaps also cover a target with nothing to release.
    voDraw::SwapObject("missing.bmp", 3, 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "voDraw::LoadObject : ファイル名またはリソース名が長すぎます",
                              "voDraw::LoadObject : BMPファイルを読み込めません",
                              "voDraw::CreateObject : スプライトを作成できません",
                              "voDraw::SwapObject : ファイル名またはリソース名が長すぎます",
                              "voDraw::SwapObject : BMPファイルを読み込めません",
                          }));
    for (const auto& box : Boxes()) {
        EXPECT_EQ(box.title, "エラー発生");
        EXPECT_EQ(box.style, plat::mb::SystemModal | plat::mb::IconWarning);
        EXPECT_EQ(box.owner, gShell.MainWindow);
    }
    EXPECT_EQ(plat::headless::Recorded().beeps, std::vector<uint32_t>(5, 0xFFFFFFFF));
}

TEST_F(ObjectTable, ErrorTextIsCutTo255BytesBetweenCharacters) {
    // The first part alone exceeds the limit, so neither the separator nor the second part
    // appears.
    EXPECT_EQ(ReportError(std::string(300, 'w').c_str(), "x"), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, std::string(255, 'w'));

    // Single bytes, " : " and double-byte characters: the cut never leaves
    // half a character.
    ReportError(std::string(251, 'w').c_str(), "雪雪雪");
    ASSERT_EQ(Boxes().size(), 2u);
    // 251 bytes plus 3 for the separator make 254. One byte is left, too little for a double-byte
    // character, so the text stops there.
    EXPECT_EQ(Boxes()[1].text, std::string(251, 'w') + " : ");
    // One byte less in front leaves two bytes: 250 + 3 + 2 = 255, and exactly one character fits.
    ReportError(std::string(250, 'w').c_str(), "雪雪雪");
    EXPECT_EQ(Boxes()[2].text, std::string(250, 'w') + " : 雪");
}

TEST_F(ObjectTable, MatchColorOnFiveSixFive) {
    plat::dd::SurfaceDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.layout = plat::kLayout565;
    plat::dd::Surface* surface = nullptr;
    ASSERT_EQ(gDisplay.display->CreateSurface(desc, &surface), Result::Ok);
    // A marker in the corner pixel: matching a colour must leave it as it was, which is checked
    // after each kind of call.
    SetRawPixel(surface, 0, 0, 0x1234);

    EXPECT_EQ(MatchColor(surface, 0x00FFFFFF), 0xFFFFu);
    EXPECT_EQ(RawPixel(surface, 0, 0), 0x1234u);
    EXPECT_EQ(MatchColor(surface, 0), 0u);
    EXPECT_EQ(RawPixel(surface, 0, 0), 0x1234u);
    // Full red fills the top five of the sixteen bits, 11111 000000 00000, which is 0xF800.
    EXPECT_EQ(MatchColor(surface, kRed), 0xF800u);
    // With -1 no colour is matched and the corner pixel's own value is returned.
    EXPECT_EQ(MatchColor(surface, -1), 0x1234u);
    EXPECT_EQ(RawPixel(surface, 0, 0), 0x1234u);

    EXPECT_EQ(ApplyColorKey(surface, kGreen), Result::Ok);
    plat::dd::InjectedFaults().failLocks = true;
    // Failure gives all 32 bits set, which cannot be mistaken for a 16-bit pixel; even white is
    // just 0xFFFF.
    EXPECT_EQ(MatchColor(surface, 0), 0xFFFFFFFFu);
    EXPECT_EQ(MatchColor(nullptr, 0), 0xFFFFFFFFu);
    // This surface was made directly on the display and has no table entry, so the test has to
    // release it itself.
    surface->Release();
}

TEST_F(ObjectTable, KeyColourOfNewPicturesIsSkippedByKeyedCopies) {
    // Green is the key: the keyed copy leaves those pixels of the target alone.
    SetKeyColor(kGreen);
    SetResources({{"pair.bmp", Bmp24(2, 1, {kGreen, kBlue})}});
    const ObjectId id = voDraw::LoadObject("pair.bmp", 1);
    ASSERT_EQ(id, 2);
    // Each entry keeps the key colour that was set when it was loaded or created.
    EXPECT_EQ(gObjects[id].colorKey, static_cast<int32_t>(kGreen));
    const ObjectId made = voDraw::CreateObject(2, 0, 1);
    EXPECT_EQ(gObjects[made].colorKey, static_cast<int32_t>(kGreen));

    // The fill matches neither picture colour, so an untouched target pixel is easy to recognise.
    Paint(gDisplay.back, [](int, int) { return 0x123456u; });
    CopyKeyed(10, 10, id, 0, 0, 2, 1);
    EXPECT_EQ(RawPixel(gDisplay.back, 10, 10), 0x123456u);
    EXPECT_EQ(RawPixel(gDisplay.back, 11, 10), kRawBlue);
    // The opaque copy ignores the key and writes the green pixel that the keyed copy skipped.
    CopyOpaque(10, 10, id, 0, 0, 2, 1);
    EXPECT_EQ(RawPixel(gDisplay.back, 10, 10), 0x00FF00u);
}

TEST_F(ObjectTable, ClearObjectAndClearTargetRectFillWithZero) {
    const ObjectId id = voDraw::CreateObject(5, 4, 1);
    Paint(gObjects[id].surface, [](int, int) { return 0xABCDEFu; });
    EXPECT_EQ(ClearObject(id), Result::Ok);
    // Height 4 gives five rows, so (4, 4) is the last pixel of the surface.
    EXPECT_EQ(RawPixel(gObjects[id].surface, 4, 4), 0u);
    // Id 50 lies inside the table but is empty, while -3 lies outside; both give the same result.
    EXPECT_EQ(ClearObject(50), Result::Failed);  // no surface
    EXPECT_EQ(ClearObject(-3), Result::Failed);

    Paint(gDisplay.back, [](int, int) { return 0xABCDEFu; });
    // The last two numbers are edges and not a size: column 3 is cleared and column 4 is left
    // alone. A width of 4 would have reached column 5.
    EXPECT_EQ(ClearTargetRect(2, 2, 4, 4), Result::Ok);
    EXPECT_EQ(RawPixel(gDisplay.back, 3, 3), 0u);
    EXPECT_EQ(RawPixel(gDisplay.back, 4, 3), 0xABCDEFu);
}

TEST_F(ObjectTable, RestoreAfterLossReloadsPicturesWithTheirKeys) {
    WriteFile("snow.bmp", SolidBmp24(3, 3, kBlue));
    SetResources({{"glitter.bmp", SolidBmp24(2, 2, kRed)}});
    SetKeyColor(kGreen);
    const ObjectId fromFile = voDraw::LoadObject("snow.bmp", 1);
    SetKeyColor(kBlue);
    const ObjectId fromResource = voDraw::LoadObject("glitter.bmp", 1);
    // The current key now differs from both pictures' keys, so a reload has to take each key from
    // its entry to pass.
    SetKeyColor(0);
    const ObjectId made = voDraw::CreateObject(4, 3, 1);
    Paint(gObjects[made].surface, [](int, int) { return 0x777777u; });
    plat::dd::Surface* madeSurface = gObjects[made].surface;
    const int live = plat::dd::LiveSurfaces();

    plat::dd::LoseAllSurfaces();
    ASSERT_TRUE(gObjects[fromFile].surface->IsLost());
    RestoreSurfaces();

    ASSERT_EQ(gObjects[made].surface, madeSurface);  // restored, not made anew
    // These surfaces have no picture to reload and are restored in place.
    for (plat::dd::Surface* s : {gDisplay.primary, gDisplay.back, gObjects[kBuffer].surface,
                                 gObjects[kScreen].surface, gObjects[made].surface}) {
        EXPECT_FALSE(s->IsLost());
    }
    EXPECT_STREQ(gObjects[made].name, "*");
    EXPECT_EQ(plat::dd::LiveSurfaces(), live);

    struct Reloaded {
        ObjectId id;
        uint32_t raw;
        plat::Colour key;
    };
    // The picture from the file and the one from the resource go through the same checks, each
    // with its own key.
    for (const Reloaded r : {Reloaded{fromFile, kRawBlue, kGreen}, Reloaded{fromResource, kRawRed, kBlue}}) {
        SCOPED_TRACE(r.id);
        plat::dd::Surface* s = gObjects[r.id].surface;
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->IsLost());
        EXPECT_EQ(RawPixel(s, 1, 1), r.raw);
        EXPECT_EQ(gObjects[r.id].colorKey, static_cast<int32_t>(r.key));
        int w = 0, h = 0;
        // Starts as true so that the check below fails unless GetSurfaceDesc really writes false.
        bool systemMemory = true;
        s->GetSurfaceDesc(&w, &h, &systemMemory);
        EXPECT_FALSE(systemMemory);  // memory kind 2 on reload
    }
    // Reloading sets the current key on its way through the table, so the 0 set earlier is lost.
    // Code that relies on the current key must set it again after a restore.
    EXPECT_EQ(gKeyColor, static_cast<int32_t>(kBlue));  // the last one reloaded
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ObjectTable, BlitThatFindsLossRestores) {
    SetResources({{"glitter.bmp", SolidBmp24(2, 2, kRed)}});
    const ObjectId id = voDraw::LoadObject("glitter.bmp", 1);
    plat::dd::LoseAllSurfaces();
    // The copy itself notices the loss and starts the rebuild; no explicit RestoreSurfaces call is
    // needed. The check reads the reloaded picture and says nothing about what this copy left in
    // the target.
    CopyOpaque(0, 0, id, 0, 0, 2, 2);
    EXPECT_FALSE(gDisplay.back->IsLost());
    EXPECT_FALSE(gObjects[id].surface->IsLost());
    EXPECT_EQ(RawPixel(gObjects[id].surface, 0, 0), kRawRed);
}

}  // namespace
}  // namespace tolvi::drawtest
