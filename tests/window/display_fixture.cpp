#include "tests/window/display_fixture.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace hl::test {

namespace {

// The Xvfb server this test binary started; stopped at exit.
struct XvfbServer {
    pid_t pid = -1;
    ~XvfbServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

XvfbServer& server() {
    static XvfbServer s;
    return s;
}

}  // namespace

std::string ensure_display() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return "";
    const char* xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb)) return "no DISPLAY and no Xvfb";
    if (server().pid > 0) return "the Xvfb server started earlier has stopped";
    int number = 99;
    while (number < 200 && (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                            std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")))
        ++number;
    std::string name = ":" + std::to_string(number);
    std::string args[] = {xvfb, name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), nullptr};
    pid_t pid = fork();
    if (pid < 0) return "cannot start Xvfb";
    if (pid == 0) {
        // The server goes when the test binary goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execv(xvfb, argv);
        _exit(127);
    }
    server().pid = pid;
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) return "Xvfb did not start on " + name;
    setenv("DISPLAY", name.c_str(), 1);
    return "";
}

}  // namespace hl::test
