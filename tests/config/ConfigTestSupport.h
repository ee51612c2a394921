#ifndef CONFIGTESTSUPPORT_H
#define CONFIGTESTSUPPORT_H

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <QStringList>

#include <memory>

class Config;
class TestWorkspace;

namespace ConfigTestSupport
{
  //! The logon name the configuration sees.
  QString winUser();

  /**
   * A configuration file: \a body inside "configuration", with an XML
   * declaration; "%W" stands for the logon name.
   */
  QByteArray configFile( const QString &body );

  //! A "user" section named \a name.
  QString userSection( const QString &name, const QString &inner );

  //! A "groups" section; each entry is "group:member,member".
  QString groupsSection( const QStringList &groups );

  //! Installation, file and KVPLUSUSER \a key (null: unset), then a new Config.
  std::unique_ptr<Config> readConfig( TestWorkspace &workspace, const QByteArray &content, const QString &key );

  /**
   * A text form of \a element for comparing documents: tags, attributes
   * sorted by name, trimmed texts and children in order.
   */
  QString canonical( const QDomElement &element );

  //! canonical() of the document element of \a xml; "<parse error>" when it is not XML.
  QString canonicalXml( const QString &xml );

  //! The bytes of \a path.
  QByteArray fileContent( const QString &path );
}

#endif // CONFIGTESTSUPPORT_H
