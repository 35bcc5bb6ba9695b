/*
 * Holds the display mode in one variable. Mode 1 shows 1/k both ways and leaves zero unchanged: k
 * 2.0 shows as 0.5.
 */
#include "localisation/Progcontrol.h"

namespace {
int kukUnit = 0;
}

int GetKukUnit() { return kukUnit; }
void SetKukUnit(int mode) { kukUnit = mode; }

double KukToDisplay(double kuk) { return kukUnit == 1 && kuk != 0.0 ? 1.0 / kuk : kuk; }
double KukFromDisplay(double shown) { return kukUnit == 1 && shown != 0.0 ? 1.0 / shown : shown; }
const char *KukUnitLabel(int mode) { return mode == 1 ? "VOP" : "PVF"; }
