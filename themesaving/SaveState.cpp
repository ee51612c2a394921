/*
 * Defines the save-wide globals: no interface, reference scale zero, sizes unscaled.
 */
#include "SaveState.h"

QgisInterface *gSaveInterface = nullptr;
double gSaveReferenceScale = 0.0;
bool gSaveScaleSymbols = false;
