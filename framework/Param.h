#pragma once
// One plug-in parameter: its declared properties and its current value as one atomic double.

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelvo {

// The declaration kinds; each fixes the label, the shape and whether the value is stepped.
enum class ParamKind { Switch, List, Gain, Frequency, Percentage };

enum class ParamShape { Linear, Exponential };

// Flag 1: the host may not automate the parameter.
inline constexpr int kParamFlagCannotAutomate = 1;
// Flag 16: carried with a declaration for the plug-in's own bookkeeping; no host acts on it.
inline constexpr int kParamFlagMeta = 16;

// A parameter's declaration as plain data, so a plug-in can keep all of them in one table.
// For a switch, min/max/step are 0/1/1; for a list they are 0/(texts - 1)/1 (the kind fills them in).
struct ParamDecl {
    std::string_view name;
    ParamKind kind;
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    double step = 1.0;
    int flags = 0;
    std::span<const std::string_view> texts{}; // list texts in value order; empty for other kinds
    // What hosts' generic interfaces show besides the control itself: the section of the plug-in it
    // belongs to (numbered by the plug-in), a one-line description, and whether changing it interrupts
    // the sound.
    int section = 0;
    std::string_view comment{};
    bool interruptsSound = false;
};

std::string_view KindName(ParamKind kind);

class Param {
public:
    // Declaration (host thread, during construction): the default becomes the current value.
    explicit Param(const ParamDecl& decl);

    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const std::string& Name() const { return name; }
    const std::string& Label() const { return label; }
    const std::string& Group() const { return group; }
    ParamKind Kind() const { return kind; }
    ParamShape Shape() const { return shape; }
    double Min() const { return min; }
    double Max() const { return max; }
    double Default() const { return defaultValue; }
    double Step() const { return step; }
    bool Stepped() const { return stepped; }
    int Flags() const { return flags; }
    bool Automatable() const { return (flags & kParamFlagCannotAutomate) == 0; }
    const std::vector<std::string>& DisplayTexts() const { return texts; }

    // Display text of a value (switches and lists), or empty when the value has none.
    std::string_view DisplayText(double value) const;

    // Current value in the parameter's unit (any thread).
    double Value() const noexcept { return value.load(std::memory_order_relaxed); }
    // Stores a value: stepped values rounded to whole steps, then clamped (any thread).
    void Set(double v) noexcept { value.store(Constrain(v), std::memory_order_relaxed); }
    // Normalised 0..1 form of the current value (any thread).
    double Normalised() const noexcept { return ToNormalised(Value()); }
    // Stores the value of a normalised position (any thread).
    void SetNormalised(double n) noexcept { Set(FromNormalised(n)); }

    double ToNormalised(double v) const noexcept;
    double FromNormalised(double n) const noexcept;
    // Rounded to whole steps when stepped, then clamped to the range.
    double Constrain(double v) const noexcept;

private:
    std::string name;
    std::string label;
    std::string group;
    ParamKind kind;
    ParamShape shape;
    double min;
    double max;
    double step;
    bool stepped;
    int flags;
    std::vector<std::string> texts;
    double defaultValue;
    std::atomic<double> value;
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads values without locks");
};

} // namespace brelvo
