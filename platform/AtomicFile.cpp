#include "AtomicFile.h"

#include <QSaveFile>

bool AtomicFile::replace( const QString &path, const QByteArray &content, QString *errorString )
{
  QSaveFile file( path );
  // Unbuffered: a short write shows in write()'s result, not only in a flush
  // whose failure commit() would not report.
  const bool written = file.open( QIODevice::WriteOnly | QIODevice::Unbuffered )
                       && file.write( content ) == content.size()
                       && file.flush()
                       && file.error() == QFileDevice::NoError
                       && file.commit();
  if ( written )
    return true;
  if ( errorString )
    *errorString = file.errorString();
  file.cancelWriting();
  return false;
}
