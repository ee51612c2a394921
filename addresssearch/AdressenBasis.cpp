/*
 * Out-of-line destructor, so the class's vtable is emitted in this file.
 */
#include "AdressenBasis.h"

AdressenBasis::~AdressenBasis() = default;
