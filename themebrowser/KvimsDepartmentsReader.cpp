/*
 * Turns the XML of a KVIMS departments reply into tree items below a server item: departments,
 * menus and submenus become folders, and each "themen" element becomes a theme entry whose "thema"
 * children become WMS layers. Parsing is event driven, and member pointers hold the current
 * department, menu, submenu, theme and layer between start and end tags. A finished theme is
 * stored in its item's data, while a theme that is left open or has no parent item has its layer
 * records deleted. Element names are compared in lower case.
 */
#include "KvimsDepartmentsReader.h"

#include "KvimsLayer.h"
#include "ThemeTreeBuilder.h"
#include "WmsSource.h"

#include <QTreeWidgetItem>
#include <QXmlStreamReader>

#include <memory>

namespace
{
  const QString sMapservPath = QStringLiteral( "/cgi-bin/mapserv.exe" );

  //! True when \a body names its encoding by a declaration or a byte-order mark.
  bool declaresEncoding( const QByteArray &body )
  {
    if ( body.startsWith( "\xEF\xBB\xBF" ) || body.startsWith( "\xFF\xFE" ) || body.startsWith( "\xFE\xFF" ) )
      return true;
    QXmlStreamReader probe( body );
    probe.readNext();
    return probe.tokenType() == QXmlStreamReader::StartDocument && !probe.documentEncoding().isEmpty();
  }

  std::unique_ptr<QXmlStreamReader> readerFor( const QByteArray &body )
  {
    // Without a declaration or byte-order mark, each byte is read as one Latin-1 character.
    if ( declaresEncoding( body ) )
      return std::make_unique<QXmlStreamReader>( body );
    // Without a declaration the server sends one byte per character.
    return std::make_unique<QXmlStreamReader>( QString::fromLatin1( body ) );
  }

  int positionNumber( const QString &text )
  {
    bool ok = false;
    const int number = text.toInt( &ok, 10 );
    // Text that is not a decimal number counts as 0, for example "x" or "".
    return ok ? number : 0;
  }

  void deleteLayers( KvimsThema &theme )
  {
    for ( KvimsLayer *layer : qAsConst( theme.layers ) )
    {
      if ( layer )
        delete layer->source;
      // Each layer's WmsSource is deleted with it, because the layer owns its source.
      delete layer;
    }
    theme.layers.clear();
  }
}

KvimsDepartmentsReader::KvimsDepartmentsReader( const QHash<int, QIcon> &icons )
  : mIcons( icons )
{
}

void KvimsDepartmentsReader::splitPosition( const QString &position, QVector<int> &positions, int &ownPosition )
{
  // Example: "3\7\2" gives the positions [3, 7] and an own position of 2, and "3\1\" gives [3] and
  // 1. An empty string leaves both empty, with 0 as the own position.
  QStringList parts = position.split( QLatin1Char( '\\' ) );
  // "3\1\" means the same as "3\1".
  if ( !parts.isEmpty() && parts.last().isEmpty() )
    parts.removeLast();
  ownPosition = parts.isEmpty() ? 0 : positionNumber( parts.takeLast() );
  positions.clear();
  for ( const QString &part : qAsConst( parts ) )
    positions.append( positionNumber( part ) );
}

bool KvimsDepartmentsReader::read( const QByteArray &body, QTreeWidgetItem *serverItem )
{
  // Every piece of state is reset, so one reader can read several replies without carrying items
  // or a theme over.
  mErrorString.clear();
  mServerItem = serverItem;
  mDepartment = mMenu = mSubmenu = nullptr;
  mTheme.reset();
  mThemeItem = nullptr;
  mLayer = nullptr;
  mCapUrl.clear();
  if ( !serverItem )
  {
    mErrorString = QStringLiteral( "kein Server-Eintrag" );
    return false;
  }

  std::unique_ptr<QXmlStreamReader> reader = readerFor( body );
  while ( !reader->atEnd() )
  {
    reader->readNext();
    if ( reader->isStartElement() )
      readStartElement( *reader, reader->name().toString().toLower() );
    else if ( reader->isEndElement() )
      readEndElement( reader->name().toString().toLower() );
  }

  // Items completed before the error stay in the tree. Only the theme that is still open is
  // removed.
  if ( reader->hasError() )
  {
    dropOpenTheme();
    mErrorString = QStringLiteral( "%1 in Zeile %2, Zeichen %3" )
                   .arg( reader->errorString() ).arg( reader->lineNumber() ).arg( reader->columnNumber() );
    return false;
  }
  // A well-formed reply closes every theme it opens.
  dropOpenTheme();
  return true;
}

void KvimsDepartmentsReader::readStartElement( QXmlStreamReader &reader, const QString &name )
{
  const QXmlStreamAttributes attributes = reader.attributes();
  const QString title = attributes.value( QStringLiteral( "Title" ) ).toString();
  // The CAPURL from the root is kept for every later map URL in the same reply.
  if ( name == QLatin1String( "fbs" ) )
  {
    mCapUrl = attributes.value( QStringLiteral( "CAPURL" ) ).toString();
  }
  else if ( name == QLatin1String( "fb" ) )
  {
    // A new department ends any menu left open, so the next themes cannot land in the previous
    // department.
    mMenu = mSubmenu = nullptr;
    mDepartment = newItem( mServerItem, title, ThemeTreeBuilder::IconFolder );
  }
  else if ( name == QLatin1String( "menu" ) )
  {
    if ( !mDepartment )
      return;
    mSubmenu = nullptr;
    mMenu = newItem( mDepartment, title, ThemeTreeBuilder::IconFolder );
  }
  else if ( name == QLatin1String( "submenu" ) )
  {
    if ( mMenu )
      mSubmenu = newItem( mMenu, title, ThemeTreeBuilder::IconFolder );
  }
  else if ( name == QLatin1String( "themen" ) )
  {
    // A "themen" element that opens while a theme is still open is ignored, and its layers go to
    // the outer theme.
    if ( !mTheme )
      beginTheme( reader );
  }
  else if ( name == QLatin1String( "thema" ) )
  {
    // A layer outside a theme is not read.
    if ( !mTheme )
      return;
    mLayer = new KvimsLayer();
    mLayer->type = attributes.value( QStringLiteral( "Type" ) ).toString();
    mLayer->source = new WmsSource();
    mTheme->layers.append( mLayer );
  }
  else if ( mLayer )
  {
    // Any other element is read only while a layer is open, and then as one of that layer's
    // fields.
    readLayerElement( reader, name );
  }
}

void KvimsDepartmentsReader::readLayerElement( QXmlStreamReader &reader, const QString &name )
{
  WmsSource &source = *mLayer->source;
  if ( name == QLatin1String( "bbox" ) )
  {
    // Only the SRS attribute is read from the box, and its coordinates are not kept.
    source.crs = reader.attributes().value( QStringLiteral( "SRS" ) ).toString();
    return;
  }
  if ( name != QLatin1String( "name" ) && name != QLatin1String( "title" ) && name != QLatin1String( "visible" )
       && name != QLatin1String( "mapurl" ) && name != QLatin1String( "format" ) )
    return;

  // Leaves the reader on the element's end tag.
  const QString text = reader.readElementText();
  if ( name == QLatin1String( "name" ) )
  {
    mLayer->name = text.trimmed();
    // The trimmed layer name also becomes the WMS layer list of the source.
    source.layers = mLayer->name;
  }
  else if ( name == QLatin1String( "title" ) )
  {
    mLayer->title = text;
  }
  else if ( name == QLatin1String( "visible" ) )
  {
    // Only "0" hides a layer. "1", " 1 " or empty text all mean visible.
    mLayer->visible = text.trimmed() != QLatin1String( "0" );
  }
  else if ( name == QLatin1String( "mapurl" ) )
  {
    QString url = text.trimmed();
    if ( !mCapUrl.isEmpty() )
      url.replace( sMapservPath, mCapUrl, Qt::CaseInsensitive );
    source.url = url;
  }
  else
  {
    // Appended rather than replaced, so several format elements in one layer are joined into one
    // string.
    source.format += text.trimmed();
  }
}

void KvimsDepartmentsReader::readEndElement( const QString &name )
{
  if ( name == QLatin1String( "themen" ) )
  {
    // Closing "themen" is the only point where a theme is kept, so a theme that is never closed is
    // dropped by read.
    endTheme();
  }
  else if ( name == QLatin1String( "thema" ) )
  {
    // Clearing the layer stops later sibling elements from being read into it.
    mLayer = nullptr;
  }
  else if ( name == QLatin1String( "submenu" ) )
  {
    mSubmenu = nullptr;
  }
  else if ( name == QLatin1String( "menu" ) )
  {
    // The end of a menu also ends any submenu, and the end of a department clears all three
    // levels.
    mMenu = mSubmenu = nullptr;
  }
  else if ( name == QLatin1String( "fb" ) )
  {
    mDepartment = mMenu = mSubmenu = nullptr;
  }
}

void KvimsDepartmentsReader::beginTheme( QXmlStreamReader &reader )
{
  const QXmlStreamAttributes attributes = reader.attributes();
  mTheme = KvimsThema();
  mTheme->name = attributes.value( QStringLiteral( "Title" ) ).toString();
  // The department is taken from the department item's text, so a theme outside any department
  // gets an empty one.
  mTheme->fachbereich = mDepartment ? mDepartment->text( 0 ) : QString();
  splitPosition( attributes.value( QStringLiteral( "Position" ) ).toString(), mTheme->positions, mTheme->position );
  mTheme->isLayer = false;

  // A theme goes below the submenu if one is open, else below the menu. Without either it gets no
  // item and is deleted when it ends.
  QTreeWidgetItem *parent = mSubmenu ? mSubmenu : mMenu;
  mThemeItem = parent ? newItem( parent, mTheme->name, ThemeTreeBuilder::IconNoLayers ) : nullptr;
}

void KvimsDepartmentsReader::endTheme()
{
  if ( !mTheme )
    return;
  if ( mThemeItem )
  {
    // The stored copy holds the same layer pointers, so those records live on through the item's
    // data.
    mThemeItem->setData( 0, Qt::UserRole, QVariant::fromValue( *mTheme ) );
    // The icon starts as "no layers" and changes to WMS only once at least one layer was read.
    if ( !mTheme->layers.isEmpty() )
      mThemeItem->setIcon( 0, mIcons.value( ThemeTreeBuilder::IconWms ) );
  }
  else
  {
    // Not shown: no copy refers to its records.
    deleteLayers( *mTheme );
  }
  mTheme.reset();
  mThemeItem = nullptr;
  mLayer = nullptr;
}

void KvimsDepartmentsReader::dropOpenTheme()
{
  if ( !mTheme )
    return;
  deleteLayers( *mTheme );
  // The half-built item is removed from the tree with the theme, since Qt detaches a deleted item
  // from its parent.
  delete mThemeItem;
  mTheme.reset();
  mThemeItem = nullptr;
  mLayer = nullptr;
}

QTreeWidgetItem *KvimsDepartmentsReader::newItem( QTreeWidgetItem *parent, const QString &text, int iconKey ) const
{
  // The item is added as the last child, so siblings appear in document order. An icon key that is
  // not in the map gives an empty icon.
  QTreeWidgetItem *item = new QTreeWidgetItem( parent, QStringList( text ) );
  item->setIcon( 0, mIcons.value( iconKey ) );
  return item;
}
