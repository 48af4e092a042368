/*
 * Keeps one sink for the whole process and copies each line to standard error, an optional file
 * and a bounded queue of recent lines. The functions that use the sink's fields hold its mutex
 * while they do. The queue and the running total change together under it, which lets
 * log_lines_since turn a line number into a queue position. A caller can save log_line_count and
 * pass it later to log_lines_since to get what was written in between.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "engine/platform/log_sink.h"

namespace hl {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct LogSink {
    std::mutex mutex;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::string file_path;
    bool to_stderr = true;
    std::deque<std::string> recent;  // the last kLogLinesKept lines
    std::size_t total = 0;           // lines written so far
};

// Built on first use, so code that logs during static initialization finds a ready sink.
LogSink& sink() {
    static LogSink instance;
    return instance;
}

// One call is one line: line breaks inside the text become spaces.
std::string single_line(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

}  // namespace

void log_line(const std::string& text) {
    const std::string line = single_line(text);
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.to_stderr) std::fprintf(stderr, "%s\n", line.c_str());
    if (s.file) {
        // Flushing each line shows a write error at once and keeps earlier lines if the process
        // crashes.
        if (std::fprintf(s.file.get(), "%s\n", line.c_str()) < 0 || std::fflush(s.file.get()) != 0) {
            // Goes straight to standard error: log_line would lock the mutex this thread already
            // holds.
            std::fprintf(stderr, "log: could not write to %s: %s; stopped writing the log file\n",
                         s.file_path.c_str(), std::strerror(errno));
            s.file.reset();
        }
    }
    s.recent.push_back(line);
    if (s.recent.size() > kLogLinesKept) s.recent.pop_front();
    ++s.total;
}

bool set_log_file(const std::string& path) {
    std::string problem;
    {
        LogSink& s = sink();
        std::lock_guard lock(s.mutex);
        // The old file is closed first, so a failed open leaves file logging off.
        s.file.reset();
        s.file_path = path;
        if (path.empty()) return true;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (ec) {
            problem = "cannot create directory " + parent.string() + ": " + ec.message();
        } else {
            s.file.reset(std::fopen(path.c_str(), "a"));
            if (!s.file) problem = std::strerror(errno);
        }
    }
    if (problem.empty()) return true;
    // Called after the block above has released the mutex, which log_line takes itself and which
    // is not recursive.
    log_line("log: cannot open log file " + path + ": " + problem);
    return false;
}

void set_log_to_stderr(bool enabled) {
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    s.to_stderr = enabled;
}

std::size_t log_line_count() {
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.total;
}

std::vector<std::string> log_lines_since(std::size_t index) {
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    // Number of the oldest line kept. With total 10005 and 10000 lines kept it is 5: index 7 skips
    // 2 lines, and index 3 skips none and returns all that remain.
    const std::size_t oldest = s.total - s.recent.size();
    if (index >= s.total) return {};
    const std::size_t skip = index > oldest ? index - oldest : 0;
    return {s.recent.begin() + static_cast<std::ptrdiff_t>(skip), s.recent.end()};
}

}  // namespace hl
