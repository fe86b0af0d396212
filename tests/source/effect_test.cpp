// The effect object: identity, the parameter table and its texts, programs,
// and the audio frame around the engine.
#include "source/effect.h"
#include "source/factory_programs.h"
#include "source/import_export.h"
#include "support/allocation_counter.h"
#include "support/bass_line.h"
#include "support/signals.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;

std::unique_ptr<Effect> makeEffect() {
    return std::make_unique<Effect>(nullptr);
}

std::string display(Effect& effect, int index, float value) {
    effect.setParameter(index, value);
    char text[16];
    std::memset(text, 'x', sizeof text);
    effect.getParameterDisplay(index, text);
    return text;
}

// Renders a stereo input through processReplacing in blocks of `block`.
struct Render {
    std::vector<float> left, right;
};
Render render(Effect& effect, const std::vector<float>& inLeft, const std::vector<float>& inRight,
              int block) {
    Render out;
    out.left.resize(inLeft.size());
    out.right.resize(inLeft.size());
    for (size_t at = 0; at < inLeft.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(inLeft.size() - at, static_cast<size_t>(block)));
        float* inputs[2] = {const_cast<float*>(inLeft.data() + at),
                            const_cast<float*>(inRight.data() + at)};
        float* outputs[2] = {out.left.data() + at, out.right.data() + at};
        effect.processReplacing(inputs, outputs, n);
    }
    return out;
}

std::vector<float> toFloat(const std::vector<double>& x, double gain = 1.0) {
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(gain * x[i]);
    return y;
}

TEST(EffectIdentityTest, RecordShowsTheTarvexIdentity) {
    auto effect = makeEffect();
    const AEffect* record = effect->getAeffect();
    EXPECT_EQ(record->uniqueID, 0x54727678); // 'Trvx'
    EXPECT_EQ(record->numPrograms, 20);
    EXPECT_EQ(record->numParams, 53);
    EXPECT_EQ(record->numInputs, 2);
    EXPECT_EQ(record->numOutputs, 2);
    // Can replace, can mono; this program does not link the editor, so the
    // effect has none (tarvex.so has, and shows 0x19).
    EXPECT_EQ(record->flags, 0x18);
    EXPECT_EQ(effect->getPlugCategory(), 1);
    EXPECT_EQ(effect->getVendorVersion(), 1000);

    char text[80];
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(effect->getEffectName(text));
    EXPECT_STREQ(text, "Tarvex");
    EXPECT_TRUE(effect->getVendorString(text));
    EXPECT_STREQ(text, "Ostravel Engineering, PLLC");
    EXPECT_TRUE(effect->getProductString(text));
    EXPECT_STREQ(text, "Quorvalinde Tarvex");
}

TEST(EffectIdentityTest, CanDoAnswersExactlyItsList) {
    auto effect = makeEffect();
    for (const char* yes : {"plugAsChannelInsert", "plugAsSend", "1in1out", "1in2out", "2in1out",
                            "2in2out", "bypass"}) {
        std::string text = yes;
        EXPECT_EQ(effect->canDo(text.data()), 1) << yes;
    }
    for (const char* no : {"receiveVstMidiEvent", "Bypass", "bypass ", "", "sendVstEvents"}) {
        std::string text = no;
        EXPECT_EQ(effect->canDo(text.data()), 0) << no;
    }
}

TEST(EffectParameterTest, NamesAndLabelsFillEightBytesAndTerminate) {
    auto effect = makeEffect();
    char text[12];
    std::memset(text, 'x', sizeof text);
    effect->getParameterName(1, text);
    EXPECT_EQ(std::string(text), "Crossove");
    EXPECT_EQ(text[9], 'x');
    effect->getParameterName(34, text);
    EXPECT_EQ(std::string(text), "RDamping");
    effect->getParameterLabel(51, text);
    EXPECT_EQ(std::string(text), "select");
    effect->getParameterLabel(52, text);
    EXPECT_EQ(std::string(text), "%");

    std::memset(text, 'x', sizeof text);
    effect->getParameterName(53, text);
    effect->getParameterLabel(-1, text);
    EXPECT_EQ(text[0], 'x') << "out-of-range indices leave the text alone";
}

TEST(EffectParameterTest, DisplayTextsFollowTheChoiceRules) {
    auto effect = makeEffect();
    EXPECT_EQ(display(*effect, 4, 0.5f), "Enabled");
    EXPECT_EQ(display(*effect, 4, 0.2f), "Off");
    EXPECT_EQ(display(*effect, 4, 0.4999f), "Off");
    EXPECT_EQ(display(*effect, 51, 0.25f), "D.I.");
    EXPECT_EQ(display(*effect, 51, 0.5f), "1x15");
    EXPECT_EQ(display(*effect, 51, 1.0f), "8x10");
    EXPECT_EQ(display(*effect, 3, 0.5f), "A+B");
    EXPECT_EQ(display(*effect, 0, 1.0f), "Biamp");
    EXPECT_EQ(display(*effect, 2, 0.5f), "Invert");
    EXPECT_EQ(display(*effect, 8, 1.6f), "") << "a value far outside 0..1 shows nothing";
    EXPECT_EQ(display(*effect, 31, -0.6f), "");
    EXPECT_EQ(display(*effect, 52, 0.5f), "50.00000");
    EXPECT_EQ(display(*effect, 7, 0.7f), "70.00000");
    EXPECT_EQ(display(*effect, 60, 0.5f), "");
}

TEST(EffectParameterTest, DisplayTextsStayBoundedForAnyValue) {
    auto effect = makeEffect();
    const float nan = static_cast<float>(kNaN), inf = static_cast<float>(kInfinity);
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3.4e38f, -0.0f, 1e-40f};
    for (int index = 0; index < kNumParams; ++index) {
        for (float v : values) {
            effect->setParameter(index, v);
            char text[32];
            std::memset(text, 'x', sizeof text);
            effect->getParameterDisplay(index, text);
            EXPECT_LE(std::strlen(text), 8u) << index << " " << v;
            for (size_t k = 9; k < sizeof text; ++k)
                ASSERT_EQ(text[k], 'x') << index << " " << v;
        }
    }
}

TEST(EffectParameterTest, SetAndGetStayInsideTheTable) {
    auto effect = makeEffect();
    effect->setParameter(60, 0.3f);
    effect->setParameter(-1, 0.3f);
    EXPECT_EQ(effect->getParameter(60), 0.0f);
    EXPECT_EQ(effect->getParameter(-1), 0.0f);
    EXPECT_EQ(effect->getParameter(53), 0.0f);

    effect->setParameter(5, 0.25f);
    EXPECT_EQ(effect->getParameter(5), 0.25f);
    effect->setParameter(5, 7.0f);
    EXPECT_EQ(effect->getParameter(5), 7.0f) << "values are not clamped";
}

TEST(EffectParameterTest, StringToParameterParsesClampsAndReachesTheEngine) {
    auto effect = makeEffect();
    std::string text = "1.5";
    EXPECT_TRUE(effect->string2parameter(5, text.data()));
    EXPECT_EQ(effect->getParameter(5), 1.0f);
    text = "abc";
    EXPECT_TRUE(effect->string2parameter(5, text.data()));
    EXPECT_EQ(effect->getParameter(5), 0.0f);
    text = "-3";
    EXPECT_TRUE(effect->string2parameter(6, text.data()));
    EXPECT_EQ(effect->getParameter(6), 0.0f);
    text = "nan";
    EXPECT_TRUE(effect->string2parameter(6, text.data()));
    EXPECT_EQ(effect->getParameter(6), 0.0f);
    text = "0.5";
    EXPECT_FALSE(effect->string2parameter(53, text.data()));
    EXPECT_FALSE(effect->string2parameter(-1, text.data()));

    // The typed value is stored with the program and plays as the same
    // value set through setParameter does.
    auto reference = makeEffect();
    text = "1";
    EXPECT_TRUE(effect->string2parameter(52, text.data()));
    effect->string2parameter(5, (text = "0").data());
    effect->string2parameter(6, (text = "0").data());
    reference->setParameter(52, 1.0f);
    reference->setParameter(5, 0.0f);
    reference->setParameter(6, 0.0f);
    const std::vector<float> in = toFloat(bassLine(44100.0, 0.2), 0.5);
    const std::vector<float> silence(in.size(), 0.0f);
    const Render a = render(*effect, in, silence, 256);
    const Render b = render(*reference, in, silence, 256);
    EXPECT_EQ(a.left, b.left);
    effect->setProgram(3);
    effect->setProgram(2);
    EXPECT_EQ(effect->getParameter(52), 1.0f);
}

TEST(EffectProgramTest, ProgramTwoIsCurrentAfterConstruction) {
    auto effect = makeEffect();
    EXPECT_EQ(effect->getProgram(), 2);
    char name[32];
    ASSERT_TRUE(effect->getProgramNameIndexed(0, 2, name));
    EXPECT_STREQ(name, "Big Classic Rig");
    EXPECT_EQ(effect->getParameter(3), 1.0f);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(effect->getParameter(i), factoryPrograms[2].values[i]);
    std::memset(name, 'x', sizeof name);
    EXPECT_FALSE(effect->getProgramNameIndexed(0, 20, name));
    EXPECT_FALSE(effect->getProgramNameIndexed(0, -1, name));
    EXPECT_EQ(name[0], 'x');
}

TEST(EffectProgramTest, SelectingAProgramAppliesItsValues) {
    auto effect = makeEffect();
    effect->setProgram(5);
    EXPECT_EQ(effect->getProgram(), 5);
    EXPECT_EQ(effect->getParameter(9), 0.785f);
    effect->setProgram(-1);
    effect->setProgram(20);
    EXPECT_EQ(effect->getProgram(), 5);
    EXPECT_EQ(effect->getParameter(9), 0.785f);
}

TEST(EffectProgramTest, EditsStayWithTheirProgram) {
    auto effect = makeEffect();
    effect->setParameter(9, 0.125f);
    effect->setProgram(7);
    EXPECT_EQ(effect->getParameter(9), factoryPrograms[7].values[9]);
    effect->setProgram(2);
    EXPECT_EQ(effect->getParameter(9), 0.125f);
}

// A host's program change reaches it as one display update once the values
// are in place, never as automation, and never from the audio thread.
TEST(EffectProgramTest, ProgramChangeAsksTheHostForADisplayUpdateOffTheAudioThread) {
    static std::vector<std::pair<VstInt32, std::thread::id>> requests; // updates, automates
    static float seen = 0.0f;
    Effect effect([](AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        if (opcode == audioMasterUpdateDisplay) seen = e->getParameter(e, 9);
        if (opcode == audioMasterUpdateDisplay || opcode == audioMasterAutomate)
            requests.emplace_back(opcode, std::this_thread::get_id());
        return 0;
    });
    const std::pair update(VstInt32{audioMasterUpdateDisplay}, std::this_thread::get_id());
    effect.dispatcher(effSetProgram, 0, 5, nullptr, 0.0f);
    EXPECT_EQ(requests, std::vector{update});
    EXPECT_EQ(seen, 0.785f);
    std::thread([&] {
        std::vector<float> in(64), out(64);
        float* channels[2] = {in.data(), out.data()};
        effect.processReplacing(channels, channels, 64);
        effect.dispatcher(effSetProgram, 0, 7, nullptr, 0.0f);
        effect.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); // still the audio thread
    }).join();
    EXPECT_EQ(requests.size(), 1u);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(requests, std::vector({update, update}));
}

// A host may process on a pool of threads that take turns; a program change
// made on any of them, outside its blocks, still waits for an idle elsewhere.
TEST(EffectProgramTest, EveryThreadThatRanABlockDefersTheDisplayUpdate) {
    static std::vector<std::thread::id> updates;
    Effect effect([](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        if (opcode == audioMasterUpdateDisplay) updates.push_back(std::this_thread::get_id());
        return 0;
    });
    const auto block = [&] {
        std::vector<float> in(64), out(64);
        float* channels[2] = {in.data(), out.data()};
        effect.processReplacing(channels, channels, 64);
    };
    const auto changeProgram = [&](VstIntPtr program) {
        effect.dispatcher(effSetProgram, 0, program, nullptr, 0.0f);
        effect.dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    };
    // Both pool threads are alive at once, so their identities differ.
    std::thread([&] {
        block();
        std::thread([&] {
            block();
            changeProgram(3);
        }).join();
        changeProgram(4); // the first thread, after the second ran the latest block
        block();
    }).join();
    EXPECT_TRUE(updates.empty());
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(updates, std::vector{std::this_thread::get_id()});
    EXPECT_EQ(effect.getProgram(), 4);

    // A thread whose only block is thousands of blocks old is no audio thread
    // any more: a thread that ended may pass its identity to one that never
    // runs a block, and that one's updates must not wait for good.
    updates.clear();
    std::thread::id stale;
    std::thread([&] {
        stale = std::this_thread::get_id();
        block();
        std::thread([&] {
            for (int i = 0; i < 5000; ++i)
                block();
        }).join();
        changeProgram(5);
    }).join();
    EXPECT_EQ(updates, std::vector{stale});
}

TEST(EffectProgramTest, RenamingKeepsTwentyFourCharactersAndTheValues) {
    auto effect = makeEffect();
    std::string name = "abcdefghijklmnopqrstuvwxyz0123";
    effect->setProgramName(name.data());
    char out[40];
    std::memset(out, 'x', sizeof out);
    effect->getProgramName(out);
    EXPECT_EQ(std::string(out), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(out[25], 'x');
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(effect->getParameter(i), factoryPrograms[2].values[i]);

    name = "Short";
    effect->setProgramName(name.data());
    effect->getProgramName(out);
    EXPECT_STREQ(out, "Short");
}

// The frame hands the engine the sum of the inputs and the parameters at block
// boundaries, and returns the engine's result as floats: nothing of its own.
// A new effect's engine is one given program 2 and some silence, however the
// effect was built; the engine's noise floor makes each point of that silence
// sound different, so the effect's own answer to silence tells which point.
// From there the two agree sample for sample, in blocks of different sizes.
TEST(EffectFrameTest, OutputEqualsTheEngineDrivenDirectly) {
    auto settledEngine = [](int silentSamples, std::vector<double>* heard) {
        auto engine = std::make_unique<Tarvex>();
        engine->SetFs(44100.0);
        applyFactoryProgram(*engine, 2);
        std::vector<double> silence(static_cast<size_t>(silentSamples), 0.0);
        std::vector<double> left(silence.size()), right(silence.size());
        engine->process(silence.data(), left.data(), right.data(), silentSamples);
        if (heard) *heard = left;
        return engine;
    };
    auto effect = makeEffect();
    const std::vector<float> zeros(512, 0.0f);
    const std::vector<float> heard = render(*effect, zeros, zeros, 512).left;
    std::vector<double> preRoll;
    settledEngine(88200, &preRoll);
    size_t at = 0;
    auto soundsLikeTheEffect = [&](size_t from) {
        for (size_t i = 0; i < heard.size(); ++i)
            if (static_cast<float>(preRoll[from + i]) != heard[i]) return false;
        return true;
    };
    while (at + heard.size() <= preRoll.size() && !soundsLikeTheEffect(at))
        ++at;
    ASSERT_LE(at + heard.size(), preRoll.size())
        << "a new effect sounds like no point of a settled engine's first two seconds";
    auto engine = settledEngine(static_cast<int>(at + heard.size()), nullptr);

    const std::vector<double> line = bassLine(44100.0, 0.5);
    const std::vector<float> left = toFloat(line, 0.6), right = toFloat(line, 0.3);
    std::vector<double> mono(256), l(256), r(256);
    for (size_t block = 0; block * 256 < left.size(); ++block) {
        const size_t from = block * 256;
        const int n = static_cast<int>(std::min<size_t>(256, left.size() - from));
        if (block == 40) { // a change between blocks reaches both at the same sample
            effect->setParameter(Param::driveA, 0.4f);
            engine->SetParameter(Param::driveA, 0.4f);
        }
        const Render out =
            render(*effect, std::vector<float>(left.begin() + from, left.begin() + from + n),
                   std::vector<float>(right.begin() + from, right.begin() + from + n), n);
        for (int i = 0; i < n; ++i)
            mono[i] = static_cast<double>(left[from + i]) + static_cast<double>(right[from + i]);
        const int first = n / 3;
        engine->process(mono.data(), l.data(), r.data(), first);
        engine->process(mono.data() + first, l.data() + first, r.data() + first, n - first);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(out.left[i], static_cast<float>(l[i])) << from + i;
            ASSERT_EQ(out.right[i], static_cast<float>(r[i])) << from + i;
        }
    }
}

TEST(EffectFrameTest, BypassSendsTheInputSumToBothOutputs) {
    auto effect = makeEffect();
    EXPECT_TRUE(effect->setBypass(true));
    EXPECT_FALSE(effect->isProcessing());
    const std::vector<float> x = toFloat(noise(300, 1), 0.5), y = toFloat(noise(300, 2), 0.25);
    const Render out = render(*effect, x, y, 300);
    for (size_t i = 0; i < x.size(); ++i) {
        const float sum = static_cast<float>(static_cast<double>(x[i]) + static_cast<double>(y[i]));
        ASSERT_EQ(out.left[i], sum);
        ASSERT_EQ(out.right[i], sum);
    }
    EXPECT_TRUE(effect->setBypass(false));
    const Render on = render(*effect, x, y, 300);
    EXPECT_NE(on.left, out.left);
}

TEST(EffectFrameTest, MonoHostHearsTheLeftChannelOfTheFirstInput) {
    auto mono = makeEffect();
    auto stereo = makeEffect();
    const std::vector<float> x = toFloat(bassLine(44100.0, 0.3), 0.5);
    const std::vector<float> zeros(x.size(), 0.0f);
    const Render reference = render(*stereo, x, zeros, 128);
    std::vector<float> out(x.size());
    for (size_t at = 0; at < x.size(); at += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, x.size() - at));
        float* inputs[2] = {const_cast<float*>(x.data() + at), nullptr};
        float* outputs[2] = {out.data() + at, nullptr};
        mono->processReplacing(inputs, outputs, n);
    }
    EXPECT_EQ(out, reference.left);
}

TEST(EffectFrameTest, InPlaceBuffersEqualSeparateOnes) {
    auto a = makeEffect();
    auto b = makeEffect();
    const std::vector<float> x = toFloat(bassLine(44100.0, 0.2), 0.5);
    const std::vector<float> y = toFloat(noise(x.size(), 3), 0.01);
    const Render separate = render(*a, x, y, 512);
    std::vector<float> l = x, r = y;
    for (size_t at = 0; at < l.size(); at += 512) {
        const int n = static_cast<int>(std::min<size_t>(512, l.size() - at));
        float* io[2] = {l.data() + at, r.data() + at};
        b->processReplacing(io, io, n);
    }
    EXPECT_EQ(l, separate.left);
    EXPECT_EQ(r, separate.right);
}

// A new effect takes blocks of up to 1024 samples without allocating, even as
// its first; a larger block grows the buffers once, and they never shrink, so
// no block up to the largest seen allocates again.
TEST(EffectFrameTest, WorkBuffersOnlyGrow) {
    auto effect = makeEffect();
    auto blockAllocates = [&](int n) {
        std::vector<float> in(static_cast<size_t>(n), 0.1f), out(in.size()), out2(in.size());
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out.data(), out2.data()};
        AllocationScope scope;
        effect->processReplacing(inputs, outputs, n);
        return scope.count() > 0;
    };
    EXPECT_FALSE(blockAllocates(1024));
    EXPECT_TRUE(blockAllocates(4096));
    for (int n : {512, 4096, 1, 4000})
        EXPECT_FALSE(blockAllocates(n)) << n;
    EXPECT_EQ(effect->getBufferSize(), 4096);
}

TEST(EffectFrameTest, EmptyBlockWritesNothing) {
    auto effect = makeEffect();
    float in[4] = {1, 1, 1, 1}, out[4] = {7, 7, 7, 7};
    float* inputs[2] = {in, in};
    float* outputs[2] = {out, out};
    effect->processReplacing(inputs, outputs, 0);
    effect->processReplacing(inputs, outputs, -5);
    for (float v : out)
        EXPECT_EQ(v, 7.0f);
}

TEST(EffectFrameTest, AccumulatingProcessAddsTheReplacingResult) {
    auto a = makeEffect();
    auto b = makeEffect();
    const std::vector<float> x = toFloat(bassLine(44100.0, 0.1), 0.5), zeros(x.size(), 0.0f);
    const Render replaced = render(*a, x, zeros, static_cast<int>(x.size()));
    std::vector<float> l(x.size(), 0.25f), r(x.size(), -0.5f);
    float* inputs[2] = {const_cast<float*>(x.data()), const_cast<float*>(zeros.data())};
    float* outputs[2] = {l.data(), r.data()};
    b->process(inputs, outputs, static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(l[i], 0.25f + replaced.left[i]);
        ASSERT_EQ(r[i], -0.5f + replaced.right[i]);
    }
}

TEST(EffectFrameTest, SampleRateReachesEngineAndBase) {
    auto effect = makeEffect();
    effect->setSampleRate(48000.0f);
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);

    // The engine now runs at 48 kHz: same output as an effect told so first.
    auto reference = makeEffect();
    reference->setSampleRate(48000.0f);
    const std::vector<float> x = toFloat(bassLine(48000.0, 0.2), 0.5), zeros(x.size(), 0.0f);
    EXPECT_EQ(render(*effect, x, zeros, 256).left, render(*reference, x, zeros, 256).left);

    effect->setSampleRate(0.0f);
    EXPECT_EQ(effect->getSampleRate(), 0.0f);
    const Render after = render(*effect, x, zeros, 256);
    for (float v : after.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(EffectFrameTest, IndicatorsReadTheEngineInSteps) {
    auto effect = makeEffect();
    EXPECT_EQ(effect->VUState(0), 0.0);
    EXPECT_EQ(effect->VUState(7), 0.0);
    effect->setProgram(19); // drives into the limiters
    const std::vector<float> x = toFloat(bassLine(44100.0, 0.5), 1.0), zeros(x.size(), 0.0f);
    render(*effect, x, zeros, 512);
    bool anyLit = false;
    for (int which = 1; which <= 6; ++which) {
        const double v = effect->VUState(which);
        EXPECT_TRUE(v == 0.0 || std::abs(v - 1.0 / 3.0) < 1e-12 ||
                    std::abs(v - 2.0 / 3.0) < 1e-12 || v == 1.0)
            << which << " " << v;
        anyLit = anyLit || v > 0.0;
    }
    EXPECT_TRUE(anyLit);
}

TEST(EffectFrameTest, IndicatorsAfterSilenceReadAsTheEngineDoesAfterHearingIt) {
    // Two effects hear the same loud passage, which lights all six at the
    // top; one of them then hears silence, which the other's reading after as
    // long must match every 50 ms (at most 2 ms off, where a threshold is
    // crossed right then) until all six are at rest.
    auto heard = makeEffect(), told = makeEffect();
    const std::vector<float> x = toFloat(bassLine(44100.0, 0.5), 3.0);
    for (Effect* effect : {heard.get(), told.get()}) {
        effect->setProgram(0);
        render(*effect, x, x, 512);
    }
    for (int which = 1; which <= 6; ++which)
        ASSERT_EQ(told->VUState(which), 1.0) << which;
    const std::vector<float> silence(2205, 0.0f);
    for (int step = 1; step <= 16; ++step) {
        render(*heard, silence, silence, 512);
        const double t = 0.05 * step;
        for (int which = 1; which <= 6; ++which) {
            EXPECT_LE(told->VUState(which, t + 0.002), heard->VUState(which)) << which << " " << t;
            EXPECT_GE(told->VUState(which, t - 0.002), heard->VUState(which)) << which << " " << t;
        }
    }
    for (int which = 1; which <= 6; ++which)
        EXPECT_EQ(told->VUState(which, 0.8), 0.0) << which;
}

TEST(EffectFrameTest, TheTunerSwitchedOnWhileTheAudioThreadRunsStartsListening) {
    // The effect sizes the tuner's history when it is first switched on, on
    // the switching thread, while blocks keep coming on the audio thread: they
    // come until the switch is seen, however late that thread runs, and for
    // 300 more.
    auto effect = makeEffect();
    std::atomic<bool> switched{false};
    std::jthread editor([&] {
        effect->setTunerOn(true);
        switched.store(true);
    });
    std::vector<float> left(512), right(512, 0.0f), out0(512), out1(512);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const Deadline deadline;
    int blocksAfter = 0;
    for (long at = 0; blocksAfter < 300 && !deadline.passed(); at += 512) {
        for (long i = 0; i < 512; ++i) // 110 Hz
            left[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 110.0 * (at + i) / 44100.0));
        effect->processReplacing(inputs, outputs, 512);
        if (switched.load()) ++blocksAfter;
    }
    ASSERT_EQ(blocksAfter, 300);
    int note = -1;
    double meter = 0.0;
    char name[16];
    effect->tuner.GetReading(&note, &meter, name);
    EXPECT_EQ(note, Tuner::binOfA - 24);
}

TEST(EffectFrameTest, TunerHearsTheInputOnlyWhenOnAndAlsoWhenBypassed) {
    auto effect = makeEffect();
    const std::vector<float> a = toFloat(sine(110.0, 44100.0, 66150), 0.4), zeros(a.size(), 0.0f);
    int note = -1;
    double meter = 0.0;
    char name[16];
    render(*effect, a, zeros, 512);
    effect->tuner.GetReading(&note, &meter, name);
    EXPECT_STREQ(name, "--") << "an untouched tuner reads nothing";

    effect->setTunerOn(true);
    effect->setBypass(true);
    render(*effect, a, zeros, 512);
    effect->tuner.GetReading(&note, &meter, name);
    EXPECT_EQ(note, Tuner::binOfA - 24); // 110 Hz, two octaves below 440 Hz
}

TEST(EffectFrameTest, OutputRecoversAfterNonFiniteInput) {
    auto effect = makeEffect();
    effect->setProgram(13); // chorus and reverb on: long memories
    const int block = 441;
    std::vector<float> in(block), out0(block), out1(block);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    for (int b = 0; b < 20; ++b) {
        for (int i = 0; i < block; ++i)
            in[i] = (b == 5) ? (i % 3 == 0 ? static_cast<float>(kNaN)
                                           : (i % 3 == 1 ? static_cast<float>(kInfinity) : 1e30f))
                             : static_cast<float>(0.3 * std::sin(0.05 * (b * block + i)));
        effect->processReplacing(inputs, outputs, block);
        if (b >= 6) {
            for (int i = 0; i < block; ++i) {
                ASSERT_TRUE(std::isfinite(out0[i])) << b;
                ASSERT_TRUE(std::isfinite(out1[i])) << b;
            }
        }
    }
}

TEST(EffectFrameTest, AudioPathAllocatesNothingAfterWarmUp) {
    auto effect = makeEffect();
    std::vector<float> in(2048, 0.0f), out0(2048), out1(2048);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(0.2 * std::sin(0.03 * i));
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    effect->processReplacing(inputs, outputs, 2048);
    std::mt19937 random(5);
    AllocationScope scope;
    for (int b = 0; b < 200; ++b) {
        if (b % 50 == 10) effect->setProgram(b % 20);
        effect->setParameter(static_cast<int>(random() % kNumParams),
                             std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        effect->processReplacing(inputs, outputs, 1 + static_cast<int>(random() % 2048));
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(EffectFrameTest, TheFirstBlockAfterAnAnnouncedBlockSizeAllocatesNothing) {
    // Announced before the rate and after it, at rates with each oversampling
    // factor, and larger than the buffers the effect starts with.
    struct Order {
        float rate;
        int block;
        bool sizeFirst;
    };
    for (const Order order : {Order{48000.0f, 4096, false}, Order{96000.0f, 3000, false},
                              Order{44100.0f, 2500, true}, Order{192000.0f, 777, true}}) {
        auto effect = makeEffect();
        if (order.sizeFirst) effect->setBlockSize(order.block);
        effect->setSampleRate(order.rate);
        if (!order.sizeFirst) effect->setBlockSize(order.block);
        const size_t n = static_cast<size_t>(order.block);
        std::vector<float> in(2 * n), out0(2 * n), out1(2 * n);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.3 * std::sin(0.01 * static_cast<double>(i)));
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        {
            AllocationScope scope;
            effect->processReplacing(inputs, outputs, order.block);
            EXPECT_EQ(scope.count(), 0u) << order.rate << " Hz, " << order.block;
        }
        // A larger block than announced still works (the buffers grow).
        effect->processReplacing(inputs, outputs, 2 * order.block);
        for (size_t i = 0; i < 2 * n; ++i)
            ASSERT_TRUE(std::isfinite(out0[i]) && std::isfinite(out1[i]));
    }
}

TEST(EffectFrameTest, AFreshInstanceSoundsLikeOneThatHasRunOnSilence) {
    // No glide from the engine's own defaults into program 2 may be heard at
    // the start, at the rate the effect is built with or after a rate change.
    const auto line = bassLine(48000.0, 0.3);
    const auto firstFiftyMs = [&](double fs, double silentSeconds) {
        auto effect = makeEffect();
        if (fs != 44100.0) effect->setSampleRate(static_cast<float>(fs));
        const int n = static_cast<int>(0.05 * fs);
        std::vector<float> in(line.size()), out0(in.size()), out1(in.size());
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        for (int done = 0; done < static_cast<int>(silentSeconds * fs); done += 256)
            effect->processReplacing(inputs, outputs, 256); // in is silent still
        for (size_t i = 0; i < line.size(); ++i)
            in[i] = static_cast<float>(0.5 * line[i]);
        for (int start = 0; start < n; start += 256) {
            float* blockIn[2] = {in.data() + start, in.data() + start};
            float* blockOut[2] = {out0.data() + start, out1.data() + start};
            effect->processReplacing(blockIn, blockOut, 256);
        }
        return rms(std::vector<double>(out0.begin(), out0.begin() + n));
    };
    for (double fs : {44100.0, 48000.0}) {
        const double fresh = firstFiftyMs(fs, 0.0);
        const double rested = firstFiftyMs(fs, 1.0);
        EXPECT_NEAR(toDecibels(fresh / rested), 0.0, 0.1) << fs;
    }
}

// A host opening a saved project creates the effect, restores its values
// (one by one, as a program, by typed values, while bypassed) and plays: from
// its first block the effect must sound as the same state does after a long
// silent pre-roll, not glide in from the program it was built on.
TEST(EffectFrameTest, AStateRestoredBeforeTheFirstBlockPlaysAsItselfFromThatBlock) {
    constexpr double fs = 48000.0;
    constexpr int block = 256;
    const std::vector<float> input = toFloat(bassLine(fs, 0.3), 0.5);
    using Restore = std::function<void(Effect&)>;
    // The first 0.3 s after the restore and `preRoll` seconds of silence.
    const auto play = [&](const Restore& restore, double preRoll) {
        auto effect = makeEffect();
        effect->setSampleRate(static_cast<float>(fs));
        effect->setBlockSize(block);
        effect->resume();
        restore(*effect);
        const std::vector<float> silence(static_cast<size_t>(preRoll * fs));
        render(*effect, silence, silence, block);
        effect->setBypass(false);
        const Render out = render(*effect, input, input, block);
        std::vector<double> both(out.left.begin(), out.left.end());
        both.insert(both.end(), out.right.begin(), out.right.end());
        return both;
    };
    const auto quietMixers = [](Effect& effect) {
        // The chorus's sweep and the reverb's tail move on through a pre-roll.
        effect.setParameter(Param::chorus_enable, 0.0f);
        effect.setParameter(Param::reverb_enable, 0.0f);
    };
    const auto values = [&](const float* v) {
        return [v, quietMixers](Effect& effect) {
            for (int i = 0; i < kNumParams; ++i)
                effect.setParameter(i, v[i]);
            quietMixers(effect);
        };
    };
    std::vector<std::pair<std::string, Restore>> restores;
    for (int p = 0; p < kNumPrograms; ++p) {
        restores.emplace_back("program " + std::to_string(p), [p, quietMixers](Effect& effect) {
            effect.setProgram(p);
            quietMixers(effect);
        });
        restores.emplace_back("values of program " + std::to_string(p),
                              values(factoryPrograms[p].values));
    }
    std::mt19937 random(32);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<float>> states(4, std::vector<float>(kNumParams));
    for (auto& state : states) {
        std::generate(state.begin(), state.end(), [&] { return unit(random); });
        restores.emplace_back("random values", values(state.data()));
    }
    // Channels turned down: the program the effect was built on must not burst in.
    restores.emplace_back("typed values", [quietMixers](Effect& effect) {
        for (int index : {Param::gainA, Param::gainB, Param::master_volume}) {
            std::string text = "0.02";
            effect.string2parameter(index, text.data());
        }
        quietMixers(effect);
    });
    restores.emplace_back("values while bypassed", [&](Effect& effect) {
        effect.setBypass(true);
        values(factoryPrograms[13].values)(effect);
        std::vector<float> bypassed(input.begin(), input.begin() + 4 * block);
        render(effect, bypassed, bypassed, block);
    });

    for (const auto& [what, restore] : restores) {
        const std::vector<double> first = play(restore, 0.0);
        const std::vector<double> rested = play(restore, 1.0);
        double difference = 0.0;
        for (size_t i = 0; i < first.size(); ++i)
            difference = std::max(difference, std::fabs(first[i] - rested[i]));
        EXPECT_LT(toDecibels(difference / peak(rested)), -60.0) << what;
    }
}

// Called from one thread the effect does what the engine does: a value the
// engine refuses, sent after an accepted one within the same block, leaves
// the accepted one to play.
TEST(EffectFrameTest, ARefusedValueNeverUndoesAnAcceptedOne) {
    const float nan = std::nanf("");
    struct Pair {
        int index;
        float accepted, refused;
    };
    const Pair pairs[] = {
        {Param::mode, 1.0f, 1.6f},
        {Param::channel_select, 0.0f, 1.5f},
        {Param::cabinet, 1.0f, 1.2f},
        {Param::gainA, 0.95f, 1.5f},
        {Param::midsA_frequency, 0.95f, 0.0f},
        {Param::compressorA_enable, 0.0f, nan},
        {Param::reverb_level, 1.0f, nan},
    };
    const std::vector<float> input = toFloat(bassLine(44100.0, 0.2), 0.5);
    enum Sent { nothing, accepted, acceptedThenRefused };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.index);
        const auto play = [&](Sent sent) {
            auto effect = makeEffect();
            effect->setProgram(13);
            effect->setParameter(Param::reverb_enable, 1.0f);
            effect->setParameter(pair.index, 1.0f - pair.accepted); // the other end
            render(*effect, input, input, 512);
            if (sent != nothing) effect->setParameter(pair.index, pair.accepted);
            if (sent == acceptedThenRefused) effect->setParameter(pair.index, pair.refused);
            return render(*effect, input, input, 512).left;
        };
        const std::vector<float> heard = play(accepted);
        ASSERT_NE(heard, play(nothing)) << "the accepted value is heard";
        EXPECT_EQ(play(acceptedThenRefused), heard);
    }
}

} // namespace
