#ifndef PLUGINWINDOWS_H
#define PLUGINWINDOWS_H

class QWidget;

/**
 * The windows the theme browser opens that no dock owns: the KVIMS connect
 * dialogs and the zoom-set lists. They are deleted when they are closed and,
 * at the latest, when the plugin is unloaded, so that none outlives the
 * plugin's code.
 */
namespace PluginWindows
{
  //! Remembers \a window until it is deleted.
  void track( QWidget *window );

  //! Deletes every remembered window that still exists.
  void deleteAll();

  //! The number of remembered windows that still exist.
  int count();
}

#endif // PLUGINWINDOWS_H
