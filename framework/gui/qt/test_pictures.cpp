// What the picture statics and the window icon hold, read from their widgets.
#include "framework/gui/test_pictures.h"

#include <QIcon>
#include <QImage>
#include <QLabel>

#include <algorithm>

#include "framework/gui/qt/qt_host.h"

// False when the window is no label, picture is null, or the label has no pixmap. Width and height
// are device-independent: a 64x64 pixmap at ratio 2 gives 32x32 with pixelWidth 64. The pixels are
// converted to ARGB32 and copied one scanline at a time, width values per row.
bool FrameworkPictureOf(HWND window, FrameworkPicture *picture) {
  afx::Peer *peer = afx::PeerOf(window);
  auto *label = peer != nullptr ? qobject_cast<QLabel *>(peer->widget.data()) : nullptr;
  if (label == nullptr || picture == nullptr || label->pixmap().isNull()) return false;
  const QPixmap pixmap = label->pixmap();
  const QSize size = pixmap.deviceIndependentSize().toSize();
  picture->width = size.width();
  picture->height = size.height();
  picture->pixelWidth = pixmap.width();
  picture->pixelHeight = pixmap.height();
  picture->ratio = pixmap.devicePixelRatio();
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  picture->pixels.clear();
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
    picture->pixels.insert(picture->pixels.end(), row, row + image.width());
  }
  return true;
}

std::vector<int> FrameworkIconPixelSizes(HWND window) {
  std::vector<int> sizes;
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return sizes;
  // One width per available size, sorted ascending with duplicates kept; empty when there is no
  // live widget or the icon lists no sizes.
  for (const QSize &size : peer->widget->windowIcon().availableSizes()) sizes.push_back(size.width());
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}
