// Message maps: each class lists the messages it handles; a message not found in a class's map
// is looked up in its base class's map, then handled by the window's default procedure.
#pragma once
#include "framework/object.h"
#include "win32/window.h"

class CCmdTarget;
class CWnd;

// Calls the handler of one entry with the message's parameters, converted as the handler wants.
typedef LRESULT (*AFX_PMSG)(CCmdTarget *target, UINT message, WPARAM wParam, LPARAM lParam);

// One table row. The ON_* macros fill it, and END_MESSAGE_MAP closes each table with an all-zero
// row whose pfn is null.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND entries also name the notification code and the control id
  // The notification code that ON_CONTROL entries carry; ON_COMMAND and non-command entries leave
  // it 0.
  UINT nCode;
  // nID to nLastID is the control-id range of a command entry; ON_COMMAND and ON_CONTROL set both
  // to the same id.
  UINT nID;
  UINT nLastID;
  AFX_PMSG pfn;
};

// One class's table plus a function returning its base class's map. Following pfnGetBaseMap from
// map to map gives the chain of maps searched for a message.
struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

// GetMessageMap is virtual, so a lookup starts from the object's most derived map. The static
// GetThisMessageMap names one class's own map, which a derived class uses as its base link.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  // Handles WM_COMMAND `id` with notification `code` from this class's map; TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code);
  virtual const AFX_MSGMAP *GetMessageMap() const;
  static const AFX_MSGMAP *GetThisMessageMap();

 protected:
  // The first entry for the message (or the command) along the chain of maps, or null.
  const AFX_MSGMAP_ENTRY *FindMessageEntry(UINT message, UINT code, UINT id) const;
};

// WM_CTLCOLOR stands for the whole WM_CTLCOLOR* family in a message map.
#define WM_CTLCOLOR 0x0019u

// Ends inside a protected section, so class members declared after it are protected until another
// access specifier appears. The base class needs a virtual GetMessageMap, as CCmdTarget has, for
// override to compile.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP *GetThisMessageMap(); \
  const AFX_MSGMAP *GetMessageMap() const override;

// Defines both declared functions and opens the static entries array; ON_* entries go between this
// macro and END_MESSAGE_MAP. ThisClass is used by AFX_THIS in the entry lambdas, and TheBaseClass
// by END_MESSAGE_MAP for the base link.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                 \
    [[maybe_unused]] typedef theClass ThisClass;                                    \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {
// The base link is stored as a function pointer and called only when the chain is walked. Each
// static table is built on its class's first GetThisMessageMap call, whatever the order of
// classes.
#define END_MESSAGE_MAP()                                                               \
  { 0, 0, 0, 0, nullptr }                                                               \
  }                                                                                     \
  ;                                                                                     \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &messageMap;                                                                   \
  }

// Casts without any check: an entry must be called only with an object of the map's class or a
// class derived from it.
#define AFX_THIS(target) static_cast<ThisClass *>(target)
// Coordinates are signed 16-bit words widened to int. A low word of 0xFFFF gives -1, where LOWORD
// alone would give 65535.
#define AFX_LPARAM_X(l) static_cast<int>(static_cast<short>(LOWORD(l)))
#define AFX_LPARAM_Y(l) static_cast<int>(static_cast<short>(HIWORD(l)))

// Entries for handlers that return void make the message result 0. Handlers that return a value
// (drag icon, control colour, end session, ON_MESSAGE) pass it back as the LRESULT.
#define ON_WM_SYSCOMMAND()                                                          \
  {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnSysCommand(static_cast<UINT>(w), l);                            \
     return 0;                                                                      \
   }},
#define ON_WM_PAINT()                                                      \
  {WM_PAINT, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnPaint();                                               \
     return 0;                                                             \
   }},
#define ON_WM_QUERYDRAGICON()                                                      \
  {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT { \
     return reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());             \
   }},
#define ON_WM_TIMER()                                                        \
  {WM_TIMER, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnTimer(static_cast<UINT_PTR>(w));                         \
     return 0;                                                               \
   }},
// The colour kind is the offset from WM_CTLCOLORMSGBOX: WM_CTLCOLORMSGBOX gives 0, WM_CTLCOLOREDIT
// 1 and WM_CTLCOLORSTATIC 6, which are the CTLCOLOR_* values. The DC and control arrive as
// FromHandle wrappers, and the returned brush becomes the result.
#define ON_WM_CTLCOLOR()                                                                                   \
  {WM_CTLCOLOR, 0, 0, 0, [](CCmdTarget *t, UINT m, WPARAM w, LPARAM l) -> LRESULT {                        \
     return reinterpret_cast<LRESULT>(AFX_THIS(t)->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(w)),   \
                                                              CWnd::FromHandle(reinterpret_cast<HWND>(l)), \
                                                              m - WM_CTLCOLORMSGBOX));                     \
   }},
#define ON_WM_DESTROY()                                                      \
  {WM_DESTROY, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnDestroy();                                               \
     return 0;                                                               \
   }},
// The handler's BOOL is the result; in Win32's meaning, FALSE asks that the session not end.
#define ON_WM_QUERYENDSESSION() \
  {WM_QUERYENDSESSION, 0, 0, 0, \
   [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT { return AFX_THIS(t)->OnQueryEndSession(); }},
// The size type comes from wParam, and the new width and height are lParam's low and high words.
#define ON_WM_SIZE()                                                              \
  {WM_SIZE, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT {     \
     AFX_THIS(t)->OnSize(static_cast<UINT>(w), AFX_LPARAM_X(l), AFX_LPARAM_Y(l)); \
     return 0;                                                                    \
   }},
// LOWORD(wParam) is the activation state and lParam is the other window. A non-zero HIWORD(wParam)
// is passed as TRUE for the minimized flag.
#define ON_WM_ACTIVATE()                                                                                             \
  {WM_ACTIVATE, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT {                                    \
     AFX_THIS(t)->OnActivate(LOWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)), HIWORD(w) != 0 ? TRUE : FALSE); \
     return 0;                                                                                                       \
   }},
// The character code comes from wParam; the repeat count and key flags are lParam's low and high
// words. ON_WM_KEYDOWN splits lParam the same way.
#define ON_WM_CHAR()                                                          \
  {WM_CHAR, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnChar(static_cast<UINT>(w), LOWORD(l), HIWORD(l));         \
     return 0;                                                                \
   }},
#define ON_WM_KEYDOWN()                                                          \
  {WM_KEYDOWN, 0, 0, 0, [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnKeyDown(static_cast<UINT>(w), LOWORD(l), HIWORD(l));         \
     return 0;                                                                   \
   }},
// memberFxn is a pointer to a member, written as &Class::Handler, that takes (WPARAM, LPARAM) and
// returns LRESULT. Its result is returned unchanged.
#define ON_MESSAGE(message, memberFxn) \
  {message, 0, 0, 0,                   \
   [](CCmdTarget *t, UINT, WPARAM w, LPARAM l) -> LRESULT { return (AFX_THIS(t)->*(memberFxn))(w, l); }},
// The handler gets no parameters, so it cannot tell which notification code arrived.
#define ON_COMMAND(id, memberFxn)                                                                                    \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT { \
     (AFX_THIS(t)->*(memberFxn))();                                                                                  \
     return 0;                                                                                                       \
   }},
// Like ON_COMMAND but with the notification code stored in the entry; for example,
// ON_BN_CLICKED(id, f) stores BN_CLICKED.
#define ON_CONTROL(code, id, memberFxn)                                               \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   [](CCmdTarget *t, UINT, WPARAM, LPARAM) -> LRESULT {                               \
     (AFX_THIS(t)->*(memberFxn))();                                                   \
     return 0;                                                                        \
   }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// Win32 static controls send STN_CLICKED only when they have the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
