// The layer collector: what the QGIS layer tree selection becomes as theme
// layer records, the questions and refusals, fields and raster bands.

#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"
#include "TestQgisInterface.h"

#include "ImageSource.h"
#include "KvplusThema.h"
#include "SaveState.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"
#include "ThemeLayerCollector.h"
#include "ThemeSave.h"

#include <QAbstractNetworkCache>
#include <QTemporaryDir>
#include <QtTest>

#include <qgseditorwidgetsetup.h>
#include <qgslayertree.h>
#include <qgslayertreeview.h>
#include <qgsnetworkaccessmanager.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  // Every refusal in these tests must carry this title. It and the texts below are compared
  // verbatim, so any change to the collector's wording must be made here too.
  const QString SAVE_ERROR_TITLE = QStringLiteral( "Fehler beim Speichern der Themendefinition" );
  const QString NO_SELECTION = QStringLiteral( "In der Arbeitskarte wurde keine Auswahl getroffen." );
  // Expected when two groups are selected, or a group together with a layer outside it. A group
  // selected with one of its own layers is accepted instead (see
  // groupWithOneOfItsLayersIsTheGroup).
  const QString BAD_COMBINATION = QStringLiteral( "Die ausgewählte Layerkombination kann nicht gespeichert werden. "
                                                  "Es dürfen entweder nur eine Gruppe oder ein bis mehrere Layer ausgewählt sein." );
  // Start of the box listing the refused layers. unsupportedLayers expects each refused title
  // appended after "\r\n", in selection order.
  const QString INVALID_SOURCES = QStringLiteral( "Die Datenquelleninformationen der/des ausgewählten Layer(s) sind ungültig, bzw. werden noch nicht unterstützt." );
  // Expected only when at least one valid layer remains. It follows the listing after a blank line
  // and turns the box into a Yes/No question.
  const QString SAVE_VALID_QUESTION = QStringLiteral( "Möchten Sie die gültigen Layer der getroffenen Auswahl trotzdem als Thema speichern ?" );

  // The titles in record order, so one QCOMPARE checks both the content and the order of the
  // collected layers.
  QStringList titlesOf( const KvplusThema &theme )
  {
    QStringList titles;
    for ( const ThemeLayer *layer : theme.layers )
      titles << layer->title;
    return titles;
  }
}

// Each test runs between init and cleanup, which give it a cleared project, a new message recorder
// and credential answerer, and an empty theme. The point shape file written once in initTestCase
// backs every shape layer.
class TestSaveCollector : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void nothingSelected();
    void combinationsOfGroupsAndLayers_data();
    void combinationsOfGroupsAndLayers();
    void groupWithOneOfItsLayersIsTheGroup();
    void selectedLayersBecomeRecords();
    void unsupportedLayers_data();
    void unsupportedLayers();
    void fieldTypes_data();
    void fieldTypes();
    void lastLayerDecidesTheWmsFlag_data();
    void lastLayerDecidesTheWmsFlag();
    void rasterImageInfoFromTheFirstBand_data();
    void rasterImageInfoFromTheFirstBand();

  private:
    QgsVectorLayer *addShape( const QString &name, QgsLayerTreeGroup *parent = nullptr );
    QgsMapLayer *addLayer( QgsMapLayer *layer, QgsLayerTreeGroup *parent = nullptr );
    QgsLayerTreeView *view() { return mIface->layerTreeView(); }
    QgsLayerTreeGroup *root() { return QgsProject::instance()->layerTreeRoot(); }
    // Searched from the project root, so layers inside groups and nested groups are found too.
    QgsLayerTreeLayer *nodeOf( QgsMapLayer *layer ) { return root()->findLayer( layer ); }

    // The collector reads its selection from this interface's layer tree view. It is published
    // through gSaveInterface for the whole run.
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<MessageRecorder> mMessages;
    // Created per test so that any credential dialog is answered from its queue, cancelled by
    // default, instead of waiting for input.
    std::unique_ptr<CredentialAnswers> mCredentials;
    QTemporaryDir mData;
    QString mShapePath;
    // Receives the collected records. Its records are deleted in cleanup because assigning a new
    // theme in init does not free them.
    KvplusThema mTheme;
};

void TestSaveCollector::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  // Must be set before any collect call. cleanupTestCase clears it before the interface is
  // destroyed.
  gSaveInterface = mIface.get();
  mShapePath = mData.filePath( QStringLiteral( "punkte.shp" ) );
  // Both points lie in EPSG:25832. Since every shape layer opens this one file, all shape records
  // are expected to share the same directory and file name.
  QVERIFY( SaveTest::writeShapefile( mShapePath, SaveTest::pointCollection( { { QPointF( 480010, 5600020 ), QStringLiteral( "Marktbrunnen" ) },
    { QPointF( 480110, 5600090 ), QStringLiteral( "Mühlbrunnen" ) } } ) ) );
}

void TestSaveCollector::cleanupTestCase()
{
  // Cleared first so that nothing refers to the interface while the project is cleared and the
  // interface is reset.
  gSaveInterface = nullptr;
  QgsProject::instance()->clear();
  mIface.reset();
}

void TestSaveCollector::init()
{
  // Clearing the network cache keeps responses fetched by one test from reaching a later one.
  if ( QAbstractNetworkCache *cache = QgsNetworkAccessManager::instance()->cache() )
    cache->clear();
  QgsProject::instance()->clear();
  mMessages = std::make_unique<MessageRecorder>();
  // A fresh answerer per test restarts its queue and its question count at zero.
  mCredentials = std::make_unique<CredentialAnswers>();
  mTheme = KvplusThema();
}

void TestSaveCollector::cleanup()
{
  // Frees the layer and source records collected by this test before the next init replaces the
  // theme.
  SaveTest::deleteRecords( mTheme );
  mCredentials.reset();
  mMessages.reset();
  QgsProject::instance()->clear();
}

QgsMapLayer *TestSaveCollector::addLayer( QgsMapLayer *layer, QgsLayerTreeGroup *parent )
{
  // The false argument keeps the project from placing the layer in the tree itself. The next line
  // inserts it exactly once, under parent or under the root.
  QgsProject::instance()->addMapLayer( layer, false );
  ( parent ? parent : root() )->addLayer( layer );
  return layer;
}

QgsVectorLayer *TestSaveCollector::addShape( const QString &name, QgsLayerTreeGroup *parent )
{
  // All shape layers share punkte.shp through the ogr provider and differ only in their name.
  QgsVectorLayer *layer = new QgsVectorLayer( mShapePath, name, QStringLiteral( "ogr" ) );
  addLayer( layer, parent );
  return layer;
}

void TestSaveCollector::nothingSelected()
{
  addShape( QStringLiteral( "Brunnen" ) );
  // Drops any selection left after adding the layer, so the collector sees an empty selection.
  view()->selectionModel()->clearSelection();
  // An empty selection must make the call fail and show exactly one Information box.
  QVERIFY( !ThemeSave::collectThemeLayers( mTheme ) );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Information );
  QCOMPARE( mMessages->last().title, SAVE_ERROR_TITLE );
  QCOMPARE( mMessages->last().text, NO_SELECTION );

  // A group without layers leaves nothing to save either.
  QgsLayerTreeGroup *empty = root()->addGroup( QStringLiteral( "Leer" ) );
  // Selecting a group with no layers counts as selecting nothing and gives the same refusal.
  SaveTest::selectNodes( view(), { empty } );
  QVERIFY( !ThemeSave::collectThemeLayers( mTheme ) );
  QCOMPARE( mMessages->last().text, NO_SELECTION );
  QVERIFY( mTheme.layers.isEmpty() );
}

void TestSaveCollector::combinationsOfGroupsAndLayers_data()
{
  QTest::addColumn<QStringList>( "selection" );
  QTest::newRow( "group, then layer" ) << QStringList { "Gruppe A", "Einzeln" };
  QTest::newRow( "layer, then group" ) << QStringList { "Einzeln", "Gruppe A" };
  QTest::newRow( "two groups" ) << QStringList { "Gruppe A", "Gruppe B" };
}

void TestSaveCollector::combinationsOfGroupsAndLayers()
{
  QFETCH( QStringList, selection );
  QgsLayerTreeGroup *groupA = root()->addGroup( QStringLiteral( "Gruppe A" ) );
  QgsLayerTreeGroup *groupB = root()->addGroup( QStringLiteral( "Gruppe B" ) );
  addShape( QStringLiteral( "In A" ), groupA );
  addShape( QStringLiteral( "In B" ), groupB );
  QgsMapLayer *single = addShape( QStringLiteral( "Einzeln" ) );
  // Maps row names to tree nodes. The rows list the same pair in both orders, so the refusal must
  // not depend on the selection order.
  QMap<QString, QgsLayerTreeNode *> nodes { { "Gruppe A", groupA }, { "Gruppe B", groupB }, { "Einzeln", nodeOf( single ) } };
  QList<QgsLayerTreeNode *> selected;
  for ( const QString &name : selection )
    selected << nodes.value( name );
  SaveTest::selectNodes( view(), selected );

  QVERIFY( !ThemeSave::collectThemeLayers( mTheme ) );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Information );
  QCOMPARE( mMessages->last().title, SAVE_ERROR_TITLE );
  QCOMPARE( mMessages->last().text, BAD_COMBINATION );
  // A refusal must leave the theme untouched: no group flag, no group title and no records.
  QVERIFY( !mTheme.isGroup );
  QCOMPARE( mTheme.groupTitle, QString() );
  QVERIFY( mTheme.layers.isEmpty() );
}

void TestSaveCollector::groupWithOneOfItsLayersIsTheGroup()
{
  // Lies outside the group and must not appear among the records.
  addShape( QStringLiteral( "Davor" ) );
  QgsLayerTreeGroup *group = root()->addGroup( QStringLiteral( "Gewässer" ) );
  QgsMapLayer *first = addShape( QStringLiteral( "Bäche" ), group );
  addShape( QStringLiteral( "Teiche" ), group );
  QgsLayerTreeGroup *nested = group->addGroup( QStringLiteral( "Quellen" ) );
  addShape( QStringLiteral( "Quellen" ), nested );
  // The group plus its own first layer must be treated as the group alone, with no message and no
  // refusal.
  SaveTest::selectNodes( view(), { group, nodeOf( first ) } );
  const QStringList selectedBefore = SaveTest::selectedNodeNames( view() );
  const QAbstractItemView::SelectionMode modeBefore = view()->selectionMode();

  QVERIFY( ThemeSave::collectThemeLayers( mTheme ) );
  QCOMPARE( mMessages->count(), 0 );
  QVERIFY( mTheme.isGroup );
  QCOMPARE( mTheme.groupTitle, QStringLiteral( "Gewässer" ) );
  // The group's direct layers come first, then the layer of the nested group. Bäche appears once
  // even though it was selected both directly and through its group.
  QCOMPARE( titlesOf( mTheme ), QStringList( { "Bäche", "Teiche", "Quellen" } ) );
  // The view's selection and mode are only read.
  QCOMPARE( SaveTest::selectedNodeNames( view() ), selectedBefore );
  QCOMPARE( view()->selectionMode(), modeBefore );
}

void TestSaveCollector::selectedLayersBecomeRecords()
{
  QgsVectorLayer *brunnen = addShape( QStringLiteral( "Brunnen" ) );
  QgsVectorLayer *quellen = addShape( QStringLiteral( "Quellen" ) );
  brunnen->setFieldAlias( brunnen->fields().lookupField( QStringLiteral( "name" ) ), QStringLiteral( "Brunnenname" ) );
  brunnen->setEditorWidgetSetup( brunnen->fields().lookupField( QStringLiteral( "nummer" ) ),
                                 QgsEditorWidgetSetup( QStringLiteral( "Hidden" ), QVariantMap() ) );
  // The unchecked tree visibility of Quellen must give its record visible false, while its active
  // flag stays true.
  nodeOf( quellen )->setItemVisibilityChecked( false );
  SaveTest::selectNodes( view(), { nodeOf( quellen ), nodeOf( brunnen ) } );
  QList<QgsMapLayer *> reported;
  // The records are expected to follow the order the view reports, so the loop below compares
  // against this list and not against the order passed to selectNodes.
  for ( QgsLayerTreeNode *node : view()->selectedNodes( true ) )
    reported << QgsLayerTree::toLayer( node )->layer();

  QVERIFY( ThemeSave::collectThemeLayers( mTheme ) );
  QCOMPARE( mMessages->count(), 0 );
  QVERIFY( !mTheme.isGroup );
  QVERIFY( !mTheme.isWms );
  QCOMPARE( mTheme.layers.size(), 2 );
  for ( int i = 0; i < 2; ++i )
  {
    const ThemeLayer *record = mTheme.layers.at( i );
    QgsVectorLayer *layer = qobject_cast<QgsVectorLayer *>( reported.at( i ) );
    // Record names are numbered by position, starting at L001.
    QCOMPARE( record->name, QStringLiteral( "L00%1" ).arg( i + 1 ) );
    QCOMPARE( record->title, layer->name() );
    QVERIFY( record->active );
    QCOMPARE( record->visible, layer != quellen );
    QCOMPARE( record->extent, layer->extent() );
    QCOMPARE( record->crs, QStringLiteral( "EPSG:25832" ) );
    QCOMPARE( record->semanticType, QStringLiteral( "generic:point" ) );
    QCOMPARE( record->mapLayer.data(), layer );
    QVERIFY( record->source->isShape );
    // The source keeps the absolute directory and the bare file name separately.
    QCOMPARE( record->source->dir, QFileInfo( mData.path() ).absoluteFilePath() );
    QCOMPARE( record->source->file, QStringLiteral( "punkte.shp" ) );
    QCOMPARE( record->fields.keys(), QStringList( { "name", "nummer" } ) );
  }
  const ThemeLayer *brunnenRecord = mTheme.layers.at( reported.indexOf( brunnen ) );
  QCOMPARE( brunnenRecord->fields.value( QStringLiteral( "name" ) ).alias, QStringLiteral( "Brunnenname" ) );
  QVERIFY( brunnenRecord->fields.value( QStringLiteral( "name" ) ).visible );
  // A field without an alias gets its own name as alias. The Hidden editor widget set above is
  // what makes nummer invisible.
  QCOMPARE( brunnenRecord->fields.value( QStringLiteral( "nummer" ) ).alias, QStringLiteral( "nummer" ) );
  QVERIFY( !brunnenRecord->fields.value( QStringLiteral( "nummer" ) ).visible );
  QCOMPARE( brunnenRecord->fields.value( QStringLiteral( "nummer" ) ).type, QStringLiteral( "Number" ) );
  QCOMPARE( brunnenRecord->fields.value( QStringLiteral( "name" ) ).type, QStringLiteral( "String" ) );
}

void TestSaveCollector::unsupportedLayers_data()
{
  QTest::addColumn<bool>( "withShape" );
  QTest::addColumn<int>( "answer" );
  QTest::addColumn<bool>( "collected" );
  // Columns: whether a valid shape layer is also selected, the button queued as the answer, and
  // the expected result of the collect call.
  QTest::newRow( "answered no" ) << true << int( QMessageBox::No ) << false;
  QTest::newRow( "answered yes" ) << true << int( QMessageBox::Yes ) << true;
  // With no valid layer left there is no question to ask. An Information box lists the refused
  // layers and the queued answer goes unused.
  QTest::newRow( "nothing valid left" ) << false << int( QMessageBox::Yes ) << false;
}

void TestSaveCollector::unsupportedLayers()
{
  QFETCH( bool, withShape );
  QFETCH( int, answer );
  QFETCH( bool, collected );
  QList<QgsLayerTreeNode *> selection;
  // A memory layer is expected to be refused as an unsupported source.
  QgsMapLayer *memory = addLayer( new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "Skizze" ), QStringLiteral( "memory" ) ) );
  selection << nodeOf( memory );
  if ( withShape )
    selection << nodeOf( addShape( QStringLiteral( "Brunnen" ) ) );
  const QString csv = mData.filePath( QStringLiteral( "punkte.csv" ) );
  QVERIFY( LoaderTest::writeFile( csv, "x;y\n480000;5600000\n" ) );
  // The delimited text layer is checked as valid just below. Its refusal must therefore come from
  // its provider, not from a broken layer.
  QgsMapLayer *text = addLayer( new QgsVectorLayer( QStringLiteral( "file://%1?delimiter=;&xField=x&yField=y&crs=EPSG:25832" ).arg( csv ),
                                                    QStringLiteral( "Tabelle" ), QStringLiteral( "delimitedtext" ) ) );
  QVERIFY( text->isValid() );
  selection << nodeOf( text );
  SaveTest::selectNodes( view(), selection );
  // Consumed by the question box. In the Information case it stays in the queue.
  mMessages->enqueueAnswer( QMessageBox::StandardButton( answer ) );

  QCOMPARE( ThemeSave::collectThemeLayers( mTheme ), collected );
  QCOMPARE( mMessages->count(), 1 );
  const MessageRecorder::Message message = mMessages->last();
  QCOMPARE( message.title, QStringLiteral( "Fehlerhafte(r) Layer" ) );
  // Skizze and Tabelle are listed in the order they were selected; the valid Brunnen between them
  // is left out.
  const QString listed = INVALID_SOURCES + QStringLiteral( "\r\nSkizze\r\nTabelle" );
  if ( withShape )
  {
    QCOMPARE( message.kind, UserMessage::Question );
    // The question defaults to No, so a dismissed box does not save.
    QCOMPARE( message.defaultButton, QMessageBox::No );
    QCOMPARE( message.text, listed + QStringLiteral( "\r\n\r\n" ) + SAVE_VALID_QUESTION );
  }
  else
  {
    QCOMPARE( message.kind, UserMessage::Information );
    QCOMPARE( message.text, listed );
  }
  // Answering Yes keeps only the valid layer. It is numbered L001 even though it was the second
  // node selected.
  QCOMPARE( titlesOf( mTheme ), collected ? QStringList { "Brunnen" } : QStringList() );
  if ( collected )
    QCOMPARE( mTheme.layers.first()->name, QStringLiteral( "L001" ) );
}

void TestSaveCollector::fieldTypes_data()
{
  QTest::addColumn<int>( "type" );
  QTest::addColumn<QString>( "name" );
  // Signed integers, UInt and Double map to Number. ULongLong, Bool and ByteArray fall back to
  // String together with text.
  QTest::newRow( "int" ) << int( QVariant::Int ) << "Number";
  QTest::newRow( "uint" ) << int( QVariant::UInt ) << "Number";
  QTest::newRow( "longlong" ) << int( QVariant::LongLong ) << "Number";
  QTest::newRow( "double" ) << int( QVariant::Double ) << "Number";
  QTest::newRow( "ulonglong" ) << int( QVariant::ULongLong ) << "String";
  QTest::newRow( "bool" ) << int( QVariant::Bool ) << "String";
  QTest::newRow( "string" ) << int( QVariant::String ) << "String";
  QTest::newRow( "date" ) << int( QVariant::Date ) << "Date";
  QTest::newRow( "time" ) << int( QVariant::Time ) << "Date";
  QTest::newRow( "datetime" ) << int( QVariant::DateTime ) << "Date";
  QTest::newRow( "rect" ) << int( QVariant::Rect ) << "Spatial";
  QTest::newRow( "pointf" ) << int( QVariant::PointF ) << "Spatial";
  QTest::newRow( "polygon" ) << int( QVariant::Polygon ) << "Spatial";
  QTest::newRow( "bytearray" ) << int( QVariant::ByteArray ) << "String";
}

void TestSaveCollector::fieldTypes()
{
  QFETCH( int, type );
  // QTEST compares the result with this row's "name" column.
  QTEST( ThemeLayerCollector::fieldTypeName( QVariant::Type( type ) ), "name" );
}

void TestSaveCollector::lastLayerDecidesTheWmsFlag_data()
{
  QTest::addColumn<bool>( "wmsLast" );
  QTest::newRow( "wms, then shape" ) << false;
  QTest::newRow( "shape, then wms" ) << true;
}

void TestSaveCollector::lastLayerDecidesTheWmsFlag()
{
  QFETCH( bool, wmsLast );
  // A local WMS server that must stay alive for this whole test, since the WMS layer must load
  // from it and be valid.
  WmsStub stub;
  QVERIFY( stub.isListening() );
  QgsRasterLayer *wms = new QgsRasterLayer( QStringLiteral( "crs=EPSG:25832&format=image/png&layers=a&styles=&url=" ) + stub.url(),
                                            QStringLiteral( "Stadtkarte" ), QStringLiteral( "wms" ) );
  QVERIFY( wms->isValid() );
  addLayer( wms );
  QgsMapLayer *shape = addShape( QStringLiteral( "Brunnen" ) );
  if ( wmsLast )
    SaveTest::selectNodes( view(), { nodeOf( shape ), nodeOf( wms ) } );
  else
    SaveTest::selectNodes( view(), { nodeOf( wms ), nodeOf( shape ) } );

  QVERIFY( ThemeSave::collectThemeLayers( mTheme ) );
  // Only the last selected layer decides the theme's WMS flag: a shape selected last leaves it
  // false even though a WMS layer is selected.
  QCOMPARE( mTheme.isWms, wmsLast );
  // The WMS record sits at the position it was selected in, and its L00n name matches that
  // position.
  const ThemeLayer *wmsRecord = mTheme.layers.at( wmsLast ? 1 : 0 );
  QVERIFY( wmsRecord->source->isWms );
  // WMS records get no semantic type, unlike the generic:point and generic:raster types of shape
  // and raster layers.
  QCOMPARE( wmsRecord->semanticType, QString() );
  QCOMPARE( wmsRecord->crs, QStringLiteral( "EPSG:25832" ) );
  QCOMPARE( wmsRecord->name, QStringLiteral( "L00%1" ).arg( wmsLast ? 2 : 1 ) );
}

void TestSaveCollector::rasterImageInfoFromTheFirstBand_data()
{
  QTest::addColumn<QString>( "dataType" );
  QTest::addColumn<QString>( "noData" );
  QTest::addColumn<int>( "colorDepth" );
  QTest::addColumn<QString>( "transparentColor" );
  // Columns: the data type, the no-data text, the expected colour depth in bits, and the expected
  // transparent colour, which repeats the no-data text and is empty when the first band has none.
  QTest::newRow( "byte" ) << "Byte" << "255" << 8 << "255";
  QTest::newRow( "uint16 with no-data 0" ) << "UInt16" << "0" << 16 << "0";
  QTest::newRow( "int32" ) << "Int32" << "-1" << 32 << "-1";
  QTest::newRow( "float32 without no-data" ) << "Float32" << "" << 32 << "";
  QTest::newRow( "float64" ) << "Float64" << "-9999.5" << 64 << "-9999.5";
}

void TestSaveCollector::rasterImageInfoFromTheFirstBand()
{
  QFETCH( QString, dataType );
  QFETCH( QString, noData );
  // One file per data type in the shared temporary directory, so the rows do not overwrite each
  // other.
  const QString path = mData.filePath( dataType + QStringLiteral( ".tif" ) );
  QVERIFY( SaveTest::writeGeoTiff( path, dataType, noData ) );
  QgsMapLayer *raster = addLayer( new QgsRasterLayer( path, QStringLiteral( "Höhen" ), QStringLiteral( "gdal" ) ) );
  QVERIFY( raster->isValid() );
  SaveTest::selectNodes( view(), { nodeOf( raster ) } );

  QVERIFY( ThemeSave::collectThemeLayers( mTheme ) );
  const ThemeLayer *record = mTheme.layers.first();
  QCOMPARE( record->semanticType, QStringLiteral( "generic:raster" ) );
  QCOMPARE( record->crs, QStringLiteral( "EPSG:25832" ) );
  // Raster records carry no fields.
  QVERIFY( record->fields.isEmpty() );
  QVERIFY( record->source->isImage );
  // This cast relies on the isImage check on the line before.
  const ImageSource *image = static_cast<const ImageSource *>( record->source );
  QCOMPARE( image->file, dataType + QStringLiteral( ".tif" ) );
  QTEST( image->colorDepth, "colorDepth" );
  QTEST( image->transparentColor, "transparentColor" );
}

KV_QGIS_TEST_MAIN( TestSaveCollector )
#include "TestSaveCollector.moc"
