// Screen readers on Windows: a control's name is the system's dynamic annotation of its window
// (the accessibility property service), which the readers ask before the window's own guess.
#include <initguid.h>

#include <objbase.h>
#include <oleacc.h>

#include <string>

#include "framework/gui/accessibility.h"

namespace {

// Sets or clears one annotated property of the control's own object.
BOOL Annotate(HWND window, MSAAPROPID property, LPCSTR text) {
  if (!IsWindow(window) || GetParent(window) == nullptr) return FALSE;
  const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IAccPropServices *services = nullptr;
  HRESULT result = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                    reinterpret_cast<void **>(&services));
  if (SUCCEEDED(result)) {
    if (text == nullptr || *text == '\0') {
      result = services->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    } else {
      std::wstring wide;  // the program's texts are Latin-1
      for (const char *walk = text; *walk != '\0'; ++walk)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*walk));
      result = services->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, wide.c_str());
    }
    services->Release();
  }
  if (initialised) CoUninitialize();
  return SUCCEEDED(result) ? TRUE : FALSE;
}

}  // namespace

BOOL AfxSetAccessibleName(HWND window, LPCSTR name) { return Annotate(window, PROPID_ACC_NAME, name); }

BOOL AfxSetAccessibleDescription(HWND window, LPCSTR description) {
  return Annotate(window, PROPID_ACC_DESCRIPTION, description);
}
