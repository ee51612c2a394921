// The reader of a KVIMS server's reply to the departments request, into the
// items below a server item. Input: the reply's bytes.

#include "FuzzSupport.h"

#include "KvimsDepartmentsReader.h"

#include "KvimsLayer.h"
#include "KvimsThema.h"
#include "WmsSource.h"

#include <QTreeWidgetItem>

#include <memory>

namespace
{
  //! The records of the theme items belong to whoever keeps the tree; here, to no one.
  void releaseRecords( QTreeWidgetItem *item )
  {
    const QVariant data = item->data( 0, Qt::UserRole );
    if ( data.canConvert<KvimsThema>() )
    {
      for ( KvimsLayer *layer : data.value<KvimsThema>().layers )
      {
        if ( layer )
          delete layer->source;
        delete layer;
      }
    }
    for ( int i = 0; i < item->childCount(); ++i )
      releaseRecords( item->child( i ) );
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Widgets );
  static const QHash<int, QIcon> sIcons;

  auto server = std::make_unique<QTreeWidgetItem>();
  server->setText( 0, QStringLiteral( "Karte" ) );
  KvimsDepartmentsReader reader( sIcons );
  reader.read( FuzzSupport::bytes( data, size ), server.get() );
  releaseRecords( server.get() );
  return 0;
}
