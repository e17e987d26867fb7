// CCmdTarget and CWnd: message maps, the handle map and the one procedure of the framework's
// window classes.
#include "framework/gui/wnd.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/gui/app.h"
#include "framework/gui/backend.h"
#include "framework/gui/dialog.h"
#include "framework/gui/temporaries.h"

namespace {

// Each attached handle's object. Attach adds an entry, Detach removes only its own, and AfxWndProc
// looks up its target here for every message. The map is allocated once and never deleted.
std::unordered_map<HWND, CWnd *> &PermanentMap() {
  static auto *map = new std::unordered_map<HWND, CWnd *>();
  return *map;
}

// The messages being handled on this thread, innermost last: what Default() passes on.
thread_local std::vector<MSG> t_current;

// The only entry here is the terminator. FindMessageEntry stops at the first entry whose pfn is
// null, so a map made of just this matches nothing.
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, nullptr}};

// The WM_CTLCOLOR* messages are one contiguous range of IDs. OnWndMsg looks all of them up under
// the single WM_CTLCOLOR key.
bool IsColorMessage(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

namespace afx {
// The number of messages nested in AfxWndProc's dispatch on this thread; it is 0 when no handler
// of an attached object is running.
size_t HandlerDepth() { return t_current.size(); }
}  // namespace afx

// The window a dialog being created attaches to its WM_CREATE.
thread_local CWnd *g_afxCreatingWindow = nullptr;

// The root of every map chain: its null pfnGetBaseMap ends the walk in FindMessageEntry.
const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP map = {nullptr, &kNoEntries[0]};
  return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the object's own map first, then each base map, so a derived entry wins over a base
// one. Other messages match on the message alone. WM_COMMAND also needs an equal code and an id
// inside the entry's range: an entry with nID 100 and nLastID 105 takes id 103.
const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP *map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY *entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (entry->nMessage != message) continue;
      if (message != WM_COMMAND) return entry;
      if (entry->nCode == code && id >= entry->nID && id <= entry->nLastID) return entry;
    }
  }
  return nullptr;
}

// The handler gets WM_COMMAND with zero parameters. The call returns TRUE once an entry is found,
// whatever the handler does.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  const AFX_MSGMAP_ENTRY *entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id);
  if (entry == nullptr) return FALSE;
  entry->pfn(this, WM_COMMAND, 0, 0);
  return TRUE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Only unregisters the handle; the window itself is not destroyed.
  if (m_hWnd != nullptr) Detach();
}

CWnd *CWnd::FromHandlePermanent(HWND window) {
  auto found = PermanentMap().find(window);
  return found == PermanentMap().end() ? nullptr : found->second;
}

// Tries the attached object first, then a wrapper already kept for this handle, and otherwise
// makes a new one and hands it to the temporary store. AfxWndProc forgets that wrapper at
// WM_NCDESTROY.
CWnd *CWnd::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  if (CWnd *permanent = FromHandlePermanent(window)) return permanent;
  if (void *kept = afx::FindTemporary(afx::TemporaryKind::Window, window)) return static_cast<CWnd *>(kept);
  auto wrapper = std::make_shared<CWnd>();
  wrapper->m_hWnd = window;
  return static_cast<CWnd *>(afx::KeepTemporary(afx::TemporaryKind::Window, window, wrapper));
}

BOOL CWnd::Attach(HWND window) {
  // Refuses a null handle, an object that already holds a window, and a handle another object
  // owns, so each handle maps to at most one object.
  if (window == nullptr || m_hWnd != nullptr || FromHandlePermanent(window) != nullptr) return FALSE;
  PermanentMap()[window] = this;
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window != nullptr) {
    auto found = PermanentMap().find(window);
    // Erases the entry only when it still points at this object, so a stale object cannot
    // unregister another.
    if (found != PermanentMap().end() && found->second == this) PermanentMap().erase(found);
  }
  m_hWnd = nullptr;
  return window;
}

BOOL CWnd::SubclassWindow(HWND window) {
  if (!Attach(window)) return FALSE;
  if (afx::RouteToFramework(window)) return TRUE;
  // Undoes the attach when routing fails, so the object is left without a handle.
  Detach();
  return FALSE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) {
  if (parent == nullptr) return FALSE;
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Map handlers come first; whatever they leave goes to the window's former procedure through
  // DefaultProc.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  // Commands skip the lookup by message: OnCommand decides, and an unhandled command goes to the
  // default procedure.
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  // Code and id are passed as 0 because they only matter for WM_COMMAND.
  const AFX_MSGMAP_ENTRY *entry = FindMessageEntry(IsColorMessage(message) ? WM_CTLCOLOR : message, 0, 0);
  if (entry == nullptr) return FALSE;
  *result = entry->pfn(this, message, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (OnCmdMsg(id, code)) return TRUE;
  // Commands nobody in the window handles go to the application (F1's ID_HELP).
  CWinApp *application = AfxGetApp();
  // Only code 0 reaches the application; notifications with other codes stop here.
  return code == 0 && application != nullptr && application->OnCmdMsg(id, code);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return afx::DefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside any handler there is no message to pass on, so this returns 0.
  if (t_current.empty()) return 0;
  // Takes the innermost message, so a handler reached through a nested send defaults its own
  // message, not the outer one.
  const MSG message = t_current.back();
  return DefWindowProc(message.message, message.wParam, message.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange *) {}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  // Always TRUE; nothing from the exchange is reported here.
  return TRUE;
}

CWnd *CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::GetWindowText(CString &text) const {
  int length = ::GetWindowTextLengthA(m_hWnd);
  // The extra character is room for the terminator that GetWindowTextA writes.
  LPSTR buffer = text.GetBuffer(length + 1);
  ::GetWindowTextA(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer();
}

BOOL CWnd::SetWindowPos(const CWnd *insertAfter, int x, int y, int width, int height, UINT flags) {
  // Null and the wndTop sentinel both mean HWND_TOP; any other window gives its own handle.
  HWND after = insertAfter == nullptr || insertAfter == &wndTop ? HWND_TOP : insertAfter->m_hWnd;
  return ::SetWindowPos(m_hWnd, after, x, y, width, height, flags);
}

CMenu *CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::SetFont(CFont *font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

// Climbs from the message's window through its parents. Windows with no attached object are
// skipped but the climb goes on; it stops after `stop` or at the top.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG *message) {
  for (HWND walk = message->hwnd; walk != nullptr; walk = ::GetParent(walk)) {
    CWnd *window = FromHandlePermanent(walk);
    if (window != nullptr && window->PreTranslateMessage(message)) return TRUE;
    if (walk == stop) break;
  }
  return FALSE;
}

// These handlers pass the message being handled to the default procedure through Default.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WindowCreated runs first, then the pending object attaches, so this same WM_CREATE already
  // reaches its handlers. The global is cleared so no later window attaches to that object.
  if (message == WM_CREATE) {
    afx::WindowCreated(window, reinterpret_cast<const CREATESTRUCTA *>(lParam));
    if (g_afxCreatingWindow != nullptr) {
      g_afxCreatingWindow->Attach(window);
      g_afxCreatingWindow = nullptr;
    }
  }
  CWnd *target = CWnd::FromHandlePermanent(window);
  LRESULT result;
  if (target != nullptr) {
    MSG current{};
    current.hwnd = window;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    // The push and pop give Default its message, and nested sends stack on top of it.
    t_current.push_back(current);
    result = target->WindowProc(message, wParam, lParam);
    t_current.pop_back();
  } else {
    result = afx::DefaultProc(window, message, wParam, lParam);
  }
  // This is the window's last message: the object detaches and runs PostNcDestroy, any temporary
  // wrapper is dropped, and the former procedure is put back and forgotten.
  if (message == WM_NCDESTROY) {
    if (target != nullptr) {
      target->Detach();
      target->PostNcDestroy();
    }
    afx::ForgetTemporary(afx::TemporaryKind::Window, window);
    afx::WindowGone(window);
  }
  return result;
}
