/*
 * Tests the emulated global-memory and clipboard calls. Memory blocks keep a lock count and go
 * stale after GlobalFree; after that, calls on them fail with ERROR_INVALID_HANDLE and report size
 * 0. While the calling thread holds the clipboard open, the clipboard keeps one block per format
 * and owns every block handed to SetClipboardData, freeing it when the format is replaced or the
 * clipboard is emptied. When a Win32ClipboardHost is installed, text goes to that host and is read
 * back from it. The fixture's TearDown restores the in-process clipboard, because clipboard state
 * outlives each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/clipboard.h"
#include "win32/clipboard_host.h"
#include "win32/kernel.h"

namespace {

// Copies size bytes into a new movable block. The caller counts any terminating NUL in size, as
// TextBlock("hello", 6) does.
HGLOBAL TextBlock(const char *bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// Reads up to the first NUL or the end of the block, whichever comes first, so a block without a
// NUL still gives a bounded string. A handle that can't be locked yields the marker "<no block>".
std::string BlockText(HANDLE memory) {
  const char *text = static_cast<const char *>(GlobalLock(memory));
  if (text == nullptr) return "<no block>";
  std::string result(text, strnlen(text, GlobalSize(memory)));
  GlobalUnlock(memory);
  return result;
}

// The result of fn on a thread of its own, as another thread of the program would see it.
template <class Fn>
auto OnOtherThread(Fn fn) {
  // The thread writes result and the caller reads it only after join, so no lock is needed. The
  // result type must be default-constructible.
  decltype(fn()) result{};
  std::thread([&] { result = fn(); }).join();
  return result;
}

TEST(ClipboardGlobalMemory, LockCountsAndStaleHandles) {
  HGLOBAL memory = GlobalAlloc(GHND, 16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(GlobalSize(memory), 16u);
  char *first = static_cast<char *>(GlobalLock(memory));
  ASSERT_NE(first, nullptr);
  std::strcpy(first, "kept");
  // Locking again returns the same pointer and raises the lock count to two.
  EXPECT_EQ(GlobalLock(memory), first);  // the block never moves
  EXPECT_TRUE(GlobalUnlock(memory));     // still locked once
  SetLastError(77);
  // The unlock that brings the count to zero returns FALSE but sets the last error to
  // ERROR_SUCCESS. That is how a caller tells it apart from a real failure.
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // A further unlock on a block that is no longer locked fails with ERROR_NOT_LOCKED.
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(BlockText(memory), "kept");

  HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  // A zero-size block still locks to a non-null pointer.
  EXPECT_NE(GlobalLock(empty), nullptr);

  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
  // A freed handle, null and a fixed non-null value all behave alike: lock fails with
  // ERROR_INVALID_HANDLE, size is 0, and GlobalFree hands the handle back.
  for (HGLOBAL stale : {memory, static_cast<HGLOBAL>(nullptr), reinterpret_cast<HGLOBAL>(uintptr_t{0xFEEEFEEE})}) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(stale), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GlobalUnlock(stale));
    EXPECT_EQ(GlobalSize(stale), 0u);
    EXPECT_EQ(GlobalFree(stale), stale);
  }

  SetLastError(0);
  // A request too large to satisfy returns null with ERROR_NOT_ENOUGH_MEMORY.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

class ClipboardTest : public ::testing::Test {
 protected:
  // The clipboard is process-wide: leave it closed, empty and unhosted for the next test.
  void TearDown() override {
    // The host is removed before EmptyClipboard runs, because a host installed by a test points at
    // that test's local objects, which no longer exist at this point.
    Win32SetClipboardUnavailable(false);
    Win32SetClipboardHost(nullptr);
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
};

TEST_F(ClipboardTest, HoldsTextBlocksWhileOpenAndOwnsThem) {
  HGLOBAL text = TextBlock("hello", 6);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // On success, SetClipboardData returns the handle it took.
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(2));
  EXPECT_EQ(GlobalFree(text), text);  // the clipboard's now
  ASSERT_TRUE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE read = GetClipboardData(CF_TEXT);
  // Reading gives back the very handle that was set.
  EXPECT_EQ(read, text);
  EXPECT_EQ(BlockText(read), "hello");
  SetLastError(0);
  EXPECT_EQ(GetClipboardData(2), nullptr);
  // A format with no block fails with ERROR_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

  // Replacing a format frees the old block; emptying frees the rest.
  HGLOBAL second = TextBlock("again", 6);
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_EQ(GlobalSize(text), 0u);
  EXPECT_EQ(BlockText(GetClipboardData(CF_TEXT)), "again");
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GlobalSize(second), 0u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, RefusesChangesUnlessOpenedByTheCaller) {
  HGLOBAL text = TextBlock("x", 2);
  struct Case {
    const char *what;
    bool failed;
  };
  SetLastError(0);
  // Braced initializers are evaluated in order, so the calls run top to bottom, and the error
  // checked below is the one CloseClipboard left.
  Case closed[] = {
      {"empty", EmptyClipboard() == FALSE},
      {"set", SetClipboardData(CF_TEXT, text) == nullptr},
      {"get", GetClipboardData(CF_TEXT) == nullptr},
      {"close", CloseClipboard() == FALSE},
  };
  for (const Case &c : closed) EXPECT_TRUE(c.failed) << c.what;
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // the holder may open it again
  // Holding the clipboard is per thread. Another thread is refused with ERROR_ACCESS_DENIED, and
  // it can neither empty nor close the clipboard.
  EXPECT_EQ(OnOtherThread([] { return OpenClipboard(nullptr) == FALSE && GetLastError() == ERROR_ACCESS_DENIED; }),
            true);
  EXPECT_EQ(OnOtherThread([] { return EmptyClipboard() == FALSE && CloseClipboard() == FALSE; }), true);
  SetLastError(0);
  // A null handle is refused with ERROR_INVALID_PARAMETER. A freed handle is refused with
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HGLOBAL freed = TextBlock("y", 2);
  GlobalFree(freed);
  EXPECT_EQ(SetClipboardData(CF_TEXT, freed), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(CloseClipboard());
  // Once the clipboard is closed, another thread may open it.
  EXPECT_EQ(OnOtherThread([] { return OpenClipboard(nullptr) && CloseClipboard(); }), TRUE);

  // While the clipboard is marked unavailable, OpenClipboard fails with ERROR_ACCESS_DENIED until
  // the flag is cleared.
  Win32SetClipboardUnavailable(true);
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Win32SetClipboardUnavailable(false);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFree(text), nullptr);  // never handed over, so still the program's
}

// Stands in for the desktop clipboard the GUI layer connects.
struct FakeDesktop {
  std::vector<std::string> written;
  std::string current;
  bool readable = true;
  bool reenterFromGuiThread = false;
  int guiThreadCalls = 0;

  // Records each text pushed and makes it the current text that GetText returns.
  static void SetText(const char *text, void *context) {
    auto *self = static_cast<FakeDesktop *>(context);
    self->written.push_back(text);
    self->current = text;
    // A GUI thread that uses the clipboard while the caller waits for it must not block.
    if (self->reenterFromGuiThread) {
      // Adds one for each push in which the other thread's allocate-and-free succeeded, which
      // shows that those calls weren't held up by the caller.
      self->guiThreadCalls += OnOtherThread([] {
        IsClipboardFormatAvailable(2);
        return GlobalFree(GlobalAlloc(GMEM_FIXED, 1)) == nullptr ? 1 : 0;
      });
    }
  }
  // Returning false stands for a desktop clipboard that can't be read.
  static bool GetText(std::string *out, void *context) {
    auto *self = static_cast<FakeDesktop *>(context);
    if (!self->readable) return false;
    *out = self->current;
    return true;
  }
  // The host keeps this object as its context, so the FakeDesktop must outlive the host's
  // installation.
  Win32ClipboardHost Host() { return {SetText, GetText, this}; }
};

TEST_F(ClipboardTest, HostGetsTextUpToItsNulAndEmptyOnEmptying) {
  FakeDesktop desktop;
  desktop.reenterFromGuiThread = true;
  const Win32ClipboardHost host = desktop.Host();
  Win32SetClipboardHost(&host);

  ASSERT_TRUE(OpenClipboard(nullptr));
  // With a host installed, emptying pushes empty text, which is the first entry in written.
  ASSERT_TRUE(EmptyClipboard());
  // The host gets the text up to the first NUL, so "abc\0junk" arrives as "abc".
  SetClipboardData(CF_TEXT, TextBlock("abc\0junk", 8));
  SetClipboardData(CF_TEXT, TextBlock("xyz", 3));  // no NUL: the block's end bounds it
  SetClipboardData(2, TextBlock("other", 6));      // only text goes to the desktop
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(desktop.written, (std::vector<std::string>{"", "abc", "xyz"}));
  // Each of the three pushes made one call from the other thread.
  EXPECT_EQ(desktop.guiThreadCalls, 3);
}

TEST_F(ClipboardTest, TextIsReadFromTheHostIntoABlockTheClipboardOwns) {
  FakeDesktop desktop;
  desktop.current = "from the desktop";
  const Win32ClipboardHost host = desktop.Host();
  Win32SetClipboardHost(&host);

  // With a host installed, availability comes from the host, even before the clipboard is opened.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE first = GetClipboardData(CF_TEXT);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BlockText(first), "from the desktop");
  // 16 characters plus the NUL make 17 bytes.
  EXPECT_EQ(GlobalSize(first), 17u);
  EXPECT_EQ(GlobalFree(first), first);
  // Unchanged host text returns the block already made. GlobalFree refused that block above
  // because the clipboard owns it.
  EXPECT_EQ(GetClipboardData(CF_TEXT), first);  // same text, same block

  desktop.current = "changed elsewhere";
  HANDLE second = GetClipboardData(CF_TEXT);
  EXPECT_EQ(BlockText(second), "changed elsewhere");
  // New host text replaces the block, and the old block is freed.
  EXPECT_EQ(GlobalSize(first), 0u);

  desktop.readable = false;
  // A host that can't be read counts as having no text, and so does one whose text is empty.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  desktop.readable = true;
  desktop.current = "";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(CloseClipboard());

  // Disconnected, the clipboard is in-process again.
  Win32SetClipboardHost(nullptr);
  desktop.current = "not seen";
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Without a host, the last block read from the host stays in the in-process clipboard. The
  // desktop's new text isn't seen.
  EXPECT_EQ(BlockText(GetClipboardData(CF_TEXT)), "changed elsewhere");
  ASSERT_TRUE(CloseClipboard());
}

}  // namespace
