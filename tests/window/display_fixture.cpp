#include "tests/window/display_fixture.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
    // A private server even when DISPLAY is set: windows of tests running side by side on one display
    // take each other's focus, and losing focus releases every held key and button.
    if (server().pid > 0) return "";
    const char* xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb)) {
        const char* display = std::getenv("DISPLAY");
        return display && *display ? "" : "no DISPLAY and no Xvfb";
    }
    // Xvfb picks a free display number itself and writes it to the pipe, so test binaries that run in
    // parallel never share (and never lose) a server.
    int fds[2];
    if (pipe(fds) != 0) return "cannot make a pipe for Xvfb";
    std::string fd_text = std::to_string(fds[1]);
    std::string args[] = {xvfb, "-displayfd", fd_text, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), nullptr};
    pid_t pid = fork();
    if (pid < 0) return "cannot start Xvfb";
    if (pid == 0) {
        // The server goes when the test binary goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        execv(xvfb, argv);
        _exit(127);
    }
    close(fds[1]);
    server().pid = pid;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    return "";
}

}  // namespace hl::test
