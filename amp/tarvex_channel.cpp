/*
 * Runs one amplifier channel in place on a mono block, carrying its two meter envelopes from block
 * to block. process goes Prepare, then Front (compressor, post-compressor envelope, gain pot),
 * then PreAmp (upsample, pre-amp tube, downsample), then Back (tone filters, power tube, polarity
 * with output envelope), then the channelOn fade. While a section's stages are settled they are
 * handed to runSeries as one series so that their recursions overlap; otherwise each stage
 * processes the whole block on its own, in the same order. processPair repeats this for two
 * channels and shares vector lanes where both allow it. compEnv and limEnv are copied into a
 * PeakStage for each block and written back afterwards.
 */
#include "amp/tarvex_channel.h"

#include "amp/meter.h"
#include "dsp/block.h"
#include "dsp/mapping.h"

#include <algorithm>
#include <cmath>

// Scales each sample and follows the squared-peak envelope of the result,
// which decays by `decay` per sample and jumps to any higher y^2; a stage for
// runSeries. A non-finite sample cannot hold the envelope for good: it
// restarts at 0 after the block.
struct TarvexChannel::PeakStage {
    // Squared-peak level, seeded from compEnv or limEnv by the caller and copied back once the
    // block is done.
    double envelope;
    double decay;
    // 1.0 in Front; invertGain (+1 or -1) in Back, so the polarity flip happens here and the
    // output envelope is taken after it.
    double scale;

    double tick(double x) {
        const double y = x * scale;
        envelope = followPeak(envelope, decay, y * y);
        return y;
    }
    bool stateFinite() const { return std::isfinite(envelope); }
    void clearState() { envelope = 0.0; }

    // Two in the lanes of one vector; the envelope follows as followPeak.
    struct Lanes {
        Pair envelope, decay, scale;
        Lanes(const PeakStage& a, const PeakStage& b)
            : envelope{a.envelope, b.envelope}, decay{a.decay, b.decay}, scale{a.scale, b.scale} {}
        [[gnu::always_inline]] Pair tick(Pair x) {
            const Pair y = x * scale;
            const Pair decayed = flushPair(envelope * decay), square = y * y;
            // Lane-wise maximum of the decayed envelope and y squared, the same rule followPeak
            // applies to a single stage.
            envelope = decayed < square ? square : decayed;
            return y;
        }
        // Writes each lane back to its own stage before recoverState runs on both.
        void store(PeakStage& a, PeakStage& b) const {
            a.envelope = envelope[0];
            b.envelope = envelope[1];
            recoverState(a);
            recoverState(b);
        }
    };
};

// fs is zeroed before SetFs(44100.0) so that the call counts as a new rate and actually configures
// the blocks.
TarvexChannel::TarvexChannel() {
    channelOn.SetState(1.0);
    invertGain = 1.0;
    compressor.SetParameters({true, 1, 0.5, 0.001, 0.25});
    gainControl.SetParameters({0, 0.5});
    tubePre.SetParameters({true, 50.0, true, 0.7, 0.37, 0.0, true, -11.0, 1000.0});
    bass.SetParameters({true, FilterType::LowShelf, 90.0, 0.7071, 0.0});
    mid.SetParameters({true, FilterType::Peak, 350.0, 1.414, 0.0});
    treble.SetParameters({true, FilterType::HighShelf, 1000.0, 0.7071, 0.0});
    tubePost.SetParameters({true, 1.0, true, 0.95, 0.0, 0.0, false, -6.0, 650.0});
    fs = 0.0;
    SetFs(44100.0);
    compEnv = 0.0;
    limEnv = 0.0;
}

void TarvexChannel::SetParameter(int index, double value) {
    switch (index) {
    case kChannelOn:
        channelOn.SetState(readSwitch(value) ? 1.0 : 0.0);
        return;
    case kInvert:
        // -1 is later used as the output PeakStage's scale, so inversion costs no extra pass.
        invertGain = readSwitch(value) ? -1.0 : 1.0;
        return;
    case kCompressorOn:
        compressor.SetParameter(CompressorSustainer::kOn, readSwitch(value) ? 1.0 : 0.0);
        return;
    case kCompressorAmount:
        compressor.SetParameter(CompressorSustainer::kAmount, value);
        return;
    case kCompressorAttack:
        compressor.SetParameter(CompressorSustainer::kAttack, range(value, 0.001, 0.05));
        return;
    case kGain:
        gainControl.SetParameter(GainControl::kPosition, range(value, 0.02, 1.0));
        return;
    case kBoost:
        // Boost switches the pre-amp tube between 40 dB and 20 dB.
        tubePre.SetParameter(Tube::kGainDb, readSwitch(value) ? 40.0 : 20.0);
        return;
    case kBass:
        bass.SetParameter(Filter::kGain, range(value, -15.0, 15.0));
        return;
    case kMids:
        mid.SetParameter(Filter::kGain, range(value, -12.0, 12.0));
        return;
    case kMidFrequency:
        // Log mapping, so the 40 to 4000 Hz range spreads its two decades evenly over 0..1.
        mid.SetParameter(Filter::kFrequency, rangeLog(value, 40.0, 4000.0));
        return;
    case kTreble:
        treble.SetParameter(Filter::kGain, range(value, -15.0, 15.0));
        return;
    case kDrive:
        tubePost.SetParameter(Tube::kGainDb, range(value, -25.0, 15.0));
        return;
    case kClipping:
        // Passed through unmapped as the power tube's knee.
        tubePost.SetParameter(Tube::kKnee, value);
        return;
    default:
        return;
    }
}

void TarvexChannel::SetFs(double rate) {
    // An infinite rate would stop the meters and every fade for good.
    if (!isNewRate(rate, fs)) return;
    fs = rate;
    // Per-sample decay for the 100 ms half-life of both meter envelopes.
    meterDecay = peakDecay(fs);

    // Band edges lie midway between neighbouring standard rates; the pre-amp
    // tube is set for a nominal rate, not fs times the factor.
    struct Band {
        double below;
        int factor;
        double tubeRate;
    };
    static constexpr Band bands[] = {
        {46050.0, 4, 176400.0},  {68100.0, 4, 192000.0},  {92100.0, 2, 176400.0},
        {136200.0, 2, 192000.0}, {184200.0, 1, 176400.0},
    };
    int factor = 1;
    double tubeRate = 192000.0;
    // The first band whose edge exceeds fs wins. 44100 gives x4 with the tube at 176400, 48000
    // gives x4 at 192000, and 96000 gives x2 at 192000. Rates of 184200 and above match no band
    // and keep x1 at 192000.
    for (const Band& band : bands) {
        if (fs < band.below) {
            factor = band.factor;
            tubeRate = band.tubeRate;
            break;
        }
    }
    oversampler.SetFactor(factor);
    // Must follow SetFactor, because the pre-amp tube's buffer is reserved at reservedBlock times
    // the new factor.
    Reserve(reservedBlock); // the oversampled buffers at the new factor

    channelOn.SetFs(fs);
    compressor.SetFs(fs);
    gainControl.SetFs(fs);
    // Set to the nominal rate of the band, not fs times factor; for example 44100 x4 is 176400
    // exactly, but 48000 x4 is 192000 as well.
    tubePre.SetFs(tubeRate);
    bass.SetFs(fs);
    mid.SetFs(fs);
    treble.SetFs(fs);
    tubePost.SetFs(fs);

    // Run both tubes through the fades their rate change started, on tiny
    // alternating signals, so that audio never meets them mid-fade.
    constexpr int warmUpIterations = 20000;
    double sample[1];
    // 20000 iterations feed each tube 40000 samples of plus and minus 1e-10, enough to carry its
    // rate-change fades to the end while its output stays near zero.
    for (int i = 0; i < warmUpIterations; ++i) {
        sample[0] = 1e-10;
        tubePre.process(sample, 1);
        sample[0] = -1e-10;
        tubePre.process(sample, 1);
        sample[0] = 1e-10;
        tubePost.process(sample, 1);
        sample[0] = -1e-10;
        tubePost.process(sample, 1);
    }
}

bool TarvexChannel::Prepare(double* buffer, int n) {
    // The oversampler is prepared even for a channel that is switched off.
    oversampler.Prepare(n);
    if (channelOn.active) return true;
    // When off, the block becomes silence and both lamps drop to zero.
    std::fill(buffer, buffer + n, 0.0);
    compEnv = 0.0;
    limEnv = 0.0;
    return false;
}

// The stages run as series (runSeries) while they are settled, so that their
// recursions overlap; a stage that fades runs on its own.
bool TarvexChannel::FrontSettled() const {
    // The compressor counts as settled when it has no bypass fade or is fully out of the chain
    // (bypass inactive).
    return gainControl.Settled() && (compressor.Settled() || !compressor.bypass.active);
}

bool TarvexChannel::BackSettled() const {
    return bass.Settled() && mid.Settled() && treble.Settled() && tubePost.Settled();
}

template <class Run> void TarvexChannel::WithFront(PeakStage& peak, Run&& run) {
    // Same order as Front's unsettled path; the compressor joins the series only while its bypass
    // is active.
    if (compressor.bypass.active)
        run(std::tie(compressor.Current(), peak, gainControl.Current()));
    else
        run(std::tie(peak, gainControl.Current()));
}

template <class Run> void TarvexChannel::WithBack(PeakStage& peak, Run&& run) {
    // The peak stage comes last, so polarity and the limiter envelope follow the power tube, as in
    // Back's unsettled path.
    run(std::tie(bass.Current(), mid.Current(), treble.Current(), tubePost.Current(), peak));
}

void TarvexChannel::EndFront(const PeakStage& peak) {
    compEnv = peak.envelope;
    // Only when the compressor actually ran inside the series.
    if (compressor.bypass.active) compressor.EndSettledBlock();
}

void TarvexChannel::Front(double* buffer, int n) {
    PeakStage peak{compEnv, meterDecay, 1.0};
    if (FrontSettled()) {
        WithFront(peak, [&](auto stages) {
            std::apply([&](auto&... s) { runSeries(buffer, n, s...); }, stages);
        });
        EndFront(peak);
        return;
    }
    // Unsettled path: the envelope is taken between the compressor and the gain pot, so the
    // compressor lamp does not depend on the gain setting.
    compressor.process(buffer, n);
    runSeries(buffer, n, peak);
    compEnv = peak.envelope;
    gainControl.process(buffer, n);
}

void TarvexChannel::Back(double* buffer, int n) {
    PeakStage peak{limEnv, meterDecay, invertGain};
    if (BackSettled()) {
        WithBack(peak, [&](auto stages) {
            std::apply([&](auto&... s) { runSeries(buffer, n, s...); }, stages);
        });
    } else {
        Filter* const tone[] = {&bass, &mid, &treble};
        processChain(tone, 3, buffer, n);
        tubePost.process(buffer, n);
        runSeries(buffer, n, peak);
    }
    // Written back on both paths.
    limEnv = peak.envelope;
}

void TarvexChannel::PreAmp(double* buffer, int n) {
    Upsample(buffer, n);
    tubePre.process(OversampledBlock(), oversampler.length);
    Downsample(buffer, n);
}

void TarvexChannel::process(double* buffer, int n) {
    // A negative length is treated as an empty block.
    if (n < 0) n = 0;
    if (!Prepare(buffer, n)) return;
    Front(buffer, n);
    PreAmp(buffer, n);
    Back(buffer, n);
    channelOn.process(buffer, n); // no dry copy: switching off fades to silence
}

void TarvexChannel::processPair(TarvexChannel& a, double* x, TarvexChannel& b, double* y, int n) {
    // Falls back to two separate runs when the blocks are empty, when the factors differ (the
    // oversampled lengths would not match) or when either channel is off.
    if (n <= 0 || a.oversampler.factor != b.oversampler.factor || !a.channelOn.active ||
        !b.channelOn.active) {
        a.process(x, n);
        b.process(y, n);
        return;
    }
    // Both channels are active here, so Prepare's result is not needed.
    a.Prepare(x, n);
    b.Prepare(y, n);
    // Fusing needs both fronts settled; otherwise each Front picks its own path.
    if (a.FrontSettled() && b.FrontSettled()) {
        PeakStage peakA{a.compEnv, a.meterDecay, 1.0}, peakB{b.compEnv, b.meterDecay, 1.0};
        a.WithFront(peakA, [&](auto stagesA) {
            b.WithFront(peakB, [&](auto stagesB) { runSeriesPair(x, stagesA, y, stagesB, n); });
        });
        a.EndFront(peakA);
        b.EndFront(peakB);
    } else {
        a.Front(x, n);
        b.Front(y, n);
    }
    // Settled pre-amp tubes with feedback run side by side in the lanes of
    // one vector.
    if (a.tubePre.Settled() && b.tubePre.Settled() && a.tubePre.Current().feedbackCopy &&
        b.tubePre.Current().feedbackCopy) {
        a.Upsample(x, n);
        b.Upsample(y, n);
        // a's oversampled length serves both, since the factors and n are equal.
        runTubePair(a.tubePre.Current(), a.OversampledBlock(), b.tubePre.Current(),
                    b.OversampledBlock(), a.oversampler.length);
        a.Downsample(x, n);
        b.Downsample(y, n);
    } else {
        a.PreAmp(x, n);
        b.PreAmp(y, n);
    }
    if (a.BackSettled() && b.BackSettled()) {
        PeakStage peakA{a.limEnv, a.meterDecay, a.invertGain},
            peakB{b.limEnv, b.meterDecay, b.invertGain};
        // Post-amp tubes alike in feedback let both series share vectors.
        const bool alike = a.tubePost.Current().feedbackCopy == b.tubePost.Current().feedbackCopy;
        a.WithBack(peakA, [&](auto stagesA) {
            b.WithBack(peakB, [&](auto stagesB) {
                // Both series share vectors only when the power tubes agree in feedbackCopy;
                // otherwise they run side by side as separate series.
                if (alike)
                    runSeriesInLanes(x, stagesA, y, stagesB, n);
                else
                    runSeriesPair(x, stagesA, y, stagesB, n);
            });
        });
        a.limEnv = peakA.envelope;
        b.limEnv = peakB.envelope;
    } else {
        a.Back(x, n);
        b.Back(y, n);
    }
    // Each channel's on/off fade is applied last, on its own block.
    a.channelOn.process(x, n);
    b.channelOn.process(y, n);
}

double TarvexChannel::CompressorIndicator() const {
    return indicatorStep(compEnv, compressorScale);
}

double TarvexChannel::LimiterIndicator() const {
    return indicatorStep(limEnv, limiterScale);
}

void TarvexChannel::Reserve(int n) {
    // Never shrinks: Reserve(512) followed by Reserve(256) keeps 512, so SetFs can reserve again
    // at the largest size.
    reservedBlock = std::max(reservedBlock, n);
    n = reservedBlock;
    oversampler.Reserve(n);
    channelOn.Reserve(n, false);
    compressor.Reserve(n);
    // The pre-amp tube processes the oversampled block, which is n times the factor samples long.
    tubePre.Reserve(n * oversampler.factor);
    for (Filter* f : {&bass, &mid, &treble})
        f->Reserve(n);
    tubePost.Reserve(n);
}
