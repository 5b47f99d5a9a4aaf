// The automaton's start check on the catalogue (timer tmrautscen, armed by scenproperties for a
// test that carries the marker). Built with the test automaton.
#include "choice/frmscen2.h"

void frmscen2::tmrautscen_Timer() {}
