// Oversampler: polyphase FIR interpolation by the factor L (4, 2 or 1) into an
// oversampled block, and decimation by L back to the base rate. Both halves
// use one 64-tap linear-phase low-pass (a sinc cut off at 1/16 of the
// oversampled rate under a four-term Blackman-Nuttall window), so together
// they delay by 63 samples of the oversampled rate; the interpolator's gain L
// makes the pair pass a constant at unity. The kernels are built per
// instruction set and give the same bits on each.
#pragma once

#include "dsp/mono_buffer.h"

class Oversampler {
public:
    Oversampler();

    static constexpr int taps = 64;
    // The low-pass, coefficients summing to 1; shared by both halves and
    // every factor.
    static const double us_filter[taps];

    // Factor 4, 2 or 1 (any other value acts as 1); the histories carry over.
    void SetFactor(int L);
    // Grows the lines so that blocks of up to n base-rate samples at this
    // factor allocate nothing.
    void Reserve(int n);
    // Sizes the oversampled block for n base-rate samples, growing the lines
    // if they are too short.
    void Prepare(int n);
    // n base-rate samples into the oversampled block (n x factor samples at
    // Block()), and the block back into n samples.
    void Upsample(const double* x, int n);
    void Downsample(double* x, int n);
    double* Block() { return osBuffer.data + taps; }

    // Each half reads its input from a line: the 64 most recent samples of
    // earlier blocks (oldest first), then the present block. Every 64-sample
    // window is contiguous, and after a block its last 64 samples move to the
    // front. The storage only grows (it keeps the history when it does), so
    // block-length changes after the largest block has been seen never
    // allocate. upHistory holds base-rate samples; osBuffer the oversampled
    // block, which the caller may process in place behind its history.
    MonoBuffer upHistory;
    MonoBuffer osBuffer;
    int factor = 4;
    int length = 4; // samples in the oversampled block
    // The interpolator's gain, which the kernels apply: the factor.
    double gain() const { return factor; }
};
