// Renders one SVG drawing of ours into a PNG or ICO file at build time:
//   kvrendericon <drawing.svg> <output.png|output.ico> <pixel size>
// The image format follows the output file's extension.

#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace
{
  int fail( const QString &text )
  {
    std::fprintf( stderr, "kvrendericon: %s\n", text.toLocal8Bit().constData() );
    return 1;
  }
}

int main( int argc, char *argv[] )
{
  // No window system needed: the drawings have no text, and painting on an
  // image and the image writers work without a GUI application.
  QCoreApplication app( argc, argv );

  const QStringList args = app.arguments();
  if ( args.size() != 4 )
    return fail( QStringLiteral( "usage: kvrendericon <drawing.svg> <output.png|output.ico> <pixel size>" ) );

  const QString svgPath = args.at( 1 );
  const QString outPath = args.at( 2 );
  bool sizeOk = false;
  const int size = args.at( 3 ).toInt( &sizeOk );
  if ( !sizeOk || size < 1 || size > 256 )
    return fail( QStringLiteral( "invalid pixel size %1" ).arg( args.at( 3 ) ) );

  QSvgRenderer renderer( svgPath );
  if ( !renderer.isValid() )
    return fail( QStringLiteral( "cannot read drawing %1" ).arg( svgPath ) );

  QImage image( size, size, QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::transparent );
  {
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    painter.setRenderHint( QPainter::SmoothPixmapTransform );
    renderer.render( &painter, QRectF( 0, 0, size, size ) );
  }

  const QByteArray format = QFileInfo( outPath ).suffix().toLower().toLatin1();
  QImageWriter writer( outPath, format );
  if ( !writer.write( image.convertToFormat( QImage::Format_ARGB32 ) ) )
    return fail( QStringLiteral( "cannot write %1: %2" ).arg( outPath, writer.errorString() ) );
  return 0;
}
