// A test component that records the notices it receives and carries a field of every kind.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/reflect.h"
#include "engine_api/value.h"

// Busy is 3 rather than 1, so a value's number differs from its position in the list.
enum class ProbeMode { Idle = 0, Busy = 3 };
HL_ENUM(ProbeMode, {"Idle", 0}, {"Busy", 3});

struct ProbeRecord {
    hl::ObjectRef prefab;
    int count = 0;
};
// A member left out here is unknown to reflection, so a new one needs its own make_field entry.
HL_RECORD(ProbeRecord, hl::make_field<ProbeRecord>("prefab", &ProbeRecord::prefab),
          hl::make_field<ProbeRecord>("count", &ProbeRecord::count));

// Every notice, as "name:notice", in the order received (cleared by each test).
std::vector<std::string>& probe_journal();

class Probe : public hl::Component {
public:
    int number = 0;
    float real = 0;
    bool flag = false;
    std::string label;
    hl::Vec3 point;
    hl::Color tint = hl::Color::white();
    ProbeMode mode = ProbeMode::Idle;
    hl::ObjectRef target;
    hl::Ref<Probe> partner;
    std::vector<int> numbers;
    std::vector<ProbeRecord> records;
    hl::CallList on_click;

    void on_wake() override { note("wake"); }
    void on_enable() override { note("enable"); }
    void on_disable() override { note("disable"); }
    void on_start() override { note("start"); }
    void on_update() override {
        note("update");
        ++updates;
    }
    void on_remove() override { note("remove"); }

    // Bump, Add and Twice cover an operation without arguments, one with an argument and one with
    // a result. From number 2, Bump and Add(4) give 7, and Twice then returns 14.
    void Bump() { ++number; }
    void Add(int n) { number += n; }
    int Twice() const { return number * 2; }

    // Counts on_update calls; unlike the fields above, it is not registered in probe.cpp.
    int updates = 0;

private:
    void note(const char* what);
};
