// The host bridge: the game tells the application that embeds it about a few named events.
#pragma once

#include <string>

namespace hl {

class HostBridge {
public:
    virtual ~HostBridge() = default;
    virtual void notify(const std::string& event) = 0;
};

}  // namespace hl
