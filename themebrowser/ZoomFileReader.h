#ifndef ZOOMFILEREADER_H
#define ZOOMFILEREADER_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <qgsrectangle.h>

/**
 * Reads a zoom file: an XML document whose root element carries the EPSG
 * code of all its coordinates and which holds named extents as "Record"
 * elements at any depth:
 *
 *   <Zoommappe EPSG="25832">
 *     <Record>Altstadt<LowerLeft Xmin="..." Ymin="..."/><UpperRight Xmax="..." Ymax="..."/></Record>
 *   </Zoommappe>
 *
 * The name of an extent is all text inside its Record, trimmed. Coordinates
 * are numbers with "." as decimal separator. A Record whose corners cannot
 * be read (a corner element or attribute missing, a value that is no finite
 * number) is skipped; the others are read. The root element's name is not
 * checked.
 */
class ZoomFileReader
{
  public:
    struct Record
    {
      QString name;
      //! In the coordinates of the file's EPSG code.
      QgsRectangle extent;
    };

    /**
     * Reads the content of a zoom file.
     * \returns false when it is not well-formed XML (see errorString())
     */
    bool read( const QByteArray &content );

    //! The parse error of the last read with line and column; empty after success.
    QString errorString() const { return mErrorString; }

    //! The root element's EPSG code; 0 when it is missing or not a whole number.
    int epsg() const { return mEpsg; }

    //! The readable records in document order.
    QList<Record> records() const { return mRecords; }

    //! The number of records skipped because their corners could not be read.
    int skippedRecords() const { return mSkipped; }

  private:
    QString mErrorString;
    int mEpsg = 0;
    QList<Record> mRecords;
    int mSkipped = 0;
};

#endif // ZOOMFILEREADER_H
