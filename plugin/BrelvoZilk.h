#pragma once
// The BrelvoZilk plug-in: one object per plug-in instance, the glue between the framework and its
// parts (a channel strip per channel, the emphasis pair, the oversampler). How each parameter
// reaches the parts is in ParamBindings.cpp.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "dsp/oversampling/OversampleChain.h"
#include "framework/PluginBase.h"
#include "plugin/ChannelStrip.h"
#include "plugin/EmphasisPair.h"
#include "plugin/Identity.h"
#include "plugin/MeterPeaks.h"
#include "plugin/ParamBindings.h"
#include "plugin/ParamSnapshot.h"
#include "plugin/Params.h"

namespace brelvo {

class BrelvoZilk : public PluginBase {
public:
    // Objects per channel; the channel layouts ("1-1 2-2") never connect more.
    static constexpr int kMaxChannels = 2;
    // The oversampler is sized once for 4x and blocks of this many frames; longer host blocks run in
    // pieces of this size, so no block size or factor change allocates while processing.
    static constexpr int kMaxBlockFrames = 8192;

    // Host thread that creates the instance, through CreatePluginInstance.
    explicit BrelvoZilk(const InstanceInfo& info);
    // Host thread that removes the instance.
    ~BrelvoZilk() override;

    // Thread of the change (see ParamSource).
    void ApplyParamChange(int index, int source, int sampleOffset) override;
    // Same thread as the ApplyParamChange before it; nothing to do.
    void EditorParamChanged(int index, int source) override;
    // Audio thread.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override;
    // Host thread (audio thread on the AAX profile's block growth), or the thread of an oversampling
    // change. While processing, the audio thread runs it at the start of the next block.
    void ResetForSampleRate() override;
    // Host thread, after the host stopped processing.
    void ProcessingStopped() override;
    // Saving thread: appends the state chunk (StateChunk.cpp).
    bool WriteStateChunk(ByteChunk& chunk) override;
    // Restoring thread: applies a whole valid chunk at pos, or nothing; returns the position after it.
    int ReadStateChunk(const ByteChunk& chunk, int pos) override;

    // Settings files in the user's application-data folder (SettingsFiles.cpp); never the audio thread.
    void WriteSettingsFile(std::string content, std::string name, std::string extension);
    void ReadSettingsFiles();

    // EditorBridge.cpp, UI thread: the editor-initialisation callback's body, then the framework's
    // editor operations.
    void LoadEditorPage();
    void SendEditorStartup() override;
    void EditorClosed() override;
    void SendMeterLevels() override;
    bool HandleEditorMessage(int msgTag, int controlTag, int dataSize, const void* data) override;
    // Who reads the meters: the editor page's idle tick, and the host's own reading (the LV2 meter
    // ports, the command's render summary). Each gathers its own peaks, so neither takes the other's.
    enum class MeterReader { Editor, Host };
    static constexpr int kMeterReaders = 2;
    // The levels the two meters show, in dB.
    struct MeterLevels {
        double input;
        double output;
    };
    // The reader's thread (the audio thread included: no allocation, no lock): the largest level of
    // every connected channel over every block processed since this reader last took them, -120 dB
    // when there was none.
    MeterLevels TakeMeterLevels(MeterReader reader) noexcept;

    // Which changes the links follow: every change by default, as the plug-in formats have it. A host
    // whose controls must show what it renders (LV2: its ports are the truth at every cycle) lets them
    // follow the editor alone, which writes the linked value to the host as a change of its own. Host
    // thread, before processing starts.
    enum class LinksFollow { EveryChange, EditorAlone };
    void SetLinksFollow(LinksFollow changes) noexcept { linksFollow.store(changes, std::memory_order_relaxed); }

    const ParamSnapshot& Snapshot() const { return snapshot; }
    int ConnectedChannels() const { return connectedChannels.load(std::memory_order_relaxed); }
    int PreparedBlockSize() const { return preparedBlockSize.load(std::memory_order_relaxed); }
    int WholeSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int OversamplingFactor() const { return oversamplingFactor.load(std::memory_order_relaxed); }
    // Keeps an oversampling change and an editor resize apart; never taken on the audio thread.
    std::recursive_mutex& InstanceLock() { return instanceLock; }

    // The processing objects of channel c (0 or 1), for the meters and for inspection. Their settings
    // and meter values may be read on any thread.
    const AnalogStage& InputStage(int c) const { return Strip(c).InputStage(); }
    const AnalogStage& OutputStage(int c) const { return Strip(c).OutputStage(); }
    const adc& Adc(int c) const { return Strip(c).Adc(); }
    const dac& Dac(int c) const { return Strip(c).Dac(); }
    // The emphasis bands, for inspection: settings on any thread, designs while no block runs.
    const FilterBand& PreEmphasisBand() const { return emphasis.PreBand(); }
    const FilterBand& DeEmphasisBand() const { return emphasis.DeBand(); }

private:
    // Re-designs that must not overlap a block: applied at once while the instance is not processing,
    // else by the audio thread at the start of the next block. Bit i stands for parameter i's binding;
    // the instance's own two make every set-up of the bits below them.
    static constexpr unsigned kRedesignReset = 1u << 30;
    static constexpr unsigned kRedesignOversampling = 1u << 31;
    static constexpr unsigned RedesignOf(int index) { return 1u << index; }

    const ChannelStrip& Strip(int c) const { return strips[static_cast<std::size_t>(c)]; }

    // SignalPath.cpp
    // Audio thread: one oversampled slice with the block's SliceSettings, in place in `inputs`, then
    // copied to `outputs`.
    void ProcessOversampledBlock(double* const* inputs, double* const* outputs, int frames) noexcept;
    // Thread of the change or reset: applies at once unless processing, else leaves it to the next block.
    void RequestRedesign(unsigned what);
    // Audio thread at the start of a block, or a set-up thread while not processing; the rest of these too.
    void ApplyRedesigns(unsigned what) noexcept;
    void SwitchOversampling(int factorIndex) noexcept;
    void ResetNow() noexcept;
    int ProcessingRate() const noexcept; // any thread

    // ParamChanges.cpp
    // The setters of every row whose `when` has one of the bits in `when`, in index order, with the
    // parameters' current values; the thread the bits name.
    void ApplyBindings(unsigned when, int rate);
    void RunBinding(int index, double value, int rate);
    // Thread of the change.
    void FollowLink(const ParamLink& link, int source);
    void SendLinkedValueToPage(int index, int source);
    void ApplyOversamplingChoice();

    std::atomic<int> connectedChannels{2};
    std::atomic<int> preparedBlockSize{512};
    std::atomic<int> sampleRate{0};
    std::atomic<int> oversamplingFactor{1};
    OversampleChain oversampler;
    std::recursive_mutex instanceLock;
    ParamSnapshot snapshot;
    // Built in this order: the stages' component tolerances and the bands' drift come from the
    // run-time library's generator.
    std::array<ChannelStrip, kMaxChannels> strips;
    EmphasisPair emphasis;

    // Audio thread: what every slice of the current block takes, set at the block's start. A NaN
    // converter switch counts as on.
    struct SliceSettings {
        int channels = 0;
        ChannelStrip::Converters converters;
        double preEmphasisGain = 0.0;
        double deEmphasisGain = 0.0;
    };
    SliceSettings slice;
    // Audio thread: the meters' peaks over the current block's slices and channels, handed to every
    // reader's held peaks after the block.
    MeterPeaks blockPeaks;
    std::array<HeldMeterPeaks, kMeterReaders> heldPeaks;

    std::atomic<LinksFollow> linksFollow{LinksFollow::EveryChange};
    std::atomic<unsigned> pendingRedesigns{0};
    std::atomic<int> requestedFactorIndex{0};
};

// The factory: one instance under a process-wide lock. A failed construction frees what it built,
// releases the lock and passes the exception on. Host thread.
std::unique_ptr<BrelvoZilk> CreatePluginInstance(const InstanceInfo& info);

} // namespace brelvo
