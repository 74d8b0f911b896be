// How soon the menu is on the screen: from the program's start (its exec)
// to the moment the menu's last line has reached a pseudo-terminal, over a
// number of starts (21 unless told), each ended with key 7. Prints the
// median with its target; the fork of this process is not counted.
//
//   startup_time PROGRAM [STARTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/launch.h"

namespace {

constexpr double kTargetMs = 5.0;

int usage() {
    std::cerr << "usage: startup_time PROGRAM [STARTS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lyn::e2e;
    if (argc < 2 || argc > 3) return usage();
    const int starts = argc == 3 ? std::atoi(argv[2]) : 21;
    if (starts < 1) return usage();

    // The program runs in a directory of its own: its path must not be relative.
    const std::string program = std::filesystem::absolute(argv[1]);
    WorkDir dir;
    std::vector<double> ms;
    for (int i = 0; i < starts; ++i) {
        Launch launch = launch_in(dir);
        launch.program = program;
        PtySession p(launch);
        if (!p.wait_raw(kMenuEnd)) {
            std::cerr << "startup_time: no menu from " << program << "\n" << p.describe() << "\n";
            return 1;
        }
        const auto shown = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(shown - p.exec_time()).count());
        p.send("7");
        if (const Status status = p.wait_exit(); status != exited(0)) {
            std::cerr << "startup_time: key 7 gave " << status << "\n" << p.describe() << "\n";
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf(
        "menu on screen after %.2f ms (median of %d starts; fastest %.2f ms, slowest %.2f ms); "
        "target %.0f ms: %s\n",
        median, starts, ms.front(), ms.back(), kTargetMs, median <= kTargetMs ? "met" : "MISSED");
    return 0;
}
