/*
 * Shows a zoom set's extents as a filterable list in a dock and zooms the canvas to one of them on
 * request. The constructor copies the extents and their coordinate system and fills the list with
 * one item per name, each carrying its rectangle in Qt::UserRole. It then docks itself on the
 * right and connects the list, the search box and both buttons to the slots. Filtering rebuilds
 * the list from the stored map. Zooming reads the rectangle back from the item and transforms it
 * into whatever system the canvas has at that moment.
 */
#include "ZoomMappeGUI.h"

#include "ModuleState.h"
#include "PluginWindows.h"
#include "ThemeLoader.h"

#include <qgisinterface.h>
#include <qgscoordinatetransform.h>
#include <qgsexception.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>

#include <QDebug>
#include <QListWidgetItem>

ZoomMappeGUI::ZoomMappeGUI( QWidget *parent, Qt::WindowFlags flags, const QString &name,
                            const QMap<QString, QgsRectangle> &extents, const QgsCoordinateReferenceSystem &extentCrs )
  : QDockWidget( parent, flags )
  , extents( extents )
  , extentCrs( extentCrs )
{
  setupUi( this );
  // Closing deletes the dock, which also clears the QPointer that ZoomMappe holds to it.
  setAttribute( Qt::WA_DeleteOnClose );
  PluginWindows::track( this );

  for ( auto it = extents.constBegin(); it != extents.constEnd(); ++it )
    addExtentItem( it.key(), it.value() );

  setWindowTitle( QStringLiteral( "Betrachtungsraum'" ) + name + QStringLiteral( "' anzeigen" ) );
  setFeatures( QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable );
  setAllowedAreas( Qt::AllDockWidgetAreas );
  if ( gQgisInterface )
    gQgisInterface->addDockWidget( Qt::RightDockWidgetArea, this );

  // These string-based connections are checked only at run time, so a renamed slot or signal fails
  // with no more than a warning.
  connect( lvExtends, SIGNAL( itemDoubleClicked( QListWidgetItem * ) ), this, SLOT( ZoomTo( QListWidgetItem * ) ) );
  connect( tbSuche, SIGNAL( textChanged() ), this, SLOT( onTextChanged() ) );
  connect( pbSchliessen, SIGNAL( clicked( bool ) ), this, SLOT( onpbSchliessenClicked( bool ) ) );
  connect( pbAnzeigen, SIGNAL( clicked( bool ) ), this, SLOT( onpbAnzeigenClicked( bool ) ) );
}

ZoomMappeGUI::~ZoomMappeGUI() = default;

void ZoomMappeGUI::addExtentItem( const QString &name, const QgsRectangle &extent )
{
  QListWidgetItem *item = new QListWidgetItem( name, lvExtends );
  // The rectangle travels with the item, so ZoomTo needs no lookup by name and works the same on a
  // filtered list.
  item->setData( Qt::UserRole, QVariant::fromValue( extent ) );
}

std::optional<QgsRectangle> ZoomMappeGUI::inCanvasCrs( const QgsRectangle &extent ) const
{
  // Without a valid extent system or a canvas, the extent is used untransformed.
  if ( !extentCrs.isValid() || !gQgisInterface || !gQgisInterface->mapCanvas() )
    return extent;
  const QgsCoordinateReferenceSystem canvasCrs = gQgisInterface->mapCanvas()->mapSettings().destinationCrs();
  if ( !canvasCrs.isValid() || canvasCrs == extentCrs )
    return extent;
  try
  {
    const QgsCoordinateTransform transformation( extentCrs, canvasCrs, QgsProject::instance()->transformContext() );
    const QgsRectangle result = transformation.transformBoundingBox( extent );
    // A non-finite box is handled like a thrown QgsCsException: both reach the debug message and
    // return nullopt.
    if ( result.isFinite() )
      return result;
  }
  catch ( QgsCsException & )
  {
  }
  qDebug() << "Betrachtungsraum nicht in das Koordinatensystem der Karte umrechenbar:" << canvasCrs.authid();
  return std::nullopt;
}

void ZoomMappeGUI::ZoomTo( QListWidgetItem *item )
{
  if ( !item )
    return;
  const QVariant data = item->data( Qt::UserRole );
  // An item without rectangle data yields a zero rectangle, which is still passed on to the zoom.
  const QgsRectangle extent = data.canConvert<QgsRectangle>() ? data.value<QgsRectangle>() : QgsRectangle( 0, 0, 0, 0 );
  const std::optional<QgsRectangle> canvasExtent = inCanvasCrs( extent );
  // When the extent cannot be transformed the canvas stays as it is, and the reason appears only
  // in the debug output.
  if ( canvasExtent )
    ThemeLoader::zoomToExtent( *canvasExtent );
}

void ZoomMappeGUI::onTextChanged()
{
  // The list is rebuilt from extents, which keeps the map's name order and the UserRole data. An
  // empty search text matches every name.
  lvExtends->clear();
  const QString text = tbSuche->toPlainText();
  for ( auto it = extents.constBegin(); it != extents.constEnd(); ++it )
  {
    if ( it.key().contains( text, Qt::CaseSensitive ) )
      addExtentItem( it.key(), it.value() );
  }
}

void ZoomMappeGUI::onpbSchliessenClicked( bool checked )
{
  Q_UNUSED( checked )
  close();
}

void ZoomMappeGUI::onpbAnzeigenClicked( bool checked )
{
  Q_UNUSED( checked )
  const QList<QListWidgetItem *> selected = lvExtends->selectedItems();
  // With nothing selected the button does nothing; with several selected, only the first item from
  // selectedItems is used.
  if ( !selected.isEmpty() )
    ZoomTo( selected.first() );
}
