#include "KV4QGisGui.h"

KV4QGisGui::KV4QGisGui( QWidget *parent, Qt::WindowFlags flags )
  : QDockWidget( parent, flags )
{
  setObjectName( QStringLiteral( "KV4QGisGui" ) );
  setWindowTitle( QStringLiteral( "Kartavia" ) );
}
