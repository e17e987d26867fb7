// The string table.
#include "language/catalogue.h"
#include "resources/resource_ids.h"
#include "win32/resources.h"

namespace {

constexpr StringResource kOpenLogDir = {N_("Open Log File Directory")};

// Registers the only string under IDS_OPENLOGDIR when this file's static objects are initialised.
struct Registration {
  Registration() { Win32RegisterResource(RT_STRING, IDS_OPENLOGDIR, &kOpenLogDir); }
} registration;

}  // namespace
