// icons.cpp: pixmap and icon caches keyed by name hash, arrow tinting, and
// the pictures the program draws itself when no picture file is present.
#include "ui/widgets/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include "foundation/data/ranges.h"
#include "ui/widgets/style.h"

static QHash<U32, QPixmap>& _PixmapCache() {
  static QHash<U32, QPixmap> cache;
  return cache;
}

static QHash<U32, QIcon>& _IconCache() {
  static QHash<U32, QIcon> cache;
  return cache;
}

static int _loadCount = 0;

int GUI_GetPixmapLoadCount() { return _loadCount; }

U32 GUI_GetPixmapKey(const QString& name, bool active) {
  const U32 h = UTIL_HashString(name);
  return ((h << 16) | (h >> 16)) ^ (active ? 1u : 0u);
}

void GUI_DropPixmap(const QString& name, bool active) { _PixmapCache().remove(GUI_GetPixmapKey(name, active)); }

// Our own pictures, drawn on demand for the names the program asks for, so
// the program needs no third-party picture files.
static QPixmap _DrawBuiltin(const QString& name) {
  int size = 16;
  if (name.contains("-48")) size = 48;
  else if (name.contains("-32")) size = 32;
  else if (name.contains("-12") || name.contains("-11") || name.contains("-13")) size = 12;
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  const auto circle = [&](const QColor& fill, const QString& glyph) {
    p.setPen(QPen(fill.darker(130), qMax(1.0, size / 24.0)));
    p.setBrush(fill);
    p.drawEllipse(r);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.7));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, glyph);
  };
  if (name.startsWith("arrow-pc")) {
    QPainterPath path;
    const double s = size;
    path.moveTo(s * 0.1, s * 0.3);
    path.lineTo(s * 0.5, s * 0.3);
    path.lineTo(s * 0.5, s * 0.1);
    path.lineTo(s * 0.95, s * 0.5);
    path.lineTo(s * 0.5, s * 0.9);
    path.lineTo(s * 0.5, s * 0.7);
    path.lineTo(s * 0.1, s * 0.7);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(name.contains("yellow") ? QColor(0xE0, 0xC0, 0x20) : QColor(0x30, 0xB0, 0x30));
    p.drawPath(path);
  } else if (name.startsWith("info")) {
    circle(QColor(0x2A, 0x6F, 0xD0), "i");
  } else if (name.startsWith("question")) {
    circle(QColor(0x2A, 0x6F, 0xD0), "?");
  } else if (name.startsWith("warning")) {
    QPainterPath path;
    path.moveTo(size / 2.0, 1);
    path.lineTo(size - 1, size - 1);
    path.lineTo(1, size - 1);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x90, 0x70, 0x00), 1));
    p.setBrush(QColor(0xF5, 0xC2, 0x18));
    p.drawPath(path);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.6));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, size * 0.25, size, size * 0.75), Qt::AlignCenter, "!");
  } else if (name.startsWith("control-power")) {
    circle(QColor(0xD0, 0x30, 0x30), QString());
    const double s = size;
    p.setPen(QPen(Qt::white, qMax(1.5, s / 10.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.28, s * 0.3, s * 0.44, s * 0.44), 120 * 16, 300 * 16);
    p.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.5));
  } else if (name.startsWith("exclamation")) {
    circle(QColor(0xD0, 0x30, 0x30), "!");
  } else if (name.startsWith("document") || name.startsWith("pencil") || name.startsWith("broom") ||
             name.startsWith("paint") || name.startsWith("reset") || name.startsWith("magnifier")) {
    // A sheet with a letter: good enough to tell the pictures apart.
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(size * 0.15, 1, size * 0.7, size - 2));
    QString glyph;
    if (name.startsWith("document-attribute-")) glyph = name.mid(19, 1).toUpper();
    else if (name.startsWith("document-text")) glyph = "T";
    else if (name.startsWith("pencil") || name.startsWith("document-pencil")) glyph = QString(QChar(0x270E));
    else if (name.startsWith("broom")) glyph = "C";
    else if (name.startsWith("paint")) glyph = "P";
    else if (name.startsWith("reset")) glyph = QString(QChar(0x21BA));
    else if (name.startsWith("magnifier")) glyph = "Q";
    QFont f = p.font();
    f.setPixelSize(qMax(6, int(size * 0.6)));
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x80));
    p.drawText(r, Qt::AlignCenter, glyph);
  } else if (name.startsWith("marvek-logo")) {
    p.end();
    QPixmap logo(240, 80);
    logo.fill(Qt::transparent);
    QPainter lp(&logo);
    lp.setRenderHint(QPainter::Antialiasing);
    QFont f = lp.font();
    f.setBold(true);
    f.setPixelSize(48);
    lp.setFont(f);
    lp.setPen(QColor(0x1C, 0x4E, 0x9A));
    lp.drawText(logo.rect(), Qt::AlignCenter, "MARVEK");
    return logo;
  } else {
    return QPixmap();
  }
  return pm;
}

static QPixmap _LoadPixmap(const QString& name) {
  if (name.isEmpty()) return QPixmap();
  ++_loadCount;
  if (name.contains('/') || name.contains('\\')) return QPixmap(name);
  QPixmap pm(":/Resources/Icons/" + name);
  if (pm.isNull()) pm = QPixmap(":/Resources/Logos/" + name);
  if (pm.isNull()) pm = _DrawBuiltin(name);
  return pm;
}

const QPixmap& GUI_GetPixmap(const QString& name, bool active) {
  const U32 key = GUI_GetPixmapKey(name, active);
  QHash<U32, QPixmap>& cache = _PixmapCache();
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  QPixmap pm = _LoadPixmap(name);
  if (!pm.isNull()) {
    if (name == "arrow-pc.png" || name == "arrow-pc-12.png")
      pm = GUI_RecolorPixmap(pm, GUI_GetPCLineColor(active));
    else if (name == "arrow-pc-yellow.png" || name == "arrow-pc-yellow-12.png")
      pm = GUI_RecolorPixmap(pm, GUI_GetCallSiteColor(active));
  }
  return cache.insert(key, pm).value();
}

const QIcon& GUI_GetIcon(const QString& name) {
  const U32 key = UTIL_HashString(name);
  QHash<U32, QIcon>& cache = _IconCache();
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  return cache.insert(key, QIcon(GUI_GetPixmap(name, true))).value();
}

QPixmap GUI_RecolorPixmap(const QPixmap& pixmap, const QColor& color) {
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const int hue = color.hsvHue();
  const int sat = qMin(int(color.hsvSaturation() * 1.05), 255);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = QColor::fromRgba(line[x]);
      const int val = qMin(int(px.value() * 1.15), 255);
      line[x] = QColor::fromHsv(hue, sat, val, qAlpha(line[x])).rgba();
    }
  }
  return QPixmap::fromImage(image);
}

QString GUI_GetFileTypeIconName(const QString& extension) {
  const QString ext = extension.toLower();
  if (ext == "h" || ext == "hpp") return "document-attribute-h.png";
  if (ext == "c" || ext == "cpp") return "document-attribute-c.png";
  if (ext == "s" || ext == "asm") return "document-attribute-s.png";
  if (ext == "svd" || ext == "xml" || ext == "vexo" || ext == "js" || ext == "vxdebug" || ext == "vxdebug.user")
    return "document-text.png";
  return "document-empty.png";
}

QIcon GUI_GetFileTypeIcon(const QString& extension) { return GUI_GetIcon(GUI_GetFileTypeIconName(extension)); }

QPixmap GUI_CreateColorSwatchPixmap(const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0x77, 0x77, 0x77));
  p.setBrush(color);
  p.drawRoundedRect(QRect(2, 2, 11, 11), 1.0, 1.0, Qt::AbsoluteSize);
  return pm;
}

QPixmap GUI_CreateTrianglePixmap(const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QPainterPath path;
  path.moveTo(2, 2);
  path.lineTo(14, 8);
  path.lineTo(2, 14);
  path.closeSubpath();
  p.setPen(QColor(0x77, 0x77, 0x77));
  p.setBrush(color);
  p.drawPath(path);
  return pm;
}

QPixmap GUI_CreateDiagonalSplitPixmap(const QColor& color1, const QColor& color2, int width, int height) {
  QPixmap pm(qMax(1, width), qMax(1, height));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(color1);
  p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(width, 0), QPoint(0, height)}));
  p.setBrush(color2);
  p.drawPolygon(QPolygon({QPoint(width, 0), QPoint(width, height), QPoint(0, height)}));
  return pm;
}

void GUI_PadImageLeft(QImage& image, const QColor& color) {
  QImage wider(image.width() + 10, image.height(), image.format());
  wider.fill(color);
  {
    QPainter p(&wider);
    p.drawImage(10, 0, image);
  }
  image = wider;
}

void GUI_DrawExpandIndicator(const QRect& rect, QPainter* painter, bool expanded) {
  if (!painter) return;
  painter->setPen(QColor(0x99, 0x99, 0x99));
  painter->setBrush(Qt::white);
  painter->drawRect(rect);
  painter->setPen(QColor(0x22, 0x22, 0x22));
  painter->setBrush(Qt::NoBrush);
  int y = (rect.top() + rect.bottom()) / 2;
  if (rect.top() > 0) ++y;
  painter->drawLine(rect.left() + 2, y, rect.right() - 1, y);
  if (!expanded) {
    const int x = (rect.left() + rect.right()) / 2 + 1;
    painter->drawLine(x, rect.top() + 2, x, rect.bottom() - 1);
  }
}

void GUI_DrawGroupedNumber(U64 value, QPainter* painter, const QRect& rect, int charWidth, bool bold) {
  if (!painter) return;
  const bool oldBold = painter->font().bold();
  if (oldBold != bold) {
    QFont f = painter->font();
    f.setBold(bold);
    painter->setFont(f);
  }
  int groups = 1;
  for (U64 limit = 1000; value >= limit && groups < 7; limit *= 1000) ++groups;
  QRect work = rect.translated(rect.width(), 0);
  for (int k = 0; k < groups; ++k) {
    U64 part;
    if (k == 0) {
      part = value % 1000;
    } else {
      double div = 1.0;
      for (int i = 0; i < k; ++i) div *= 1000.0;
      part = U64(double(value) / div) % 1000;
    }
    const bool highest = k == groups - 1;
    const QString text = highest ? QString::number(part) : QString("%1").arg(part, 3, 10, QChar('0'));
    work.translate(-int(text.length()) * charWidth, 0);
    painter->drawText(work, Qt::AlignLeft | Qt::AlignVCenter, text);
    work.translate(-(charWidth / 2), 0);
  }
  if (oldBold != bold) {
    QFont f = painter->font();
    f.setBold(oldBold);
    painter->setFont(f);
  }
}
