#include "Config.h"
#include <QFile>
// Placeholder; the reader and writer follow.
Config::Config() {}
Config::~Config() {}
