/*
 * Sends each event first to the log, then to the in-memory list, the events file and the
 * receivers. notify drives this, using event_line for the file's text and the clock, when set, for
 * its stamp. A failed file write closes the file, but the event still reaches the receivers.
 * Nothing here takes a lock, so calls on one object from several threads must be serialized by the
 * caller.
 */
#include "engine/platform/host_bridge.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine_api/log.h"

namespace hl {
namespace {

std::string json_text(const nlohmann::json& value) {
    // Invalid UTF-8 becomes U+FFFD; the default handler would throw. Line breaks come out escaped,
    // so an event stays on one line.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

HostEvents::HostEvents() = default;
HostEvents::~HostEvents() = default;

void HostEvents::set_clock(Clock clock) {
    clock_ = std::move(clock);
}

bool HostEvents::open_file(const std::string& path) {
    close_file();
    std::string problem;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Without a parent directory nothing has set ec, so a bare file name goes straight to fopen.
    if (ec) {
        problem = "cannot create directory " + parent.string() + ": " + ec.message();
    } else {
        file_.reset(std::fopen(path.c_str(), "w"));
        if (!file_) {
            const int err = errno;
            problem = std::strerror(err);
        }
    }
    if (!problem.empty()) {
        log_line("host events: cannot open events file " + path + ": " + problem);
        return false;
    }
    file_path_ = path;
    return true;
}

void HostEvents::close_file() {
    file_.reset();
    file_path_.clear();
}

std::string HostEvents::event_line(const std::string& event, long frame, double time) {
    // Joined by hand because a compact dump leaves out the spaces after colons and commas.
    return "{\"event\": " + json_text(event) + ", \"frame\": " + std::to_string(frame) +
           ", \"time\": " + json_text(time) + "}";
}

void HostEvents::notify(const std::string& event) {
    log_line("host event: " + event);
    sent_.push_back(event);

    if (file_) {
        const auto [frame, time] = clock_ ? clock_() : std::pair<long, double>{0, 0.0};
        const std::string line = event_line(event, frame, time) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
            std::fflush(file_.get()) != 0) {
            const int err = errno;
            log_line("host events: cannot write to " + file_path_ + ": " + std::strerror(err) +
                     "; stopped writing the events file");
            // Must follow the log line, because close_file clears file_path_.
            close_file();
        }
    }

    // Receivers may change the map while they run, so this walks a snapshot of ids and looks each
    // one up again. With ids 1, 2, 3, if receiver 1 removes 2 and adds 4, only 1 and 3 get this
    // event.
    std::vector<int> ids;
    ids.reserve(receivers_.size());
    for (const auto& entry : receivers_) ids.push_back(entry.first);
    for (const int id : ids) {
        const auto it = receivers_.find(id);
        if (it == receivers_.end()) continue;
        const Receiver receiver = it->second;  // a copy: the receiver may remove itself while running
        receiver(event);
    }
}

int HostEvents::add_receiver(Receiver receiver) {
    const int id = next_receiver_id_++;
    receivers_.emplace(id, std::move(receiver));
    return id;
}

bool HostEvents::remove_receiver(int id) {
    return receivers_.erase(id) > 0;
}

}  // namespace hl
