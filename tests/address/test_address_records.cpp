/*
 * Checks the default values of the address records AdressenBasis, HausNr, Ort and StrasseZEV. It
 * also checks that AddressMetaTypes::recordFrom gets a record back from combo item data, and that
 * registerTypes makes the record types findable by name.
 */
#include "AddressMetaTypes.h"
#include "AdressenBasis.h"

#include <QtTest>

//! The address records and how combo item data gives them back.
class TestAddressRecords : public QObject
{
    Q_OBJECT

  private slots:
    void freshAddress();
    void addressIsToldApartFromOtherObjects();
    void houseNumberFromTextHasNoKey();
    void recordFromItemData();
    void metaTypesByName();
};

void TestAddressRecords::freshAddress()
{
  const AdressenBasis address;
  QCOMPARE( address.epsg, 4647 );
  QCOMPARE( address.x, 0.0 );
  QCOMPARE( address.y, 0.0 );
  QVERIFY( address.label.isEmpty() );
  // A fresh record has no geometry and no QObject parent.
  QVERIFY( !address.geometry.has_value() );
  QVERIFY( !address.parent() );
}

void TestAddressRecords::addressIsToldApartFromOtherObjects()
{
  QObject other;
  // qobject_cast must return null for a plain QObject and the address itself for an AdressenBasis.
  QVERIFY( !qobject_cast<AdressenBasis *>( &other ) );
  AdressenBasis address;
  QObject *asObject = &address;
  QCOMPARE( qobject_cast<AdressenBasis *>( asObject ), &address );
}

void TestAddressRecords::houseNumberFromTextHasNoKey()
{
  const HausNr hausnr( QStringLiteral( "12a" ) );
  QCOMPARE( hausnr.text, QStringLiteral( "12a" ) );
  // A HausNr built from text only leaves key empty.
  QVERIFY( hausnr.key.isEmpty() );
  QCOMPARE( Ort().id, 0 );
  QCOMPARE( StrasseZEV().minx, 0.0 );
}

void TestAddressRecords::recordFromItemData()
{
  Ort ort( QStringLiteral( "Adorf" ) );
  ort.id = 7;
  ort.maxy = 5.5;

  Ort back;
  // recordFrom copies every field back, including id and maxy.
  QVERIFY( AddressMetaTypes::recordFrom( QVariant::fromValue( ort ), back ) );
  QCOMPARE( back.text, ort.text );
  QCOMPARE( back.id, qint64( 7 ) );
  QCOMPARE( back.maxy, 5.5 );

  // The index -1 of a cleared combo has no data; other records do not convert.
  Ort untouched( QStringLiteral( "bleibt" ) );
  // recordFrom returns false for an invalid variant or another record type, and leaves the target
  // untouched.
  QVERIFY( !AddressMetaTypes::recordFrom( QVariant(), untouched ) );
  QVERIFY( !AddressMetaTypes::recordFrom( QVariant::fromValue( HausNr( QStringLiteral( "1" ) ) ), untouched ) );
  QCOMPARE( untouched.text, QStringLiteral( "bleibt" ) );
}

void TestAddressRecords::metaTypesByName()
{
  // Lookup by name works only after registerTypes has run.
  AddressMetaTypes::registerTypes();
  QCOMPARE( QMetaType::type( "Ort" ), qMetaTypeId<Ort>() );
  QCOMPARE( QMetaType::type( "StrasseZEV" ), qMetaTypeId<StrasseZEV>() );
  QCOMPARE( QMetaType::type( "HausNr" ), qMetaTypeId<HausNr>() );
}

QTEST_GUILESS_MAIN( TestAddressRecords )
#include "test_address_records.moc"
