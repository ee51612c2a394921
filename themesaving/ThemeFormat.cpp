#include "ThemeFormat.h"
