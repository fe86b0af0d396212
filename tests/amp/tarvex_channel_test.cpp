// TarvexChannel: rate bands, setting mappings, on/off, lamps, block-length
// independence and bad samples.
#include "amp/tarvex_channel.h"
#include "dsp/block.h"
#include "support/allocation_counter.h"
#include "support/real_time.h"
#include "support/signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace testing_support;

namespace {

// A bass-like test signal: two partials and a little noise.
std::vector<double> bassNote(int n, double fs, unsigned seed) {
    auto x = noise(n, seed);
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.4 * std::sin(2.0 * M_PI * 55.0 * i / fs) +
                                    0.2 * std::sin(2.0 * M_PI * 165.0 * i / fs) +
                                    0.02 * x[static_cast<size_t>(i)];
    return x;
}

} // namespace

TEST(TarvexChannelRate, FactorAndPreAmpTubeRateFollowTheBands) {
    struct Band {
        double fs;
        int factor;
        double tubeRate;
    };
    TarvexChannel channel;
    for (const Band& b :
         {Band{32000.0, 4, 176400.0}, Band{44100.0, 4, 176400.0}, Band{46049.99, 4, 176400.0},
          Band{46050.0, 4, 192000.0}, Band{48000.0, 4, 192000.0}, Band{68100.0, 2, 176400.0},
          Band{88200.0, 2, 176400.0}, Band{96000.0, 2, 192000.0}, Band{136200.0, 1, 176400.0},
          Band{176400.0, 1, 176400.0}, Band{192000.0, 1, 192000.0}, Band{384000.0, 1, 192000.0}}) {
        channel.SetFs(b.fs);
        EXPECT_EQ(channel.oversampler.factor, b.factor) << b.fs;
        EXPECT_EQ(channel.oversampler.gain(), b.factor) << b.fs;
        EXPECT_EQ(channel.tubePre.fs, b.tubeRate) << b.fs;
        EXPECT_EQ(channel.tubePost.fs, b.fs);
        EXPECT_EQ(channel.bass.fs, b.fs);
        EXPECT_NEAR(std::pow(channel.meterDecay, 0.1 * b.fs), 0.5, 1e-12) << b.fs;
    }
}

// The resamplers' histories carry over a change of rate (and factor): the
// channel's pair runs as one oversampler that changes only its factor.
TEST(TarvexChannelRate, ARateChangeKeepsTheResamplerHistories) {
    TarvexChannel channel;
    Oversampler alone;
    unsigned seed = 40;
    for (double fs : {44100.0, 96000.0, 192000.0, 48000.0}) {
        channel.SetFs(fs);
        alone.SetFactor(channel.oversampler.factor);
        auto x = noise(100, ++seed), y = x;
        channel.Upsample(x.data(), 100);
        channel.Downsample(x.data(), 100);
        alone.Upsample(y.data(), 100);
        alone.Downsample(y.data(), 100);
        ASSERT_EQ(x, y) << fs;
    }
}

// The warm-up runs the tubes until the fades that a rate change starts are
// over; a repeated or refused rate does nothing at all.
TEST(TarvexChannelRate, ANewRateAlwaysWarmsUpTheTubesAndARepeatedOneDoesNothing) {
    TarvexChannel channel;
    EXPECT_FALSE(channel.tubePre.fade.dirty || channel.tubePre.fade.crossfading);
    EXPECT_FALSE(channel.tubePost.fade.dirty || channel.tubePost.fade.crossfading);
    channel.tubePre.SetParameter(3, 0.5);
    channel.tubePost.SetParameter(3, 0.5);
    for (double rate : {44100.0, 0.0, -44100.0, kNaN, kInfinity})
        channel.SetFs(rate);
    EXPECT_TRUE(channel.tubePre.fade.dirty);
    EXPECT_TRUE(channel.tubePost.fade.dirty);
    channel.SetFs(44000.0); // same band and tube rate, still a new rate
    EXPECT_FALSE(channel.tubePre.fade.dirty || channel.tubePre.fade.crossfading);
    EXPECT_FALSE(channel.tubePost.fade.dirty || channel.tubePost.fade.crossfading);
}

TEST(TarvexChannelSettings, IndicesReachTheirBlocksInTheirUnits) {
    TarvexChannel channel;
    struct Row {
        int index;
        double value;
        std::function<double()> reached;
        double expected;
        double tolerance = 0.0; // none: equal but for the last bits
    };
    const Row rows[] = {
        {1, 1.0, [&] { return channel.invertGain; }, -1.0},
        {1, 0.2, [&] { return channel.invertGain; }, 1.0},
        {2, 0.0, [&] { return channel.compressor.GetParameter(0); }, 0.0},
        {3, 0.8, [&] { return channel.compressor.GetParameter(2); }, 0.8},
        {4, 1.0, [&] { return channel.compressor.GetParameter(3); }, 0.05},
        {5, 0.0, [&] { return channel.gainControl.GetParameter(1); }, 0.02},
        {6, 1.0, [&] { return channel.tubePre.GetParameter(1); }, 100.0},
        {6, 0.0, [&] { return channel.tubePre.GetParameter(1); }, 10.0},
        {7, 0.0, [&] { return channel.bass.GetParameter(4); }, -15.0},
        {8, 1.0, [&] { return channel.mid.GetParameter(4); }, 12.0},
        {9, 0.5, [&] { return channel.mid.GetParameter(2); }, 400.0, 1e-9},
        {10, 0.75, [&] { return channel.treble.GetParameter(4); }, 7.5},
        {11, 1.0, [&] { return channel.tubePost.GetParameter(9); }, 15.0, 1e-12},
        {12, 0.3, [&] { return channel.tubePost.GetParameter(3); }, 0.3},
    };
    for (const Row& row : rows) {
        channel.SetParameter(row.index, row.value);
        if (row.tolerance == 0.0)
            EXPECT_DOUBLE_EQ(row.reached(), row.expected) << row.index << " " << row.value;
        else
            EXPECT_NEAR(row.reached(), row.expected, row.tolerance) << row.index;
    }
    // Values a block refuses, and indices the channel does not have.
    for (int index : {3, 4, 5, 7, 8, 9, 10, 11, 12})
        channel.SetParameter(index, kNaN);
    channel.SetParameter(9, 2.0); // 400 kHz
    channel.SetParameter(13, 0.0);
    channel.SetParameter(-1, 0.0);
    EXPECT_EQ(channel.compressor.GetParameter(2), 0.8);
    EXPECT_NEAR(channel.mid.GetParameter(2), 400.0, 1e-9);
    EXPECT_EQ(channel.tubePost.GetParameter(3), 0.3);
    EXPECT_EQ(channel.channelOn.state, 1);
    channel.SetParameter(0, kNaN); // reads as on
    EXPECT_EQ(channel.channelOn.state, 1);
}

TEST(TarvexChannelOnOff, SwitchingOffFadesToSilenceAndTheLampsReadZero) {
    TarvexChannel channel;
    auto x = bassNote(4410, 44100.0, 1);
    channel.process(x.data(), 4410);
    const double settledPeak = peak(x);
    EXPECT_GT(channel.LimiterIndicator(), 0.0);
    EXPECT_GT(channel.CompressorIndicator(), 0.0);

    channel.SetParameter(0, 0.0);
    x = bassNote(1000, 44100.0, 2);
    channel.process(x.data(), 1000);
    // 882 samples (20 ms) of fade, the gain falling before each sample.
    EXPECT_LT(std::fabs(x[881]), settledPeak / 800.0);
    for (size_t i = 882; i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.0) << i;
    EXPECT_FALSE(channel.channelOn.active);
    // The next block skips the chain: silence, and both lamps out at once.
    x = bassNote(500, 44100.0, 3);
    channel.process(x.data(), 500);
    EXPECT_EQ(peak(x), 0.0);
    EXPECT_EQ(channel.LimiterIndicator(), 0.0);
    EXPECT_EQ(channel.CompressorIndicator(), 0.0);

    channel.SetParameter(0, 1.0);
    x = bassNote(2000, 44100.0, 4);
    channel.process(x.data(), 2000);
    EXPECT_LT(std::fabs(x[10]), settledPeak * 11.0 / 882.0 + 1e-12); // fading in from silence
    EXPECT_GT(peak(x), 0.5 * settledPeak);
}

TEST(TarvexChannelProcessing, BlockLengthChangesKeepTheOutputContinuousAndAllocateNothing) {
    for (double fs : {44100.0, 96000.0}) {
        auto run = [&](bool randomBlocks) {
            TarvexChannel channel;
            channel.SetFs(fs);
            std::vector<double> warmUp(1024, 0.0);
            channel.process(warmUp.data(), 1024); // the largest block
            auto x = bassNote(20000, fs, 5);
            std::mt19937 random(9);
            std::uniform_int_distribution<int> blockSize(0, 1024);
            AllocationScope scope;
            for (size_t start = 0; start < x.size();) {
                const int n = randomBlocks ? std::min<int>(blockSize(random),
                                                           static_cast<int>(x.size() - start))
                                           : 1000;
                channel.process(x.data() + start, n);
                start += static_cast<size_t>(n);
            }
            EXPECT_EQ(scope.count(), 0u) << fs;
            return x;
        };
        const auto steady = run(false);
        EXPECT_EQ(run(true), steady) << fs;
        EXPECT_GT(peak(steady), 0.1);
    }
}

namespace {

// The channel's chain run block by block through its members' own process()
// calls, as the channel defines it: compressor, compressor envelope, gain pot,
// resamplers around the pre-amp tube, tone filters, power tube, polarity with
// the output envelope, on/off.
void referenceProcess(TarvexChannel& c, double* x, int n) {
    c.oversampler.Prepare(n);
    if (!c.channelOn.active) {
        std::fill(x, x + n, 0.0);
        c.compEnv = c.limEnv = 0.0;
        return;
    }
    const auto envelope = [&](double& e, double scale) {
        double v = e;
        for (int i = 0; i < n; ++i) {
            x[i] *= scale;
            v = std::max(flush(v * c.meterDecay), x[i] * x[i]);
        }
        e = std::isfinite(v) ? v : 0.0;
    };
    c.compressor.process(x, n);
    envelope(c.compEnv, 1.0);
    c.gainControl.process(x, n);
    c.Upsample(x, n);
    c.tubePre.process(c.OversampledBlock(), c.oversampler.length);
    c.Downsample(x, n);
    c.bass.process(x, n);
    c.mid.process(x, n);
    c.treble.process(x, n);
    c.tubePost.process(x, n);
    envelope(c.limEnv, c.invertGain);
    c.channelOn.process(x, n);
}

} // namespace

TEST(TarvexChannelProcessing, FusedAndSideBySideStagesEqualTheBlocksOneByOne) {
    // Two channels processed as a pair, a twin pair each on its own, and a
    // reference pair through the members' own process() calls, with setting
    // changes (fades) on either side, the compressor and a channel switched
    // off and on, odd block lengths and a bad sample.
    TarvexChannel pair[2], alone[2], reference[2];
    for (int c = 0; c < 2; ++c) {
        for (TarvexChannel* channel : {&pair[c], &alone[c], &reference[c]}) {
            channel->SetFs(48000.0);
            channel->SetParameter(1, c == 1 ? 1.0 : 0.0);
            channel->SetParameter(11, 0.8 - 0.3 * c); // drive
            channel->SetParameter(2, c == 0 ? 1.0 : 0.0);
        }
    }
    const auto change = [&](int c, int index, double value) {
        for (TarvexChannel* channel : {&pair[c], &alone[c], &reference[c]})
            channel->SetParameter(index, value);
    };
    std::mt19937 random(4);
    std::uniform_int_distribution<int> blockSize(0, 400);
    for (int block = 0; block < 90; ++block) {
        if (block == 10) change(0, 7, 0.9);  // bass: a tone filter fades
        if (block == 14) change(1, 5, 0.3);  // gain pot
        if (block == 20) change(1, 2, 1.0);  // compressor on
        if (block == 30) change(0, 11, 0.2); // drive: the power tube fades
        if (block == 40) change(0, 0, 0.0);  // channel off ...
        if (block == 60) change(0, 0, 1.0);  // ... and on again
        if (block == 70) change(1, 6, 0.0);  // boost: the pre-amp tube fades
        const int n = blockSize(random);
        auto a = bassNote(n, 48000.0, 30 + static_cast<unsigned>(block));
        auto b = bassNote(n, 48000.0, 130 + static_cast<unsigned>(block));
        if (block == 50 && n > 3) b[3] = kNaN;
        auto a1 = a, b1 = b, a2 = a, b2 = b;
        TarvexChannel::processPair(pair[0], a.data(), pair[1], b.data(), n);
        alone[0].process(a1.data(), n);
        alone[1].process(b1.data(), n);
        referenceProcess(reference[0], a2.data(), n);
        referenceProcess(reference[1], b2.data(), n);
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            ASSERT_TRUE(std::memcmp(&a[k], &a2[k], sizeof(double)) == 0) << block << " " << i;
            ASSERT_TRUE(std::memcmp(&a1[k], &a2[k], sizeof(double)) == 0) << block << " " << i;
            ASSERT_TRUE(std::memcmp(&b[k], &b2[k], sizeof(double)) == 0) << block << " " << i;
            ASSERT_TRUE(std::memcmp(&b1[k], &b2[k], sizeof(double)) == 0) << block << " " << i;
        }
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(pair[c].compEnv, reference[c].compEnv) << block;
            ASSERT_EQ(alone[c].limEnv, reference[c].limEnv) << block;
            ASSERT_EQ(pair[c].limEnv, reference[c].limEnv) << block;
            ASSERT_EQ(pair[c].compressor.sets[0].envelope,
                      reference[c].compressor.sets[0].envelope);
            ASSERT_EQ(pair[c].compressor.sets[1].envelope,
                      reference[c].compressor.sets[1].envelope);
        }
    }
}

TEST(TarvexChannelProcessing, ThePolaritySwitchNegatesTheOutput) {
    TarvexChannel plain, inverted;
    inverted.SetParameter(1, 1.0);
    auto a = bassNote(3000, 44100.0, 6), b = a;
    plain.process(a.data(), 3000);
    inverted.process(b.data(), 3000);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(b[i], -a[i]) << i;
}

TEST(TarvexChannelIndicators, StepsFollowTheirThresholdsAndTheEnvelopesHalveIn100Ms) {
    TarvexChannel channel;
    auto level = [&](double db) { return std::pow(10.0, db / 10.0) * 1.0001; }; // just above
    const double expectedCompressor[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
    const double compressorDb[] = {-25.0, -20.0, -9.0, 0.0};
    const double limiterDb[] = {-25.0, -20.0, -6.0, -1.0};
    for (int step = 0; step < 4; ++step) {
        channel.compEnv = level(compressorDb[step]);
        channel.limEnv = level(limiterDb[step]);
        EXPECT_NEAR(channel.CompressorIndicator(), expectedCompressor[step], 1e-15) << step;
        EXPECT_NEAR(channel.LimiterIndicator(), expectedCompressor[step], 1e-15) << step;
    }
    channel.compEnv = 1.0; // exactly 0 dB is not above the top threshold
    EXPECT_NEAR(channel.CompressorIndicator(), 2.0 / 3, 1e-15);
    channel.limEnv = 0.891 * 0.891; // a peak of 0.891 is just below -1 dB
    EXPECT_NEAR(channel.LimiterIndicator(), 2.0 / 3, 1e-15);
    channel.limEnv = 0.892 * 0.892;
    EXPECT_EQ(channel.LimiterIndicator(), 1.0);

    // A burst, then silence: 4410 samples at 44.1 kHz halve both envelopes.
    TarvexChannel decay;
    auto x = bassNote(4410, 44100.0, 7);
    decay.process(x.data(), 4410);
    const double comp = decay.compEnv, lim = decay.limEnv;
    std::vector<double> silence(4410, 0.0);
    decay.process(silence.data(), 4410);
    EXPECT_NEAR(decay.compEnv, 0.5 * comp, 1e-9 * comp);
    EXPECT_LT(decay.limEnv, 0.5 * lim * 1.0001); // the tubes ring on a little at most
}

TEST(TarvexChannelProcessing, ANonFiniteSampleDoesNotPoisonTheSoundOrTheLamps) {
    for (double bad : {kNaN, kInfinity, -kInfinity}) {
        TarvexChannel channel;
        std::vector<double> x;
        ASSERT_TRUE(staysFiniteAfter(
            [&](double* p, int n) { channel.process(p, n); }, x, bassNote(512, 44100.0, 8), 100,
            bad,
            {bassNote(512, 44100.0, 9), bassNote(512, 44100.0, 10), bassNote(512, 44100.0, 11)}))
            << bad;
        EXPECT_TRUE(std::isfinite(channel.compEnv)) << bad;
        EXPECT_TRUE(std::isfinite(channel.limEnv)) << bad;
        EXPECT_LT(channel.CompressorIndicator(), 1.0) << bad;
    }
}
