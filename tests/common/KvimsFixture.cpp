/*
 * Builds the XML and image bodies that a KVIMS stub server serves. A Reply is a tree of Node
 * values whose kinds map to element names, and toXml walks it recursively, writing each node's
 * layers before its children. demoReply assembles a fixed tree from two layers. serveDemo
 * registers that tree, the WMS capabilities and a PNG on a KvimsStubServer under their request
 * names.
 */
#include "KvimsFixture.h"

#include "KvimsStubServer.h"

#include <QBuffer>
#include <QImage>
#include <QTextCodec>
#include <QXmlStreamWriter>

namespace
{
  // The visible element is written only when the optional is set, so a layer can lack the element
  // entirely.
  void writeLayer( QXmlStreamWriter &writer, const KvimsFixture::Layer &layer )
  {
    writer.writeStartElement( QStringLiteral( "thema" ) );
    writer.writeAttribute( QStringLiteral( "Type" ), layer.type );
    writer.writeTextElement( QStringLiteral( "name" ), layer.name );
    writer.writeTextElement( QStringLiteral( "title" ), layer.title );
    if ( layer.visible )
      writer.writeTextElement( QStringLiteral( "visible" ), *layer.visible );
    writer.writeTextElement( QStringLiteral( "mapurl" ), layer.mapUrl );
    writer.writeTextElement( QStringLiteral( "format" ), layer.format );
    // writeAttribute after writeEmptyElement puts SRS on the bbox element itself.
    writer.writeEmptyElement( QStringLiteral( "bbox" ) );
    writer.writeAttribute( QStringLiteral( "SRS" ), layer.srs );
    writer.writeEndElement();
  }

  void writeNode( QXmlStreamWriter &writer, const KvimsFixture::Node &node )
  {
    // The array is indexed by Kind, so its order must follow the enum: Department, Menu, Submenu,
    // Theme.
    static const char *const sNames[] = { "fb", "menu", "submenu", "themen" };
    writer.writeStartElement( QLatin1String( sNames[node.kind] ) );
    writer.writeAttribute( QStringLiteral( "Title" ), node.title );
    if ( node.position )
      writer.writeAttribute( QStringLiteral( "Position" ), *node.position );
    for ( const KvimsFixture::Layer &layer : node.layers )
      writeLayer( writer, layer );
    for ( const KvimsFixture::Node &child : node.children )
      writeNode( writer, child );
    writer.writeEndElement();
  }

  // Helper for building trees inline; position and layers stay empty.
  KvimsFixture::Node node( KvimsFixture::Node::Kind kind, const QString &title, const QList<KvimsFixture::Node> &children = {} )
  {
    KvimsFixture::Node result;
    result.kind = kind;
    result.title = title;
    result.children = children;
    return result;
  }

  KvimsFixture::Node theme( const QString &title, const QString &position, const QList<KvimsFixture::Layer> &layers )
  {
    // Only themes get a Position attribute and layers.
    KvimsFixture::Node result = node( KvimsFixture::Node::Theme, title );
    result.position = position;
    result.layers = layers;
    return result;
  }
}

namespace KvimsFixture
{
  QByteArray toXml( const Reply &reply, const QByteArray &encoding )
  {
    QByteArray bytes;
    QXmlStreamWriter writer( &bytes );
    writer.setAutoFormatting( true );
    // An empty encoding gives Latin-1 without a declaration, one byte per character; otherwise
    // writeStartDocument declares the encoding of the named codec.
    writer.setCodec( encoding.isEmpty() ? QTextCodec::codecForName( "ISO-8859-1" ) : QTextCodec::codecForName( encoding ) );
    if ( !encoding.isEmpty() )
      writer.writeStartDocument();
    writer.writeStartElement( QStringLiteral( "fbs" ) );
    writer.writeAttribute( QStringLiteral( "CAPURL" ), reply.capUrl );
    for ( const Node &department : reply.departments )
      writeNode( writer, department );
    writer.writeEndElement();
    // Closes any elements still open.
    writer.writeEndDocument();
    return bytes;
  }

  QString demoLayerName()
  {
    return QStringLiteral( "stadtplan" );
  }

  Reply demoReply( const QString &host, const QString &capUrl )
  {
    const QString mapUrl = QStringLiteral( "http://%1/cgi-bin/mapserv.exe?map=wiesbrueck" ).arg( host );
    Layer stadtplan;
    stadtplan.name = demoLayerName();
    // The title keeps spaces at both ends, and so does the second layer's visible value " 0 ".
    stadtplan.title = QStringLiteral( " Stadtplan Wiesbrück " );
    stadtplan.mapUrl = mapUrl;
    // Copies the first layer, then overrides its name, title, visibility, format, address and
    // type.
    Layer gewaesser = stadtplan;
    gewaesser.name = QStringLiteral( "gewaesser" );
    gewaesser.title = QStringLiteral( "Gewässer" );
    gewaesser.visible = QStringLiteral( " 0 " );
    gewaesser.format = QStringLiteral( "jpeg" );
    // The same server path, written in mixed case.
    gewaesser.mapUrl = QStringLiteral( "http://%1/CGI-BIN/MapServ.EXE?map=wasser" ).arg( host );
    gewaesser.type = QStringLiteral( "Raster" );

    Reply reply;
    reply.capUrl = capUrl;
    // Umwelt holds the menu Wasser, with the submenu Pegel and a two-layer theme, plus the empty
    // menu Natur; Planung holds one menu with a theme without layers and a theme with one layer.
    // The positions use backslashes, and one ends in a backslash.
    reply.departments = {
      node( Node::Department, QStringLiteral( "Umwelt" ), {
        node( Node::Menu, QStringLiteral( "Wasser" ), {
          node( Node::Submenu, QStringLiteral( "Pegel" ), {
            theme( QStringLiteral( "Pegelstände" ), QStringLiteral( "1\\1\\1" ), { stadtplan } ),
          } ),
          theme( QStringLiteral( "Gewässernetz" ), QStringLiteral( "1\\2\\" ), { stadtplan, gewaesser } ),
        } ),
        node( Node::Menu, QStringLiteral( "Natur" ) ),
      } ),
      node( Node::Department, QStringLiteral( "Planung" ), {
        node( Node::Menu, QStringLiteral( "Bauleitplanung" ), {
          theme( QStringLiteral( "Bebauungspläne" ), QStringLiteral( "2\\1" ), {} ),
          theme( QStringLiteral( "Straßen" ), QStringLiteral( "2\\2" ), { stadtplan } ),
        } ),
      } ),
    };
    return reply;
  }

  QByteArray capabilities( const QString &url )
  {
    const QByteArray base = url.toUtf8();
    const QByteArray name = demoLayerName().toUtf8();
    // The request endpoints end in "?" so that query parameters can be appended directly; the one
    // named layer has the CRS EPSG:25832 and a bounding box in that system.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
           "<Service><Name>WMS</Name><Title>KVIMS</Title><OnlineResource xlink:href=\"" + base + "\"/></Service>"
           "<Capability><Request>"
           "<GetCapabilities><Format>text/xml</Format><DCPType><HTTP><Get><OnlineResource xlink:href=\"" + base + "?\"/></Get></HTTP></DCPType></GetCapabilities>"
           "<GetMap><Format>image/png</Format><DCPType><HTTP><Get><OnlineResource xlink:href=\"" + base + "?\"/></Get></HTTP></DCPType></GetMap>"
           "</Request><Exception><Format>XML</Format></Exception>"
           "<Layer><Title>KVIMS</Title><CRS>EPSG:25832</CRS>"
           "<Layer queryable=\"0\"><Name>" + name + "</Name><Title>Stadtplan</Title><CRS>EPSG:25832</CRS>"
           "<EX_GeographicBoundingBox><westBoundLongitude>6</westBoundLongitude><eastBoundLongitude>12</eastBoundLongitude>"
           "<southBoundLatitude>47</southBoundLatitude><northBoundLatitude>55</northBoundLatitude></EX_GeographicBoundingBox>"
           "<BoundingBox CRS=\"EPSG:25832\" minx=\"280000\" miny=\"5200000\" maxx=\"920000\" maxy=\"6100000\"/></Layer>"
           "</Layer></Capability></WMS_Capabilities>";
  }

  QByteArray mapImage()
  {
    // A 16 × 16 blue image, encoded as PNG in memory.
    QImage image( 16, 16, QImage::Format_ARGB32 );
    image.fill( Qt::blue );
    QByteArray bytes;
    QBuffer buffer( &bytes );
    buffer.open( QIODevice::WriteOnly );
    image.save( &buffer, "PNG" );
    return bytes;
  }

  void serveDemo( KvimsStubServer &stub )
  {
    const QString host = stub.hostAndPort();
    // Here CAPURL is the path /wms, while the capabilities carry the full address.
    stub.setReply( QStringLiteral( "getfachbereiche" ), 200, toXml( demoReply( host, QStringLiteral( "/wms" ) ) ) );
    stub.setReply( QStringLiteral( "GetCapabilities" ), 200, capabilities( QStringLiteral( "http://%1/wms" ).arg( host ) ) );
    KvimsStubServer::Reply map;
    map.body = mapImage();
    map.contentType = "image/png";
    // GetMap uses a full Reply so that the image content type can be set.
    stub.setReply( QStringLiteral( "GetMap" ), map );
  }
}
