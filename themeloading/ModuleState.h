#ifndef MODULESTATE_H
#define MODULESTATE_H

#include <QMap>
#include <QString>

class QgisInterface;

/*
 * State of the theme browser library, shared by the loader, the style readers,
 * the saver and the dock. It lives as long as the library is loaded.
 */

//! The host interface handed to the plugin (not owned); null until set.
extern QgisInterface *gQgisInterface;

//! The plugin's version text; the theme writer writes it as attribute "KVPlus".
extern QString sPluginVersionCopy;

//! Drive name ("X:") to the text that replaces it in a path; never emptied.
extern QMap<QString, QString> sDriveUncCache;

/**
 * The largest reference scale taken from a theme: at 1:1,000,000,000 the
 * whole earth is 4 cm wide, so a larger denominator is no map scale at all.
 */
constexpr double MAX_REFERENCE_SCALE = 1e9;

/**
 * True when symbol sizes are given for \a referenceScale. A reference scale
 * of 1 or less (files write "0" for "none") means the sizes are not scaled;
 * so does one that is not finite or lies beyond MAX_REFERENCE_SCALE.
 */
bool isReferenceScaled( double referenceScale );

/**
 * True when \a value, read as a theme's reference scale, is taken: a finite
 * number up to MAX_REFERENCE_SCALE, "0" and below (no scale) included. Any
 * other value is read as if the file gave none.
 */
bool isReadableReferenceScale( double value );

//! The title of the theme browser's message boxes.
QString messageTitle();

/**
 * The UNC path of the network share that \a driveName ("X:") is mapped to;
 * "" when the system reports none. Does not touch sDriveUncCache.
 */
QString resolveNetworkDrive( const QString &driveName );

#endif // MODULESTATE_H
