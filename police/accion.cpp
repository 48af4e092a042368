#include "police/accion.h"

#include "police/officer_sense.h"

void Accion::on_trigger_enter(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_action, true);
}

void Accion::on_trigger_stay(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_action, true);
}

void Accion::on_trigger_exit(hl::Volume& other) {
    police::sense_protester(object(), other, &CopIAControll::_action, false);
}

HL_REGISTER_COMPONENT(Accion) {}
