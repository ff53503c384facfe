// The banded frame: the whole background copied and the sprites drawn band by
// band give exactly the plain steps' pixels (a whole copy, then every sprite
// by the bracketed additive draw, in order), with sprites that overlap, cross
// the bands and the edges, come from several sources or from the background
// itself, and more of them than its queue holds; and where it cannot be exact
// it refuses before it locks anything.
#include "draw/blit.hpp"
#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

constexpr ObjectId kBackground = 7;

struct Sprite {
    ObjectId source;
    Placement at;
};

class BandedFrameTest : public EffectsTest {
protected:
    // A picture of W x H inside a target a little larger, so that sprites
    // also fall on rows and columns the background copy does not reach.
    static constexpr int kW = 70, kH = 150;

    void SetUpSurfaces() {
        target_ = MakeTarget(kW + 3, kH + 5);
        background_ = MakeSource(kW, kH, kBackground);
        MakeSource(32, 32, kSource);
        MakeSource(20, 24, kSecondSource);
        Write(gObjects[kSource].surface, RandomPicture(32, 32, 40));
        Write(gObjects[kSecondSource].surface, RandomPicture(20, 24, 30));
        Write(background_, RandomPicture(kW, kH, 5));
        junk_ = RandomPicture(kW + 3, kH + 5, 5);
    }

    // Runs of sprites from one source, as the flake groups are drawn.
    std::vector<std::vector<Sprite>> RandomGroups(int groups, int perGroup, int largest) {
        std::uniform_int_distribution<int> size(1, largest), x(-25, kW + 5), y(-25, kH + 8);
        std::vector<std::vector<Sprite>> out;
        const ObjectId sources[] = {kSource, kSecondSource, kBackground};
        for (int g = 0; g < groups; ++g) {
            std::vector<Sprite> group;
            const ObjectId source = sources[g % 3];
            const int sw = gObjects[source].width, sh = gObjects[source].height;
            for (int i = 0; i < perGroup; ++i) {
                const int w = size(Random()), h = size(Random());
                const int left = std::uniform_int_distribution<int>(-2, sw - 1)(Random());
                const int top = std::uniform_int_distribution<int>(-2, sh - 1)(Random());
                group.push_back({source, {x(Random()), y(Random()), left, top, left + w, top + h}});
            }
            out.push_back(group);
        }
        return out;
    }

    Picture Plain(const std::vector<std::vector<Sprite>>& groups) {
        Write(target_, junk_);
        CopyOpaque(0, 0, kBackground, 0, 0, kW, kH);
        for (const auto& group : groups) {
            if (BeginAddObject(group.front().source) == 0) continue;
            for (const Sprite& s : group)
                AddObjectLocked(s.at.x, s.at.y, s.source, s.at.left, s.at.top, s.at.right, s.at.bottom);
            EndAddObject(group.front().source);
        }
        return Read(target_);
    }

    Picture Banded(const std::vector<std::vector<Sprite>>& groups) {
        Write(target_, junk_);
        EXPECT_EQ(BeginBandedFrame(kBackground, kW, kH), 1);
        for (const auto& group : groups) {
            if (BeginBandedSource(group.front().source) == 0) continue;
            for (const Sprite& s : group) QueueBandedAdd(s.at.x, s.at.y, s.at.left, s.at.top, s.at.right, s.at.bottom);
        }
        EndBandedFrame();
        EXPECT_TRUE(Unlocked(target_));
        EXPECT_TRUE(Unlocked(background_));
        EXPECT_TRUE(Unlocked(gObjects[kSource].surface));
        return Read(target_);
    }

    plat::dd::Surface* target_ = nullptr;
    plat::dd::Surface* background_ = nullptr;
    Picture junk_;
};

TEST_P(BandedFrameTest, GivesThePlainStepsPixels) {
    SetUpSurfaces();
    if (!Packed()) {
        // The scalar sums are left to the plain steps.
        EXPECT_EQ(BeginBandedFrame(kBackground, kW, kH), 0);
        EXPECT_TRUE(Unlocked(target_));
        return;
    }
    // Small and large sprites, many on top of each other.
    for (int largest : {3, 12, 40}) {
        SCOPED_TRACE(largest);
        const auto groups = RandomGroups(5, 200, largest);
        const Picture plain = Plain(groups);
        EXPECT_NE(plain.px, junk_.px);
        EXPECT_TRUE(SamePicture(plain, Banded(groups)));
    }
    // More sprites than the queue holds: the rest are drawn as they come.
    const auto many = RandomGroups(2, 20000, 2);
    EXPECT_TRUE(SamePicture(Plain(many), Banded(many)));
}

TEST_P(BandedFrameTest, RefusesWhatItCannotDoExactly) {
    SetUpSurfaces();
    if (!Packed()) return;
    // A clip that leaves part of the picture out, or a picture larger than
    // the background: the plain steps must do it.
    gDisplay.ClipRect = plat::Rect{0, 1, kW + 3, kH + 5};
    EXPECT_EQ(BeginBandedFrame(kBackground, kW, kH), 0);
    gDisplay.ClipRect = plat::Rect{0, 0, kW + 3, kH + 5};
    EXPECT_EQ(BeginBandedFrame(kBackground, kW + 1, kH), 0);
    EXPECT_EQ(BeginBandedFrame(kBackground, 0, kH), 0);
    EXPECT_EQ(BeginBandedFrame(-1, kW, kH), 0);
    // The target is held elsewhere.
    plat::dd::LockInfo held;
    ASSERT_EQ(target_->Lock(&held, true), plat::dd::Result::Ok);
    EXPECT_EQ(BeginBandedFrame(kBackground, kW, kH), 0);
    target_->Unlock();
    EXPECT_TRUE(Unlocked(background_));

    // A source that does not lock is not drawn, as with the bracket; nothing
    // stays locked after the frame.
    Write(target_, junk_);
    ASSERT_EQ(BeginBandedFrame(kBackground, kW, kH), 1);
    plat::dd::Surface* source = gObjects[kSource].surface;
    ASSERT_EQ(source->Lock(&held, true), plat::dd::Result::Ok);
    EXPECT_EQ(BeginBandedSource(kSource), 0);
    EXPECT_EQ(QueueBandedAdd(0, 0, 0, 0, 8, 8), 1);
    source->Unlock();
    EXPECT_EQ(BeginBandedSource(kObjectCount), 0);
    EXPECT_EQ(BeginBandedSource(kBackground), 1);
    EndBandedFrame();
    EXPECT_TRUE(Unlocked(target_));
    EXPECT_TRUE(Unlocked(background_));
    EXPECT_TRUE(Unlocked(source));
    Picture expected = junk_;
    const Picture back = Read(background_);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) expected.at(x, y) = back.at(x, y);
    EXPECT_TRUE(SamePicture(expected, Read(target_)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BandedFrameTest, testing::ValuesIn(kAllModes), ModeName);

}  // namespace
}  // namespace tolvi::fxtest
