#ifndef ELEMENTNAMETABLE_H
#define ELEMENTNAMETABLE_H

#include <QLatin1String>
#include <QStringRef>
#include <QVector>

#include <initializer_list>

/**
 * Finds an element name among a fixed list of names without regard to letter
 * case, so that a reader compares each element's name once instead of in a
 * chain of checks. Only names of the same length are compared; ASCII names
 * are compared by folding ASCII letters, without copies, and a name with
 * other characters as QString compares it without regard to case.
 */
class ElementNameTable
{
  public:
    ElementNameTable( std::initializer_list<QLatin1String> names );

    //! The index of \a name in the list given to the constructor, or -1.
    int indexOf( QStringRef name ) const;

  private:
    QVector<QLatin1String> mNames;
    //! For each length up to the longest name: the indexes of the names of that length.
    QVector<QVector<int>> mByLength;
};

#endif // ELEMENTNAMETABLE_H
