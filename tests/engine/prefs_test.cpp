/*
 * Exercises the in-memory and file-backed preference stores, first through one shared set of
 * expectations and then, for FilePrefs, through reopening, damaged files, failed saves and a
 * killed writer process. The file tests run in a fresh temporary directory, and many prove
 * persistence by opening a second FilePrefs on the same path while the first is still alive. The
 * log serves as a second output: a test takes log_line_count() as a mark, acts, then inspects
 * log_lines_since(mark), so the mark has to come before the store is constructed. The last test
 * changes process-wide environment variables and restores them before it ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "engine/platform/file_prefs.h"
#include "engine/platform/log_sink.h"

namespace hl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps the bytes exact for comparisons. A file that cannot be opened gives an empty
// string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // caller opens the path. An existing file is truncated first.
    std::ofstream(path, std::ios::binary) << text;
}

class FilePrefsTest : public testing::Test {
protected:
    void SetUp() override {
        // The tests below provoke log lines on purpose. They read them back through
        // log_lines_since(), so stderr output would be noise; TearDown switches it on again.
        set_log_to_stderr(false);
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
        // std::string and dir_ is assigned after the call.
        std::string pattern = (fs::temp_directory_path() / "prefs_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "prefs.json").string();
    }
    void TearDown() override {
        fs::remove_all(dir_);
        set_log_to_stderr(true);
    }

    fs::path dir_;
    std::string path_;
};

// The behaviour both stores share.
void check_store_contract(Prefs& prefs) {
    // A missing key reads the same as a stored 0 or empty string, so has() is what tells them
    // apart.
    EXPECT_EQ(prefs.get_int("missing"), 0);
    EXPECT_EQ(prefs.get_string("missing"), "");
    EXPECT_FALSE(prefs.has("missing"));

    prefs.set_int("volume", 80);
    prefs.set_string("name", "Ann");
    EXPECT_EQ(prefs.get_int("volume"), 80);
    EXPECT_EQ(prefs.get_string("name"), "Ann");
    EXPECT_EQ(prefs.get_string("volume"), "") << "an int key reads as an empty string";
    EXPECT_EQ(prefs.get_int("name"), 0) << "a string key reads as 0";

    // A key holds one kind of value at a time: setting the other kind replaces the old value, and
    // the old getter falls back to its default. The switch is checked in both directions.
    prefs.set_string("volume", "loud");
    EXPECT_EQ(prefs.get_int("volume"), 0);
    EXPECT_EQ(prefs.get_string("volume"), "loud");
    prefs.set_int("volume", -3);
    EXPECT_EQ(prefs.get_int("volume"), -3);
    EXPECT_EQ(prefs.get_string("volume"), "");

    prefs.set_string("empty", "");
    EXPECT_TRUE(prefs.has("empty")) << "an empty string is still a value";
    prefs.remove("empty");
    EXPECT_FALSE(prefs.has("empty"));
    // Removing an unknown key must do nothing, so the entries set earlier have to survive it.
    prefs.remove("never set");
    EXPECT_TRUE(prefs.has("volume"));

    prefs.clear();
    EXPECT_FALSE(prefs.has("volume"));
    EXPECT_FALSE(prefs.has("name"));
}

TEST(MemoryPrefsTest, KeepsTheStoreContract) {
    MemoryPrefs prefs;
    check_store_contract(prefs);
}

TEST_F(FilePrefsTest, KeepsTheStoreContract) {
    FilePrefs prefs(path_);
    check_store_contract(prefs);
}

TEST_F(FilePrefsTest, ValuesSurviveReopening) {
    // Non-ASCII text, quotes, a backslash and a newline: the last three need escaping in JSON, so
    // a store that skipped it would write a broken file or read back different text.
    const std::string odd_text = "进入游戏 \"quoted\" back\\slash\nnew line";
    {
        FilePrefs prefs(path_);
        prefs.set_int("max", INT32_MAX);
        prefs.set_int("min", INT32_MIN);
        prefs.set_int("zero", 0);
        prefs.set_string("text", odd_text);
        prefs.set_string("empty", "");
        prefs.set_int("gone", 1);
        prefs.remove("gone");
        prefs.set_int("kind", 5);
        prefs.set_string("kind", "now a string");
    }
    const size_t mark = log_line_count();
    FilePrefs prefs(path_);
    EXPECT_TRUE(log_lines_since(mark).empty());
    EXPECT_EQ(prefs.get_int("max"), INT32_MAX);
    EXPECT_EQ(prefs.get_int("min"), INT32_MIN);
    // get_int would return 0 even if the key had been lost, so presence is checked instead.
    EXPECT_TRUE(prefs.has("zero"));
    EXPECT_EQ(prefs.get_string("text"), odd_text);
    EXPECT_TRUE(prefs.has("empty"));
    EXPECT_FALSE(prefs.has("gone"));
    EXPECT_EQ(prefs.get_string("kind"), "now a string");
    EXPECT_EQ(prefs.get_int("kind"), 0);

    // Reads the file without FilePrefs to pin the format itself: one object per kind. Comparing
    // whole objects also proves that "gone" left no trace and that "kind" sits under "strings"
    // alone.
    const json doc = json::parse(read_text(path_));
    EXPECT_EQ(doc["ints"], json({{"max", INT32_MAX}, {"min", INT32_MIN}, {"zero", 0}}));
    EXPECT_EQ(doc["strings"], json({{"empty", ""}, {"kind", "now a string"}, {"text", odd_text}}));

    prefs.clear();
    EXPECT_FALSE(FilePrefs(path_).has("max")) << "clearing is saved too";
}

TEST_F(FilePrefsTest, MissingFileIsAnEmptyStoreAndParentDirectoryIsCreatedOnFirstChange) {
    const fs::path nested = dir_ / "a" / "b" / "prefs.json";
    const size_t mark = log_line_count();
    FilePrefs prefs(nested.string());
    EXPECT_FALSE(prefs.has("x"));
    EXPECT_TRUE(log_lines_since(mark).empty());
    EXPECT_FALSE(fs::exists(nested)) << "loading writes nothing";

    prefs.set_int("x", 7);
    // The first store is still open here, so the value can reach the second one only if set_int
    // saved it before returning.
    EXPECT_EQ(FilePrefs(nested.string()).get_int("x"), 7);
    EXPECT_FALSE(fs::exists(nested.string() + ".tmp"));
}

TEST_F(FilePrefsTest, HandWrittenFilesAtTheLimitsLoad) {
    // A null key marks a file with no entries, for which a quiet load is the whole check.
    // Otherwise the field of the other kind holds the default its getter must return, such as ""
    // for an int key.
    const struct {
        const char* text;
        const char* key;
        int32_t int_value;
        const char* string_value;
    } cases[] = {
        {R"({"ints": {"max": 2147483647}})", "max", INT32_MAX, ""},
        {R"({"ints": {"min": -2147483648}})", "min", INT32_MIN, ""},
        {R"({"strings": {"name": "Ann"}})", "name", 0, "Ann"},
        {R"({"ints": {}, "strings": {}})", nullptr, 0, ""},
        {"{}", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(path_, c.text);
        const size_t mark = log_line_count();
        FilePrefs prefs(path_);
        EXPECT_TRUE(log_lines_since(mark).empty());
        EXPECT_FALSE(fs::exists(path_ + ".damaged"));
        if (c.key == nullptr) continue;
        EXPECT_TRUE(prefs.has(c.key));
        EXPECT_EQ(prefs.get_int(c.key), c.int_value);
        EXPECT_EQ(prefs.get_string(c.key), c.string_value);
    }
}

TEST_F(FilePrefsTest, DamagedFileIsSetAsideWithOneLogLineAndTheStoreStartsEmpty) {
    // Where a case includes "keep": 1, that entry is valid by itself, so a loader that kept the
    // good part of a bad file would be caught by the has("keep") check. The range cases sit one
    // step outside int32_t: 2147483648 and -2147483649. In the 1e400 case, column 16 is the last
    // digit of the number on the second line, counting its leading space as column 1.
    const struct {
        const char* name;
        const char* text;
        const char* problem;  // part of the log line: the place and what was expected
    } cases[] = {
        {"garbage text", "this is not json", "not valid JSON at line 1, column "},
        {"empty file", "", "not valid JSON"},
        {"truncated JSON", "{\"ints\": {\"keep\": 1, \"vol", "not valid JSON at line 1, column "},
        {"number beyond a double", "{\"ints\": {\"keep\": 1,\n \"volume\": 1e400}}",
         "not valid JSON at line 2, column 16: number overflow parsing '1e400'"},
        {"JSON array", "[1, 2]", "at the top level: expected an object"},
        {"unknown member", R"({"ints": {"keep": 1}, "floats": {}})", "unexpected member \"floats\""},
        {"ints not an object", R"({"ints": [1]})", "at \"ints\": expected an object, found a JSON array"},
        {"string where int expected", R"({"ints": {"keep": 1, "volume": "loud"}})",
         "at \"ints\".\"volume\": expected a 32-bit integer, found a JSON string"},
        {"fraction where int expected", R"({"ints": {"keep": 1, "volume": 1.5}})",
         "at \"ints\".\"volume\": expected a 32-bit integer, found a non-integer number"},
        {"bool where int expected", R"({"ints": {"keep": 1, "volume": true}})",
         "at \"ints\".\"volume\": expected a 32-bit integer"},
        {"int above 32-bit range", R"({"ints": {"keep": 1, "volume": 2147483648}})",
         "at \"ints\".\"volume\": expected a 32-bit integer, found 2147483648"},
        {"int below 32-bit range", R"({"ints": {"keep": 1, "volume": -2147483649}})",
         "found -2147483649, which is out of range"},
        {"int where string expected", R"({"ints": {"keep": 1}, "strings": {"name": 7}})",
         "at \"strings\".\"name\": expected a string"},
        {"key of both kinds", R"({"ints": {"keep": 1}, "strings": {"keep": "x"}})", "in both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so a ".damaged" file or a saved store from one case
        // cannot influence the next. The name becomes a path component and must therefore be
        // unique and contain no slash.
        const fs::path case_dir = dir_ / c.name;
        fs::create_directory(case_dir);
        const std::string path = (case_dir / "prefs.json").string();
        write_text(path, c.text);

        const size_t mark = log_line_count();
        FilePrefs prefs(path);
        const std::vector<std::string> lines = log_lines_since(mark);
        // Fatal on purpose, because lines[0] is read next. A failure here ends the test and skips
        // the remaining cases.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
        EXPECT_FALSE(prefs.has("keep")) << "nothing from a damaged file is used";
        EXPECT_FALSE(fs::exists(path)) << "nothing is written until the first change";
        EXPECT_EQ(read_text(path + ".damaged"), c.text);

        // The store must stay usable after the bad file was set aside: the first change creates a
        // new file that loads without a log line and holds the new value alone.
        prefs.set_int("after", 5);
        const size_t reopen_mark = log_line_count();
        FilePrefs reopened(path);
        EXPECT_TRUE(log_lines_since(reopen_mark).empty());
        EXPECT_EQ(reopened.get_int("after"), 5);
        EXPECT_FALSE(reopened.has("keep"));
    }
}

TEST_F(FilePrefsTest, StaleTemporaryFileIsIgnored) {
    {
        FilePrefs prefs(path_);
        prefs.set_int("level", 3);
    }
    // Imitates a save cut off midway. Its level 9 differs from the saved 3, so reading the wrong
    // file would show.
    write_text(path_ + ".tmp", "{\"ints\": {\"level\": 9");
    const size_t mark = log_line_count();
    FilePrefs prefs(path_);
    EXPECT_TRUE(log_lines_since(mark).empty());
    EXPECT_EQ(prefs.get_int("level"), 3);

    // The next save has to succeed although the temporary name is already taken, and must leave no
    // temporary file behind.
    prefs.set_int("level", 4);
    EXPECT_EQ(FilePrefs(path_).get_int("level"), 4);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(FilePrefsTest, FailedSaveIsLoggedOnceAndRetriedOnTheNextChange) {
    // A regular file stands where the parent directory should be, so neither the directory nor the
    // file can be created. Unlike removed permissions, this also stops a test run as root.
    const fs::path blocker = dir_ / "blocker";
    write_text(blocker, "a file where the directory should be");
    const std::string path = (blocker / "prefs.json").string();

    // The mark precedes the constructor, so the single expected line covers the load and both
    // failed saves: the load stays silent and the second failure is not reported again.
    const size_t mark = log_line_count();
    FilePrefs prefs(path);
    prefs.set_int("a", 1);
    prefs.set_int("b", 2);
    const std::vector<std::string> lines = log_lines_since(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not save " + path), std::string::npos) << lines[0];
    EXPECT_EQ(prefs.get_int("a"), 1) << "the change is kept in memory";

    fs::remove(blocker);
    // "b" already equals 2 in memory. A setter that skipped saving for an unchanged value would
    // leave both "a" and "b" off the disk, even though the path is now usable.
    prefs.set_int("b", 2);  // no change, but the store still differs from the file
    FilePrefs reopened(path);
    EXPECT_EQ(reopened.get_int("a"), 1);
    EXPECT_EQ(reopened.get_int("b"), 2);
}

// Makes sure a forked writer is gone when a round ends, even when an assertion ends it early.
struct ChildReaper {
    pid_t pid;
    ~ChildReaper() {
        // The writer loops forever, so it must be killed before waitpid or the wait would block.
        // Signalling a child that is already dead but not yet reaped is harmless, since its pid
        // cannot be reused until waitpid returns.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Kills a writer at random moments: each time, the file must load cleanly and hold every value the
// writer had finished saving, with no value half-written.
TEST_F(FilePrefsTest, WriterKilledAtAnyMomentLeavesAConsistentFile) {
    const unsigned seed = std::random_device{}();
    // The trace prints the seed on failure so the same delays can be drawn again, though process
    // scheduling still varies.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 15000);

    int saved = 0;  // the highest n the writer reported: keys k1..kn were all saved
    // The rounds share path_ and saved: each new writer starts from the file its killed
    // predecessor left.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never returns into the test framework; it leaves through SIGKILL or _exit, so
        // it cannot run TearDown and delete the directory the parent is using.
        if (child == 0) {
            // The writer: continues the sequence k1 = 1, k2 = 2, ... and reports each finished save.
            close(pipe_fds[0]);
            FilePrefs prefs(path_);
            // Finds where the previous writer stopped: with k1 to k5 in the file, n ends at 5 and
            // the loop below saves k6 next.
            int n = 0;
            while (prefs.has(std::string("k").append(std::to_string(n + 1)))) ++n;
            for (;;) {
                ++n;
                // Save first, report second. A reported n is therefore already in the file, while
                // a kill between the two steps leaves the file one key ahead of the report.
                prefs.set_int(std::string("k").append(std::to_string(n)), n);
                if (write(pipe_fds[1], &n, sizeof n) != sizeof n) _exit(1);
            }
        }
        // Created before the first assertion that follows the fork, so an early return still stops
        // the writer.
        const ChildReaper reaper{child};
        // The parent must drop its copy of the write end, or the draining loop below would never
        // see end of file.
        close(pipe_fds[1]);
        int n = 0;
        // Blocks until one save is complete, so the file exists and the random delay is measured
        // from a working writer.
        ASSERT_EQ(read(pipe_fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n)) << "the writer saves";
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        // Reports may still be queued in the pipe, so they are drained after the kill. End of file
        // arrives when the dead child's write end closes, so the loop also waits until the writer
        // can no longer touch the file. The max after the loop counts the first report when no
        // other followed.
        kill(child, SIGKILL);
        while (read(pipe_fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) saved = std::max(saved, n);
        saved = std::max(saved, n);
        close(pipe_fds[0]);

        // With exceptions turned off, a broken file yields a discarded value, and the assertion
        // can then print the text.
        const json doc = json::parse(read_text(path_), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << read_text(path_);
        const json& ints = doc["ints"];
        // Greater is allowed because the last save may have gone unreported: saved can be 41 while
        // the file holds k1 to k42.
        ASSERT_GE(static_cast<int>(ints.size()), saved);
        for (int k = 1; k <= static_cast<int>(ints.size()); ++k) {
            // A missing key yields 0, which never equals k since k starts at 1. With as many keys
            // as the sequence is long, a gap or a foreign key fails here.
            ASSERT_EQ(ints.value(std::string("k").append(std::to_string(k)), 0), k)
                << "keys form one unbroken sequence";
        }
        const size_t mark = log_line_count();
        FilePrefs loaded(path_);
        EXPECT_TRUE(log_lines_since(mark).empty());
        EXPECT_EQ(loaded.get_int(std::string("k").append(std::to_string(saved))), saved);
    }
    // Checked after all rounds, so it also covers the loads made inside the writer processes.
    EXPECT_FALSE(fs::exists(path_ + ".damaged"));
}

TEST(FilePrefsDefaultPathTest, FollowsTheDataDirectoryConvention) {
    // Copies the value, because a pointer from getenv may be invalidated by a later setenv.
    // nullopt keeps an unset variable distinct from an empty one, so the restore is exact.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> old_data_home = saved("XDG_DATA_HOME");
    const std::optional<std::string> old_home = saved("HOME");
    const auto set = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    // An absolute XDG_DATA_HOME wins; an empty, relative or unset one falls back to .local/share
    // under HOME. With neither variable set, the result is a relative path. A null entry means the
    // variable is unset for that case.
    const struct {
        const char* data_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/ann", "/data/holdline/prefs.json"},
        {"", "/home/ann", "/home/ann/.local/share/holdline/prefs.json"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share/holdline/prefs.json"},
        {nullptr, "/home/ann", "/home/ann/.local/share/holdline/prefs.json"},
        {nullptr, nullptr, "holdline/prefs.json"},
    };
    for (const auto& c : cases) {
        set("XDG_DATA_HOME", c.data_home);
        set("HOME", c.home);
        // Non-fatal, so a mismatch cannot skip the lines that restore the environment for later
        // tests in this process.
        EXPECT_EQ(FilePrefs::default_path(), c.expected)
            << "XDG_DATA_HOME=" << (c.data_home ? c.data_home : "(unset)");
    }
    set("XDG_DATA_HOME", old_data_home ? old_data_home->c_str() : nullptr);
    set("HOME", old_home ? old_home->c_str() : nullptr);
}

}  // namespace
}  // namespace hl
