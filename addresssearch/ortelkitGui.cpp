/*
 * Dock of the address search: it searches either a local database or the address web service,
 * lists the results as buttons and shows the chosen address on the map with a marker and a zoom.
 * The extended search is a chain of three combos, where a chosen place fills the streets and a
 * chosen street fills the house numbers. Database loads run at once on one connection; service
 * loads are sent as requests whose finished slots fill the combos. mLatestReplies holds the newest
 * reply of each request kind, so older replies are dropped. Each result list is built on a new
 * page that replaces the one shown.
 */
#include "ortelkitGui.h"

#include "AddressDatabase.h"
#include "AddressMetaTypes.h"
#include "AddressResultButton.h"
#include "AddressZoom.h"
#include "AdressenBasis.h"
#include "QuickSearch.h"
#include "UserMessage.h"

#include "qgisinterface.h"
#include "qgsmapcanvas.h"
#include "qgsproject.h"
#include "qgsrectangle.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QDebug>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalMapper>
#include <QUrl>

namespace
{
  const QString sTitle = QStringLiteral( "Adresssuche" );

  // Only ASCII digits and letters count; umlauts and other keys do not.
  bool isSearchKey( int key )
  {
    return ( key >= Qt::Key_0 && key <= Qt::Key_9 ) || ( key >= Qt::Key_A && key <= Qt::Key_Z );
  }
}

ortelkitGui::ortelkitGui( QWidget *parent, Qt::WindowFlags flags )
  : QDockWidget( parent, flags )
  , svgPath( AddressResultLayer::markerSvgPath() )
  , mResultLayer( svgPath )
{
  AddressMetaTypes::registerTypes();
  // The form names the dock "ortelkitGuiBase".
  setupUi( this );

  // Lets eventFilter see the keys typed into the place combo.
  cbOrt_2->installEventFilter( this );

  tbServer->setText( config.serverSetting( QStringLiteral( "server" ) ) );
  tbPort->setText( config.serverSetting( QStringLiteral( "port" ) ) );
  tbDatenbank->setText( config.serverSetting( QStringLiteral( "database" ) ) );
  tbBenutzer->setText( config.serverSetting( QStringLiteral( "user" ) ) );
  tbPasswort->setText( config.serverSetting( QStringLiteral( "password" ) ) );
  // Only "true" in any letter case selects the service; otherwise the form's choice stays.
  if ( config.serverSetting( QStringLiteral( "useKvims" ) ).toLower() == QLatin1String( "true" ) )
    rbKVIMS->setChecked( true );
  tbKVIMSService->setText( config.serverSetting( QStringLiteral( "service" ) ) );

  // Passes the record of a clicked result button to showAdresse.
  mapper = new QSignalMapper( this );
  // One manager per request kind, so each finished signal reaches the slot of its kind.
  quickSearchManager = new QNetworkAccessManager( this );
  testManager = new QNetworkAccessManager( this );
  placesManager = new QNetworkAccessManager( this );
  streetsManager = new QNetworkAccessManager( this );
  houseNumbersManager = new QNetworkAccessManager( this );

  connect( btnTestConnection, SIGNAL( clicked( bool ) ), this, SLOT( btnTestConnection_clicked( bool ) ) );
  connect( btnSuche, SIGNAL( clicked( bool ) ), this, SLOT( btnSuche_clicked( bool ) ) );
  connect( mapper, SIGNAL( mappedObject( QObject * ) ), this, SLOT( showAdresse( QObject * ) ) );
  connect( tcSuche_2, SIGNAL( currentChanged( int ) ), this, SLOT( tcSuche_currentChanged( int ) ) );
  connect( btnSucheOrt_2, SIGNAL( clicked( bool ) ), this, SLOT( btnSucheOrt_2_clicked( bool ) ) );
  connect( cbOrt_2, SIGNAL( currentIndexChanged( int ) ), this, SLOT( cbOrt_2_currentIndexChanged( int ) ) );
  connect( btnSucheStrasse_2, SIGNAL( clicked( bool ) ), this, SLOT( btnSucheStrasse_2_clicked( bool ) ) );
  connect( cbStrasse_2, SIGNAL( currentIndexChanged( int ) ), this, SLOT( cbStrasse_2_currentIndexChanged( int ) ) );
  connect( btnSucheHausnr, SIGNAL( clicked( bool ) ), this, SLOT( btnSucheHausnr_clicked( bool ) ) );
  connect( quickSearchManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( quickSearchfinishedSlot( QNetworkReply * ) ) );
  connect( testManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( testitfinishedSlot( QNetworkReply * ) ) );
  connect( placesManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( searchOrtefinishedSlot( QNetworkReply * ) ) );
  connect( streetsManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( searchStrassenfinishedSlot( QNetworkReply * ) ) );
  connect( houseNumbersManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( searchHausnrfinishedSlot( QNetworkReply * ) ) );
}

template<typename Record>
void ortelkitGui::addRecords( QComboBox *box, const QList<Record> &records, int epsg )
{
  for ( const Record &record : records )
  {
    // The record rides as item data and the EPSG code under EpsgRole; the zoom and house-number
    // buttons read both back.
    box->addItem( record.text, QVariant::fromValue( record ) );
    // The code may be 0 when the database's source EPSG was never read.
    box->setItemData( box->count() - 1, epsg, EpsgRole );
  }
}

ortelkitGui::~ortelkitGui()
{
  // Stale requests must not reach a half-destroyed dock.
  for ( const QPointer<QNetworkReply> &reply : mLatestReplies )
  {
    if ( reply )
      disconnect( reply, nullptr, this, nullptr );
  }
}

bool ortelkitGui::eventFilter( QObject *watched, QEvent *event )
{
  if ( watched == cbOrt_2 && event->type() == QEvent::KeyPress )
  {
    const QKeyEvent *keyEvent = static_cast<QKeyEvent *>( event );
    // Every key press in the place combo is swallowed. The first digit or letter reloads the list
    // ordered by postcode; placesByPlz then blocks further reloads until fillOrte( false ) runs
    // again.
    if ( isSearchKey( keyEvent->key() ) && !placesByPlz )
      fillOrte( true );
    return true;
  }
  return QDockWidget::eventFilter( watched, event );
}

bool ortelkitGui::useKvims() const
{
  // Anything but the local database counts as the service, also when neither button is checked.
  return !rbLokal->isChecked();
}

AddressDbSettings ortelkitGui::databaseSettings() const
{
  AddressDbSettings settings;
  settings.host = tbServer->text();
  settings.port = tbPort->text();
  settings.database = tbDatenbank->text();
  settings.user = tbBenutzer->text();
  settings.password = tbPasswort->text();
  return settings;
}

QgsMapCanvas *ortelkitGui::mapCanvas() const
{
  return iface ? iface->mapCanvas() : nullptr;
}

bool ortelkitGui::connectDatabase( bool showMessage )
{
  // For the service only a test request is sent and true comes back at once; the result arrives in
  // testitfinishedSlot.
  if ( useKvims() )
  {
    sendRequest( KvimsAddressService::Test, testManager, QString() );
    return true;
  }

  bool ok = false;
  try
  {
    const AddressDbSettings settings = databaseSettings();
    bool isNew = false;
    db = AddressDatabase::open( settings, &isNew );
    ok = db.isOpen();
    // The source EPSG is read again only for a new connection or a different database name.
    if ( ok && ( isNew || mDatabaseEpsgConnection != settings.database ) )
    {
      bool read = false;
      const int epsg = AddressDatabase::sourceEpsg( db, &read );
      // When it cannot be read, mDatabaseEpsg keeps its previous value, which is 0 after the test
      // button.
      if ( read )
      {
        mDatabaseEpsg = epsg;
        mDatabaseEpsgConnection = settings.database;
        const QgsMapCanvas *canvas = mapCanvas();
        qDebug() << "Quelle:" << epsg;
        qDebug() << "Ziel:" << ( canvas ? canvas->mapSettings().destinationCrs().authid() : QString() );
      }
    }
  }
  catch ( ... )
  {
  }

  // An exception above leaves ok as it was last set, so a failure after isOpen still reports
  // success.
  if ( showMessage )
    showConnectionResult( ok );
  return ok;
}

void ortelkitGui::showConnectionResult( bool ok )
{
  if ( ok )
  {
    // On success the search page opens on its first tab with the focus in the search field.
    toolBoxAdresssuche->setCurrentIndex( 1 );
    tcSuche_2->setCurrentIndex( 0 );
    tbSuche->setFocus();
  }
  UserMessage::information( this, sTitle,
                            ok ? QStringLiteral( "Verbindung erfolgreich!" ) : QStringLiteral( "Verbindungsfehler!" ) );
}

void ortelkitGui::btnTestConnection_clicked( bool )
{
  // Both the connection in use and the one of the typed name go, so that the
  // test always runs with the settings as they stand now.
  const QString previous = db.connectionName();
  // Released before the removal, so no handle of this dock still refers to the connection when it
  // is removed.
  db = QSqlDatabase();
  if ( !previous.isEmpty() )
    AddressDatabase::removeConnection( previous );
  AddressDatabase::removeConnection( tbDatenbank->text() );
  mDatabaseEpsgConnection.clear();
  // Clearing both forces connectDatabase to read the source EPSG again.
  mDatabaseEpsg = 0;
  connectDatabase( true );
}

void ortelkitGui::fillOrte( bool byPlz )
{
  cbOrt_2->clear();
  // Set before loading, so the finished slot and the key filter see the current order.
  placesByPlz = byPlz;
  if ( useKvims() )
  {
    sendRequest( KvimsAddressService::Orte, placesManager, QString() );
    return;
  }
  // Already open means this load runs inside the load of the first item of the list above, as
  // adding that item fires currentIndexChanged at once.
  const bool nested = db.isOpen();
  if ( !connectDatabase( false ) )
  {
    db.close();
    return;
  }

  QList<Ort> orte;
  try
  {
    AddressDatabase::readOrte( db, byPlz, orte );
  }
  catch ( ... )
  {
    db.close();
    UserMessage::critical( this, sTitle, QStringLiteral( "Fehler beim Listen der Ortsnamen\r\n" ) );
    return;
  }

  // The rows are all read: the first item loads the streets of its place,
  // and those the house numbers of their first street, on this connection.
  addRecords( cbOrt_2, orte, mDatabaseEpsg );
  closeUnlessNested( nested );
}

void ortelkitGui::fillStrassen( qint64 placeId )
{
  cbStrasse_2->clear();
  if ( useKvims() )
  {
    sendRequest( KvimsAddressService::Strassen, streetsManager, QString::number( placeId ) );
    return;
  }
  const bool nested = db.isOpen();
  if ( !connectDatabase( false ) )
    return;

  QList<StrasseZEV> strassen;
  try
  {
    AddressDatabase::readStrassen( db, placeId, strassen );
  }
  catch ( ... )
  {
    db.close();
    UserMessage::critical( this, sTitle, QStringLiteral( "Fehler beim Listen der Strassennamen\r\n" ) );
    return;
  }
  addRecords( cbStrasse_2, strassen, mDatabaseEpsg );
  closeUnlessNested( nested );
}

void ortelkitGui::fillHausnr( const QString &streetId )
{
  cbHausnr->clear();
  if ( useKvims() )
  {
    sendRequest( KvimsAddressService::Hausnummern, houseNumbersManager, streetId );
    return;
  }
  const bool nested = db.isOpen();
  if ( !connectDatabase( false ) )
    return;

  QList<HausNr> hausnummern;
  try
  {
    AddressDatabase::readHausnummern( db, streetId, hausnummern );
  }
  catch ( ... )
  {
    db.close();
    UserMessage::critical( this, sTitle, QStringLiteral( "Fehler beim Listen der Hausnummern\r\n" ) );
    return;
  }
  // Nothing hangs below the house numbers, so closing before the items are added loads nothing
  // more.
  closeUnlessNested( nested );
  addRecords( cbHausnr, hausnummern, mDatabaseEpsg );
}

void ortelkitGui::closeUnlessNested( bool nested )
{
  // A list loaded by the first item of the list above it runs inside that
  // load and leaves the connection to it: one connection per choice.
  if ( !nested )
    db.close();
}

void ortelkitGui::tcSuche_currentChanged( int index )
{
  // Each switch to the extended search tab reloads the places ordered by name.
  if ( index == 1 )
    fillOrte( false );
}

void ortelkitGui::cbOrt_2_currentIndexChanged( int index )
{
  Ort ort;
  // The index -1 that clear() reports has no record, so no load starts.
  if ( AddressMetaTypes::recordFrom( cbOrt_2->itemData( index ), ort ) )
    fillStrassen( ort.id );
}

void ortelkitGui::cbStrasse_2_currentIndexChanged( int index )
{
  StrasseZEV strasse;
  if ( AddressMetaTypes::recordFrom( cbStrasse_2->itemData( index ), strasse ) )
    fillHausnr( strasse.id );
}

void ortelkitGui::zoomToBox( const QgsRectangle &box, int epsg )
{
  if ( !AddressZoom::zoomCanvas( mapCanvas(), box, epsg ) )
    qDebug() << "Adresssuche: Zoom übersprungen";
}

void ortelkitGui::btnSucheOrt_2_clicked( bool )
{
  Ort ort;
  if ( AddressMetaTypes::recordFrom( cbOrt_2->currentData(), ort ) )
    zoomToBox( QgsRectangle( ort.minx, ort.miny, ort.maxx, ort.maxy ), cbOrt_2->currentData( EpsgRole ).toInt() );
}

void ortelkitGui::btnSucheStrasse_2_clicked( bool )
{
  StrasseZEV strasse;
  if ( AddressMetaTypes::recordFrom( cbStrasse_2->currentData(), strasse ) )
    zoomToBox( QgsRectangle( strasse.minx, strasse.miny, strasse.maxx, strasse.maxy ),
               cbStrasse_2->currentData( EpsgRole ).toInt() );
}

void ortelkitGui::btnSucheHausnr_clicked( bool )
{
  try
  {
    HausNr hausnr;
    if ( !AddressMetaTypes::recordFrom( cbHausnr->currentData(), hausnr ) )
      return;
    AdressenBasis address;
    // The key is both the marker's label and the text copied to the clipboard after the address is
    // shown.
    address.label = hausnr.key;
    address.x = hausnr.x;
    address.y = hausnr.y;
    const int epsg = cbHausnr->currentData( EpsgRole ).toInt();
    // A code of 0 or none keeps the record's own default.
    if ( epsg > 0 )
      address.epsg = epsg;
    showAdresse( &address );
    QApplication::clipboard()->setText( hausnr.key );
  }
  catch ( ... )
  {
  }
}

void ortelkitGui::showAdresse( QObject *obj )
{
  // Any object that is not an address record is ignored.
  const AdressenBasis *address = qobject_cast<AdressenBasis *>( obj );
  if ( !address )
    return;

  QgsPointXY point;
  QString errorText;
  bool ok = false;
  try
  {
    ok = mResultLayer.show( *address, QgsProject::instance(), &point, &errorText );
  }
  catch ( ... )
  {
    ok = false;
  }
  if ( !ok )
  {
    UserMessage::critical( this, sTitle, QStringLiteral( "Fehler beim Anzeigen der Adresse\r\n" ) );
    return;
  }
  // 50 m on the ground to each side, also where the address is given in degrees.
  zoomToBox( AddressZoom::groundBox( point, address->epsg, 50.0 ), address->epsg );
}

QWidget *ortelkitGui::newResultPage()
{
  // Created under the scroll area; adding it to the stack reparents it there.
  QWidget *page = new QWidget( scrollAreaErgebnisse );
  new QFormLayout( page );
  // Into the stack while it is empty, behind the page shown: its buttons are
  // made where they stay instead of being moved there with it one by one.
  verticalStackedWidget->addWidget( page );
  return page;
}

void ortelkitGui::addResultButton( QWidget *page, const QString &text, AdressenBasis *address )
{
  QCommandLinkButton *button = new AddressResultButton( text, page );
  static_cast<QFormLayout *>( page->layout() )->addRow( button );
  // The record lives as long as its button.
  address->setParent( button );
  // The mapper maps the button to its record; as the record is a child of the button, it goes away
  // with its page.
  mapper->setMapping( button, address );
  connect( button, SIGNAL( clicked() ), mapper, SLOT( map() ) );
}

void ortelkitGui::replaceResultPage( QWidget *page )
{
  QWidget *old = verticalStackedWidget->currentWidget();
  // A page made by newResultPage is already in the stack and is not added twice.
  if ( verticalStackedWidget->indexOf( page ) < 0 )
    verticalStackedWidget->addWidget( page );
  verticalStackedWidget->setCurrentWidget( page );
  if ( old && old != page )
  {
    verticalStackedWidget->removeWidget( old );
    // Deleting the old page deletes its buttons and, with them, their records.
    delete old;
  }
}

void ortelkitGui::btnSuche_clicked( bool )
{
  // With neither button checked nothing is searched.
  if ( rbKVIMS->isChecked() )
    sendRequest( KvimsAddressService::Adressen, quickSearchManager, tbSuche->text() );
  else if ( rbLokal->isChecked() )
    runQuickSearch( tbSuche->text() );
}

void ortelkitGui::runQuickSearch( const QString &typed )
{
  const QString text = QuickSearch::normalize( typed );
  // Only an empty text stops here; a single space goes on and ends at the empty statement below.
  if ( text.isEmpty() )
    return;

  const QString failure = QStringLiteral( "Fehler bei der Schnellsuche\r\n" );
  if ( !connectDatabase( false ) )
  {
    db.close();
    // An empty page replaces the shown list, so old results do not stay next to the error.
    replaceResultPage( newResultPage() );
    UserMessage::critical( this, sTitle, failure );
    return;
  }

  const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( text ) );
  // A text without a condition, such as "ot", leaves the shown list unchanged.
  if ( statement.isEmpty() )
  {
    db.close();
    return;
  }

  QList<QuickSearchHit> hits;
  bool truncated = false;
  bool ok = false;
  try
  {
    ok = AddressDatabase::quickSearch( db, statement, hits, &truncated );
  }
  catch ( ... )
  {
    ok = false;
  }
  // All rows are already in hits, so the connection closes before the buttons are built.
  db.close();
  if ( !ok )
  {
    replaceResultPage( newResultPage() );
    UserMessage::critical( this, sTitle, failure );
    return;
  }

  QWidget *page = newResultPage();
  for ( const QuickSearchHit &hit : qAsConst( hits ) )
  {
    AdressenBasis *address = new AdressenBasis();
    address->label = hit.adrId;
    address->x = hit.rw;
    address->y = hit.hw;
    // The row's SRID when positive, else the database's source EPSG, else the record's default.
    address->epsg = hit.epsg > 0 ? hit.epsg : ( mDatabaseEpsg > 0 ? mDatabaseEpsg : address->epsg );
    qDebug() << hit.wkt;
    const QgsGeometry geometry = QgsGeometry::fromWkt( hit.wkt );
    // Text that is not valid WKT gives a null geometry and the record keeps its own.
    if ( !geometry.isNull() )
      address->geometry = geometry;
    addResultButton( page, QuickSearch::buttonText( hit ), address );
  }
  QFormLayout *layout = static_cast<QFormLayout *>( page->layout() );
  if ( hits.isEmpty() )
    layout->addRow( new QLabel( QStringLiteral( "Es wurden keine Adressen gefunden." ), page ) );
  if ( truncated )
    layout->addRow( new QLabel( QuickSearch::truncatedNote(), page ) );
  replaceResultPage( page );
}

void ortelkitGui::sendRequest( KvimsAddressService::Request request, QNetworkAccessManager *manager,
                               const QString &argument )
{
  // Only the latest reply of a kind counts: a quick change of place or
  // street must never mix the lists of two requests.
  if ( QNetworkReply *older = mLatestReplies[request] )
  {
    // Cleared and disconnected before abort, so the aborted reply raises no error message; its
    // finished signal still reaches the slot, which drops and frees it.
    mLatestReplies[request] = nullptr;
    disconnect( older, nullptr, this, nullptr );
    older->abort();
  }
  const QString urlText = KvimsAddressService::requestUrl( request, tbKVIMSService->text(), argument );
  // TolerantMode accepts the typed service address with small errors.
  QNetworkReply *reply = manager->get( QNetworkRequest( QUrl( urlText, QUrl::TolerantMode ) ) );
  mLatestReplies[request] = reply;
  // Connected per reply; on a network error this message appears and the finished slot returns
  // without reading.
  connect( reply, SIGNAL( errorOccurred( QNetworkReply::NetworkError ) ), this,
           SLOT( error( QNetworkReply::NetworkError ) ) );
}

bool ortelkitGui::isLatestReply( KvimsAddressService::Request request, QNetworkReply *reply )
{
  // Each finished reply is freed, also a stale one; deletion waits for the event loop, so the
  // caller can still read it.
  reply->deleteLater();
  if ( mLatestReplies[request] != reply )
    return false;
  // Cleared, so neither the destructor nor the next request touches a reply about to be deleted.
  mLatestReplies[request] = nullptr;
  return true;
}

void ortelkitGui::error( QNetworkReply::NetworkError code )
{
  const QMetaEnum codes = QMetaEnum::fromType<QNetworkReply::NetworkError>();
  qDebug() << "QNetworkReply::NetworkError " << codes.valueToKey( code ) << "received";
  UserMessage::critical( this, sTitle,
                         QStringLiteral( "Dienst wurde nicht erreicht.\r\nFehlercode: " ) + QString::number( code ) );
  // Back to the connection page with the focus in the service field.
  toolBoxAdresssuche->setCurrentIndex( 0 );
  tbKVIMSService->setFocus();
}

void ortelkitGui::testitfinishedSlot( QNetworkReply *reply )
{
  if ( !isLatestReply( KvimsAddressService::Test, reply ) )
    return;
  // Any reply without a network error counts as a working service; the body is not read.
  showConnectionResult( reply->error() == QNetworkReply::NoError );
}

void ortelkitGui::quickSearchfinishedSlot( QNetworkReply *reply )
{
  if ( !isLatestReply( KvimsAddressService::Adressen, reply ) || reply->error() != QNetworkReply::NoError )
    return;
  QWidget *page = nullptr;
  try
  {
    QList<KvimsAdresse> adressen;
    bool truncated = false;
    // A reply that fails to parse still shows the entries read before the error, followed by the
    // message.
    const bool ok = KvimsAddressService::readAdressen( reply->readAll(), adressen, &truncated );
    page = newResultPage();
    for ( const KvimsAdresse &adresse : qAsConst( adressen ) )
    {
      AdressenBasis *address = new AdressenBasis();
      address->x = adresse.x;
      address->y = adresse.y;
      address->epsg = adresse.epsg;
      addResultButton( page, adresse.text, address );
    }
    if ( truncated )
      static_cast<QFormLayout *>( page->layout() )->addRow( new QLabel( QuickSearch::truncatedNote(), page ) );
    if ( !ok )
      UserMessage::critical( this, sTitle, KvimsAddressService::parseErrorText( KvimsAddressService::Adressen ) );
    replaceResultPage( page );
  }
  catch ( ... )
  {
    // Deletes a page made before the exception, which also takes it out of the stack.
    delete page;
    UserMessage::critical( this, sTitle, QStringLiteral( "Es ist ein Fehler bei der Benutzung des KVIMS aufgetreten" ) );
  }
}

void ortelkitGui::searchOrtefinishedSlot( QNetworkReply *reply )
{
  if ( !isLatestReply( KvimsAddressService::Orte, reply ) || reply->error() != QNetworkReply::NoError )
    return;
  QList<Ort> orte;
  // placesByPlz is the order set by the fillOrte call that sent this request.
  const bool ok = KvimsAddressService::readOrte( reply->readAll(), placesByPlz, orte );
  // Every item takes DefaultEpsg, as the place reply names no code; adding the first item starts
  // the street request for it.
  addRecords( cbOrt_2, orte, KvimsAddressService::DefaultEpsg );
  if ( !ok )
    UserMessage::critical( this, sTitle, KvimsAddressService::parseErrorText( KvimsAddressService::Orte ) );
}

void ortelkitGui::searchStrassenfinishedSlot( QNetworkReply *reply )
{
  if ( !isLatestReply( KvimsAddressService::Strassen, reply ) || reply->error() != QNetworkReply::NoError )
    return;
  QList<StrasseZEV> strassen;
  const bool ok = KvimsAddressService::readStrassen( reply->readAll(), strassen );
  addRecords( cbStrasse_2, strassen, KvimsAddressService::DefaultEpsg );
  if ( !ok )
    UserMessage::critical( this, sTitle, KvimsAddressService::parseErrorText( KvimsAddressService::Strassen ) );
}

void ortelkitGui::searchHausnrfinishedSlot( QNetworkReply *reply )
{
  if ( !isLatestReply( KvimsAddressService::Hausnummern, reply ) || reply->error() != QNetworkReply::NoError )
    return;
  QList<HausNr> hausnummern;
  const bool ok = KvimsAddressService::readHausnummern( reply->readAll(), hausnummern );
  addRecords( cbHausnr, hausnummern, KvimsAddressService::DefaultEpsg );
  if ( !ok )
    UserMessage::critical( this, sTitle, KvimsAddressService::parseErrorText( KvimsAddressService::Hausnummern ) );
}
