/*
 * Checks the way of host events and log lines from the call that sends them to the places they end
 * up. An event given to HostEvents goes to the log, to the record of sent events, to the receivers
 * and, if one is open, to a file of JSON lines. The log in turn writes to an optional file and
 * keeps a limited, numbered record in memory. That log is shared by the whole process, so tests
 * take a mark from log_line_count() first and look only at lines after it. The fixture gives each
 * test its own temporary directory and closes the log file before deleting it.
 */
#include "engine/platform/host_bridge.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/log_sink.h"

namespace hl {
namespace {

namespace fs = std::filesystem;

// Lines come back without their newline, and a final newline adds no empty entry. A file that
// cannot be opened gives an empty list, not an error.
std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PlatformTest : public testing::Test {
protected:
    void SetUp() override {
        set_log_to_stderr(false);
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer, and pattern holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "host_bridge_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The empty path closes the log file, which lies in the directory about to be removed.
        set_log_file("");
        fs::remove_all(dir_);
        set_log_to_stderr(true);
    }

    fs::path dir_;
};

TEST_F(PlatformTest, EventsFileHoldsOneExactJsonLinePerEvent) {
    const fs::path path = dir_ / "events" / "host.jsonl";
    fs::create_directories(path.parent_path());
    // This line must be gone at the end, because opening an events file starts it afresh.
    std::ofstream(path) << "a line from an earlier run\n";

    // The cases cover text beyond ASCII, which is written as it is, quotes and backslashes, and a
    // tab and newline, which are escaped so that an event stays on one line. A whole time keeps
    // its decimal, as in 2.0.
    const struct {
        std::string event;
        long frame;
        double time;
        std::string line;
    } cases[] = {
        {"start", 0, 0.0, R"({"event": "start", "frame": 0, "time": 0.0})"},
        {"进入游戏", 120, 2.0, R"({"event": "进入游戏", "frame": 120, "time": 2.0})"},
        {R"(say "hi" at C:\x)", 121, 2.5, R"({"event": "say \"hi\" at C:\\x", "frame": 121, "time": 2.5})"},
        {"tab\there\nnext", 1234567, 0.1, R"({"event": "tab\there\nnext", "frame": 1234567, "time": 0.1})"},
    };
    HostEvents host;
    ASSERT_TRUE(host.open_file(path.string()));
    long frame = 0;
    double time = 0.0;
    // The clock reads the two locals by reference, so setting them before notify decides the stamp
    // of that event.
    host.set_clock([&] { return std::pair{frame, time}; });
    for (const auto& c : cases) {
        frame = c.frame;
        time = c.time;
        host.notify(c.event);
    }
    host.close_file();

    const std::vector<std::string> lines = read_lines(path);
    ASSERT_EQ(lines.size(), std::size(cases)) << "opening replaces an earlier file";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].event);
        EXPECT_EQ(lines[i], cases[i].line);
        EXPECT_EQ(lines[i], HostEvents::event_line(cases[i].event, cases[i].frame, cases[i].time));
        // The exact text is compared above. Parsing it back also shows that it is valid JSON and
        // that values such as 0.1 come through unchanged.
        const nlohmann::json parsed = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(parsed["event"], cases[i].event);
        EXPECT_EQ(parsed["frame"], cases[i].frame);
        EXPECT_EQ(parsed["time"], cases[i].time);
    }
}

TEST_F(PlatformTest, EventsWithoutAClockAreStampedFrameZero) {
    const fs::path path = dir_ / "host.jsonl";
    HostEvents host;
    ASSERT_TRUE(host.open_file(path.string()));
    host.notify("ready");
    // The file is read while host still has it open, so the line must have left the buffer by the
    // time notify returns.
    EXPECT_EQ(read_lines(path), std::vector<std::string>{R"({"event": "ready", "frame": 0, "time": 0.0})"});
}

TEST_F(PlatformTest, EveryEventIsLoggedAndRecordedWithOrWithoutAFile) {
    HostEvents host;
    const size_t mark = log_line_count();
    host.notify("进入游戏");
    host.notify("level won");
    EXPECT_EQ(host.sent(), (std::vector<std::string>{"进入游戏", "level won"}));
    // The log adds the prefix "host event: ", while sent() keeps the bare event.
    EXPECT_EQ(log_lines_since(mark),
              (std::vector<std::string>{"host event: 进入游戏", "host event: level won"}));
}

TEST_F(PlatformTest, EventsFileThatCannotBeOpenedIsReportedAndEventsStillFlow) {
    // A regular file in place of the parent directory makes opening fail for any user, which
    // removed permissions would not do for root.
    const fs::path blocker = dir_ / "blocker";
    std::ofstream(blocker) << "a file where the directory should be";
    const std::string path = (blocker / "host.jsonl").string();

    HostEvents host;
    std::vector<std::string> received;
    host.add_receiver([&](const std::string& e) { received.push_back(e); });
    const size_t mark = log_line_count();
    EXPECT_FALSE(host.open_file(path));
    const std::vector<std::string> lines = log_lines_since(mark);
    // The failure must be logged once, in a single line that names the path.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];

    host.notify("start");
    EXPECT_EQ(host.sent(), std::vector<std::string>{"start"});
    EXPECT_EQ(received, std::vector<std::string>{"start"});
}

TEST_F(PlatformTest, ReceiversGetEventsInOrderUntilRemoved) {
    HostEvents host;
    std::vector<std::string> calls;
    const int first = host.add_receiver([&](const std::string& e) { calls.push_back("first " + e); });
    const int second = host.add_receiver([&](const std::string& e) { calls.push_back("second " + e); });
    EXPECT_NE(first, second);

    host.notify("a");
    EXPECT_TRUE(host.remove_receiver(first));
    EXPECT_FALSE(host.remove_receiver(first)) << "already removed";
    // This id was never handed out, and removing it must report false just like removing one
    // twice.
    EXPECT_FALSE(host.remove_receiver(second + 100));
    host.notify("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"first a", "second a", "second b"}));
}

TEST_F(PlatformTest, ReceiversMayChangeTheReceiversWhileBeingCalled) {
    HostEvents host;
    std::vector<std::string> calls;
    // The ids are known only after add_receiver returns, so the first handler captures these
    // variables by reference and reads them when it runs.
    int self = 0;
    int later = 0;
    // Removes itself and the receiver after it, and adds a new one, all during the first event.
    self = host.add_receiver([&](const std::string& e) {
        calls.push_back("self " + e);
        host.remove_receiver(self);
        host.remove_receiver(later);
        host.add_receiver([&](const std::string& e2) { calls.push_back("added " + e2); });
    });
    later = host.add_receiver([&](const std::string& e) { calls.push_back("later " + e); });

    host.notify("a");
    host.notify("b");
    // During "a", later is removed before its turn and is not called, and the receiver just added
    // has to wait. During "b", that one is the only receiver left.
    EXPECT_EQ(calls, (std::vector<std::string>{"self a", "added b"}));
}

TEST_F(PlatformTest, LogLinesGoToTheFileAndTheRecord) {
    const fs::path path = dir_ / "logs" / "holdline.log";
    fs::create_directories(path.parent_path());
    // Unlike the events file, a log file is continued, so this line must survive.
    std::ofstream(path) << "from an earlier run\n";

    const size_t mark = log_line_count();
    ASSERT_TRUE(set_log_file(path.string()));
    log_line("first");
    // The newline turns into a space, so one call gives one line both in the file and in the
    // record.
    log_line("two\nparts");
    ASSERT_TRUE(set_log_file(""));
    log_line("after the file was closed");

    EXPECT_EQ(read_lines(path), (std::vector<std::string>{"from an earlier run", "first", "two parts"}));
    // The record also counts the line logged after the file was closed, which makes three against
    // the two written to the file.
    EXPECT_EQ(log_line_count(), mark + 3);
    EXPECT_EQ(log_lines_since(mark),
              (std::vector<std::string>{"first", "two parts", "after the file was closed"}));
    // Line numbers start at the mark, so mark + 2 asks for the third line. A start at or past the
    // end gives an empty list.
    EXPECT_EQ(log_lines_since(mark + 2), std::vector<std::string>{"after the file was closed"});
    EXPECT_TRUE(log_lines_since(mark + 3).empty());
    EXPECT_TRUE(log_lines_since(mark + 100).empty());
}

TEST_F(PlatformTest, LogFileThatCannotBeOpenedIsReported) {
    const fs::path blocker = dir_ / "blocker";
    std::ofstream(blocker) << "a file where the directory should be";
    const std::string path = (blocker / "holdline.log").string();
    const size_t mark = log_line_count();
    EXPECT_FALSE(set_log_file(path));
    const std::vector<std::string> lines = log_lines_since(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
}

TEST_F(PlatformTest, LogRecordKeepsTheNewestLinesWithStableNumbers) {
    const size_t mark = log_line_count();
    const size_t extra = 25;
    for (size_t i = 0; i < kLogLinesKept + extra; ++i) log_line("line " + std::to_string(i));

    const std::vector<std::string> kept = log_lines_since(mark);
    ASSERT_EQ(kept.size(), kLogLinesKept);
    EXPECT_EQ(kept.front(), "line " + std::to_string(extra));
    EXPECT_EQ(kept.back(), "line " + std::to_string(kLogLinesKept + extra - 1));
    // Dropping old lines does not renumber the rest: line i is still number mark + i, so this
    // start yields exactly the last two.
    EXPECT_EQ(log_lines_since(mark + kLogLinesKept + extra - 2),
              (std::vector<std::string>{"line " + std::to_string(kLogLinesKept + extra - 2),
                                        "line " + std::to_string(kLogLinesKept + extra - 1)}));
}

}  // namespace
}  // namespace hl
