#ifndef ORTELKITGUI_H
#define ORTELKITGUI_H

#include "AddressDatabase.h"
#include "AddressResultLayer.h"
#include "Config.h"
#include "KvimsAddressService.h"
#include "ui_ortelkitGuiBase.h"

#include <QDockWidget>
#include <QNetworkReply>
#include <QPointer>
#include <QSqlDatabase>

class AdressenBasis;
class QgisInterface;
class QgsMapCanvas;
class QgsRectangle;
class QNetworkAccessManager;
class QSignalMapper;
class QWidget;

/**
 * The address search's dock: a settings page (local address database or
 * KVIMS address service) and a search page with the quick search and the
 * place, street and house-number cascade. A found address is shown as the
 * single point of the memory layer "Adresssuche".
 */
class ortelkitGui : public QDockWidget, private Ui::ortelkitGuiBase
{
    Q_OBJECT

  public:
    ortelkitGui( QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags() );
    ~ortelkitGui() override;

    //! Keys typed into the closed place list load it in postcode order.
    bool eventFilter( QObject *watched, QEvent *event ) override;

    /**
     * Connects to the address database of the settings page (reusing a
     * connection of the same database name), or with the service chosen
     * sends its test request and returns true.
     */
    bool connectDatabase( bool showMessage );

    //! Fills the place list, by name or by postcode.
    void fillOrte( bool byPlz );
    //! Fills the street list of the place \a placeId.
    void fillStrassen( qint64 placeId );
    //! Fills the house-number list of the street \a streetId.
    void fillHausnr( const QString &streetId );

    //! The QGIS interface, set by the plugin right after construction; not owned.
    QgisInterface *iface = nullptr;

    //! The memory layer of the last address shown, or null.
    QgsVectorLayer *resultLayer() const { return mResultLayer.layer(); }

  public slots:
    void btnTestConnection_clicked( bool checked = false );
    void btnSuche_clicked( bool checked = false );
    void btnSucheOrt_2_clicked( bool checked = false );
    void showAdresse( QObject *obj );
    void tcSuche_currentChanged( int index );
    void cbOrt_2_currentIndexChanged( int index );
    void cbStrasse_2_currentIndexChanged( int index );
    void btnSucheStrasse_2_clicked( bool checked = false );
    void btnSucheHausnr_clicked( bool checked = false );
    void testitfinishedSlot( QNetworkReply *reply );
    void quickSearchfinishedSlot( QNetworkReply *reply );
    void searchOrtefinishedSlot( QNetworkReply *reply );
    void searchStrassenfinishedSlot( QNetworkReply *reply );
    void searchHausnrfinishedSlot( QNetworkReply *reply );
    void error( QNetworkReply::NetworkError code );

  private:
    //! Role of the combo items that holds the EPSG code of the list's coordinates.
    static constexpr int EpsgRole = Qt::UserRole + 1;

    //! Adds the records as items of \a box, each with the EPSG code \a epsg.
    template<typename Record>
    void addRecords( QComboBox *box, const QList<Record> &records, int epsg );

    bool useKvims() const;
    AddressDbSettings databaseSettings() const;
    QgsMapCanvas *mapCanvas() const;
    void showConnectionResult( bool ok );
    void zoomToBox( const QgsRectangle &box, int epsg );

    //! Sends \a request through \a manager; an older request of the same kind is dropped.
    void sendRequest( KvimsAddressService::Request request, QNetworkAccessManager *manager, const QString &argument );
    //! True when \a reply is the latest request of \a request; else it is released.
    bool isLatestReply( KvimsAddressService::Request request, QNetworkReply *reply );

    //! A new, empty result page (first parented to the scroll area).
    QWidget *newResultPage();
    //! Adds one result button with its record to \a page.
    void addResultButton( QWidget *page, const QString &text, AdressenBasis *address );
    //! Makes \a page the result list; the old page and its records go.
    void replaceResultPage( QWidget *page );
    void runQuickSearch( const QString &text );
    //! Closes the connection unless the load that opened it is still running (\a nested).
    void closeUnlessNested( bool nested );

    QString svgPath;
    Config config;
    QSqlDatabase db;
    QSignalMapper *mapper = nullptr;
    bool placesByPlz = false;
    //! EPSG code of the database's coordinates; 0 until read.
    int mDatabaseEpsg = 0;
    QString mDatabaseEpsgConnection;
    QNetworkAccessManager *quickSearchManager = nullptr;
    QNetworkAccessManager *testManager = nullptr;
    QNetworkAccessManager *placesManager = nullptr;
    QNetworkAccessManager *streetsManager = nullptr;
    QNetworkAccessManager *houseNumbersManager = nullptr;
    QPointer<QNetworkReply> mLatestReplies[5];
    AddressResultLayer mResultLayer;
};

#endif // ORTELKITGUI_H
