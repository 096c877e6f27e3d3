// LV2 lets a host save state while run() is going on another thread. One thread runs cycles with
// moving controls (oversampling and the bypass included); another saves over and over. Every saved
// chunk must be whole and in range, and ThreadSanitizer must find nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lv2/state/state.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "framework/Param.h"
#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

TEST(Lv2StateStress, SavingWhileRunningGivesWholeStates)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 256);
    // Mapped before the threads start: the URI map belongs to the saving thread from then on.
    std::vector<HostedInstance::StoredProperty> warm;
    ASSERT_EQ(inst.SaveProperties(warm), LV2_STATE_SUCCESS);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        const auto in = TestSignal(0, 256);
        std::vector<float> left(256), right(256);
        std::mt19937 rng(3);
        for (int cycle = 0; cycle < 3000; ++cycle) {
            for (int k = 0; k < 4; ++k) {
                const int param = static_cast<int>(rng() % kNumParams);
                const float lo = inst.Minimum(param);
                const float hi = inst.Maximum(param);
                inst.SetControl(param, lo + (hi - lo) * static_cast<float>(rng() % 100) / 99.0f);
            }
            if (cycle % 50 == 0)
                inst.SetPort(lv2::EnabledPort(2), static_cast<float>(cycle / 50 % 2));
            inst.Run({in.data(), in.data()}, {left.data(), right.data()}, 64 + rng() % 193);
        }
        done.store(true);
    });

    int saves = 0;
    while (!done.load() || saves == 0) {
        std::vector<HostedInstance::StoredProperty> stored;
        ASSERT_EQ(inst.SaveProperties(stored), LV2_STATE_SUCCESS);
        ASSERT_EQ(stored.size(), 1u);
        const auto& bytes = stored[0].bytes;
        const auto json = nlohmann::json::parse(bytes.begin() + 4, bytes.end());
        const auto& params = json.at("params");
        ASSERT_EQ(params.size(), static_cast<std::size_t>(kNumParams));
        for (int i = 0; i < kNumParams; ++i) {
            const Param p(kParamTable[static_cast<std::size_t>(i)]);
            const double v = params[static_cast<std::size_t>(i)].at("value").get<double>();
            ASSERT_TRUE(v >= p.Min() && v <= p.Max()) << p.Name() << " " << v;
        }
        ++saves;
    }
    audio.join();
    EXPECT_GT(saves, 0);
}

} // namespace
} // namespace brelvo::lv2test
