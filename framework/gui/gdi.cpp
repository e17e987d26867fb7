/*
 * Wraps GDI objects and menus, either owning a handle or borrowing one. CGdiObject owns at most
 * one handle: Attach refuses a second one, Detach hands it back without deleting it, and the
 * destructor deletes whatever is still held. CDC::FromHandle and CMenu::FromHandle instead return
 * borrowed wrappers kept in the temporaries store, so asking twice for the same handle returns the
 * same wrapper while it is kept. CPaintDC calls BeginPaint when it is built and EndPaint when it
 * is destroyed.
 */
#include "framework/gui/gdi.h"

#include <memory>

#include "framework/gui/temporaries.h"
#include "framework/gui/wnd.h"

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // A null handle, or a second handle while one is already held, is refused with FALSE and not
  // stored.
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
  // Detach clears m_hObject before the delete, so the wrapper is empty even if ::DeleteObject
  // fails, and a second call returns FALSE.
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
  // A handle that is already kept gets its existing wrapper back. Otherwise a new wrapper is
  // passed to the temporaries store, which holds it.
  if (void *kept = afx::FindTemporary(afx::TemporaryKind::DC, dc)) return static_cast<CDC *>(kept);
  auto wrapper = std::make_shared<CDC>();
  wrapper->m_hDC = dc;
  return static_cast<CDC *>(afx::KeepTemporary(afx::TemporaryKind::DC, dc, wrapper));
}

CPaintDC::CPaintDC(CWnd *window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

// EndPaint receives the same window and PAINTSTRUCT that the constructor gave BeginPaint, so
// painting ends when the object goes out of scope.
CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

CMenu *CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  if (void *kept = afx::FindTemporary(afx::TemporaryKind::Menu, menu)) return static_cast<CMenu *>(kept);
  auto wrapper = std::make_shared<CMenu>();
  wrapper->m_hMenu = menu;
  return static_cast<CMenu *>(afx::KeepTemporary(afx::TemporaryKind::Menu, menu, wrapper));
}
