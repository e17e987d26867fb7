// A port opened with a notification window and no receiver posts WM_SERIAL_RX blocks.
#include <gtest/gtest.h>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include "serial/port_interface.h"
#include "serial/support/serial_test_support.h"
#include "win32/kernel.h"
#include "win32/window.h"

using namespace serialtest;

namespace {

// kStopWindow is a private message that makes the window destroy itself and end its thread's
// message loop.
constexpr UINT kStopWindow = WM_USER + 1;
// kUserData is passed to OpenKeyLine, and each block must bring it back unchanged.
constexpr uintptr_t kUserData = 0xC0FFEEu;
ByteCollector g_received;
std::atomic<int> g_badBlocks{0};

// RxWindowProc owns each block it receives and frees both the data and the block with free,
// whether the block passed its checks or not. A valid block has wParam 0, non-null data, a length
// from 1 to 4096, a NUL at data[length] and the expected user data.
LRESULT CALLBACK RxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SERIAL_RX) {
    auto *block = reinterpret_cast<SerialRxBlock *>(lParam);
    if (wParam != 0 || !block->data || block->length < 1 || block->length > 4096 ||
        block->data[block->length] != '\0' || block->userData != kUserData)
      g_badBlocks++;
    else
      g_received.Add(block->data, static_cast<size_t>(block->length));
    std::free(block->data);
    std::free(block);
    return 0;
  }
  if (message == kStopWindow) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden window with its own message loop on its own thread.
class RxWindowThread {
 public:
  // The constructor starts a thread that registers the class, creates the window and passes its
  // handle through the promise. future.get blocks until set_value has run, so the lambda is done
  // with created before the constructor returns.
  RxWindowThread() {
    std::promise<HWND> created;
    auto future = created.get_future();
    m_thread = std::thread([&created] {
      WNDCLASSEXA windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = RxWindowProc;
      windowClass.lpszClassName = "SerialRxTestWindow";
      RegisterClassExA(&windowClass);
      HWND window = CreateWindowExA(0, "SerialRxTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      created.set_value(window);
      MSG message;
      // The loop ends when PostQuitMessage makes GetMessageA return 0. If window creation failed,
      // the loop does not run at all.
      while (window && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    });
    m_window = future.get();
  }
  ~RxWindowThread() { Stop(); }
  // Stop can be called twice, because joinable is false after the first join; the destructor calls
  // it again.
  void Stop() {
    if (m_thread.joinable()) {
      PostMessageA(m_window, kStopWindow, 0, 0);
      m_thread.join();
    }
  }
  HWND window() const { return m_window; }

 private:
  std::thread m_thread;
  HWND m_window = nullptr;
};

}  // namespace

TEST(SerialRxWindow, EachBlockArrivesAsOneNulTerminatedMessage) {
  keysim::FakeDeviceTree tree;
  InitSerialPorts();
  auto device = PlugDevice(tree, 4, "WIN");
  ASSERT_TRUE(device);
  RxWindowThread windowThread;
  ASSERT_NE(windowThread.window(), nullptr);
  PORT_HANDLE port = OpenKeyLine(4, nullptr, windowThread.window(), kUserData);
  ASSERT_GT(port, 0);

  const std::string text = "V 0001\r" + Pattern(6000);
  ASSERT_TRUE(device->send(text));
  ASSERT_TRUE(g_received.WaitForBytes(text.size()));
  EXPECT_EQ(g_received.Bytes(), text);
  // 6007 bytes cannot fit in a single block of at most 4096 bytes, so at least two messages must
  // arrive.
  EXPECT_GE(g_received.BlockSizes().size(), 2u);
  EXPECT_EQ(g_badBlocks, 0);

  // With the window gone the blocks cannot be handed over; they are released, not leaked
  // (the leak checker of the sanitizer build sees to that).
  windowThread.Stop();
  // After the window is gone, the port still receives this data and must drop the blocks instead
  // of posting them.
  ASSERT_TRUE(device->send("nobody listens"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ClosePort(port);
  EXPECT_EQ(g_badBlocks, 0);
}
