#ifndef SYMBOLOGYLOG_H
#define SYMBOLOGYLOG_H

#include <QLoggingCategory>

//! Debug log of the symbology readers ("kartavia.symbology").
Q_DECLARE_LOGGING_CATEGORY( lcSymbology )

#endif // SYMBOLOGYLOG_H
