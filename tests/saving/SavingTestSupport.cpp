/*
 * Builds input data for the saving tests with the GDAL and OGR command-line tools, steers layer
 * tree and theme tree selections, reads theme files and XML documents, and compares results.
 * recordDifferences walks a theme, its layers and their sources and returns one line for each
 * field it checks that differs. domDifference instead returns only the first difference between
 * two XML trees. CredentialAnswers installs itself as the credential prompt handler for its
 * lifetime and answers each prompt from a queue of prepared answers.
 */
#include "SavingTestSupport.h"

#include "LoaderTestSupport.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "ThemeFileReader.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "WmsSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include <qgslayertreenode.h>
#include <qgslayertreeview.h>

namespace SaveTest
{
  // The GeoJSON goes to a scratch directory that is removed on return and is then converted by
  // ogr2ogr. The ENCODING layer option sets the shapefile's attribute encoding. The target
  // directory is created first, and any failing step returns false.
  bool writeShapefile( const QString &shpPath, const QByteArray &geoJson, const QString &encoding )
  {
    QTemporaryDir scratch;
    const QString json = scratch.filePath( QStringLiteral( "input.geojson" ) );
    QDir().mkpath( QFileInfo( shpPath ).absolutePath() );
    return LoaderTest::writeFile( json, geoJson )
           && LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { QStringLiteral( "-f" ), QStringLiteral( "ESRI Shapefile" ),
                                                                  QStringLiteral( "-lco" ), QStringLiteral( "ENCODING=" ) + encoding,
                                                                  shpPath, json } );
  }

  // Unlike writeShapefile, this does not create the parent directory; -nln names the layer inside
  // the geodatabase.
  bool writeFileGdb( const QString &gdbPath, const QString &layerName, const QByteArray &geoJson )
  {
    QTemporaryDir scratch;
    const QString json = scratch.filePath( QStringLiteral( "input.geojson" ) );
    return LoaderTest::writeFile( json, geoJson )
           && LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { QStringLiteral( "-f" ), QStringLiteral( "OpenFileGDB" ),
                                                                  QStringLiteral( "-nln" ), layerName, gdbPath, json } );
  }

  // gdal_create makes a 20 x 10 single-band raster spanning 480000..480200 east and
  // 5600000..5600100 north, 10 units per pixel, with every pixel burned to 7. An empty noData
  // writes no no-data value.
  bool writeGeoTiff( const QString &path, const QString &dataType, const QString &noData )
  {
    QStringList arguments { QStringLiteral( "-of" ), QStringLiteral( "GTiff" ), QStringLiteral( "-outsize" ), QStringLiteral( "20" ),
                            QStringLiteral( "10" ), QStringLiteral( "-bands" ), QStringLiteral( "1" ), QStringLiteral( "-ot" ), dataType,
                            QStringLiteral( "-a_srs" ), QStringLiteral( "EPSG:25832" ), QStringLiteral( "-a_ullr" ),
                            QStringLiteral( "480000" ), QStringLiteral( "5600100" ), QStringLiteral( "480200" ), QStringLiteral( "5600000" ),
                            QStringLiteral( "-burn" ), QStringLiteral( "7" ) };
    if ( !noData.isEmpty() )
      arguments << QStringLiteral( "-a_nodata" ) << noData;
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    return LoaderTest::runTool( QStringLiteral( "gdal_create" ), arguments << path );
  }

  // Each point becomes a Feature with its name and a nummer counting from 1 in list order, since
  // features.size() is read before the append. The collection names EPSG:25832 through the GeoJSON
  // crs member.
  QByteArray pointCollection( const QList<QPair<QPointF, QString>> &points )
  {
    QJsonArray features;
    for ( const auto &point : points )
    {
      QJsonObject geometry { { QStringLiteral( "type" ), QStringLiteral( "Point" ) },
        { QStringLiteral( "coordinates" ), QJsonArray { point.first.x(), point.first.y() } } };
      QJsonObject properties { { QStringLiteral( "name" ), point.second }, { QStringLiteral( "nummer" ), features.size() + 1 } };
      features.append( QJsonObject { { QStringLiteral( "type" ), QStringLiteral( "Feature" ) },
        { QStringLiteral( "properties" ), properties }, { QStringLiteral( "geometry" ), geometry } } );
    }
    const QJsonObject crs { { QStringLiteral( "type" ), QStringLiteral( "name" ) },
      { QStringLiteral( "properties" ), QJsonObject { { QStringLiteral( "name" ), QStringLiteral( "urn:ogc:def:crs:EPSG::25832" ) } } } };
    const QJsonObject collection { { QStringLiteral( "type" ), QStringLiteral( "FeatureCollection" ) },
      { QStringLiteral( "crs" ), crs }, { QStringLiteral( "features" ), features } };
    return QJsonDocument( collection ).toJson();
  }

  void selectNodes( QgsLayerTreeView *view, const QList<QgsLayerTreeNode *> &nodes )
  {
    QItemSelectionModel *selection = view->selectionModel();
    // The selection is replaced, not extended, and each node selects its whole row.
    selection->clearSelection();
    for ( QgsLayerTreeNode *node : nodes )
      selection->select( view->node2index( node ), QItemSelectionModel::Select | QItemSelectionModel::Rows );
  }

  QStringList selectedNodeNames( QgsLayerTreeView *view )
  {
    QStringList names;
    for ( QgsLayerTreeNode *node : view->selectedNodes() )
      names << node->name();
    return names;
  }

  QTreeWidgetItem *childNamed( QTreeWidgetItem *parent, const QString &text )
  {
    // Searches direct children only, by column 0 text. The first match wins; a null parent or no
    // match returns null.
    for ( int i = 0; parent && i < parent->childCount(); ++i )
    {
      if ( parent->child( i )->text( 0 ) == text )
        return parent->child( i );
    }
    return nullptr;
  }

  QTreeWidgetItem *newEntry( QTreeWidgetItem *parent )
  {
    // Signals of the tree widget are blocked while the item is inserted and its data is set, so
    // slots that react to item changes never see the new entry. With a null parent the item
    // belongs to no tree and nothing is blocked.
    const QSignalBlocker blocker( parent ? parent->treeWidget() : nullptr );
    QTreeWidgetItem *entry = new QTreeWidgetItem( parent, QStringList( QStringLiteral( "neuer Untereintrag" ) ) );
    KvplusThema empty;
    empty.hasFile = false;
    entry->setData( 0, Qt::UserRole, QVariant::fromValue( empty ) );
    return entry;
  }

  KvplusThema readTheme( const QString &path )
  {
    QList<KvplusThema> themes;
    ThemeFileReader reader;
    // Exactly one theme is expected. On a read failure or any other count, the themes read are
    // released through deleteRecords and a default KvplusThema is returned.
    if ( !reader.readThemeFile( path, themes ) || themes.size() != 1 )
    {
      qWarning() << "Thema nicht gelesen:" << path << themes.size();
      for ( KvplusThema &theme : themes )
        deleteRecords( theme );
      return KvplusThema();
    }
    return themes.first();
  }

  void deleteRecords( KvplusThema &theme )
  {
    // Records read or collected have an owner; only records a test made by hand are deleted here.
    if ( theme.records )
    {
      // The theme's records own the layers, so only the pointers are dropped and the owner is
      // reset, which leaves the deleting to it.
      theme.layers.clear();
      theme.records.reset();
      return;
    }
    // A hand-made layer owns its source, so the source is deleted with it. A null entry skips the
    // source, and deleting a null layer does nothing.
    for ( ThemeLayer *layer : qAsConst( theme.layers ) )
    {
      if ( layer )
        delete layer->source;
      delete layer;
    }
    theme.layers.clear();
  }

  namespace
  {
    // Values print through QDebug, so strings appear quoted and lists in QDebug's form, each line
    // as "where: actual statt expected".
    template<typename Value>
    void noteDifference( QStringList &differences, const QString &where, const Value &expected, const Value &actual )
    {
      if ( expected == actual )
        return;
      QString text;
      QDebug( &text ).nospace() << where << ": " << actual << " statt " << expected;
      differences << text;
    }

    //! For values that the test output must not show.
    void noteSecretDifference( QStringList &differences, const QString &where, const QString &expected, const QString &actual )
    {
      if ( expected != actual )
        differences << where + QStringLiteral( ": verschieden" );
    }

    void noteSourceDifferences( QStringList &differences, const QString &where, const ThemeSource &expected, const ThemeSource &actual )
    {
      // Counting before the kind flags lets the function stop when any flag differs. The
      // static_casts below rely on both sources having the same kind.
      const int before = differences.size();
      noteDifference( differences, where + QStringLiteral( ".isShape" ), expected.isShape, actual.isShape );
      noteDifference( differences, where + QStringLiteral( ".isImage" ), expected.isImage, actual.isImage );
      noteDifference( differences, where + QStringLiteral( ".isImageCatalog" ), expected.isImageCatalog, actual.isImageCatalog );
      noteDifference( differences, where + QStringLiteral( ".isDatabase" ), expected.isDatabase, actual.isDatabase );
      noteDifference( differences, where + QStringLiteral( ".isGdb" ), expected.isGdb, actual.isGdb );
      noteDifference( differences, where + QStringLiteral( ".isWms" ), expected.isWms, actual.isWms );
      // Sources of different kinds have no further fields in common.
      if ( differences.size() > before )
        return;
      noteDifference( differences, where + QStringLiteral( ".dir" ), expected.dir, actual.dir );
      noteDifference( differences, where + QStringLiteral( ".file" ), expected.file, actual.file );
      noteDifference( differences, where + QStringLiteral( ".definition" ), expected.definition, actual.definition );
      if ( expected.isImage )
      {
        // The cast is chosen by the expected source's flag; the early return guarantees that
        // actual carries the same flag.
        const ImageSource &expectedImage = static_cast<const ImageSource &>( expected );
        const ImageSource &actualImage = static_cast<const ImageSource &>( actual );
        noteDifference( differences, where + QStringLiteral( ".transparentColor" ), expectedImage.transparentColor, actualImage.transparentColor );
        noteDifference( differences, where + QStringLiteral( ".colorDepth" ), expectedImage.colorDepth, actualImage.colorDepth );
      }
      if ( expected.isImageCatalog )
        noteDifference( differences, where + QStringLiteral( ".catalogField" ), static_cast<const ImageCatalogSource &>( expected ).catalogField,
                        static_cast<const ImageCatalogSource &>( actual ).catalogField );
      if ( expected.isDatabase )
      {
        const DatabaseSource &expectedDatabase = static_cast<const DatabaseSource &>( expected );
        const DatabaseSource &actualDatabase = static_cast<const DatabaseSource &>( actual );
        noteDifference( differences, where + QStringLiteral( ".dbms" ), expectedDatabase.dbms, actualDatabase.dbms );
        noteSecretDifference( differences, where + QStringLiteral( ".connection" ), expectedDatabase.connection, actualDatabase.connection );
        noteDifference( differences, where + QStringLiteral( ".tables" ), expectedDatabase.tables, actualDatabase.tables );
        noteDifference( differences, where + QStringLiteral( ".geometry" ), expectedDatabase.geometry, actualDatabase.geometry );
        noteDifference( differences, where + QStringLiteral( ".sql" ), expectedDatabase.sql, actualDatabase.sql );
        noteDifference( differences, where + QStringLiteral( ".oidFields" ), expectedDatabase.oidFields, actualDatabase.oidFields );
      }
      if ( expected.isGdb )
      {
        const GdbSource &expectedGdb = static_cast<const GdbSource &>( expected );
        const GdbSource &actualGdb = static_cast<const GdbSource &>( actual );
        noteDifference( differences, where + QStringLiteral( ".dataSetName" ), expectedGdb.dataSetName, actualGdb.dataSetName );
        noteDifference( differences, where + QStringLiteral( ".itemName" ), expectedGdb.itemName, actualGdb.itemName );
        noteDifference( differences, where + QStringLiteral( ".itemType" ), expectedGdb.itemType, actualGdb.itemType );
        noteDifference( differences, where + QStringLiteral( ".featureType" ), expectedGdb.featureType, actualGdb.featureType );
      }
      if ( expected.isWms )
      {
        const WmsSource &expectedWms = static_cast<const WmsSource &>( expected );
        const WmsSource &actualWms = static_cast<const WmsSource &>( actual );
        noteDifference( differences, where + QStringLiteral( ".layers" ), expectedWms.layers, actualWms.layers );
        noteDifference( differences, where + QStringLiteral( ".url" ), expectedWms.url, actualWms.url );
        noteDifference( differences, where + QStringLiteral( ".crs" ), expectedWms.crs, actualWms.crs );
        noteDifference( differences, where + QStringLiteral( ".format" ), expectedWms.format, actualWms.format );
        noteDifference( differences, where + QStringLiteral( ".title" ), expectedWms.title, actualWms.title );
        noteDifference( differences, where + QStringLiteral( ".tocPath" ), expectedWms.tocPath, actualWms.tocPath );
        noteDifference( differences, where + QStringLiteral( ".user" ), expectedWms.user, actualWms.user );
        noteSecretDifference( differences, where + QStringLiteral( ".password" ), expectedWms.password, actualWms.password );
      }
    }

    void noteLayerDifferences( QStringList &differences, const QString &where, const ThemeLayer &expected, const ThemeLayer &actual )
    {
      noteDifference( differences, where + QStringLiteral( ".name" ), expected.name, actual.name );
      noteDifference( differences, where + QStringLiteral( ".title" ), expected.title, actual.title );
      noteDifference( differences, where + QStringLiteral( ".type" ), expected.type, actual.type );
      noteDifference( differences, where + QStringLiteral( ".visible" ), expected.visible, actual.visible );
      noteDifference( differences, where + QStringLiteral( ".active" ), expected.active, actual.active );
      noteDifference( differences, where + QStringLiteral( ".extent" ), expected.extent.toString(), actual.extent.toString() );
      // Map layers compare by pointer identity, not content, so a mismatch line shows two
      // addresses.
      noteDifference( differences, where + QStringLiteral( ".mapLayer" ), static_cast<const void *>( expected.mapLayer.data() ),
                      static_cast<const void *>( actual.mapLayer.data() ) );
      noteDifference( differences, where + QStringLiteral( ".semanticType" ), expected.semanticType, actual.semanticType );
      noteDifference( differences, where + QStringLiteral( ".crs" ), expected.crs, actual.crs );
      // Field names are compared as one list first; each field present in both is then compared in
      // detail, so a missing field shows only in the names line.
      noteDifference( differences, where + QStringLiteral( ".fields" ), expected.fields.keys(), actual.fields.keys() );
      for ( auto it = expected.fields.constBegin(); it != expected.fields.constEnd(); ++it )
      {
        if ( !actual.fields.contains( it.key() ) )
          continue;
        const FieldInfo field = actual.fields.value( it.key() );
        const QString fieldWhere = where + QStringLiteral( ".fields[" ) + it.key() + QStringLiteral( "]" );
        noteDifference( differences, fieldWhere + QStringLiteral( ".alias" ), it.value().alias, field.alias );
        noteDifference( differences, fieldWhere + QStringLiteral( ".visible" ), it.value().visible, field.visible );
        noteDifference( differences, fieldWhere + QStringLiteral( ".type" ), it.value().type, field.type );
      }
      noteDifference( differences, where + QStringLiteral( ".scaleSymbols" ), expected.scaleSymbols, actual.scaleSymbols );
      noteDifference( differences, where + QStringLiteral( ".referenceScale" ), expected.referenceScale, actual.referenceScale );
      // Presence of the source is compared as a bool; its details are compared only when both
      // layers have one.
      noteDifference( differences, where + QStringLiteral( ".source" ), expected.source != nullptr, actual.source != nullptr );
      if ( expected.source && actual.source )
        noteSourceDifferences( differences, where + QStringLiteral( ".source" ), *expected.source, *actual.source );
    }
  }

  QStringList recordDifferences( const KvplusThema &expected, const KvplusThema &actual )
  {
    QStringList differences;
    noteDifference( differences, QStringLiteral( "hasFile" ), expected.hasFile, actual.hasFile );
    noteDifference( differences, QStringLiteral( "name" ), expected.name, actual.name );
    noteDifference( differences, QStringLiteral( "filePath" ), expected.filePath, actual.filePath );
    noteDifference( differences, QStringLiteral( "folders" ), expected.folders, actual.folders );
    noteDifference( differences, QStringLiteral( "fachbereich" ), expected.fachbereich, actual.fachbereich );
    noteDifference( differences, QStringLiteral( "positions" ), expected.positions, actual.positions );
    noteDifference( differences, QStringLiteral( "position" ), expected.position, actual.position );
    noteDifference( differences, QStringLiteral( "isLayer" ), expected.isLayer, actual.isLayer );
    noteDifference( differences, QStringLiteral( "isWms" ), expected.isWms, actual.isWms );
    noteDifference( differences, QStringLiteral( "isGroup" ), expected.isGroup, actual.isGroup );
    noteDifference( differences, QStringLiteral( "groupTitle" ), expected.groupTitle, actual.groupTitle );
    // Only whether the metadata is null is compared.
    noteDifference( differences, QStringLiteral( "metadata" ), expected.metadata.isNull(), actual.metadata.isNull() );
    noteDifference( differences, QStringLiteral( "layers" ), expected.layers.size(), actual.layers.size() );
    // Layers are compared pairwise up to the shorter list; a difference in count has already been
    // noted above.
    for ( int i = 0; i < std::min( expected.layers.size(), actual.layers.size() ); ++i )
    {
      const QString where = QStringLiteral( "layers[%1]" ).arg( i );
      const ThemeLayer *expectedLayer = expected.layers.at( i );
      const ThemeLayer *actualLayer = actual.layers.at( i );
      noteDifference( differences, where, expectedLayer != nullptr, actualLayer != nullptr );
      if ( expectedLayer && actualLayer )
        noteLayerDifferences( differences, where, *expectedLayer, *actualLayer );
    }
    return differences;
  }

  namespace
  {
    // Comments, processing instructions and whitespace-only text nodes are skipped, so indentation
    // and notes do not count as differences.
    QList<QDomNode> contentNodes( const QDomNode &node )
    {
      QList<QDomNode> nodes;
      for ( QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling() )
      {
        if ( child.isComment() || child.isProcessingInstruction() )
          continue;
        if ( child.isText() && child.nodeValue().trimmed().isEmpty() )
          continue;
        nodes << child;
      }
      return nodes;
    }

    QMap<QString, QString> attributesOf( const QDomNode &node )
    {
      QMap<QString, QString> attributes;
      const QDomNamedNodeMap map = node.attributes();
      for ( int i = 0; i < map.count(); ++i )
        attributes.insert( map.item( i ).nodeName(), map.item( i ).nodeValue() );
      return attributes;
    }
  }

  QString domDifference( const QDomNode &expected, const QDomNode &actual, const QString &where )
  {
    // here extends the path with this node's name, so where "/Thema" and node Ebene give
    // "/Thema/Ebene", which locates the difference.
    const QString here = where + QLatin1Char( '/' ) + expected.nodeName();
    if ( expected.nodeType() != actual.nodeType() || expected.nodeName() != actual.nodeName() )
      return QStringLiteral( "%1: erwartet %2, gefunden %3" ).arg( here, expected.nodeName(), actual.nodeName() );
    // Non-blank text compares by exact value, surrounding whitespace included.
    if ( expected.isText() )
      return expected.nodeValue() == actual.nodeValue()
             ? QString()
             : QStringLiteral( "%1: Text \"%2\" statt \"%3\"" ).arg( here, actual.nodeValue(), expected.nodeValue() );

    const QMap<QString, QString> expectedAttributes = attributesOf( expected );
    const QMap<QString, QString> actualAttributes = attributesOf( actual );
    // Attribute names must match exactly; QMap keys are sorted, so their order in the document
    // does not matter.
    if ( expectedAttributes.keys() != actualAttributes.keys() )
      return QStringLiteral( "%1: Attribute %2 statt %3" )
             .arg( here, QStringList( actualAttributes.keys() ).join( ',' ), QStringList( expectedAttributes.keys() ).join( ',' ) );
    for ( auto it = expectedAttributes.constBegin(); it != expectedAttributes.constEnd(); ++it )
    {
      // An expected value of "*" accepts any value, but the attribute must still be present.
      if ( it.value() != QLatin1String( "*" ) && it.value() != actualAttributes.value( it.key() ) )
        return QStringLiteral( "%1@%2: \"%3\" statt \"%4\"" ).arg( here, it.key(), actualAttributes.value( it.key() ), it.value() );
    }

    const QList<QDomNode> expectedChildren = contentNodes( expected );
    const QList<QDomNode> actualChildren = contentNodes( actual );
    // Children are compared in order, and the first difference found depth first is returned
    // before any mismatch in child count.
    for ( int i = 0; i < std::min( expectedChildren.size(), actualChildren.size() ); ++i )
    {
      const QString difference = domDifference( expectedChildren.at( i ), actualChildren.at( i ), here );
      if ( !difference.isEmpty() )
        return difference;
    }
    if ( expectedChildren.size() != actualChildren.size() )
      return QStringLiteral( "%1: %2 Kindknoten statt %3" ).arg( here ).arg( actualChildren.size() ).arg( expectedChildren.size() );
    return QString();
  }

  // Removes every child of ArcGIS elements except Definition and Display, and every Rule element
  // anywhere in the document.
  void dropStyleParts( QDomDocument &themeOrSld )
  {
    const QDomNodeList arcGisElements = themeOrSld.elementsByTagName( QStringLiteral( "ArcGIS" ) );
    for ( int i = 0; i < arcGisElements.count(); ++i )
    {
      QDomElement arcGis = arcGisElements.at( i ).toElement();
      QDomElement child = arcGis.firstChildElement();
      while ( !child.isNull() )
      {
        // The next sibling is taken before the removal so the walk can go on afterwards.
        const QDomElement next = child.nextSiblingElement();
        if ( child.tagName() != QLatin1String( "Definition" ) && child.tagName() != QLatin1String( "Display" ) )
          arcGis.removeChild( child );
        child = next;
      }
    }
    QDomNodeList rules = themeOrSld.elementsByTagName( QStringLiteral( "Rule" ) );
    // The list is fetched again after each removal, so at(0) always names a Rule still in the
    // document; removing a Rule also removes any Rule nested in it.
    while ( rules.count() > 0 )
    {
      QDomNode rule = rules.at( 0 );
      rule.parentNode().removeChild( rule );
      rules = themeOrSld.elementsByTagName( QStringLiteral( "Rule" ) );
    }
  }

  QDomDocument readDocument( const QString &path )
  {
    QDomDocument document;
    QFile file( path );
    QString error;
    int line = 0;
    // If the file cannot be opened or parsed, a warning with the parser's message and line is
    // printed and a null document is returned.
    if ( !file.open( QIODevice::ReadOnly ) || !document.setContent( &file, &error, &line ) )
    {
      qWarning() << "Dokument nicht gelesen:" << path << error << line;
      return QDomDocument();
    }
    return document;
  }

  bool writeFileBytes( const QString &path, const QByteArray &bytes )
  {
    return LoaderTest::writeFile( path, bytes );
  }

  QByteArray fileBytes( const QString &path )
  {
    QFile file( path );
    // An unreadable file gives empty bytes, the same as an empty file.
    if ( !file.open( QIODevice::ReadOnly ) )
      return QByteArray();
    return file.readAll();
  }

  QMap<QString, QByteArray> directorySnapshot( const QString &directory )
  {
    QMap<QString, QByteArray> snapshot;
    // Only files directly in the directory are taken, hidden ones included; subdirectories are not
    // entered. Keying by name lets two snapshots compare by both name and content.
    const QStringList names = QDir( directory ).entryList( QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot );
    for ( const QString &name : names )
      snapshot.insert( name, fileBytes( QDir( directory ).filePath( name ) ) );
    return snapshot;
  }
}

// ---------------------------------------------------------------------------

CredentialAnswers::CredentialAnswers( const MessageRecorder *messages )
  : mMessages( messages )
{
  // Installs this object as the handler and keeps the previous one, which the destructor restores;
  // nested instances must therefore end in reverse order of construction.
  mPrevious = CredentialPrompt::setHandler( this );
}

CredentialAnswers::~CredentialAnswers()
{
  CredentialPrompt::setHandler( mPrevious );
}

void CredentialAnswers::enqueueAccepted( const QString &user, const QString &password )
{
  // Answers are handed out in the order they were queued.
  mAnswers.enqueue( CredentialPrompt::Answer { true, user, password } );
}

void CredentialAnswers::enqueueCancelled()
{
  // A default-constructed Answer is what a cancelled prompt returns; ask() gives the same once the
  // queue is empty.
  mAnswers.enqueue( CredentialPrompt::Answer() );
}

CredentialPrompt::Answer CredentialAnswers::ask()
{
  // Each prompt is counted. With a recorder, the number of messages recorded so far is kept for
  // each prompt, so a test can tell which messages came before which prompt.
  ++mCount;
  if ( mMessages )
    mBoxesBefore << mMessages->count();
  return mAnswers.isEmpty() ? CredentialPrompt::Answer() : mAnswers.dequeue();
}
