/*
 * Unit tests for the plain configuration records, run as a Qt Test suite without a GUI. Each slot
 * builds records with their default constructors or by copying them, then checks default values,
 * whether copies keep their data apart or share it, and round trips through QVariant and the
 * meta-type system. Theme records that hold layers or metadata are shallow: their copies point at
 * the same ThemeLayer objects and the same QDomDocument. Source kinds are driven by a data table
 * whose flag letters say which kind booleans each subclass sets.
 */
#include "DatabaseSource.h"
#include "Fachbereich.h"
#include "FieldInfo.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "Kvims.h"
#include "KvimsLayer.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "RecordMetaTypes.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"
#include "WmsSource.h"

#include <qgsvectorlayer.h>

#include <QtTest>

#include <memory>

class TestRecords : public QObject
{
    Q_OBJECT

  private slots:
    void groupRightsStartDenied();
    void fachbereichCopiesAreIndependent();
    void kvimsThroughVariant();
    void metaTypesByName();
    void themaDefaults();
    void themeCopiesShareLayersAndMetadata();
    void layerDefaults();
    void sourceKinds_data();
    void sourceKinds();
    void wmsDefaults();
};

void TestRecords::groupRightsStartDenied()
{
  const GroupRights group( QStringLiteral( "Prüfer" ) );
  QCOMPARE( group.name, QStringLiteral( "Prüfer" ) );
  // The comparison is order-sensitive, so the four right names must come back in exactly this
  // order.
  QCOMPARE( group.rights.keys(), ( QStringList { "delete", "read", "rename", "write" } ) );
  for ( const bool granted : group.rights )
    QVERIFY( !granted );
  // A right that was never created reads as missing, so value() returns the fallback false without
  // adding an entry.
  QVERIFY( !group.rights.value( QStringLiteral( "admin" ), false ) );
}

void TestRecords::fachbereichCopiesAreIndependent()
{
  const Fachbereich empty;
  QVERIFY( empty.permissions.isEmpty() );
  QVERIFY( !empty.canRead && !empty.canWrite && !empty.canRename && !empty.canDelete );
  QVERIFY( !empty.exportFlag && !empty.fromConfiguration );

  Fachbereich original;
  original.name = QStringLiteral( "Umwelt" );
  // These two group names differ only in letter case, and the last check shows that both are kept
  // and neither is merged or renamed.
  original.permissions << GroupRights( QStringLiteral( "Lesen" ) ) << GroupRights( QStringLiteral( "lesen" ) );
  Fachbereich copy = original;
  copy.name = QStringLiteral( "Wasser" );
  copy.canRead = true;
  // These writes go into nested containers of the copy. The checks below require that none of them
  // reach original, so the permissions list and each group's rights must behave as separate values
  // after copying.
  copy.permissions[0].rights[QStringLiteral( "read" )] = true;
  copy.permissions[1].name = QStringLiteral( "x" );

  QCOMPARE( original.name, QStringLiteral( "Umwelt" ) );
  QVERIFY( !original.canRead );
  QVERIFY( !original.permissions.at( 0 ).rights.value( QStringLiteral( "read" ) ) );
  QCOMPARE( original.permissions.at( 1 ).name, QStringLiteral( "lesen" ) );
  QVERIFY( original.permissions.at( 0 ).name != original.permissions.at( 1 ).name );
}

void TestRecords::kvimsThroughVariant()
{
  Kvims server;
  server.alias = QStringLiteral( "Karte" );
  server.name = QStringLiteral( "kvims.local" );
  server.user = QStringLiteral( "gast" );
  server.pwd = QStringLiteral( "pw" );
  // Kvims must be a registered meta type for fromValue and value to work, and the round trip
  // checks that each of the four string fields survives.
  const QVariant variant = QVariant::fromValue( server );
  const Kvims back = variant.value<Kvims>();
  QCOMPARE( back.alias, server.alias );
  QCOMPARE( back.name, server.name );
  QCOMPARE( back.user, server.user );
  QCOMPARE( back.pwd, server.pwd );
}

void TestRecords::metaTypesByName()
{
  // Known by name from the start, before anything asked for the type ids.
  const QVariant empty;
  for ( const char *name : { "Fachbereich", "Kvims", "Thema", "KvplusThema", "KvimsThema" } )
  {
    // QMetaType::type looks a type up by its registered name, so UnknownType here means that name
    // was never registered.
    const int id = QMetaType::type( name );
    QVERIFY2( id != QMetaType::UnknownType, name );
    QVERIFY( empty.userType() != id );
  }
  RecordMetaTypes::registerAll(); // again, harmless
  QCOMPARE( QVariant::fromValue( Fachbereich() ).userType(), QMetaType::type( "Fachbereich" ) );
  QCOMPARE( QVariant::fromValue( KvplusThema() ).userType(), QMetaType::type( "KvplusThema" ) );
  // KvplusThema has its own id, separate from Thema, so a QVariant holding one never reports the
  // other's user type.
  QVERIFY( QVariant::fromValue( KvplusThema() ).userType() != QMetaType::type( "Thema" ) );
}

void TestRecords::themaDefaults()
{
  const Thema thema;
  QVERIFY( thema.hasFile );
  QVERIFY( thema.metadata.isNull() );
  QVERIFY( thema.name.isEmpty() && thema.filePath.isEmpty() && thema.fachbereich.isEmpty() && thema.groupTitle.isEmpty() );
  QVERIFY( thema.folders.isEmpty() && thema.positions.isEmpty() );
  QCOMPARE( thema.position, 0 );
  QVERIFY( !thema.isLayer && !thema.isWms && !thema.isGroup );
  QVERIFY( KvplusThema().layers.isEmpty() );
  QVERIFY( KvimsThema().layers.isEmpty() );
}

void TestRecords::themeCopiesShareLayersAndMetadata()
{
  // The vector owns the ThemeLayer objects, and the records hold only raw pointers to them.
  // Declaring it first makes it outlive original and every copy, so no record is left pointing at
  // a freed layer.
  std::vector<std::unique_ptr<ThemeLayer>> layers;
  KvplusThema original;
  for ( int i = 0; i < 3; ++i )
  {
    layers.push_back( std::make_unique<ThemeLayer>() );
    original.layers << layers.back().get();
  }
  original.metadata = QSharedPointer<QDomDocument>::create();
  original.metadata->setContent( QStringLiteral( "<Metadata/>" ) );

  // Copying the record copies only the pointers, so both records list the same three ThemeLayer
  // addresses and the same QDomDocument.
  const KvplusThema copy = original;
  QCOMPARE( copy.layers, original.layers );
  QCOMPARE( copy.metadata.data(), original.metadata.data() );

  // copy is const, yet the layer it points to can still be changed, and the change shows through
  // original because both point at the same object.
  copy.layers.at( 1 )->crs = QStringLiteral( "25832" );
  QCOMPARE( original.layers.at( 1 )->crs, QStringLiteral( "25832" ) );

  // The QGIS layer set through a copy is seen through the original, and a
  // layer that QGIS deletes leaves no dangling pointer behind.
  {
    // A memory-provider point layer needs no data on disk, so it can live on the stack for just
    // this block.
    QgsVectorLayer mapLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "Punkte" ), QStringLiteral( "memory" ) );
    copy.layers.at( 0 )->mapLayer = &mapLayer;
    QCOMPARE( original.layers.at( 0 )->mapLayer.data(), &mapLayer );
  }
  QVERIFY( original.layers.at( 0 )->mapLayer.isNull() );

  // The metadata node outlives the record it came from as long as a copy holds it.
  QSharedPointer<QDomDocument> kept;
  {
    // Copying into the base Thema keeps only the base part, but it still shares the metadata
    // pointer.
    const Thema another = original;
    kept = another.metadata;
  }
  // Resetting original drops its reference, which leaves kept as the only holder, and the document
  // must still read as the Metadata element.
  original = KvplusThema();
  QCOMPARE( kept->documentElement().tagName(), QStringLiteral( "Metadata" ) );
}

void TestRecords::layerDefaults()
{
  const ThemeLayer layer;
  QVERIFY( !layer.source );
  QVERIFY( layer.mapLayer.isNull() );
  QVERIFY( layer.fields.isEmpty() );
  // crs is empty but not null, unlike a default QString, so code that tests isNull() on it sees
  // false.
  QCOMPARE( layer.crs, QString( "" ) );
  QVERIFY( !layer.crs.isNull() );
  QVERIFY( !layer.scaleSymbols );
  // The reference scale starts at 1.0, not 0, even though scaleSymbols is off.
  QCOMPARE( layer.referenceScale, 1.0 );
  QVERIFY( layer.extent.isEmpty() );
  QVERIFY( layer.visible );
  QVERIFY( !layer.active );

  const KvimsLayer kvimsLayer;
  QVERIFY( !kvimsLayer.source );
  QVERIFY( kvimsLayer.name.isEmpty() && kvimsLayer.title.isEmpty() && kvimsLayer.type.isEmpty() );

  const FieldInfo field;
  QVERIFY( field.visible );
  QCOMPARE( field.type, QStringLiteral( "String" ) );
  QVERIFY( field.alias.isEmpty() );
}

void TestRecords::sourceKinds_data()
{
  QTest::addColumn<QString>( "kind" );
  QTest::addColumn<QString>( "flags" ); // s i c d g w

  QTest::newRow( "shape" ) << "shape" << "s";
  QTest::newRow( "image" ) << "image" << "i";
  // The catalogue row carries both i and c, so ImageCatalogSource must report isImage as well as
  // isImageCatalog.
  QTest::newRow( "image catalogue" ) << "catalog" << "ic";
  QTest::newRow( "database" ) << "database" << "d";
  QTest::newRow( "geodatabase" ) << "gdb" << "g";
  QTest::newRow( "wms" ) << "wms" << "w";
}

void TestRecords::sourceKinds()
{
  QFETCH( QString, kind );
  QFETCH( QString, flags );

  std::unique_ptr<ThemeSource> source;
  // Any kind that matches none of these names falls through to WmsSource, so a misspelled kind in
  // the data table silently tests WMS.
  if ( kind == QLatin1String( "shape" ) )
    source = std::make_unique<ShapeSource>();
  else if ( kind == QLatin1String( "image" ) )
    source = std::make_unique<ImageSource>();
  else if ( kind == QLatin1String( "catalog" ) )
    source = std::make_unique<ImageCatalogSource>();
  else if ( kind == QLatin1String( "database" ) )
    source = std::make_unique<DatabaseSource>();
  else if ( kind == QLatin1String( "gdb" ) )
    source = std::make_unique<GdbSource>();
  else
    source = std::make_unique<WmsSource>();

  // Each boolean is compared with the presence of its letter, so every flag that the row does not
  // name must be false.
  QCOMPARE( source->isShape, flags.contains( 's' ) );
  QCOMPARE( source->isImage, flags.contains( 'i' ) );
  QCOMPARE( source->isImageCatalog, flags.contains( 'c' ) );
  QCOMPARE( source->isDatabase, flags.contains( 'd' ) );
  QCOMPARE( source->isGdb, flags.contains( 'g' ) );
  QCOMPARE( source->isWms, flags.contains( 'w' ) );
  QCOMPARE( source->definition, QString( "" ) );
  QVERIFY( !source->definition.isNull() );
  // The colour depth check runs only where the cast to ImageSource succeeds and is skipped for the
  // other kinds.
  if ( const ImageSource *image = dynamic_cast<const ImageSource *>( source.get() ) )
    QCOMPARE( image->colorDepth, 0 );
}

void TestRecords::wmsDefaults()
{
  const WmsSource wms;
  // The default format is the bare prefix with nothing after the slash.
  QCOMPARE( wms.format, QStringLiteral( "image/" ) );
  // user and password start as empty but non-null strings, while url is only checked to be empty.
  QVERIFY( wms.user.isEmpty() && !wms.user.isNull() );
  QVERIFY( wms.password.isEmpty() && !wms.password.isNull() );
  QVERIFY( wms.url.isEmpty() );
}

QTEST_GUILESS_MAIN( TestRecords )
#include "TestRecords.moc"
