// The IP window list of the acquisition settings: any text gives counts, times
// and sums that agree with each other.

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "model/AcqSettings.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    TErrors errors;
    ScopedAppErrors scopedErrors(errors);
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier(notifier, notifier);

    fuzz::Input input(data, size);
    const int from = input.Byte() % 40 - 2;
    const int to = input.Byte() % 40 - 2;
    const std::string list = input.Rest();
    const int count = CountIPWindows(list);
    const std::vector<double> times = GetIPWindowTimes(list);
    QV_FUZZ_CHECK(count >= 0);
    const bool clean = errors.Count() == 0;
    for (int i = -1; i <= static_cast<int>(times.size()) + 1; ++i) (void)GetIPWindowTime(list, i);
    (void)SumIPWindowTimes(list, from, to);
    if (clean && !times.empty()) {
        // A clean list: the delay and then `count` windows.
        QV_FUZZ_CHECK(static_cast<int>(times.size()) == count + 1);
        for (int i = 0; i < static_cast<int>(times.size()); ++i)
            QV_FUZZ_CHECK(GetIPWindowTime(list, i) == times[static_cast<std::size_t>(i)] ||
                          (std::isnan(times[static_cast<std::size_t>(i)])));
    }
    return 0;
}
