// Saved preferences in a JSON file, and an in-memory store for unit tests of game code.
//
// The file holds one UTF-8 JSON object with two optional members, each mapping keys to values:
//   {"ints": {"volume": 80}, "strings": {"player_name": "Ann"}}
// Ints are whole numbers in the signed 32-bit range; each key appears in at most one of the two objects.
// Anything else (not JSON, another top-level value or member, a value of the wrong type, an int out of
// range, a key in both objects) makes the file damaged: loading moves it to FILE.damaged (FILE.damaged.1,
// .2, ... when earlier ones are kept), writes one log line naming the file, the place and what was
// expected, and starts with an empty store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine_api/prefs.h"

namespace hl {

using PrefsValue = std::variant<int32_t, std::string>;
using PrefsValues = std::map<std::string, PrefsValue, std::less<>>;

// Keeps values in memory only; starts empty.
class MemoryPrefs : public Prefs {
public:
    int32_t get_int(const std::string& key) const override;
    std::string get_string(const std::string& key) const override;
    bool has(const std::string& key) const override;
    void set_int(const std::string& key, int32_t value) override;
    void set_string(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    void clear() override;

private:
    PrefsValues values_;
};

// Loads the file once on construction (a missing file is an empty store) and rewrites it atomically on
// every change. A file that exists but cannot be read (permissions) is not damaged: one log line says
// so, the store runs with no saved values and never writes to the file.
// Several instances may share one file: each change takes an advisory lock (flock on FILE.lock), reads
// the file as it is now, applies this instance's unsaved changes to it, writes a temporary file of its
// own (FILE.tmp.XXXXXX, synced) and renames it over FILE; the store then holds what was written, the
// other instances' values included. The parent directory is created when missing; temporary files left
// by a crash are removed under the lock. Setting a value a key already holds writes nothing. When a
// write fails, one log line says so (until a write succeeds again) and the change is kept in memory and
// written with the next change. Bytes in strings that are not valid UTF-8 are saved as U+FFFD.
class FilePrefs : public Prefs {
public:
    explicit FilePrefs(std::string path);
    FilePrefs(const FilePrefs&) = delete;
    FilePrefs& operator=(const FilePrefs&) = delete;

    // $XDG_DATA_HOME/holdline/prefs.json when XDG_DATA_HOME is an absolute path, else
    // $HOME/.local/share/holdline/prefs.json, else holdline/prefs.json in the working directory.
    static std::string default_path();

    const std::string& path() const { return path_; }

    int32_t get_int(const std::string& key) const override;
    std::string get_string(const std::string& key) const override;
    bool has(const std::string& key) const override;
    void set_int(const std::string& key, int32_t value) override;
    void set_string(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    void clear() override;

private:
    void load();
    std::string read_current(PrefsValues& values, bool& unreadable);
    // Applies `op` (true when it changed the store) here and, with every unsaved change, to the file.
    void change(const std::function<bool(PrefsValues&)>& op);
    bool save_pending(std::string& error);

    std::string path_;
    PrefsValues values_;
    std::vector<std::function<bool(PrefsValues&)>> pending_;  // changes not yet in the file
    bool save_failed_ = false;
    bool unreadable_ = false;  // the file exists but could not be read: it is never written
};

}  // namespace hl
