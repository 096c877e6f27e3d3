#pragma once
// The BrelvoZilk plug-in: one object per plug-in instance.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "framework/PluginBase.h"
#include "plugin/Identity.h"
#include "plugin/ParamSnapshot.h"
#include "plugin/Params.h"

namespace brelvo {

class BrelvoZilk : public PluginBase {
 public:
  // Host thread that creates the instance, through CreatePluginInstance.
  explicit BrelvoZilk(const InstanceInfo& info);

  // Thread of the change (see ParamSource).
  void ApplyParamChange(int index, int source, int sampleOffset) override;
  // Same thread as the ApplyParamChange before it; nothing to do.
  void EditorParamChanged(int index, int source) override;
  // Audio thread.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override;
  // Saving thread: appends the state chunk (StateChunk.cpp).
  bool WriteStateChunk(ByteChunk& chunk) override;
  // Restoring thread: applies a whole valid chunk at pos, or nothing; returns the position after it.
  int ReadStateChunk(const ByteChunk& chunk, int pos) override;

  // Settings files in the user's application-data folder (SettingsFiles.cpp); never the audio thread.
  void WriteSettingsFile(std::string content, std::string name, std::string extension);
  void ReadSettingsFiles();

  const ParamSnapshot& Snapshot() const { return snapshot; }
  int ConnectedChannels() const { return connectedChannels.load(std::memory_order_relaxed); }
  int PreparedBlockSize() const { return preparedBlockSize.load(std::memory_order_relaxed); }
  int WholeSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
  int OversamplingFactor() const { return oversamplingFactor.load(std::memory_order_relaxed); }
  // Keeps an oversampling change and an editor resize apart; never taken on the audio thread.
  std::recursive_mutex& InstanceLock() { return instanceLock; }

 private:
  std::atomic<int> connectedChannels{2};
  std::atomic<int> preparedBlockSize{512};
  std::atomic<int> sampleRate{0};
  std::atomic<int> oversamplingFactor{1};
  std::recursive_mutex instanceLock;
  ParamSnapshot snapshot;
};

// The factory: one instance under a process-wide lock. A failed construction frees what it built,
// releases the lock and passes the exception on. Host thread.
std::unique_ptr<BrelvoZilk> CreatePluginInstance(const InstanceInfo& info);

}  // namespace brelvo
