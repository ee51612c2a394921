// Included first in every file of the fuzz build (clang).
//
// Qt 5's QLatin1String(const char *) counts with strlen(), which GCC folds in
// constant expressions and clang does not; the theme format's names are
// constexpr QLatin1Strings. Clang folds its builtin.
#pragma once
#include <cstring>
#define strlen( s ) __builtin_strlen( s )
