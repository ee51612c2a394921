#ifndef CANVASSIZE_H
#define CANVASSIZE_H

#include <QCoreApplication>
#include <QMargins>
#include <QResizeEvent>
#include <QSize>

#include <qgsmapcanvas.h>

/**
 * Gives a map canvas that is never shown a map of \a size pixels.
 *
 * QWidget::resize() on a hidden widget keeps its resize events until the
 * widget is shown, so the canvas's map settings would keep their default
 * output size (about 98 × 28 pixels), and every extent and scale would be
 * reckoned for that. The events are delivered here at once, as showing
 * would deliver them: the canvas's own, which lays out its viewport inside
 * the frame, then the viewport's, which the canvas takes as its map size.
 * True when the map settings have \a size afterwards.
 */
inline bool resizeHiddenCanvas( QgsMapCanvas *canvas, const QSize &size = QSize( 400, 400 ) )
{
  const QSize oldSize = canvas->size();
  const QSize oldMapSize = canvas->viewport()->size();
  canvas->resize( size.grownBy( canvas->contentsMargins() ) );
  QResizeEvent canvasResize( canvas->size(), oldSize );
  QCoreApplication::sendEvent( canvas, &canvasResize );
  QResizeEvent viewportResize( canvas->viewport()->size(), oldMapSize );
  QCoreApplication::sendEvent( canvas->viewport(), &viewportResize );
  return canvas->mapSettings().outputSize() == size;
}

#endif // CANVASSIZE_H
