#ifndef KVIMSFIXTURE_H
#define KVIMSFIXTURE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class KvimsStubServer;

/**
 * Departments replies of a KVIMS server, made from a small model so that
 * tests can compare what the dock built with what was served, and the WMS
 * that the replies point at.
 */
namespace KvimsFixture
{
  struct Layer
  {
    QString type = QStringLiteral( "WMS" );
    QString name;
    QString title;
    //! The text of the visible element; none: no such element.
    std::optional<QString> visible = QStringLiteral( "1" );
    QString mapUrl;
    QString format = QStringLiteral( "png" );
    QString srs = QStringLiteral( "EPSG:25832" );
  };

  struct Node
  {
    enum Kind
    {
      Department, //!< fb
      Menu, //!< menu
      Submenu, //!< submenu
      Theme, //!< themen
    };
    Kind kind = Department;
    QString title;
    //! The Position attribute of a theme; none: no such attribute.
    std::optional<QString> position;
    QList<Layer> layers;
    QList<Node> children;
  };

  struct Reply
  {
    QString capUrl;
    QList<Node> departments;
  };

  /**
   * The reply as XML. \a encoding names the declared encoding ("UTF-8",
   * "ISO-8859-1", ...) in which the text is written; empty: no declaration,
   * one Latin-1 byte per character.
   */
  QByteArray toXml( const Reply &reply, const QByteArray &encoding = "UTF-8" );

  /**
   * The served tree of the demo server: two departments with menus,
   * a submenu, themes with one and two layers and one without; umlauts in
   * titles. Its layers' addresses are "http://<host>/cgi-bin/mapserv.exe"
   * (written in mixed case once), with CAPURL \a capUrl.
   */
  Reply demoReply( const QString &host, const QString &capUrl );

  //! The WMS layer the demo reply's themes name ("stadtplan").
  QString demoLayerName();

  //! WMS 1.3.0 capabilities of \a url with the one layer demoLayerName().
  QByteArray capabilities( const QString &url );

  //! A small PNG for GetMap.
  QByteArray mapImage();

  /**
   * Sets the demo reply (with CAPURL "http://<stub>/wms"), the capabilities
   * and GetMap on \a stub.
   */
  void serveDemo( KvimsStubServer &stub );
}

#endif // KVIMSFIXTURE_H
