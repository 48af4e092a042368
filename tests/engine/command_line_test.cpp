/*
 * Checks option parsing in two ways: in-process through parse_command_line, which fills a
 * CommandLine and returns an empty string or an error message, and from outside by running the
 * built program. The outside tests go through a shell, so they need a POSIX system and the binary
 * named by HOLDLINE_BINARY. They look at exit statuses and at the printed version, which must
 * match the one given at build time.
 */
#include "engine/platform/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using hl::CommandLine;

TEST(CommandLine, ReadsEveryOption) {
    CommandLine cl;
    ASSERT_EQ(
        hl::parse_command_line({"--headless", "--scene", "Flock", "--frames", "120", "--dt", "0.02", "--seed",
                                "9", "--prefs", "p.json", "--host-events", "e.jsonl", "--content", "c"},
                               cl),
        "");
    EXPECT_TRUE(cl.headless);
    EXPECT_EQ(cl.scene, "Flock");
    EXPECT_EQ(cl.frames, 120);
    EXPECT_FLOAT_EQ(cl.frame_time, 0.02f);
    EXPECT_EQ(cl.seed, 9u);
    EXPECT_EQ(cl.prefs_file, "p.json");
    EXPECT_EQ(cl.host_events_file, "e.jsonl");
    EXPECT_EQ(cl.content_dir, "c");

    // A second, untouched object, so that nothing set by the first call can show through. Giving a
    // size is enough to ask for a window.
    CommandLine w;
    ASSERT_EQ(hl::parse_command_line({"--size", "800x600"}, w), "");
    EXPECT_TRUE(w.windowed);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
}

// Messages are matched as substrings, which leaves the wording around them free. The last two rows
// are about combinations: each option is well formed but wrong in the company it keeps.
TEST(CommandLine, BadOptionsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--fly"}, "unknown option \"--fly\""},
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "-3"}, "--frames needs a whole number"},
        {{"--frames", "ten"}, "--frames needs a whole number"},
        {{"--dt", "0"}, "--dt needs a frame time"},
        {{"--size", "800"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "10x10"}, "--size needs WIDTHxHEIGHT"},
        {{"--window"}, "--window only goes with --scenario"},
        {{"--scenario", "a.scn", "--window", "--headless"}, "exclude each other"},
    };
    for (const Case& c : cases) {
        CommandLine cl;
        std::string error = hl::parse_command_line(c.args, cl);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << ": " << error;
    }
}

// The executable itself: exit statuses and messages for the ways it is started.
TEST(Executable, ExitStatuses) {
    struct Case {
        std::string args;
        int status;
    };
    const std::string bin = HOLDLINE_BINARY;
    const Case cases[] = {
        {"--help", 0},
        {"--version", 0},
        {"--bogus", 2},
        {"--headless --scene NoSuchScene --frames 1", 2},
        {"--headless --content /nonexistent/dir --frames 1", 2},
    };
    for (const Case& c : cases) {
        // The shell splits the arguments and discards the output; only the status matters here.
        std::string cmd = bin + " " + c.args + " >/dev/null 2>&1";
        int raw = std::system(cmd.c_str());
        // The raw result is a wait status. A program killed by a signal has no exit status to
        // read, so that is ruled out first.
        ASSERT_TRUE(WIFEXITED(raw)) << c.args;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
    }
}

TEST(CommandLine, ShortVersionOptionAndTheDefaultOfFullScreen) {
    CommandLine v;
    ASSERT_EQ(hl::parse_command_line({"-v"}, v), "");
    EXPECT_TRUE(v.version);
    // The help tells a player that the game opens full screen unless asked for a window.
    const std::string help = hl::usage_text();
    EXPECT_NE(help.find("the default is full screen"), std::string::npos) << help;
    EXPECT_NE(help.find("-v, --version"), std::string::npos) << help;
}

TEST(Executable, ShortAndLongVersionPrintTheSame) {
    // Merges the error stream into the captured text, so the comparison covers both. If the pipe
    // cannot be opened the result is empty.
    auto run = [](const std::string& args) {
        std::string out;
        if (FILE* p = popen((std::string(HOLDLINE_BINARY) + " " + args + " 2>&1").c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
        return out;
    };
    const std::string long_form = run("--version");
    // Two empty outputs would also be equal, so the long form must first prove to contain the
    // version.
    EXPECT_NE(long_form.find(HOLDLINE_VERSION), std::string::npos) << long_form;
    EXPECT_EQ(run("-v"), long_form);
}
