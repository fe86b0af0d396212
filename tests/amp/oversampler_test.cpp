// Oversampler: the filter table against its definition and design figures,
// both halves against the ring formulas they implement, bit-identical results
// for any block lengths, unity gain and linear phase.
#include "amp/oversampler.h"
#include "support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace testing_support;

namespace {

constexpr int taps = Oversampler::taps;

std::vector<double> table() {
    return std::vector<double>(Oversampler::us_filter, Oversampler::us_filter + taps);
}

// The resampler pair exactly as defined: 64-entry rings indexed with AND 63,
// every sum newest sample first.
struct ReferenceResampler {
    double up[taps] = {}, down[taps] = {};
    int upIndex = 0, downIndex = 0;

    std::vector<double> Upsample(const std::vector<double>& x, int factor) {
        std::vector<double> out;
        for (double v : x) {
            upIndex = (upIndex - 1) & 63;
            up[upIndex] = v;
            for (int j = 0; j < factor; ++j) {
                double y = 0.0;
                for (int k = j, m = 0; k <= 63; k += factor, ++m)
                    y += up[(upIndex + m) & 63] * Oversampler::us_filter[k];
                out.push_back(y * factor);
            }
        }
        return out;
    }
    std::vector<double> Downsample(const std::vector<double>& s, int factor) {
        std::vector<double> x;
        for (size_t i = 0; i < s.size(); i += static_cast<size_t>(factor)) {
            for (int t = 0; t < factor; ++t) {
                downIndex = (downIndex - 1) & 63;
                down[downIndex] = s[i + static_cast<size_t>(t)];
            }
            double y = 0.0;
            for (int k = 0; k < taps; ++k)
                y += down[(downIndex + k) & 63] * Oversampler::us_filter[k];
            x.push_back(y);
        }
        return x;
    }
};

// Runs both halves over x in place; returns the oversampled blocks in order.
std::vector<double> resample(Oversampler& oversampler, std::vector<double>& x, int block) {
    std::vector<double> oversampled;
    processInBlocks(
        [&](double* p, int n) {
            oversampler.Upsample(p, n);
            const double* os = oversampler.Block();
            oversampled.insert(oversampled.end(), os, os + oversampler.length);
            oversampler.Downsample(p, n);
        },
        x, block);
    return oversampled;
}

double maxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = a.size() == b.size() ? 0.0 : kInfinity;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

} // namespace

TEST(OversamplerFilter, TableHoldsTheWindowedSincRoundedToThirteenDigits) {
    double products[taps], sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        const double x = (k - 31.5) / 8.0;
        const double sinc = std::sin(M_PI * x) / (M_PI * x);
        const double w = 0.3635819 - 0.4891775 * std::cos(2.0 * M_PI * k / 63.0) +
                         0.1365995 * std::cos(4.0 * M_PI * k / 63.0) -
                         0.0106411 * std::cos(6.0 * M_PI * k / 63.0);
        products[k] = sinc * w;
        sum += products[k];
    }
    const auto h = table();
    for (int k = 0; k < taps; ++k) {
        EXPECT_NEAR(h[k], products[k] / sum, 5e-13 * std::fabs(products[k] / sum)) << k;
        EXPECT_EQ(h[k], h[taps - 1 - k]) << k;
    }
    // Each polyphase branch of factor L sums to 1/L, to within about 1e-7 (the
    // window makes it a near, not an exact, band-limiting interpolator).
    for (int factor : {1, 2, 4}) {
        for (int j = 0; j < factor; ++j) {
            double branch = 0.0;
            for (int k = j; k < taps; k += factor)
                branch += h[k];
            EXPECT_NEAR(branch, 1.0 / factor, 2e-7) << factor << " " << j;
        }
    }
}

TEST(OversamplerFilter, MeetsItsDesignFiguresAtTheOversampledRate) {
    const auto h = table();
    EXPECT_NEAR(magnitudeDb(h, 0.0, 1.0), 0.0, 1e-9);
    EXPECT_NEAR(magnitudeDb(h, 0.025, 1.0), -0.1, 0.02);
    EXPECT_NEAR(magnitudeDb(h, 0.053, 1.0), -3.0, 0.1);
    EXPECT_NEAR(magnitudeDb(h, 1.0 / 16.0, 1.0), -6.02, 0.01);
    for (double f = 0.111; f <= 0.125; f += 0.001)
        EXPECT_LT(magnitudeDb(h, f, 1.0), -60.0) << f;
    for (double f = 0.125; f <= 0.5; f += 0.0005)
        ASSERT_LT(magnitudeDb(h, f, 1.0), -109.0) << f;
}

TEST(OversamplerResampling, MatchesTheRingFormulasForAnyBlockSizesAndFactors) {
    Oversampler oversampler;
    ReferenceResampler reference;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> blockSize(1, 300);
    for (int factor : {4, 2, 1, 4}) {
        oversampler.SetFactor(factor); // the histories carry over a change of factor
        for (int round = 0; round < 6; ++round) {
            const int n = blockSize(random);
            auto x = noise(n, static_cast<unsigned>(round + 10 * factor));
            const auto expectedOs = reference.Upsample(x, factor);
            const auto expected = reference.Downsample(expectedOs, factor);
            const auto os = resample(oversampler, x, n);
            ASSERT_LT(maxDifference(os, expectedOs), 1e-14) << factor << " " << n;
            ASSERT_LT(maxDifference(x, expected), 1e-14) << factor << " " << n;
        }
    }
}

// The resamplers take eight samples at a time where they can and the rest one
// by one; both must give the same bits, or the sound would depend on the
// host's block length.
TEST(OversamplerResampling, TheResultIsTheSameToTheBitForAnyBlockLengths) {
    for (int factor : {4, 2, 1}) {
        std::vector<double> reference;
        std::vector<double> referenceOs;
        for (int block : {1, 7, 8, 9, 16, 33, 300}) {
            Oversampler oversampler;
            oversampler.SetFactor(factor);
            auto x = noise(600, 21);
            const auto os = resample(oversampler, x, block);
            if (reference.empty()) {
                reference = x;
                referenceOs = os;
                continue;
            }
            ASSERT_EQ(os.size(), referenceOs.size());
            EXPECT_EQ(std::memcmp(os.data(), referenceOs.data(), os.size() * sizeof(double)), 0)
                << factor << " " << block;
            EXPECT_EQ(std::memcmp(x.data(), reference.data(), x.size() * sizeof(double)), 0)
                << factor << " " << block;
        }
    }
}

TEST(OversamplerResampling, ThePairPassesAConstantAtUnityAndIsLinearPhase) {
    for (int factor : {4, 2, 1}) {
        Oversampler oversampler;
        oversampler.SetFactor(factor);
        std::vector<double> x(200, 1.0);
        resample(oversampler, x, 37);
        // Settled once 127 oversampled samples (both filters) have passed.
        for (int i = 128 / factor; i < 200; ++i)
            ASSERT_NEAR(x[static_cast<size_t>(i)], 1.0, 1e-6) << factor << " " << i;

        // Symmetric impulse response about 64/L - 1 base samples.
        Oversampler fresh;
        fresh.SetFactor(factor);
        std::vector<double> h(200, 0.0);
        h[0] = 1.0;
        resample(fresh, h, 200);
        const int centre = 64 / factor - 1;
        for (int m = 0; m <= centre; ++m)
            EXPECT_NEAR(h[static_cast<size_t>(m)], h[static_cast<size_t>(2 * centre - m)], 1e-15)
                << factor << " " << m;
        for (size_t m = static_cast<size_t>(2 * centre + 1); m < h.size(); ++m)
            EXPECT_EQ(h[m], 0.0);
    }
}
