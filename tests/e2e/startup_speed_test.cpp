// How soon the menu is on the screen: from the program's start (its exec)
// to the moment the menu's last line has reached the terminal, the median of
// twenty-one starts. The fork of the test process itself is not counted.
#include <algorithm>
#include <chrono>
#include <iostream>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

TEST(StartupSpeed, MenuOnScreenWithinFiveMilliseconds) {
    WorkDir dir;
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        PtySession p(launch_in(dir));
        ASSERT_TRUE(p.wait_raw(kMenuEnd)) << p.describe();
        const auto shown = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(shown - p.exec_time()).count());
        p.send("7");
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::cout << "menu on screen after " << median << " ms (median of " << ms.size() << " starts; fastest "
              << ms.front() << " ms, slowest " << ms.back() << " ms)\n";
    RecordProperty("menu_ms_median", std::to_string(median));
#ifdef LYNDRAVEL_E2E_ASSERT_SPEED
    EXPECT_LT(median, 5.0);
#endif
}

}  // namespace
}  // namespace lyn::e2e
