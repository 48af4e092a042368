// Accion: the reach volume of a police officer, on a child of the officer's object. A protester in the
// volume sets the officer's _action; one leaving clears it until the next stay report of another.
#pragma once

#include "police/officer_sense.h"

class Accion : public police::OfficerSense<&CopIAControll::_action> {};
