#ifndef THEMEFIXTURE_H
#define THEMEFIXTURE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * Writes theme definitions (theme XML and theme SLD) for tests, in the
 * layout of the theme writer, with every source kind. Texts that a test
 * wants to break on purpose (positions, coordinates, the tree path) are
 * given as text; style parts are raw XML snippets inserted as they stand.
 */
class ThemeFixture
{
  public:
    struct Field
    {
      QString name;
      QString alias;
      QString type = QStringLiteral( "String" );
      bool visible = true;
    };

    struct Layer
    {
      enum Kind
      {
        Shape,
        Gdb,
        Database,
        Image,
        ImageCatalog, //!< written as "imgcat" with "catalog" and "field", as other producers do
        Wms,
        NoSource, //!< an empty Source element
      };

      Kind kind = Shape;
      //! The layer id; empty: "L" and the one-based index.
      QString id;
      QString title;
      bool active = true;
      bool visible = true;

      //! The Extent: EPSG code and corner texts as they stand (a test may write "1,5").
      QString epsg = QStringLiteral( "25832" );
      QString xmin = QStringLiteral( "100.00" );
      QString ymin = QStringLiteral( "200.00" );
      QString xmax = QStringLiteral( "300.00" );
      QString ymax = QStringLiteral( "400.00" );

      QString definition;
      //! Directory and file of shape, image, catalogue and geodatabase sources (backslashes as stored).
      QString dir;
      QString file;

      QString itemName;
      QString itemType = QStringLiteral( "Feature-Class in File-Geodatabase" );
      QString dataSetName;
      QString featureType;

      QString dbms = QStringLiteral( "Postgis" );
      //! user/password@host,port/database
      QString connection;
      QString tables;
      QString geometry = QStringLiteral( "geom" );
      QString sql;
      QString oidFields = QStringLiteral( "gid" );

      QString colorDepth = QStringLiteral( "8" );
      QString transparentColor;
      QString catalogField;

      QString url;
      QString srs = QStringLiteral( "EPSG:25832" );
      QString format = QStringLiteral( "image/png" );
      //! The WMS layer names, one Layer element each; TOCPath from tocPaths at the same index when there.
      QStringList wmsLayers;
      QStringList tocPaths;
      QString user;
      QString password;

      QList<Field> fields;

      //! SemanticTypeIdentifier in the theme SLD.
      QString semanticType = QStringLiteral( "generic:point" );
      //! Raw XML of the ArcGIS element's children (Definition, Display, AutoLabel, Classification).
      QString arcGisXml;
      //! Raw XML of the Rule elements of the layer's FeatureTypeStyle.
      QString sldRulesXml;
      //! Raw XML appended inside the theme XML's NamedLayer before GIS (for example a relationship).
      QString extraXml;
      //! Writes Source before Name.
      bool sourceBeforeName = false;
    };

    struct Theme
    {
      QString name = QStringLiteral( "Thema" );
      QString fachbereich = QStringLiteral( "Umwelt" );
      QVector<QString> folders;
      QVector<int> positions;
      int position = 0;
      //! Written instead of the TreePath made from the fields above when not null.
      QString treePathText;
      //! Written instead of the Position made from the fields above when not null.
      QString positionText;
      bool omitPosition = false;
      bool isLayer = true;
      bool isGroup = false;
      QString groupTitle;
      //! The root's WMS attribute, which only other producers write; not written when null.
      QString rootWms;
      //! Raw XML of a metadata element placed before the layers.
      QString metadataXml;
      QList<Layer> layers;
      //! The theme SLD is written unless false (or when every layer is a WMS layer).
      bool writeSld = true;
      //! Encoding named by the declaration; an encoding Qt does not know writes windows-1252 bytes.
      QString encoding = QStringLiteral( "UTF-8" );
    };

    static Layer shapeLayer( const QString &semanticType, const QString &file = QStringLiteral( "punkte.shp" ) );
    static Layer gdbLayer( const QString &semanticType, const QString &itemName = QStringLiteral( "strassen" ) );
    static Layer databaseLayer( const QString &semanticType, const QString &table = QStringLiteral( "public.flurstuecke" ) );
    static Layer imageLayer( const QString &file = QStringLiteral( "luftbild.tif" ) );
    static Layer imageCatalogLayer( const QString &file = QStringLiteral( "katalog.dbf" ) );
    static Layer wmsLayer( const QString &url, const QStringList &layers, const QString &user = QString(),
                           const QString &password = QString() );

    //! The text of the theme XML.
    static QString themeXml( const Theme &theme );
    //! The text of the theme SLD.
    static QString themeSld( const Theme &theme );
    //! The theme XML's bytes in the encoding it declares.
    static QByteArray themeXmlBytes( const Theme &theme );

    //! True when a theme SLD belongs to \a theme (some layer is not a WMS layer).
    static bool hasSld( const Theme &theme );

    /**
     * Writes \a theme as \a fileName ("th_....xml") into \a directory (made
     * when missing) and its theme SLD beside it; returns the theme XML path,
     * empty when a file could not be written.
     */
    static QString write( const QString &directory, const QString &fileName, const Theme &theme );

    //! Writes \a content to \a path as it stands; directories are made.
    static bool writeFile( const QString &path, const QByteArray &content );

    //! \a text escaped for XML text and attribute values.
    static QString escaped( const QString &text );
};

#endif // THEMEFIXTURE_H
