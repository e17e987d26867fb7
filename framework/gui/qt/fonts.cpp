// Fonts the Win32 way over Qt: a template's point size at 96 pixels to the inch, dialog base
// units, and LOGFONT heights (negative: the em; positive: the whole cell).
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>

#include "framework/gui/qt/qt_host.h"
#include "win32/gdi.h"

namespace afx {

QFont DialogFont(const char *face, int pointSize) {
  QFont font(ToQt(face != nullptr && *face != '\0' ? face : "Arial"));
  // Point sizes of dialog templates are for 96 pixels to the inch on every display.
  font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void BaseUnits(const QFont &font, int *baseX, int *baseY) {
  QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  *baseY = metrics.height();
}

QFont FontFromHandle(HFONT handle, const QFont &fallback) {
  LOGFONTA logFont{};
  if (handle == nullptr || GetObjectA(handle, sizeof(logFont), &logFont) != sizeof(logFont)) return fallback;
  QFont font(ToQt(logFont.lfFaceName[0] != '\0' ? logFont.lfFaceName : "Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(logFont.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  font.setItalic(logFont.lfItalic != 0);
  font.setUnderline(logFont.lfUnderline != 0);
  font.setStrikeOut(logFont.lfStrikeOut != 0);
  int height = logFont.lfHeight;
  if (height < 0) {
    font.setPixelSize(-height);
  } else if (height > 0) {
    QFont probe = font;
    probe.setPixelSize(100);
    QFontMetricsF metrics(probe);
    double cell = metrics.ascent() + metrics.descent();
    font.setPixelSize(std::max(1, static_cast<int>(height * 100.0 / (cell > 0 ? cell : 100) + 0.5)));
  } else {
    font.setPixelSize(fallback.pixelSize() > 0 ? fallback.pixelSize() : 13);
  }
  return font;
}

}  // namespace afx
