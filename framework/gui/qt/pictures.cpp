// The program's pictures for the screen they are shown on: drawn from their SVG at the screen's
// pixel ratio, so they stay sharp at 150 % and 200 %; the rendered files serve where no SVG is.
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

#include "framework/gui/qt/qt_host.h"
#include "win32/resources_host.h"

namespace afx {
namespace {

// Null when there is no drawing or it does not parse.
QImage Render(const BYTE *svg, size_t size, QSize pixels, bool opaque) {
  if (svg == nullptr || size == 0 || pixels.isEmpty()) return QImage();
  QSvgRenderer renderer(QByteArray::fromRawData(reinterpret_cast<const char *>(svg), static_cast<int>(size)));
  if (!renderer.isValid()) return QImage();
  QImage image(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // The bitmaps were flattened on white, as 24-bit bitmaps are; the icon keeps its transparency.
  image.fill(opaque ? Qt::white : Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return image;
}

}  // namespace

QPixmap PixmapOfBitmap(HBITMAP bitmap, qreal ratio) {
  const BitmapResource *record = Win32BitmapRecord(bitmap);
  if (record == nullptr) return QPixmap();
  if (ratio <= 0) ratio = 1;
  const QSize pixels(static_cast<int>(std::lround(record->width * ratio)),
                     static_cast<int>(std::lround(record->height * ratio)));
  QImage image = Render(record->svg, record->svgSize, pixels, true);
  if (!image.isNull()) {
    image.setDevicePixelRatio(ratio);
  } else if (!image.loadFromData(record->bmp, static_cast<int>(record->size), "BMP")) {
    return QPixmap();
  }
  return QPixmap::fromImage(image);
}

QIcon IconOfHandle(HICON handle) {
  const IconResource *record = Win32IconRecord(handle);
  QIcon icon;
  if (record == nullptr) return icon;
  for (int i = 0; i < record->count; ++i) {
    const IconImage &size = record->images[i];
    QImage image;
    if (image.loadFromData(size.png, static_cast<int>(size.size), "PNG")) icon.addPixmap(QPixmap::fromImage(image));
    // Each drawing also at the pixel sizes of the scales desktops use, up to the next drawing's.
    for (qreal scale : {1.5, 2.0, 3.0}) {
      const int pixels = static_cast<int>(std::lround(size.width * scale));
      const bool nextDrawn = i + 1 < record->count && record->images[i + 1].width <= pixels;
      if (nextDrawn) break;
      QImage sharp = Render(size.svg, size.svgSize, QSize(pixels, pixels), false);
      if (!sharp.isNull()) icon.addPixmap(QPixmap::fromImage(sharp));
    }
  }
  return icon;
}

}  // namespace afx
