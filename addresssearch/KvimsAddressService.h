#ifndef KVIMSADDRESSSERVICE_H
#define KVIMSADDRESSSERVICE_H

#include "HausNr.h"
#include "Ort.h"
#include "StrasseZEV.h"

#include <QByteArray>
#include <QList>
#include <QString>

//! One address of a "GetAdressen" reply.
struct KvimsAdresse
{
  //! The text of the result button.
  QString text;
  double x = 0.0;
  double y = 0.0;
  int epsg = 4647;
};

/**
 * The address protocol of the KVIMS service: the request addresses and the
 * readers of the XML replies. Element names are compared in lower case,
 * attribute names exactly; numbers may use a decimal comma.
 */
class KvimsAddressService
{
  public:
    //! Coordinates of replies that name no EPSG code.
    static constexpr int DefaultEpsg = 4647;

    enum Request
    {
      Test,
      Adressen,
      Orte,
      Strassen,
      Hausnummern,
    };

    //! Every byte of the UTF-8 form of \a text as "%" and two upper-case hex digits.
    static QString percentEncodeAll( const QString &text );

    /**
     * The request address: \a service as typed, followed by the query of
     * \a request with \a argument (search text, place id or street id).
     */
    static QString requestUrl( Request request, const QString &service, const QString &argument = QString() );

    //! The message shown when the reply to \a request is not well-formed.
    static QString parseErrorText( Request request );

    /**
     * A number of an attribute, with a decimal comma allowed; 0 when it does
     * not convert. "nan" and "inf" keep their values that are not finite: the
     * map display refuses such an address with its message, where a 0 would
     * put the marker at a wrong place without a word.
     */
    static double number( const QString &text, bool *ok = nullptr );

    /**
     * Readers of the replies. Each appends the entries it read, in reply order,
     * and returns false at an XML error (the entries before it stay).
     *
     * readAdressen() reads at most QuickSearch::MaxHits addresses, as the
     * database search lists; \a truncated, when given, tells that the reply
     * held more (the rest is not read).
     */
    static bool readAdressen( const QByteArray &body, QList<KvimsAdresse> &adressen, bool *truncated = nullptr );
    static bool readOrte( const QByteArray &body, bool byPlz, QList<Ort> &orte );
    static bool readStrassen( const QByteArray &body, QList<StrasseZEV> &strassen );
    static bool readHausnummern( const QByteArray &body, QList<HausNr> &hausnummern );
};

#endif // KVIMSADDRESSSERVICE_H
