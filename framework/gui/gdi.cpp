#include "framework/gui/gdi.h"

#include <memory>
#include <unordered_map>

#include "framework/gui/qt_host.h"
#include "framework/gui/wnd.h"

namespace {
std::unordered_map<HDC, std::unique_ptr<CDC>> &TemporaryDCs() {
  static auto *map = new std::unordered_map<HDC, std::unique_ptr<CDC>>();
  return *map;
}
}  // namespace

namespace afx {
void ReleaseTemporaryDC(HDC dc) { TemporaryDCs().erase(dc); }
}  // namespace afx

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  return ::DeleteObject(Detach());
}

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR faceName) {
  return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

CDC *CDC::FromHandle(HDC dc) {
  if (dc == nullptr) return nullptr;
  auto &map = TemporaryDCs();
  auto found = map.find(dc);
  if (found != map.end()) return found->second.get();
  auto wrapper = std::make_unique<CDC>();
  wrapper->m_hDC = dc;
  CDC *raw = wrapper.get();
  map[dc] = std::move(wrapper);
  return raw;
}

CPaintDC::CPaintDC(CWnd *window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

CMenu *CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  static auto *map = new std::unordered_map<HMENU, std::unique_ptr<CMenu>>();
  auto found = map->find(menu);
  if (found != map->end()) return found->second.get();
  auto wrapper = std::make_unique<CMenu>();
  wrapper->m_hMenu = menu;
  CMenu *raw = wrapper.get();
  (*map)[menu] = std::move(wrapper);
  return raw;
}
