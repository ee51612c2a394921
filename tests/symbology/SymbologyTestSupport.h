#ifndef SYMBOLOGYTESTSUPPORT_H
#define SYMBOLOGYTESTSUPPORT_H

#include "QgisTestApp.h"

#include <QString>
#include <QXmlStreamReader>

/**
 * Moves \a xml to the \a occurrence-th start tag named \a element
 * (0 = the first); false when there is none.
 */
bool moveToStart( QXmlStreamReader &xml, const QString &element, int occurrence = 0 );

#endif // SYMBOLOGYTESTSUPPORT_H
