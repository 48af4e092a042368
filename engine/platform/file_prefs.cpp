#include "engine/platform/file_prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/platform/json_text.h"
#include "engine_api/log.h"

namespace hl {
namespace {

using nlohmann::json;

constexpr const char* kIntsMember = "ints";
constexpr const char* kStringsMember = "strings";

// --- Operations shared by both stores; the setters return whether the store changed. ---

int32_t int_of(const PrefsValues& values, const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) return 0;
    const int32_t* value = std::get_if<int32_t>(&it->second);
    return value ? *value : 0;
}

std::string string_of(const PrefsValues& values, const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) return {};
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string();
}

bool store(PrefsValues& values, const std::string& key, PrefsValue value) {
    const auto it = values.find(key);
    if (it != values.end() && it->second == value) return false;
    values.insert_or_assign(key, std::move(value));
    return true;
}

bool erase(PrefsValues& values, const std::string& key) {
    return values.erase(key) > 0;
}

bool erase_all(PrefsValues& values) {
    const bool changed = !values.empty();
    values.clear();
    return changed;
}

// --- Files ---

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports whether closing succeeded.
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Call first thing after the failing call, before anything else can change errno.
std::string errno_text() {
    const int err = errno;
    return std::strerror(err);
}

enum class ReadResult { ok, missing, failed };

ReadResult read_file(const std::string& path, std::string& text, std::string& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::missing;
        error = errno_text();
        return ReadResult::failed;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return ReadResult::ok;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno_text();
            return ReadResult::failed;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file at `path` with `text` so that a reader sees either the old or the new contents.
// The parent directory exists.
bool write_atomically(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A temporary file of this write's own: two instances writing at once never share one.
    std::string tmp = path + ".tmp.XXXXXX";
    {
        UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            const std::string reason = errno_text();
            error = "cannot create " + tmp + ": " + reason;
            return false;
        }
        if (::fchmod(fd.get(), 0644) != 0 || !write_all(fd.get(), text) || ::fsync(fd.get()) != 0 ||
            !fd.close()) {
            const std::string reason = errno_text();
            error = "cannot write " + tmp + ": " + reason;
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string reason = errno_text();
        error = "cannot rename " + tmp + " to " + path + ": " + reason;
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a correct file, so it is not an error.
    UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

// An advisory lock (flock) on FILE.lock, held around each read-modify-write so that instances sharing
// one file take turns. Without a lock file (a directory that cannot be written) it holds nothing, and
// the write that follows reports the failure.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_.get() >= 0)
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    UniqueFd fd_;  // closing it releases the lock
};

// Under the lock no other instance is writing, so temporary files left beside FILE are stale (a crash).
void remove_stale_temporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".tmp";
    std::error_code ec;
    const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == prefix || name.rfind(prefix + ".", 0) == 0) ::unlink(it->path().c_str());
    }
}

// Moves a damaged file aside without replacing an earlier one: FILE.damaged, then FILE.damaged.1, ...
std::string set_aside(const std::string& path, std::string& error) {
    for (int n = 0; n < 1000; ++n) {
        const std::string name = path + ".damaged" + (n ? "." + std::to_string(n) : "");
        if (::link(path.c_str(), name.c_str()) == 0) {
            ::unlink(path.c_str());
            return name;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: rename, having made sure the name is free.
        struct stat st;
        if (::stat(name.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), name.c_str()) == 0) return name;
        error = errno_text();
        return "";
    }
    error = "1000 damaged copies are already kept";
    return "";
}

// --- The JSON form ---

std::string quoted(const std::string& key) {
    return json(key).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string kind_of(const json& value) {
    if (value.is_number_float()) return "a non-integer number";
    return std::string("a JSON ") + value.type_name();
}

// Fills `values` from the document, or returns what is wrong and where.
std::optional<std::string> read_values(const json& doc, PrefsValues& values) {
    if (!doc.is_object()) {
        return "at the top level: expected an object with \"ints\" and \"strings\" members, found " +
               kind_of(doc);
    }
    for (const auto& [member, entries] : doc.items()) {
        const bool ints = member == kIntsMember;
        if (!ints && member != kStringsMember) {
            return "at the top level: unexpected member " + quoted(member) +
                   ", expected only \"ints\" and \"strings\"";
        }
        if (!entries.is_object()) {
            return "at \"" + member + "\": expected an object, found " + kind_of(entries);
        }
        for (const auto& [key, value] : entries.items()) {
            const std::string place = "at \"" + member + "\"." + quoted(key);
            if (values.count(key) > 0) {
                return place + ": the key is in both \"ints\" and \"strings\", expected each key in only one";
            }
            if (!ints) {
                if (!value.is_string()) return place + ": expected a string, found " + kind_of(value);
                values.emplace(key, value.get<std::string>());
                continue;
            }
            if (!value.is_number_integer()) {
                return place + ": expected a 32-bit integer, found " + kind_of(value);
            }
            constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
            constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
            const bool in_range = value.is_number_unsigned()
                                      ? value.get<uint64_t>() <= static_cast<uint64_t>(kMax)
                                      : value.get<int64_t>() >= kMin && value.get<int64_t>() <= kMax;
            if (!in_range) {
                return place + ": expected a 32-bit integer, found " + value.dump() +
                       ", which is out of range";
            }
            values.emplace(key, static_cast<int32_t>(value.get<int64_t>()));
        }
    }
    return std::nullopt;
}

std::string file_text(const PrefsValues& values) {
    json doc = {{kIntsMember, json::object()}, {kStringsMember, json::object()}};
    for (const auto& [key, value] : values) {
        if (const int32_t* number = std::get_if<int32_t>(&value)) {
            doc[kIntsMember][key] = *number;
        } else {
            doc[kStringsMember][key] = std::get<std::string>(value);
        }
    }
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// --- MemoryPrefs ---

int32_t MemoryPrefs::get_int(const std::string& key) const {
    return int_of(values_, key);
}
std::string MemoryPrefs::get_string(const std::string& key) const {
    return string_of(values_, key);
}
bool MemoryPrefs::has(const std::string& key) const {
    return values_.count(key) > 0;
}
void MemoryPrefs::set_int(const std::string& key, int32_t value) {
    store(values_, key, value);
}
void MemoryPrefs::set_string(const std::string& key, const std::string& value) {
    store(values_, key, value);
}
void MemoryPrefs::remove(const std::string& key) {
    erase(values_, key);
}
void MemoryPrefs::clear() {
    erase_all(values_);
}

// --- FilePrefs ---

FilePrefs::FilePrefs(std::string path) : path_(std::move(path)) {
    load();
}

std::string FilePrefs::default_path() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/holdline/prefs.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/holdline/prefs.json";
    return "holdline/prefs.json";
}

int32_t FilePrefs::get_int(const std::string& key) const {
    return int_of(values_, key);
}
std::string FilePrefs::get_string(const std::string& key) const {
    return string_of(values_, key);
}
bool FilePrefs::has(const std::string& key) const {
    return values_.count(key) > 0;
}
void FilePrefs::set_int(const std::string& key, int32_t value) {
    change([key, value](PrefsValues& v) { return store(v, key, value); });
}
void FilePrefs::set_string(const std::string& key, const std::string& value) {
    change([key, value](PrefsValues& v) { return store(v, key, value); });
}
void FilePrefs::remove(const std::string& key) {
    change([key](PrefsValues& v) { return erase(v, key); });
}
void FilePrefs::clear() {
    change([](PrefsValues& v) { return erase_all(v); });
}

// Reads the file as it is now into `values`: "" when it loaded (or is missing); else the log line's
// reason. A damaged file is set aside (the caller holds the lock), which leaves `values` empty.
std::string FilePrefs::read_current(PrefsValues& values, bool& unreadable) {
    values.clear();
    unreadable = false;
    std::string text;
    std::string error;
    switch (read_file(path_, text, error)) {
        case ReadResult::missing:
            return "";
        case ReadResult::failed:
            unreadable = true;
            return "cannot read " + path_ + ": " + error;
        case ReadResult::ok:
            break;
    }
    std::optional<std::string> problem;
    std::string syntax_error;
    if (std::optional<json> doc = parse_json_text(text, syntax_error)) {
        problem = read_values(*doc, values);
    } else {
        problem = "not valid JSON " + syntax_error;
    }
    if (!problem) return "";
    values.clear();
    std::string why;
    const std::string damaged = set_aside(path_, why);
    const std::string outcome =
        damaged.empty() ? "could not move it aside (" + why + ")" : "moved it to " + damaged;
    return "damaged file " + path_ + ": " + *problem + "; " + outcome +
           " and started with no saved preferences";
}

void FilePrefs::load() {
    bool unreadable = false;
    std::string text;
    std::string error;
    // Most loads find a whole file and need no lock; a damaged one is looked at again under the lock,
    // so that it is only set aside when no other instance is replacing it.
    switch (read_file(path_, text, error)) {
        case ReadResult::missing:
            return;
        case ReadResult::failed:
            unreadable_ = true;
            log_line("prefs: cannot read " + path_ + ": " + error +
                     "; running with no saved preferences, and the file is left untouched (nothing is saved "
                     "to it)");
            return;
        case ReadResult::ok:
            break;
    }
    std::string syntax_error;
    if (std::optional<json> doc = parse_json_text(text, syntax_error); doc && !read_values(*doc, values_))
        return;
    values_.clear();
    FileLock lock(path_);
    const std::string problem = read_current(values_, unreadable);
    if (unreadable) {
        unreadable_ = true;
        values_.clear();
        log_line(
            "prefs: " + problem +
            "; running with no saved preferences, and the file is left untouched (nothing is saved to it)");
        return;
    }
    if (!problem.empty()) log_line("prefs: " + problem);
}

void FilePrefs::change(const std::function<bool(PrefsValues&)>& op) {
    const bool changed = op(values_);
    if (unreadable_) return;  // its values were never read: writing would lose them
    if (changed) pending_.push_back(op);
    if (pending_.empty()) return;
    std::string error;
    if (save_pending(error)) {
        save_failed_ = false;
        return;
    }
    if (!save_failed_) {
        log_line("prefs: could not save " + path_ + ": " + error +
                 "; the change is kept in memory, further failures are not reported until a save succeeds");
    }
    save_failed_ = true;
}

// Read-modify-write under the lock: the file as another instance may have left it, with this instance's
// unsaved changes applied in order, so that no instance's values are lost to another's.
bool FilePrefs::save_pending(std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            error = "cannot create directory " + parent.string() + ": " + ec.message();
            return false;
        }
    }
    FileLock lock(path_);
    remove_stale_temporaries(path_);
    PrefsValues current;
    bool unreadable = false;
    const std::string problem = read_current(current, unreadable);
    if (unreadable) {
        error = problem + " (it is left untouched)";
        return false;
    }
    if (!problem.empty()) log_line("prefs: " + problem);
    for (const auto& op : pending_) op(current);
    if (!write_atomically(path_, file_text(current), error)) return false;
    pending_.clear();
    values_ = std::move(current);
    return true;
}

}  // namespace hl
