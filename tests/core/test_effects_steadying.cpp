#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace effects_test;

namespace {

// A still scene (a soft ramp, a dark disc, a light bar) with the camera's
// grain of ± `grain` levels, different in every frame (`seed`); the bar
// starts at `barX`.
QImage scene(std::uint32_t seed, int grain = 4, int barX = 60)
{
    std::mt19937 rng(seed);
    return makeImage(128, 96, [&](int x, int y) {
        int v = 90 + x / 2;
        if ((x - 40) * (x - 40) + (y - 48) * (y - 48) < 20 * 20)
            v = 40;
        if (x >= barX && x < barX + 12 && y > 10 && y < 86)
            v = 220;
        auto n = [&] { return qBound(0, v + int(rng() % (2 * grain + 1)) - grain, 255); };
        return qRgb(n(), n(), n());
    });
}

double meanChange(const QImage &a, const QImage &b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

NodeImageInformation look(std::uint64_t type)
{
    NodeImageInformation r;
    r.setU_Type(type);
    return r;
}

} // namespace

// On a still, grainy scene every look changes far less from frame to frame
// with the frames before it than each frame alone does.
TEST(Steadying, AStillScenesGrainBlinksLessWithTheFramesBefore)
{
    std::vector<QImage> frames;
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
        frames.push_back(scene(seed));
    for (std::uint64_t type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        const NodeImageInformation r = look(type);
        double alone = 0.0, steadied = 0.0;
        for (std::size_t i = 3; i < frames.size(); ++i) {
            alone += meanChange(frameEffectChain(frames[i], r), frameEffectChain(frames[i - 1], r));
            steadied += meanChange(frameEffectChain(frames[i], std::vector<QImage>{frames[i - 1], frames[i - 2]}, r),
                                   frameEffectChain(frames[i - 1], std::vector<QImage>{frames[i - 2], frames[i - 3]}, r));
        }
        EXPECT_GT(alone, 0.5);
        EXPECT_LT(steadied, 0.6 * alone);
    }
}

// Where the source changed (a cut, a moving object), the frame is taken as
// it is: after a cut every look gives exactly the frame's look alone, and
// only pixels far from a moved bar are blended.
TEST(Steadying, WhatChangedIsTakenAsItIs)
{
    const QImage frame = scene(1);
    const QImage cut = makeImage(128, 96, [](int x, int y) { return qRgb(255 - x, 2 * y, 128); });
    const QImage otherCut = flatImage(128, 96, qRgb(250, 250, 250));
    for (std::uint64_t type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(frameEffectChain(frame, std::vector<QImage>{cut, otherCut}, look(type)), frameEffectChain(frame, look(type)));
    }
    // No frame before, or one of another size: the frame itself.
    EXPECT_EQ(effects::steadied(frame, {}), frame);
    EXPECT_EQ(effects::steadied(frame, std::vector<QImage>{QImage(), scene(2).scaled(64, 48)}), frame);

    // The bar moved by 16 pixels: on both of its places and a pixel around
    // them the pixels are the frame's own; on the still ramp they are
    // blended.
    const QImage moved = scene(2, 4, 76);
    const QImage out = effects::steadied(frame, std::vector<QImage>{moved});
    int blendedOnRamp = 0;
    for (int y = 12; y < 84; ++y) {
        for (int x : {59, 60, 65, 71, 72, 75, 76, 80, 87, 88})
            ASSERT_EQ(out.pixel(x, y), frame.pixel(x, y)) << x << "," << y;
        blendedOnRamp += out.pixel(100, y) != frame.pixel(100, y);
    }
    EXPECT_GT(blendedOnRamp, 36);
}

// The steadied chain is a function of the frames passed in alone: the same
// frames give the same picture on one thread or many, called in any order
// and from several callers at once.
TEST(Steadying, DependsOnlyOnTheFramesGiven)
{
    std::vector<QImage> frames;
    for (std::uint32_t seed = 11; seed <= 15; ++seed)
        frames.push_back(scene(seed));
    auto previous = [&](std::size_t i) {
        std::vector<QImage> p;
        for (std::size_t k = 1; k <= std::size_t(effects::kSteadyingFrames) && k <= i; ++k)
            p.push_back(frames[i - k]);
        return p;
    };
    for (std::uint64_t type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        const NodeImageInformation r = look(type);
        std::vector<QImage> inOrder;
        {
            ThreadCount one(1);
            for (std::size_t i = 0; i < frames.size(); ++i)
                inOrder.push_back(frameEffectChain(frames[i], previous(i), r));
        }
        std::vector<QImage> backwards(frames.size());
        std::vector<std::thread> callers;
        for (std::size_t i = frames.size(); i-- > 0;)
            callers.emplace_back([&, i] { backwards[i] = frameEffectChain(frames[i], previous(i), r); });
        for (std::thread &t : callers)
            t.join();
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(backwards[i], inOrder[i]) << "frame " << i;
        // The first frame has none before it: the look of the frame alone.
        EXPECT_EQ(inOrder[0], frameEffectChain(frames[0], r));
    }
}
