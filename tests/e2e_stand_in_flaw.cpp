// The one flaw of a stand-in: the build names it in STAND_IN_FLAW.
#include "e2e_stand_in_flaw.h"

const stand_in::Flaw stand_in::flaw = stand_in::Flaw::STAND_IN_FLAW;
