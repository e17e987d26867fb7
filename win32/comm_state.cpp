// Line settings: the DCB over termios, the modem lines, the time-outs.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "win32/comm_file.h"
#include "win32/errors.h"
#include "win32/kernel.h"

namespace win32impl {
namespace {

struct BaudEntry {
  DWORD rate;
  speed_t code;
};

// Only rates in this table can be set or reported; both lookups scan it linearly, so a DCB asking
// for 14400 is refused by TermiosFromDcb, and a termios speed not listed here makes RateOf return
// 0.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Exact matches only: 9600 yields B9600, while 9601 returns false and leaves *code untouched.
bool SpeedCode(DWORD rate, speed_t *code) {
  for (const BaudEntry &entry : kBaudRates) {
    if (entry.rate == rate) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

// The 0 for an unlisted code is what DcbFromTermios takes as "keep the rate from base".
DWORD RateOf(speed_t code) {
  for (const BaudEntry &entry : kBaudRates) {
    if (entry.code == code) return entry.rate;
  }
  return 0;
}

// Sets or clears one modem line. A device without modem lines (a pseudo-terminal answers
// ENOTTY) simply has nothing to set.
DWORD SetModemLine(int fd, int line, bool raised) {
  // TIOCMBIS raises and TIOCMBIC lowers the bits given in line; EINVAL is treated like ENOTTY, as
  // a device without that line.
  if (::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) == 0) return ERROR_SUCCESS;
  if (errno == ENOTTY || errno == EINVAL) return ERROR_SUCCESS;
  return ErrorFromErrno(errno);
}

}  // namespace

// Starting from base keeps every field termios cannot express, such as fDtrControl, XonLim and
// XoffLim, and only the fields below are overwritten.
void DcbFromTermios(const termios &settings, const DCB &base, DCB *dcb) {
  *dcb = base;
  dcb->DCBlength = sizeof(DCB);
  dcb->fBinary = 1;
  DWORD rate = RateOf(cfgetospeed(&settings));
  if (rate != 0) dcb->BaudRate = rate;
  switch (settings.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
  }
  if ((settings.c_cflag & PARENB) == 0) {
    dcb->Parity = NOPARITY;
  } else if ((settings.c_cflag & CMSPAR) != 0) {
    dcb->Parity = (settings.c_cflag & PARODD) != 0 ? MARKPARITY : SPACEPARITY;
  } else {
    dcb->Parity = (settings.c_cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
  }
  // fParity follows INPCK alone, so input checking and parity generation (PARENB) are reported
  // separately.
  dcb->fParity = (settings.c_iflag & INPCK) != 0 ? 1 : 0;
  // termios has one "more than one stop bit" flag; 1.5 and 2 are told apart by what was set.
  if ((settings.c_cflag & CSTOPB) == 0)
    dcb->StopBits = ONESTOPBIT;
  else if (base.StopBits == ONESTOPBIT)
    dcb->StopBits = TWOSTOPBITS;
  dcb->fOutX = (settings.c_iflag & IXON) != 0 ? 1 : 0;
  dcb->fInX = (settings.c_iflag & IXOFF) != 0 ? 1 : 0;
  dcb->XonChar = static_cast<char>(settings.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
  // One CRTSCTS flag covers both directions. When it is off, CTS output flow is cleared and an RTS
  // handshake falls back to a raised RTS. When it is on and base asks for neither, fOutxCtsFlow is
  // set so the DCB still shows hardware flow.
  bool hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
  if (!hardwareFlow) {
    dcb->fOutxCtsFlow = 0;
    if (dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) dcb->fRtsControl = RTS_CONTROL_ENABLE;
  } else if (!dcb->fOutxCtsFlow && dcb->fRtsControl != RTS_CONTROL_HANDSHAKE) {
    dcb->fOutxCtsFlow = 1;
  }
}

// Every check comes before the first write, so a false return leaves settings unchanged. Only the
// bits named below are cleared and set; the raw-mode flags already in settings stay.
bool TermiosFromDcb(const DCB &dcb, termios *settings) {
  speed_t speed;
  if (!SpeedCode(dcb.BaudRate, &speed)) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return false;
  if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) return false;
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;

  cfsetispeed(settings, speed);
  cfsetospeed(settings, speed);
  settings->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // ByteSize is checked to be 5 to 8, so the index runs 0 to 3; 7, for example, gives index 2 and
  // CS7.
  settings->c_cflag |= kSizes[dcb.ByteSize - 5];
  switch (dcb.Parity) {
    case ODDPARITY: settings->c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: settings->c_cflag |= PARENB; break;
    case MARKPARITY: settings->c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: settings->c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // Both ONE5STOPBITS and TWOSTOPBITS become CSTOPB; only the cached DCB remembers which one was
  // asked for.
  if (dcb.StopBits != ONESTOPBIT) settings->c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) settings->c_cflag |= CRTSCTS;
  settings->c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
  if (dcb.fParity) settings->c_iflag |= INPCK;
  if (dcb.fOutX) settings->c_iflag |= IXON;
  if (dcb.fInX) settings->c_iflag |= IXOFF;
  settings->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  settings->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  return true;
}

// Answers from the DCB cached by setState and takes no termios call.
BOOL CommFile::getState(DCB *dcb) {
  if (dcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!usable()) return FALSE;
  // What was last set, not what termios reads back: a pseudo-terminal, for one, always reports
  // 8 bits without parity whatever it was told.
  *dcb = m_dcb;
  return TRUE;
}

BOOL CommFile::setState(const DCB *dcb) {
  if (dcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!usable()) return FALSE;
  termios settings;
  DWORD error = ERROR_SUCCESS;
  // Reading the current settings first keeps every flag TermiosFromDcb does not touch. A DCB it
  // rejects fails before anything is written.
  if (::tcgetattr(m_fd, &settings) != 0) {
    error = ErrorFromErrno(errno);
  } else if (!TermiosFromDcb(*dcb, &settings)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  } else if (::tcsetattr(m_fd, TCSANOW, &settings) != 0) {
    error = ErrorFromErrno(errno);
  }
  // Any DTR mode other than DISABLE raises the line, and the RTS line below follows the same rule,
  // HANDSHAKE included.
  if (error == ERROR_SUCCESS) error = SetModemLine(m_fd, TIOCM_DTR, dcb->fDtrControl != DTR_CONTROL_DISABLE);
  if (error == ERROR_SUCCESS) error = SetModemLine(m_fd, TIOCM_RTS, dcb->fRtsControl != RTS_CONTROL_DISABLE);
  if (error != ERROR_SUCCESS) {
    // A lost device is passed to markGone before the error is returned.
    if (error == ERROR_DEVICE_NOT_CONNECTED) markGone();
    SetLastError(error);
    return FALSE;
  }
  // The cache changes only once the settings and both modem lines have been applied.
  m_dcb = *dcb;
  m_dcb.DCBlength = sizeof(DCB);
  m_dcb.fBinary = 1;  // the only mode a Win32 serial device supports
  return TRUE;
}

BOOL CommFile::getTimeouts(COMMTIMEOUTS *timeouts) {
  if (timeouts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!usable()) return FALSE;
  *timeouts = m_timeouts;
  return TRUE;
}

BOOL CommFile::setTimeouts(const COMMTIMEOUTS *timeouts) {
  constexpr DWORD kMax = 0xFFFFFFFFu;
  // Only all three read fields at 0xFFFFFFFF together are refused; any other combination is stored
  // as given.
  if (timeouts == nullptr || (timeouts->ReadIntervalTimeout == kMax && timeouts->ReadTotalTimeoutMultiplier == kMax &&
                              timeouts->ReadTotalTimeoutConstant == kMax)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!usable()) return FALSE;
  // Time-outs are only stored here and no device call is made.
  m_timeouts = *timeouts;
  return TRUE;
}

}  // namespace win32impl
