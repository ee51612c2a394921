/*
 * Parses a zoom file with QDomDocument into an EPSG code and a list of named extents. read resets
 * all results first, so a failed read leaves no records of an earlier one; extentOf and coordinate
 * turn a Record's corner elements into a rectangle or into nothing.
 */
#include "ZoomFileReader.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

#include <cmath>
#include <optional>

namespace
{
  std::optional<double> coordinate( const QDomElement &corner, const QString &attribute )
  {
    if ( corner.isNull() || !corner.hasAttribute( attribute ) )
      return std::nullopt;
    bool ok = false;
    const double value = corner.attribute( attribute ).toDouble( &ok );
    // A text that is no number, or a value that is not finite, makes the corner unreadable.
    if ( !ok || !std::isfinite( value ) )
      return std::nullopt;
    return value;
  }

  std::optional<QgsRectangle> extentOf( const QDomElement &record )
  {
    // Only the first corner element of each name directly below the Record is read.
    const QDomElement lowerLeft = record.firstChildElement( QStringLiteral( "LowerLeft" ) );
    const QDomElement upperRight = record.firstChildElement( QStringLiteral( "UpperRight" ) );
    const std::optional<double> xMin = coordinate( lowerLeft, QStringLiteral( "Xmin" ) );
    const std::optional<double> yMin = coordinate( lowerLeft, QStringLiteral( "Ymin" ) );
    const std::optional<double> xMax = coordinate( upperRight, QStringLiteral( "Xmax" ) );
    const std::optional<double> yMax = coordinate( upperRight, QStringLiteral( "Ymax" ) );
    if ( !xMin || !yMin || !xMax || !yMax )
      return std::nullopt;
    return QgsRectangle( *xMin, *yMin, *xMax, *yMax );
  }
}

bool ZoomFileReader::read( const QByteArray &content )
{
  mErrorString.clear();
  mEpsg = 0;
  mRecords.clear();
  mSkipped = 0;

  QDomDocument document;
  QString errorText;
  int line = 0;
  int column = 0;
  if ( !document.setContent( content, &errorText, &line, &column ) )
  {
    mErrorString = QStringLiteral( "%1 in Zeile %2, Zeichen %3" ).arg( errorText ).arg( line ).arg( column );
    return false;
  }

  const QDomElement root = document.documentElement();
  bool ok = false;
  // A missing attribute gives an empty text, which fails to convert, so the code becomes 0.
  const int epsg = root.attribute( QStringLiteral( "EPSG" ) ).toInt( &ok );
  mEpsg = ok ? epsg : 0;

  const QDomNodeList records = document.elementsByTagName( QStringLiteral( "Record" ) );
  for ( int i = 0; i < records.size(); ++i )
  {
    const QDomElement record = records.at( i ).toElement();
    // The name takes the text of all descendants; the corner elements add none when written as
    // empty elements, so the example's record is named "Altstadt".
    const QString name = record.text().trimmed();
    const std::optional<QgsRectangle> extent = extentOf( record );
    if ( !extent )
    {
      qDebug() << "Zoommappe: Betrachtungsraum ohne lesbare Ecken übergangen:" << name;
      ++mSkipped;
      continue;
    }
    mRecords.append( Record { name, *extent } );
  }
  return true;
}
