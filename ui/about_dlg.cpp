/*
 * Sets up and paints the About box: fonts are made in OnInitDialog and set on its controls, and
 * the firmware version is read from the embedded image. The window title and heading come from the
 * product texts. OnCtlColor paints listed controls grey, red or black on white. A click on the
 * website control opens its text with the shell. Fonts and the background brush belong to the
 * dialog. The brush is replaced on each colour request and freed in OnDestroy, or in the
 * destructor when the window never existed.
 */
#include "ui/about_dlg.h"

#include <cstdio>
#include <new>

#include "app/product_texts.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "language/catalogue.h"
#include "resources/resource_ids.h"

namespace {

// Size of the buffers for formatted texts and for the web address read back from its control.
constexpr int kTextSize = 400;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kLinkColor = RGB(238, 48, 36);

// The title and the web address are the product's own and stay in Arial; the other texts take
// the face that has the run's language's letters.
BOOL CreateArialFont(CFont &font, int height, int weight, BYTE underline, bool inTheLanguagesFace = false) {
  // Only the face name changes with inTheLanguagesFace. A positive height asks for that cell
  // height in logical units, and width 0 lets the font mapper choose.
  return font.CreateFont(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH,
                         inTheLanguagesFace ? AfxLanguageFontFace("Arial") : "Arial");
}

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX), m_pBkBrush(new (std::nothrow) CBrush(kWhite)) {}

// Null once the window was destroyed; still set when the dialog never came up.
CAboutDlg::~CAboutDlg() { delete m_pBkBrush; }

void CAboutDlg::DoDataExchange(CDataExchange *exchange) {
  CDialogEx::DoDataExchange(exchange);
  // Binds m_edtVersion to the version control, so text set on the member reaches that control.
  DDX_Control(exchange, IDC_ABOUT_VERSION, m_edtVersion);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  // The fonts are members because the controls keep using them; OnDestroy deletes them.
  CreateArialFont(m_fontLink, 16, FW_NORMAL, TRUE);
  CreateArialFont(m_fontText, 16, FW_NORMAL, FALSE, true);
  CreateArialFont(m_fontTitle, 18, FW_BOLD, FALSE);
  struct {
    int id;
    CFont *font;
  } const fonts[] = {
      {IDC_ABOUT_WEBSITE, &m_fontLink}, {IDC_ABOUT_VERSION, &m_fontText},       {IDC_ABOUT_WEBSITE_LABEL, &m_fontText},
      {IDC_ABOUT_LEGAL, &m_fontText},   {IDC_ABOUT_SUPPORT_LABEL, &m_fontText}, {IDC_ABOUT_SUPPORT_PHONE, &m_fontText},
      {IDC_ABOUT_TITLE, &m_fontTitle},
  };
  for (const auto &entry : fonts) {
    // A font that failed to be created gives a null handle, which makes the control use the system
    // font. TRUE redraws the control at once.
    SendDlgItemMessageA(m_hWnd, entry.id, WM_SETFONT, reinterpret_cast<WPARAM>(entry.font->GetSafeHandle()), TRUE);
  }

  SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  // The image's type and version are read once into the members.
  GetImageTypeAndVersion(FirmwareImageData(), &m_nImageAppType, &m_nImageVersion);
  char version[32];
  FormatVersionNumber(m_nImageVersion, version, sizeof version);
  char text[kTextSize];
  // snprintf cuts the text to 399 characters and always terminates it.
  snprintf(text, sizeof text, N_("Firmware version %s"), version);
  m_edtVersion.SetWindowText(text);

  snprintf(text, sizeof text, N_("About %s"), GetProductName());
  SetWindowText(text);
  SetDlgItemText(IDC_ABOUT_TITLE, GetProductTitle());

  // The white panel lies above the picture in the template's order.
  CWnd *picture = GetDlgItem(IDC_ABOUT_PICTURE);
  if (picture != nullptr) picture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  Invalidate();
  // UpdateData(TRUE) runs DoDataExchange, which here only keeps the control binding.
  UpdateData(TRUE);
  return TRUE;
}

HBRUSH CAboutDlg::OnCtlColor(CDC *dc, CWnd *window, UINT ctlColor) {
  COLORREF textColor;
  // A call without a window is treated as id 0 and goes to the default handling.
  switch (window != nullptr ? window->GetDlgCtrlID() : 0) {
    case IDC_ABOUT_SEPARATOR:
    case IDC_ABOUT_VERSION: textColor = kGrey; break;
    case IDC_ABOUT_WEBSITE: textColor = kLinkColor; break;
    case IDC_ABOUT_TITLE:
    case IDC_ABOUT_WEBSITE_LABEL:
    case IDC_ABOUT_LEGAL:
    case IDC_ABOUT_SUPPORT_LABEL:
    case IDC_ABOUT_SUPPORT_PHONE: textColor = kBlack; break;
    default: return CDialogEx::OnCtlColor(dc, window, ctlColor);
  }
  // The new brush is made before the old one is deleted. If the allocation fails, null is stored
  // and returned, and the control gets no brush.
  CBrush *brush = new (std::nothrow) CBrush(kWhite);
  delete m_pBkBrush;
  m_pBkBrush = brush;
  if (dc != nullptr) {
    dc->SetTextColor(textColor);
    dc->SetBkColor(kWhite);
  }
  return brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr;
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A click on the website control opens its shown text; the address is cut to 399 characters.
  if (HIWORD(wParam) == STN_CLICKED && LOWORD(wParam) == IDC_ABOUT_WEBSITE) {
    char address[kTextSize] = "";
    GetDlgItemTextA(m_hWnd, IDC_ABOUT_WEBSITE, address, sizeof address);
    ShellExecuteA(m_hWnd, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
    return TRUE;
  }
  return CDialogEx::OnCommand(wParam, lParam);
}

void CAboutDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CDialogEx::OnActivate(state, other, minimized);
  // Each change of activation redraws the whole window, frame included.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void CAboutDlg::OnDestroy() {
  m_fontLink.DeleteObject();
  m_fontText.DeleteObject();
  m_fontTitle.DeleteObject();
  CDialogEx::OnDestroy();
  // Freed after the base handling and set to null, so the destructor does not delete it again.
  delete m_pBkBrush;
  m_pBkBrush = nullptr;
}
