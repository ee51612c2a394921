#ifndef THEMEFORMAT_H
#define THEMEFORMAT_H

/*
 * Element and attribute names, number and colour formats of the theme
 * definition (theme XML and theme SLD), shared by every reader and writer.
 */

#endif // THEMEFORMAT_H
