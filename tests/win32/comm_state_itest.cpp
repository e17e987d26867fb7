/*
 * Tests that the comm state calls on the fixture's COM7 handle keep what is set, refuse impossible
 * values, and carry line and flow settings down to the tty. Each case changes a DCB from
 * GetCommState, applies it with SetCommState, reads it back, and then compares the termios read by
 * TtySettings from the node that the device's dev-root link points to. Refused settings must leave
 * the previous state untouched. Timeouts, the event mask and the default COMMCONFIG are covered in
 * the same way.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/win32/comm_support.h"

namespace {

using CommState = commtest::CommFixture;

// The tty is opened afresh for each reading, so the values are those currently applied; failures
// are reported with EXPECT, so the caller gets zeroed settings instead of an aborted test.
termios TtySettings(const std::string &path) {
  termios settings{};
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  ::close(fd);
  return settings;
}

TEST_F(CommState, LineSettingsRoundTripAndReachTheTty) {
  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
    speed_t code;
    tcflag_t cflags;  // expected among PARODD|CMSPAR|CSTOPB (a pty keeps CS8 and no PARENB)
  };
  // Each row pairs DCB values with the termios speed constant and cflag bits: mark parity maps to
  // PARENB|PARODD|CMSPAR, space parity to PARENB|CMSPAR, and 1.5 stop bits (allowed only with 5
  // data bits) to CSTOPB.
  const Case cases[] = {
      {115200, 8, NOPARITY, ONESTOPBIT, B115200, CS8},
      {9600, 7, EVENPARITY, TWOSTOPBITS, B9600, CS7 | PARENB | CSTOPB},
      {57600, 8, ODDPARITY, ONESTOPBIT, B57600, CS8 | PARENB | PARODD},
      {19200, 6, MARKPARITY, ONESTOPBIT, B19200, CS6 | PARENB | PARODD | CMSPAR},
      {300, 5, SPACEPARITY, ONE5STOPBITS, B300, CS5 | PARENB | CMSPAR | CSTOPB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.baud);
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    ASSERT_TRUE(GetCommState(m_port, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    // fParity follows the parity, so the read-back check on it is consistent for every row.
    dcb.fParity = c.parity != NOPARITY;
    // The Xon and Xoff characters are set to different values, because equal ones are refused.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ASSERT_TRUE(SetCommState(m_port, &dcb)) << GetLastError();

    DCB back{};
    ASSERT_TRUE(GetCommState(m_port, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stop);
    EXPECT_EQ(back.fParity, c.parity != NOPARITY ? 1u : 0u);
    EXPECT_EQ(back.XonChar, 0x11);
    EXPECT_EQ(back.XoffChar, 0x13);
    // fBinary reads back as set even though the test never sets it.
    EXPECT_EQ(back.fBinary, 1u);

    termios tty = TtySettings(ttyPath());
    EXPECT_EQ(cfgetospeed(&tty), c.code);
    // Only the three bits are masked out, so the 9600 row, for example, checks only that CSTOPB is
    // present and that PARODD and CMSPAR are absent.
    EXPECT_EQ(tty.c_cflag & (PARODD | CMSPAR | CSTOPB), c.cflags & (PARODD | CMSPAR | CSTOPB));
  }
}

TEST_F(CommState, FlowControlSettingsRoundTripAndReachTheTty) {
  struct Case {
    const char *mode;
    DWORD cts, dtr, outX, inX, rts;
    bool crtscts, ixon;
  };
  const Case cases[] = {
      {"none", 0, DTR_CONTROL_ENABLE, 0, 0, RTS_CONTROL_ENABLE, false, false},
      {"rts/cts", 1, DTR_CONTROL_ENABLE, 0, 0, RTS_CONTROL_HANDSHAKE, true, false},
      {"xon/xoff", 0, DTR_CONTROL_ENABLE, 1, 1, RTS_CONTROL_ENABLE, false, true},
      {"off", 0, DTR_CONTROL_DISABLE, 0, 0, RTS_CONTROL_DISABLE, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    DCB dcb{};
    // DCBlength is left zero here, unlike in the line-settings test, and GetCommState still fills
    // the structure.
    ASSERT_TRUE(GetCommState(m_port, &dcb));
    dcb.fOutxCtsFlow = c.cts;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = c.dtr;
    dcb.fOutX = c.outX;
    dcb.fInX = c.inX;
    dcb.fRtsControl = c.rts;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    // A pseudo-terminal has no modem lines; setting DTR and RTS must still succeed.
    ASSERT_TRUE(SetCommState(m_port, &dcb)) << GetLastError();
    DCB back{};
    ASSERT_TRUE(GetCommState(m_port, &back));
    EXPECT_EQ(back.fOutxCtsFlow, c.cts);
    EXPECT_EQ(back.fDtrControl, c.dtr);
    EXPECT_EQ(back.fOutX, c.outX);
    EXPECT_EQ(back.fInX, c.inX);
    EXPECT_EQ(back.fRtsControl, c.rts);
    termios tty = TtySettings(ttyPath());
    // CRTSCTS is expected only for the rts/cts row; IXON and IXOFF both follow ixon because fOutX
    // and fInX are always set together in the table.
    EXPECT_EQ((tty.c_cflag & CRTSCTS) != 0, c.crtscts);
    EXPECT_EQ((tty.c_iflag & IXON) != 0, c.ixon);
    EXPECT_EQ((tty.c_iflag & IXOFF) != 0, c.ixon);
    // The tty's start and stop characters must hold the DCB's Xon and Xoff characters.
    EXPECT_EQ(tty.c_cc[VSTART], 0x11);
    EXPECT_EQ(tty.c_cc[VSTOP], 0x13);
  }
}

// These fields have no termios counterpart, yet they must survive a round trip, so the port keeps
// them in its own state.
TEST_F(CommState, FieldsTermiosCannotHoldAreKept) {
  DCB dcb{};
  ASSERT_TRUE(GetCommState(m_port, &dcb));
  dcb.fDsrSensitivity = 1;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  dcb.fAbortOnError = 1;
  dcb.EvtChar = '\r';
  dcb.ErrorChar = '?';
  dcb.XonLim = 100;
  dcb.XoffLim = 200;
  ASSERT_TRUE(SetCommState(m_port, &dcb));
  DCB back{};
  ASSERT_TRUE(GetCommState(m_port, &back));
  EXPECT_EQ(back.fDsrSensitivity, 1u);
  EXPECT_EQ(back.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
  EXPECT_EQ(back.fAbortOnError, 1u);
  EXPECT_EQ(back.EvtChar, '\r');
  EXPECT_EQ(back.ErrorChar, '?');
  EXPECT_EQ(back.XonLim, 100);
  EXPECT_EQ(back.XoffLim, 200);
}

TEST_F(CommState, ImpossibleSettingsAreRefusedAndChangeNothing) {
  DCB good{};
  ASSERT_TRUE(GetCommState(m_port, &good));
  good.BaudRate = 115200;
  good.ByteSize = 8;
  good.Parity = NOPARITY;
  good.StopBits = ONESTOPBIT;
  ASSERT_TRUE(SetCommState(m_port, &good));
  // spoil copies the accepted DCB and changes a single field, so each case is refused for that
  // field alone.
  auto spoil = [&](auto change) {
    DCB bad = good;
    change(bad);
    return bad;
  };
  const DCB cases[] = {
      spoil([](DCB &d) { d.BaudRate = 12345; }),
      spoil([](DCB &d) { d.BaudRate = 0; }),
      spoil([](DCB &d) { d.ByteSize = 9; }),
      spoil([](DCB &d) { d.ByteSize = 4; }),
      spoil([](DCB &d) { d.Parity = 5; }),
      spoil([](DCB &d) { d.StopBits = 3; }),
      spoil([](DCB &d) { d.StopBits = ONE5STOPBITS; }),  // only with 5 data bits
      spoil([](DCB &d) {
        d.fOutX = 1;
        // Output flow control with equal Xon and Xoff characters is refused.
        d.XonChar = d.XoffChar = 0x11;
      }),
  };
  for (const DCB &bad : cases) {
    SetLastError(0);
    EXPECT_FALSE(SetCommState(m_port, &bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // After every refusal the accepted settings are still in place, including fOutX at 0 after the
    // last case.
    DCB now{};
    ASSERT_TRUE(GetCommState(m_port, &now));
    EXPECT_EQ(now.BaudRate, 115200u);
    EXPECT_EQ(now.ByteSize, 8);
    EXPECT_EQ(now.StopBits, ONESTOPBIT);
    EXPECT_EQ(now.fOutX, 0u);
  }
  // Null DCB pointers are refused in both directions.
  EXPECT_FALSE(SetCommState(m_port, nullptr));
  EXPECT_FALSE(GetCommState(m_port, nullptr));
}

TEST_F(CommState, TimeoutsAndMaskRoundTrip) {
  COMMTIMEOUTS timeouts = {0xFFFFFFFFu, 0, 0, 10, 3000};
  ASSERT_TRUE(SetCommTimeouts(m_port, &timeouts));
  COMMTIMEOUTS back{};
  ASSERT_TRUE(GetCommTimeouts(m_port, &back));
  EXPECT_EQ(back.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(back.WriteTotalTimeoutMultiplier, 10u);
  EXPECT_EQ(back.WriteTotalTimeoutConstant, 3000u);
  // A maximum interval together with a maximum read multiplier and read constant is refused.
  COMMTIMEOUTS impossible = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
  EXPECT_FALSE(SetCommTimeouts(m_port, &impossible));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The mask is stored and returned bit for bit.
  ASSERT_TRUE(SetCommMask(m_port, 0x01F9));
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(m_port, &mask));
  EXPECT_EQ(mask, 0x01F9u);
}

TEST_F(CommState, DefaultConfigCarriesADcbThatCanBeApplied) {
  COMMCONFIG config{};
  // Ten bytes are too few, so the call fails and reports the required size, 52, which equals
  // sizeof(COMMCONFIG) on this build.
  DWORD size = 10;
  EXPECT_FALSE(GetDefaultCommConfigA("COM7", &config, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 52u);
  ASSERT_EQ(sizeof(COMMCONFIG), 52u);

  size = sizeof(config);
  ASSERT_TRUE(GetDefaultCommConfigA("COM7", &config, &size));
  EXPECT_EQ(config.dwSize, 52u);
  // The embedded DCB carries a DCBlength of 28 and 8 data bits.
  EXPECT_EQ(config.dcb.DCBlength, 28u);
  EXPECT_EQ(config.dcb.ByteSize, 8);
  // Only COM7 is reserved by the fixture, so COM8 is not found.
  EXPECT_FALSE(GetDefaultCommConfigA("COM8", &config, &size));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  config.dcb.BaudRate = 57600;
  // Applying the default config with its own size changes the baud rate on the open port, while a
  // size of 20, smaller than the structure, is refused.
  ASSERT_TRUE(SetCommConfig(m_port, &config, size));
  DCB now{};
  ASSERT_TRUE(GetCommState(m_port, &now));
  EXPECT_EQ(now.BaudRate, 57600u);
  EXPECT_FALSE(SetCommConfig(m_port, &config, 20));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
