#ifndef RECORDMETATYPES_H
#define RECORDMETATYPES_H

/**
 * Makes the records "Fachbereich", "Kvims", "Thema", "KvplusThema" and
 * "KvimsThema" known to the variant system under their names.
 *
 * Registration by name must happen before any variant is compared with these
 * type ids: an unregistered name has the id of an empty variant, and then an
 * empty variant would be taken for a record. Safe to call more than once.
 */
namespace RecordMetaTypes
{
  void registerAll();
}

#endif // RECORDMETATYPES_H
