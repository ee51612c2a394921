#ifndef KV4QGISGUI_H
#define KV4QGISGUI_H

#include <QDockWidget>

/**
 * The theme browser's dock: departments and themes as a tree.
 */
class KV4QGisGui : public QDockWidget
{
    Q_OBJECT

  public:
    KV4QGisGui( QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags() );
};

#endif // KV4QGISGUI_H
