/*
 * Defines the debug logging category the symbology readers write to.
 */
#include "SymbologyLog.h"

Q_LOGGING_CATEGORY( lcSymbology, "kartavia.symbology" )
