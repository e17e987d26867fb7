// Qt offers no public switch for this: its own accessibility tests turn the platform's
// accessibility on the same way. Only this file of the test programs sees Qt.
#include "screen_reader_on.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

void TurnScreenReaderOn() {
  QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
  QPlatformAccessibility *accessibility = integration != nullptr ? integration->accessibility() : nullptr;
  if (accessibility != nullptr) accessibility->setActive(true);
}
