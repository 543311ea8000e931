// icons.h: the program-wide pixmap and icon caches, tinting of the
// program-counter arrows, file-type icons and the small drawn images.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include "foundation/types.h"

class QPainter;

const QPixmap& GUI_GetPixmap(const QString& name, bool active);
// The named picture as an icon; drawn when the icon is first painted or
// asked about, so icons of menus and windows never shown cost nothing.
const QIcon& GUI_GetIcon(const QString& name);
// An icon made by make() when it is first painted or asked about (its
// sizes, a pixmap, whether it is null); every answer is the made icon's.
// With picture true the caller knows that make() has a picture to read (its
// file is there): whether the icon is null is then answered without making
// it, as windows and combo boxes ask when an icon is set.
QIcon GUI_MakeDeferredIcon(std::function<QIcon()> make, bool picture = false);
// Forgets one cache entry of the pixmap cache (the tinted arrows).
void GUI_DropPixmap(const QString& name, bool active);
U32 GUI_GetPixmapKey(const QString& name, bool active);
QPixmap GUI_RecolorPixmap(const QPixmap& pixmap, const QColor& color);
QIcon GUI_GetFileTypeIcon(const QString& extension);
QString GUI_GetFileTypeIconName(const QString& extension);
QPixmap GUI_CreateColorSwatchPixmap(const QColor& color);
QPixmap GUI_CreateTrianglePixmap(const QColor& color);
QPixmap GUI_CreateDiagonalSplitPixmap(const QColor& color1, const QColor& color2, int width, int height);
void GUI_PadImageLeft(QImage& image, const QColor& color);
void GUI_DrawExpandIndicator(const QRect& rect, QPainter* painter, bool expanded);
void GUI_DrawGroupedNumber(U64 value, QPainter* painter, const QRect& rect, int charWidth, bool bold);
// Every picture name the program asks for; each has a picture.
const QStringList& GUI_GetIconNames();
// Test hook: how many pictures were loaded (cache misses) so far.
int GUI_GetPixmapLoadCount();
