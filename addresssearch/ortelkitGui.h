#ifndef ORTELKITGUI_H
#define ORTELKITGUI_H

#include <QDockWidget>

/**
 * The address search's dock.
 */
class ortelkitGui : public QDockWidget
{
    Q_OBJECT

  public:
    ortelkitGui( QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags() );
};

#endif // ORTELKITGUI_H
