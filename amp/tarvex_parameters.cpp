// The engine parameters' slots: one row per parameter, in index order, with
// its acceptance rule and its field of TarvexParameters.
#include "amp/tarvex_parameters.h"

#include "dsp/mapping.h"

#include <climits>
#include <cmath>

namespace {

using Rule = ParameterSlot::Rule;
using P = TarvexParameters;

// A switch slot: only `flag` is set and choices stays 0.
constexpr ParameterSlot onOff(int index, bool P::*field) {
    return {index, Rule::Switch, 0, field, nullptr, nullptr};
}
// A choice slot of `choices` steps, stored through `choice`.
constexpr ParameterSlot choice(int index, int choices, int P::*field) {
    return {index, Rule::Choice, choices, nullptr, field, nullptr};
}
// A double-valued slot whose acceptance follows `rule`.
constexpr ParameterSlot number(int index, Rule rule, double P::*field) {
    return {index, rule, 0, nullptr, nullptr, field};
}

// One row per host parameter, in index order.
constexpr ParameterSlot hostSlots[Param::count] = {
    choice(Param::mode, kModeChoices, &P::mode),
    number(Param::crossover_frequency, Rule::Plain, &P::crossover_frequency),
    onOff(Param::invertB_enable, &P::invertB_enable),
    choice(Param::channel_select, kChannelSelectChoices, &P::channel_select),
    onOff(Param::compressorA_enable, &P::compressorA_enable),
    number(Param::compressorA_amount, Rule::Bounded, &P::compressorA_amount),
    number(Param::compressorA_attack, Rule::Bounded, &P::compressorA_attack),
    number(Param::gainA, Rule::Bounded, &P::gainA),
    onOff(Param::boostA_enable, &P::boostA_enable),
    number(Param::bassA, Rule::Plain, &P::bassA),
    number(Param::midsA, Rule::Plain, &P::midsA),
    number(Param::midsA_frequency, Rule::Positive, &P::midsA_frequency),
    number(Param::trebleA, Rule::Plain, &P::trebleA),
    number(Param::driveA, Rule::Plain, &P::driveA),
    number(Param::clippingA, Rule::Bounded, &P::clippingA),
    onOff(Param::compressorB_enable, &P::compressorB_enable),
    number(Param::compressorB_amount, Rule::Bounded, &P::compressorB_amount),
    number(Param::compressorB_attack, Rule::Bounded, &P::compressorB_attack),
    number(Param::gainB, Rule::Bounded, &P::gainB),
    onOff(Param::boostB_enable, &P::boostB_enable),
    number(Param::bassB, Rule::Plain, &P::bassB),
    number(Param::midsB, Rule::Plain, &P::midsB),
    number(Param::midsB_frequency, Rule::Positive, &P::midsB_frequency),
    number(Param::trebleB, Rule::Plain, &P::trebleB),
    number(Param::driveB, Rule::Plain, &P::driveB),
    number(Param::clippingB, Rule::Bounded, &P::clippingB),
    number(Param::mixAB, Rule::Bounded, &P::mixAB),
    onOff(Param::chorus_enable, &P::chorus_enable),
    number(Param::chorus_level, Rule::Bounded, &P::chorus_level),
    number(Param::chorus_speed, Rule::Bounded, &P::chorus_speed),
    number(Param::chorus_cutoff, Rule::Bounded, &P::chorus_cutoff),
    onOff(Param::reverb_enable, &P::reverb_enable),
    number(Param::reverb_level, Rule::Bounded, &P::reverb_level),
    number(Param::reverb_decay, Rule::Bounded, &P::reverb_decay),
    number(Param::reverb_damping, Rule::Bounded, &P::reverb_damping),
    number(Param::eq_band1, Rule::Plain, &P::eq_band1),
    number(Param::eq_band2, Rule::Plain, &P::eq_band2),
    number(Param::eq_band3, Rule::Plain, &P::eq_band3),
    number(Param::eq_band4, Rule::Plain, &P::eq_band4),
    number(Param::eq_band5, Rule::Plain, &P::eq_band5),
    number(Param::eq_band6, Rule::Plain, &P::eq_band6),
    number(Param::eq_band7, Rule::Plain, &P::eq_band7),
    number(Param::eq_band8, Rule::Plain, &P::eq_band8),
    number(Param::eq_band9, Rule::Plain, &P::eq_band9),
    number(Param::eq_band10, Rule::Plain, &P::eq_band10),
    number(Param::eq_band11, Rule::Plain, &P::eq_band11),
    number(Param::eq_band12, Rule::Plain, &P::eq_band12),
    number(Param::eq_level, Rule::Plain, &P::eq_level),
    onOff(Param::eq_enable, &P::eq_enable),
    number(Param::bright, Rule::Bounded, &P::bright),
    number(Param::deep, Rule::Bounded, &P::deep),
    choice(Param::cabinet, kCabinetChoices, &P::cabinet),
    number(Param::master_volume, Rule::Plain, &P::master_volume),
};
// Breaks the build if a row is missing or out of place.
static_assert(rowsInIndexOrder(hostSlots));

// Kept outside the table because its index, count + 1, lies past the table's end.
constexpr ParameterSlot powerSlot = onOff(Param::power, &P::power);

} // namespace

bool ParameterSlot::accepts(double value) const {
    switch (rule) {
    case Rule::Switch:
        // Infinities pass and are read like any other number; only NaN is refused.
        return !std::isnan(value);
    case Rule::Bounded:
        // NaN fails both comparisons and is refused.
        return value >= 0.0 && value <= 1.0;
    case Rule::Plain:
        // A host's NaN or infinity would be stored and saved with the
        // project; it is refused like any other unusable value.
        return std::isfinite(value);
    case Rule::Positive:
        // Zero, negatives, infinity and NaN are refused.
        return value > 0.0 && std::isfinite(value);
    case Rule::Choice: {
        const int step = position(value, choices); // INT_MIN: not a number, or far outside
        // The INT_MIN test comes first, so step - 1 cannot overflow. As unsigned, step 0 wraps to
        // a huge value and is refused. With choices 3, steps 1 to 3 pass and step 4 (3 after the
        // subtraction) is refused.
        return step != INT_MIN && static_cast<unsigned>(step - 1) < static_cast<unsigned>(choices);
    }
    }
    // Reached only by a rule value outside the enumeration.
    return false;
}

const ParameterSlot* parameterSlot(int index) {
    // Power is tested first because its index lies outside the table's range.
    if (index == Param::power) return &powerSlot;
    // The unsigned cast turns negative indices into huge ones, so a single test refuses those,
    // Param::count and anything above it.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(Param::count)) return nullptr;
    return &hostSlots[index];
}

double* doubleField(TarvexParameters& p, int index) {
    const ParameterSlot* slot = parameterSlot(index);
    // Null for an unknown index and for switch or choice slots, whose `number` is null.
    return slot != nullptr && slot->number != nullptr ? &(p.*slot->number) : nullptr;
}
