#pragma once
// The program-wide velocity-factor display mode. Coefficients are always stored, sent and
// written as the shortening coefficient k = c/v; only what is shown and typed follows the mode.
//   0 "PVF": k itself (1.0 to 3.0);  1 "VOP": 1/k, the velocity as a fraction of c.
int GetKukUnit();
void SetKukUnit(int mode);

// k as the current mode shows it, and a shown value back to k.
double KukToDisplay(double kuk);
double KukFromDisplay(double shown);
// "PVF" or "VOP": fixed texts, not translated.
const char *KukUnitLabel(int mode);
