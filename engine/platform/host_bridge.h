// The host bridge as the engine provides it: each event is logged, recorded, written to an optional
// JSON-lines file and passed to the receivers the embedding program registered.
//
// Each line of the events file is one event, exactly in this form (event text JSON-escaped, UTF-8 kept
// as it is, time in seconds as a JSON number):
//   {"event": "进入游戏", "frame": 120, "time": 2.0}
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_api/host.h"

namespace hl {

class HostEvents : public HostBridge {
public:
    using Clock = std::function<std::pair<long, double>()>;  // current frame number and time (s)
    using Receiver = std::function<void(const std::string& event)>;

    HostEvents();
    ~HostEvents() override;
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;

    // Until a clock is set, events are stamped frame 0, time 0.
    void set_clock(Clock clock);

    // Starts writing events to a new file at `path` (an existing file is replaced; the parent directory
    // is created when missing). On failure, logs a line naming the file and the reason and returns false
    // with no events file. A later write failure is logged once and closes the file.
    bool open_file(const std::string& path);
    void close_file();

    // Logs "host event: EVENT", records it, writes its line to the file and calls every receiver in the
    // order they were added.
    void notify(const std::string& event) override;

    const std::vector<std::string>& sent() const { return sent_; }  // every event so far, oldest first

    // Returns an id for remove_receiver. Receivers may add or remove receivers while being called: one
    // removed during an event is not called after its removal, one added is called from the next event.
    int add_receiver(Receiver receiver);
    bool remove_receiver(int id);  // false when no receiver has that id

    // One line of the events file, without the line break.
    static std::string event_line(const std::string& event, long frame, double time);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    Clock clock_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string file_path_;
    std::vector<std::string> sent_;
    std::map<int, Receiver> receivers_;  // by id; ids grow, so this is also the order of adding
    int next_receiver_id_ = 1;
};

}  // namespace hl
