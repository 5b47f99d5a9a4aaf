// The two print buttons of the results screen. Built with printing.
#include "results/frmresultat.h"

void frmresultat::cmdresprint_Click() {}
void frmresultat::cmdautres_Click() {}
