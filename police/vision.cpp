#include "police/vision.h"

#include "police/officer_sense.h"

void Vision::on_trigger_enter(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_vision, true);
}

void Vision::on_trigger_stay(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_vision, true);
}

void Vision::on_trigger_exit(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_vision, false);
}

HL_REGISTER_COMPONENT(Vision) {}
