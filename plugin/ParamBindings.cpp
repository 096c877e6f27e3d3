// The binding rows. Their order is the order of effects: at creation and at every reset the setters
// run row by row, each row on both channels' objects.
#include "plugin/ParamBindings.h"

#include "framework/PluginBase.h"
#include "plugin/ParamMath.h"

namespace brelvo {

double BindingTarget::Value(int index) const noexcept
{
    return plugin.GetParam(index).Value();
}

double BindingTarget::Normalised(int index) const noexcept
{
    return plugin.GetParam(index).Normalised();
}

bool BindingTarget::On(int index) const noexcept
{
    return IsOn(Value(index));
}

int BindingTarget::ListValue() const noexcept
{
    // Compared without sign, so a position before the list falls outside as well.
    const auto i = static_cast<unsigned>(ListIndex(value));
    return i < listValues.size() ? listValues[i] : 0;
}

namespace {

// A setter that runs `F` (object, target) on one object of every channel's strip.
template <auto Part, typename F>
constexpr Setter OnEach(F)
{
    return [](const BindingTarget& t) {
        for (ChannelStrip& strip : t.strips)
            F{}((strip.*Part)(), t);
    };
}
constexpr AnalogStage& (ChannelStrip::*kInput)() noexcept = &ChannelStrip::InputStage;
constexpr AnalogStage& (ChannelStrip::*kOutput)() noexcept = &ChannelStrip::OutputStage;
constexpr adc& (ChannelStrip::*kAdc)() noexcept = &ChannelStrip::Adc;
constexpr dac& (ChannelStrip::*kDac)() noexcept = &ChannelStrip::Dac;

// A stage hisses only while it is enabled.
template <int Enabled, int Hiss>
struct SetHiss {
    void operator()(AnalogStage& stage, const BindingTarget& t) const noexcept
    {
        stage.SetHissOn(t.On(Enabled) && t.On(Hiss));
    }
};
template <int Enabled, int Hiss>
struct SetEnabled {
    void operator()(AnalogStage& stage, const BindingTarget& t) const noexcept
    {
        stage.SetBypass(!t.On(Enabled));
        SetHiss<Enabled, Hiss>{}(stage, t);
    }
};
template <int Drive>
struct SetHeadroom {
    void operator()(AnalogStage& stage, const BindingTarget& t) const noexcept
    {
        stage.SetHeadroom(HeadroomForDrive(t.Normalised(Drive)));
    }
};

template <EmphasisPair::Band Band>
void SetShelfFrequency(const BindingTarget& t)
{
    t.emphasis.SetFrequency(Band, t.value);
}
template <EmphasisPair::Band Band>
void SetShelfGain(const BindingTarget& t)
{
    t.emphasis.SetGain(Band, t.value);
}

// Shared by "Input Gain" and "Link I/O gain", which both set the input gain and run its link.
constexpr Setter kInputGains =
    OnEach<kInput>([](AnalogStage& s, const BindingTarget& t) { s.SetGain(DbToFactor(t.Value(kInputGain))); });
// Both gains span -15 to 15 dB linearly: the mirrored position is the negated gain.
constexpr ParamLink kIoGainLink{.from = kInputGain, .to = kOutputGain, .by = kLinkIoGain, .mirrored = true};

constexpr unsigned kEveryTime = kAtChange | kAtReset;
constexpr unsigned kEmphasisValue = kAtCreation | kAtChange | kRedesign | kAtReset;

constexpr std::array<ParamBinding, kNumParams> kRows = {{
    // The chain reads the converters' on/off switches from the snapshot.
    {kAdcEnabled},
    {kAdcBitReductionEnabled, kAtChange,
     OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setBitReductionOn(IsOn(t.value)); })},
    {kAdcBitDepth, kEveryTime, OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setBitDepth(t.ListValue()); }),
     kBitDepthList.values},
    {kAdcResampleEnabled, kEveryTime,
     OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setResampleOn(IsOn(t.value)); })},
    {kAdcResampleInterpolation, kEveryTime,
     OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setInterpolation(ListIndex(t.value)); })},
    {kAdcResampleFreq, kEveryTime | kRedesign,
     OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setRates(t.rate, t.ListValue()); }), kResampleFreqList.values},
    {kAdcAntialiasEnabled, kEveryTime,
     OnEach<kAdc>([](adc& a, const BindingTarget& t) { a.setAntiAliasOn(IsOn(t.value)); })},
    {kDacEnabled},
    {kDacBitReductionEnabled, kAtChange,
     OnEach<kDac>([](dac& d, const BindingTarget& t) { d.setBitReductionOn(IsOn(t.value)); })},
    {kDacBitDepth, kEveryTime, OnEach<kDac>([](dac& d, const BindingTarget& t) { d.setBitDepth(t.ListValue()); }),
     kBitDepthList.values},
    {kDacDitherLevel, kEveryTime,
     OnEach<kDac>([](dac& d, const BindingTarget& t) { d.setNoiseLevel(DbToFactor(t.value)); })},
    {kInputGain, kAtCreation | kAtChange, kInputGains, {}, kIoGainLink},
    {kInputDrive, kAtCreation | kEveryTime, OnEach<kInput>(SetHeadroom<kInputDrive>{})},
    {kInputHiss, kEveryTime, OnEach<kInput>(SetHiss<kInputEnabled, kInputHiss>{})},
    {kInputEnabled, kEveryTime, OnEach<kInput>(SetEnabled<kInputEnabled, kInputHiss>{})},
    {kOutputGain, kAtCreation | kAtChange,
     OnEach<kOutput>([](AnalogStage& s, const BindingTarget& t) { s.SetGain(DbToFactor(t.value)); })},
    {kOutputDrive, kAtCreation | kEveryTime, OnEach<kOutput>(SetHeadroom<kOutputDrive>{})},
    {kOutputHiss, kEveryTime, OnEach<kOutput>(SetHiss<kOutputEnabled, kOutputHiss>{})},
    {kOutputEnabled, kEveryTime, OnEach<kOutput>(SetEnabled<kOutputEnabled, kOutputHiss>{})},
    // Both frequencies share range and mapping: the same position is the same frequency. Only the page
    // moves the de-emphasis frequency: host automation and restores set both on their own.
    {kPreEmphasisFreq,
     kEmphasisValue,
     SetShelfFrequency<EmphasisPair::kPre>,
     {},
     {.from = kPreEmphasisFreq, .to = kDeEmphasisFreq, .by = kLinkEmphasis, .editorOnly = true}},
    {kPreEmphasisGain,
     kEmphasisValue,
     SetShelfGain<EmphasisPair::kPre>,
     {},
     {.from = kPreEmphasisGain, .to = kDeEmphasisGain, .by = kLinkEmphasis, .mirrored = true}},
    {kDeEmphasisFreq, kEmphasisValue, SetShelfFrequency<EmphasisPair::kDe>},
    {kDeEmphasisGain, kEmphasisValue, SetShelfGain<EmphasisPair::kDe>},
    // The link switches act with the next change of the parameters they link.
    {kLinkEmphasis},
    // The instance chooses the factor, reports the latency and restarts the chain.
    {kOversampling},
    {kLinkIoGain, kAtChange, kInputGains, {}, kIoGainLink},
}};

constexpr bool RowsAreWellFormed()
{
    for (int i = 0; i < kNumParams; ++i) {
        const ParamBinding& row = kRows[static_cast<std::size_t>(i)];
        const ParamDecl& decl = kParamTable[static_cast<std::size_t>(i)];
        if (row.index != i)
            return false; // in index order
        if ((row.when & kRedesign) != 0 && (row.when & kAtChange) == 0)
            return false;
        if (!row.listValues.empty() && row.listValues.size() != decl.texts.size())
            return false; // a value a text
        if (row.link.to >= 0 && kParamTable[static_cast<std::size_t>(row.link.by)].kind != ParamKind::Switch)
            return false;
    }
    return true;
}
static_assert(RowsAreWellFormed());
// Pending re-designs are one bit per parameter, beside the instance's own two.
static_assert(kNumParams <= 30);

} // namespace

const std::array<ParamBinding, kNumParams> kParamBindings = kRows;

} // namespace brelvo
