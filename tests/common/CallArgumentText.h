#ifndef CALLARGUMENTTEXT_H
#define CALLARGUMENTTEXT_H

#include <qgsmaplayer.h>

#include <QAction>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

/**
 * The text a recorded call shows for one argument: a layer by its name, an
 * action by its text, another object by its object name (or class name),
 * strings as they are, numbers and enums as numbers; "null" for a null
 * pointer and "<TypeName>" where nothing better can be said.
 */
template<typename T>
QString callArgumentText( const T &value )
{
  using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr ( std::is_pointer_v<Plain> )
  {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<Plain>>;
    if ( !value )
      return QStringLiteral( "null" );
    if constexpr ( std::is_base_of_v<QgsMapLayer, Pointee> )
      return value->name();
    else if constexpr ( std::is_base_of_v<QAction, Pointee> )
      return value->text();
    else if constexpr ( std::is_base_of_v<QObject, Pointee> )
    {
      const QObject *object = value;
      if ( const QAction *action = qobject_cast<const QAction *>( object ) )
        return action->text();
      if ( const QgsMapLayer *layer = qobject_cast<const QgsMapLayer *>( object ) )
        return layer->name();
      return object->objectName().isEmpty() ? QString::fromLatin1( object->metaObject()->className() )
             : object->objectName();
    }
    else
      return QStringLiteral( "<pointer>" );
  }
  else if constexpr ( std::is_same_v<Plain, QString> )
    return value;
  else if constexpr ( std::is_same_v<Plain, QStringList> )
    return value.join( QLatin1Char( ',' ) );
  else if constexpr ( std::is_same_v<Plain, bool> )
    return value ? QStringLiteral( "true" ) : QStringLiteral( "false" );
  else if constexpr ( std::is_enum_v<Plain> )
    return QString::number( static_cast<long long>( value ) );
  else if constexpr ( std::is_arithmetic_v<Plain> )
    return QString::number( value );
  else if constexpr ( std::is_same_v<Plain, QVariantMap> )
    return QStringList( value.keys() ).join( QLatin1Char( ',' ) );
  else
    return QStringLiteral( "<value>" );
}

#endif // CALLARGUMENTTEXT_H
