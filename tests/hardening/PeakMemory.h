#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QtGlobal>

/**
 * The resident memory of this process as Linux reports it: the peak since the
 * last reset(), to bound what reading one input costs.
 */
class PeakMemory
{
  public:
    //! Starts a new peak at the current size; false where the system cannot.
    static bool reset();

    //! Peak resident size since reset(), in MiB.
    static qint64 peakMiB();

    //! Current resident size, in MiB.
    static qint64 currentMiB();
};

#endif // PEAKMEMORY_H
