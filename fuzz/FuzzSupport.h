#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

/**
 * What every fuzz target needs: a quiet process (no debug output, no message
 * boxes), a scratch directory and a way to split one input into several
 * files.
 */
namespace FuzzSupport
{
  //! The application object a target needs.
  enum class Application
  {
    Core, //!< QCoreApplication
    Widgets, //!< QApplication, offscreen
    Qgis, //!< QgsApplication, offscreen, with a private profile and initQgis() done
  };

  /**
   * Once per process: drops Qt's debug and warning output, answers every
   * message box without showing it and makes the \a application.
   */
  void initialize( Application application );

  //! A directory of this process below /dev/shm (else the temp directory), made once.
  QString scratchDirectory();

  //! The input as bytes.
  QByteArray bytes( const uint8_t *data, size_t size );

  /**
   * The input cut at every \a separator into at most \a maxParts parts; the
   * last part keeps the rest. Missing parts are empty.
   */
  QList<QByteArray> split( const QByteArray &input, const QByteArray &separator, int maxParts );

  //! Writes \a content to \a path, replacing it; aborts the process when it cannot.
  void writeFile( const QString &path, const QByteArray &content );
}

/**
 * The separator between the files of one input (theme XML and theme SLD,
 * user key and configuration, mount table and stored path).
 */
#define KV_FUZZ_SEPARATOR "\n--8<--\n"

#endif // FUZZSUPPORT_H
