// Saved preferences shared, damaged or unreadable, and scenario lines past their limits: each case is
// the reproduction that once lost data, hung or passed a file that checks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/platform/file_prefs.h"
#include "engine/platform/log_sink.h"
#include "engine/scenario/scenario_parser.h"
#include "engine/scenario/scenario_runner.h"
#include "engine_api/scene.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a private directory and a path_ inside it where nothing exists yet, so every
// ".damaged" or ".tmp" name found there was made by that test.
class SavedData : public ::testing::Test {
protected:
    void SetUp() override {
        hl::set_log_to_stderr(false);
        std::string templ = (fs::temp_directory_path() / "holdline_saved_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        path_ = (dir_ / "prefs.json").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, so the log setting on
        // the next line is still restored.
        fs::remove_all(dir_, ec);
        hl::set_log_to_stderr(true);
    }
    // Touches no fixture state, so the reader thread can call it while writers run. A missing file
    // gives an empty string, which that thread counts as damaged.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(SavedData, TwoInstancesOnOneFileLoseNothing) {
    // Both instances are opened before either one writes, so each starts with an empty view and
    // can learn of the other's keys only through the file.
    hl::FilePrefs a(path_), b(path_);
    a.set_int("a", 1);
    b.set_int("b", 2);  // b never read a's value, yet keeps it
    a.set_string("name", "Ann");
    b.remove("a");
    EXPECT_EQ(a.get_int("b"), 2) << "a write takes in what the other instance saved";
    hl::FilePrefs fresh(path_);
    // The removal went through b although a had set the key, so it must hold for the file and not
    // just for b's own view.
    EXPECT_FALSE(fresh.has("a"));
    EXPECT_EQ(fresh.get_int("b"), 2);
    EXPECT_EQ(fresh.get_string("name"), "Ann");

    // Two writers at full speed and a reader: every file the reader sees is whole, and at the end
    // every key of both writers is there.
    std::atomic<bool> done{false};
    std::atomic<int> damaged_reads{0};
    // Each thread opens its own store, so the two meet only at the file. The prefixes keep their
    // keys apart, giving 300 separate saves of which none may be lost.
    auto writer = [&](const std::string& prefix) {
        hl::FilePrefs prefs(path_);
        for (int i = 0; i < 150; ++i) prefs.set_int(prefix + std::to_string(i), i);
    };
    std::thread reader([&] {
        while (!done) {
            std::string text = read(path_);
            // A complete file ends in a newline, so a cut-off one is noticed without parsing. The
            // file already exists from the steps above, so an empty read means it was missing or
            // truncated at that moment.
            if (text.empty() || text.back() != '\n') ++damaged_reads;
        }
    });
    std::thread w1(writer, "x"), w2(writer, "y");
    w1.join();
    w2.join();
    // Set only after both writers have joined, so the reader keeps checking for as long as saves
    // are going on.
    done = true;
    reader.join();
    EXPECT_EQ(damaged_reads, 0);
    hl::FilePrefs after(path_);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(after.get_int("x" + std::to_string(i)), i);
        EXPECT_EQ(after.get_int("y" + std::to_string(i)), i);
    }
    // Searches for ".tmp" anywhere in the name, so a temporary file with something added before or
    // after it is found too.
    for (auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(path_ + ".damaged"));
}

TEST_F(SavedData, AnUnreadableFileIsKeptUntouchedAndNothingIsWrittenToIt) {
    // A directory where the file should be cannot be read, whoever runs the test (root reads any file).
    fs::create_directory(path_);
    const size_t mark = hl::log_line_count();
    {
        // The scope takes in the destructor, so a write attempted on closing the store would also
        // be caught below.
        hl::FilePrefs prefs(path_);
        EXPECT_FALSE(prefs.has("x"));
        prefs.set_int("x", 5);
        EXPECT_EQ(prefs.get_int("x"), 5) << "the run goes on with its values in memory";
        prefs.clear();
    }
    std::vector<std::string> lines = hl::log_lines_since(mark);
    // One line covers the failed load and both later changes, so set_int and clear must not log
    // again.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot read " + path_), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("left untouched"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_FALSE(fs::exists(path_ + ".damaged"));
    // The directory standing in for the file must be the only entry, which rules out any side
    // file, whatever its name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SavedData, EveryDamagedFileIsKept) {
    for (const char* text : {"first damage", "second damage", "third damage"}) {
        // Opening the store on the next line moves the bad file away, which frees path_ for the
        // next text. The stream is a temporary, so the text is fully written before that.
        std::ofstream(path_) << text;
        hl::FilePrefs prefs(path_);
    }
    // The oldest damaged file keeps the plain name and later ones get .1 and .2, so no earlier
    // copy is overwritten.
    EXPECT_EQ(read(path_ + ".damaged"), "first damage");
    EXPECT_EQ(read(path_ + ".damaged.1"), "second damage");
    EXPECT_EQ(read(path_ + ".damaged.2"), "third damage");
}

// Supplies a scene without any files: the callback ignores the requested name and creates a single
// object, Root, so "load T" works in every case.
class EmptySceneHost : public hl::HeadlessScenarioHost {
public:
    EmptySceneHost()
        : hl::HeadlessScenarioHost("", "", [](const std::string&, hl::Scene& s) {
              s.create_object("Root", nullptr);
              return std::string();
          }) {}
};

TEST(ScenarioLimits, LinesPastTheLimitsAreRefusedAndFilesWithoutChecksDoNotPass) {
    struct Case {
        const char* what;
        std::string text;
        std::string output;
    };
    const std::string deep = std::string(30000, '(') + std::string(30000, ')');
    // Refused input ends with "0 passed, 0 failed", since none of its checks run. The value 1e39
    // fits a double but exceeds the largest float, about 3.4e38. The last case stays within the
    // limits, so it does run and fails as an ordinary check.
    const Case cases[] = {
        {"a value 30,000 deep", "load T\nexpect Root.Transform.position == " + deep + "\n",
         "t.scn:2: expect: values nest deeper than 32 levels\n0 passed, 0 failed\n"},
        {"frames 2147483647", "frames 2147483647\nexpect-quit false\n",
         "t.scn:1: frames: expected a number of frames (0 to 100000), found 2147483647\n0 passed, 0 "
         "failed\n"},
        {"until within too many", "until expect-quit true within 100001\n",
         "t.scn:1: until: expected a number of frames (1 to 100000), found 100001\n0 passed, 0 failed\n"},
        {"a float too large", "load T\nset Root.Transform.position (0, 1e39, 0)\nexpect-quit false\n",
         "t.scn:2: set: position: expected a vector (x, y, z), found (0, 1e39, 0)\n0 passed, 0 failed\n"},
        {"an empty file", "",
         "t.scn: no checks: a scenario needs at least one check (expect, count, until, ...)\n"
         "0 passed, 0 failed\n"},
        {"frames only", "load T\nframes 3\n",
         "t.scn: no checks: a scenario needs at least one check (expect, count, until, ...)\n0 passed, 0 "
         "failed\n"},
        {"the limits themselves", "load T\nframes 0\nuntil expect-quit true within 1\n",
         "t.scn:3: expected the game to have asked to quit, it has not (after 1 frames)\n0 passed, 1 "
         "failed\n"},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps a scene loaded by one from being visible to the next.
        EmptySceneHost host;
        std::ostringstream out;
        hl::ScenarioOptions options;
        options.file = "t.scn";
        options.out = &out;
        int status = hl::run_scenario_text(c.text, options, host);
        EXPECT_EQ(out.str(), c.output) << c.what;
        // The expected status follows from the expected text: 1 when a check ran and failed, 2
        // when the scenario was refused or had no checks.
        EXPECT_EQ(status, c.output.find("1 failed") != std::string::npos ? 1 : 2) << c.what;
    }
    // The largest accepted counts are only parsed, not run, which keeps the test quick. Together
    // with the refusal of 100001 above, this pins the limit exactly.
    EXPECT_TRUE(hl::parse_scenario("frames 100000\nuntil expect-quit true within 100000\n").errors.empty());
}

}  // namespace
