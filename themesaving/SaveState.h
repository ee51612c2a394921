#ifndef SAVESTATE_H
#define SAVESTATE_H

class QgisInterface;

/*
 * State of the theme saver, shared by the layer collector and the writers of
 * one save. Plain globals: only one save runs at a time, on the GUI thread.
 */

/**
 * The host interface for the save in progress (not owned). The dock copies
 * the loader's interface here before each save from the map selection.
 */
extern QgisInterface *gSaveInterface;

/**
 * The reference scale of the layer being written, set by the renderer writer
 * for each vector layer and read by the symbol, label and SLD writers when
 * they convert sizes.
 */
extern double gSaveReferenceScale;

/**
 * True when the layer being written gives its symbol sizes at the reference
 * scale (written as ScaleSymbols): its readers then draw them at that scale
 * through the renderer's reference scale. Set by the renderer writer with
 * gSaveReferenceScale.
 */
extern bool gSaveScaleSymbols;

#endif // SAVESTATE_H
