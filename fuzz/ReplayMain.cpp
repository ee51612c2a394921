// Runs a fuzz target's entry once per file, for builds without libFuzzer:
// the committed corpus and the regression inputs become an ordinary test.
//
//   fuzz_<target>_replay FILE_OR_DIRECTORY...

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size );

namespace
{
  //! The files of \a argument: itself, or the files below it; none when it does not exist (an empty folder is not kept).
  QStringList inputFiles( const QString &argument )
  {
    const QFileInfo info( argument );
    if ( !info.exists() )
      return {};
    if ( !info.isDir() )
      return { argument };
    QStringList files;
    QDirIterator it( argument, QDir::Files, QDirIterator::Subdirectories );
    while ( it.hasNext() )
      files << it.next();
    files.sort();
    return files;
  }
}

int main( int argc, char **argv )
{
  int count = 0;
  for ( int i = 1; i < argc; ++i )
  {
    for ( const QString &path : inputFiles( QFile::decodeName( argv[i] ) ) )
    {
      QFile file( path );
      if ( !file.open( QIODevice::ReadOnly ) )
      {
        std::fprintf( stderr, "cannot read %s\n", qPrintable( path ) );
        return 2;
      }
      const QByteArray content = file.readAll();
      std::fprintf( stderr, "%s\n", qPrintable( path ) );
      LLVMFuzzerTestOneInput( reinterpret_cast<const uint8_t *>( content.constData() ), static_cast<size_t>( content.size() ) );
      ++count;
    }
  }
  std::fprintf( stderr, "%d inputs\n", count );
  return count > 0 ? 0 : 1;
}
