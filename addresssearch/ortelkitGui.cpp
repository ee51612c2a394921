#include "ortelkitGui.h"

ortelkitGui::ortelkitGui( QWidget *parent, Qt::WindowFlags flags )
  : QDockWidget( parent, flags )
{
  setObjectName( QStringLiteral( "ortelkitGui" ) );
  setWindowTitle( QStringLiteral( "Adresssuche" ) );
}
