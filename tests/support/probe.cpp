/*
 * Probes on every object write to one journal shared by the whole program, so the order of notices
 * can be compared across objects. The registration binds members to the names that reflection
 * uses.
 */
#include "tests/support/probe.h"

#include "engine_api/object.h"

std::vector<std::string>& probe_journal() {
    static std::vector<std::string> journal;
    return journal;
}

void Probe::note(const char* what) {
    // An object named Door that wakes adds "Door:wake".
    probe_journal().push_back(object().name() + ":" + what);
}

HL_REGISTER_COMPONENT(Probe) {
    b.field("number", &Probe::number);
    b.field("real", &Probe::real);
    b.field("flag", &Probe::flag);
    b.field("label", &Probe::label);
    b.field("point", &Probe::point);
    b.field("tint", &Probe::tint);
    b.field("mode", &Probe::mode);
    b.field("target", &Probe::target);
    b.field("partner", &Probe::partner);
    b.field("numbers", &Probe::numbers);
    b.field("records", &Probe::records);
    b.field("on_click", &Probe::on_click);
    b.op("Bump", &Probe::Bump);
    b.op("Add", &Probe::Add);
    b.op("Twice", &Probe::Twice);
}
