// The whole plug-in as a host runs it (tarvex.so loaded with dlopen, program
// 2, stereo float blocks through the record's processReplacing) beside the
// bare engine on the same signal, in one run. The frame around the engine
// (mono sum, parameter hand-off, float conversion) should add at most 5 %.
#include "amp/tarvex.h"
#include "bench_util.h"
#include "source/factory_programs.h"
#include "vst/aeffect.h"

#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The one rate for both steady-state benchmarks and the length of the plucked loop; the restore
// benchmark takes its rate from its argument instead.
constexpr double kRate = 48000.0;

// The only host answers the plug-in gets are 2400 for audioMasterVersion and 0 for every other
// request.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A second of plucked notes, played in a loop.
std::vector<float> pluckedLoop() {
    const int length = static_cast<int>(kRate);
    std::vector<float> signal(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        // t restarts every length / 4 = 12000 samples, so the second holds four plucks of a
        // decaying 55 Hz sine. At the end of each pluck (t = 0.25 s) the envelope has fallen to
        // 0.15 × exp(-0.75), about 0.07.
        const double t = (i % (length / 4)) / kRate;
        signal[static_cast<size_t>(i)] =
            static_cast<float>(0.15 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 55.0 * t));
    }
    return signal;
}

void BM_PluginThroughRecord(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and the run is
    // skipped with dlerror's text instead of failing while timed.
    void* library = dlopen(TARVEX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError(dlerror());
        return;
    }
    auto main =
        reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = main != nullptr ? main(hostCallback) : nullptr;
    if (effect == nullptr) {
        state.SkipWithError("no effect");
        dlclose(library);
        return;
    }
    // Opened, given the rate and the largest block, then switched on (effMainsChanged 1) before
    // any processReplacing call.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    const std::vector<float> signal = pluckedLoop();
    const int length = static_cast<int>(signal.size());
    std::vector<float> left(static_cast<size_t>(block)), right(left.size()), outLeft(left.size()),
        outRight(left.size());
    int position = 0;
    // Copies the next block of the loop into both inputs and wraps the position. 48000 / 256 =
    // 187.5, so block starts drift across the loop instead of repeating.
    auto run = [&] {
        for (int i = 0; i < block; ++i) {
            left[static_cast<size_t>(i)] = signal[static_cast<size_t>((position + i) % length)];
            right[static_cast<size_t>(i)] = left[static_cast<size_t>(i)];
        }
        position = (position + block) % length;
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, inputs, outputs, block);
    };
    // Warm-up before timing: 24000 / 256 = 93 (integer division), plus 1 gives 94 blocks, just
    // over half a second of audio.
    for (int i = 0; i < static_cast<int>(kRate / 2) / block + 1; ++i)
        run();
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
    // Switched off and closed before dlclose, so no plug-in code is left running in an unloaded
    // library.
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
    // Each iteration is 256 / 48000 s of audio, so the rate counter reads as seconds of audio per
    // second of CPU.
    state.counters["rtf"] =
        benchmark::Counter(block / kRate, benchmark::Counter::kIsIterationInvariantRate);
    bench::reportPerSample(state, block);
}

void BM_BareEngine(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    // The engine without the library, the float conversion or the host record; it gets program 2
    // directly from the factory table.
    auto engine = std::make_unique<Tarvex>();
    engine->SetFs(kRate);
    applyFactoryProgram(*engine, 2);
    const std::vector<float> signal = pluckedLoop();
    const int length = static_cast<int>(signal.size());
    std::vector<double> in(static_cast<size_t>(block)), left(in.size()), right(in.size());
    int position = 0;
    auto run = [&] {
        // The same mono sum of two equal channels the plug-in sees.
        for (int i = 0; i < block; ++i)
            in[static_cast<size_t>(i)] =
                2.0 * static_cast<double>(signal[static_cast<size_t>((position + i) % length)]);
        position = (position + block) % length;
        // Writes into the engine's own double outputs; nothing is converted back to float.
        engine->process(in.data(), left.data(), right.data(), block);
    };
    for (int i = 0; i < static_cast<int>(kRate / 2) / block + 1; ++i)
        run();
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
    state.counters["rtf"] =
        benchmark::Counter(block / kRate, benchmark::Counter::kIsIterationInvariantRate);
    bench::reportPerSample(state, block);
}

// The first block after a host restored a project (values set before any
// audio): the engine settles on them at its start, once per instance.
void BM_FirstBlockAfterARestore(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    constexpr int block = 256;
    // The library is loaded once. Each iteration creates a fresh instance from the same entry
    // point, so every timed block is that instance's first.
    void* library = dlopen(TARVEX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    auto main =
        library != nullptr
            ? reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"))
            : nullptr;
    if (main == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        if (library != nullptr) dlclose(library);
        return;
    }
    // Both input pointers share one constant 0.1 buffer.
    std::vector<float> in(block, 0.1f), outLeft(block), outRight(block);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        // Creating, opening, setting up and selecting the program stay out of the timing. Only the
        // first processReplacing call is measured.
        state.PauseTiming();
        AEffect* effect = main(hostCallback);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
        effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        // The program is chosen after the switch-on but before any audio, as a restored project
        // would be.
        effect->dispatcher(effect, effSetProgram, 0, 13, nullptr, 0.0f);
        state.ResumeTiming();
        effect->processReplacing(effect, inputs, outputs, block);
        state.PauseTiming();
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        state.ResumeTiming();
    }
    dlclose(library);
}

// Milliseconds, because each iteration times one whole first block with its one-time settling.
BENCHMARK(BM_FirstBlockAfterARestore)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Interleaved so that both see the same machine load.
BENCHMARK(BM_BareEngine)->ArgName("block")->Arg(256)->MinTime(0.5);
BENCHMARK(BM_PluginThroughRecord)->ArgName("block")->Arg(256)->MinTime(0.5);
// The second pair repeats the first, giving each variant two readings taken at different moments.
BENCHMARK(BM_BareEngine)->ArgName("block")->Arg(256)->MinTime(0.5);
BENCHMARK(BM_PluginThroughRecord)->ArgName("block")->Arg(256)->MinTime(0.5);

} // namespace
