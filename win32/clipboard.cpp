// Global memory blocks and the clipboard, with the GUI's desktop clipboard as an optional host.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "win32/clipboard.h"
#include "win32/clipboard_host.h"
#include "win32/handle_table.h"
#include "win32/kernel.h"

namespace {

// Far above any clipboard text; keeps an absurd request from reaching the allocator.
constexpr size_t kMaxBlockBytes = 0x7FFFFFFF;

struct Block {
  std::unique_ptr<char[]> data;  // never moves, so a locked pointer stays valid
  size_t size = 0;
  unsigned locks = 0;
  bool clipboardOwned = false;
};

struct Clipboard {
  DWORD openBy = 0;  // thread id, 0 while closed
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> formats;
  bool hasHost = false;
  Win32ClipboardHost host{};
  bool unavailable = false;
};

// Never destroyed: blocks may be freed from any thread while the process exits.
std::mutex &g_lock = *new std::mutex();
auto &g_blocks = *new std::unordered_map<uintptr_t, Block>();
Clipboard &g_clipboard = *new Clipboard();

// Call with g_lock held.
Block *FindBlock(HGLOBAL memory) {
  auto found = g_blocks.find(reinterpret_cast<uintptr_t>(memory));
  if (memory == nullptr || found == g_blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &found->second;
}

// Call with g_lock held: the clipboard may only be changed by the thread that opened it.
bool OpenedByCaller() {
  if (g_clipboard.openBy != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

// Call with g_lock held. Text up to its NUL, never past the block.
std::string BlockText(const Block &block) {
  return std::string(block.data.get(), strnlen(block.data.get(), block.size));
}

// Call with g_lock held.
HGLOBAL NewBlock(size_t bytes) {
  auto *data = new (std::nothrow) char[bytes == 0 ? 1 : bytes]();
  if (data == nullptr) return nullptr;
  uintptr_t value = win32impl::NextHandleValue();
  Block &block = g_blocks[value];
  block.data.reset(data);
  block.size = bytes;
  return reinterpret_cast<HGLOBAL>(value);
}

// Call with g_lock held.
void DropFormat(UINT format) {
  auto found = g_clipboard.formats.find(format);
  if (found == g_clipboard.formats.end()) return;
  g_blocks.erase(reinterpret_cast<uintptr_t>(found->second));
  g_clipboard.formats.erase(found);
}

// The host, or null; copied so that it is called without the lock.
bool CopyHost(Win32ClipboardHost *host) {
  if (!g_clipboard.hasHost) return false;
  *host = g_clipboard.host;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (bytes > kMaxBlockBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  HGLOBAL memory = NewBlock(bytes);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(g_lock);
  Block *block = FindBlock(memory);
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(g_lock);
  Block *block = FindBlock(memory);
  if (block == nullptr) return FALSE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(g_lock);
  Block *block = FindBlock(memory);
  if (block == nullptr) return memory;
  // Freeing what the clipboard holds would leave it naming a dead block.
  if (block->clipboardOwned) {
    SetLastError(ERROR_ACCESS_DENIED);
    return memory;
  }
  g_blocks.erase(reinterpret_cast<uintptr_t>(memory));
  return nullptr;
}

size_t GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(g_lock);
  Block *block = FindBlock(memory);
  return block != nullptr ? block->size : 0;
}

void Win32SetClipboardHost(const Win32ClipboardHost *host) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_clipboard.hasHost = host != nullptr;
  g_clipboard.host = host != nullptr ? *host : Win32ClipboardHost{};
}

void Win32SetClipboardUnavailable(bool unavailable) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_clipboard.unavailable = unavailable;
}

BOOL OpenClipboard(HWND owner) {
  if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  const DWORD self = GetCurrentThreadId();
  if (g_clipboard.unavailable || (g_clipboard.openBy != 0 && g_clipboard.openBy != self)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_clipboard.openBy = self;
  g_clipboard.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!OpenedByCaller()) return FALSE;
  g_clipboard.openBy = 0;
  g_clipboard.owner = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Win32ClipboardHost host;
  bool hasHost;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!OpenedByCaller()) return FALSE;
    while (!g_clipboard.formats.empty()) DropFormat(g_clipboard.formats.begin()->first);
    hasHost = CopyHost(&host);
  }
  if (hasHost && host.setText != nullptr) host.setText("", host.context);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::string text;
  Win32ClipboardHost host;
  bool hasHost;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!OpenedByCaller()) return nullptr;
    if (data == nullptr) {  // rendering on request is not offered
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    Block *block = FindBlock(data);
    if (block == nullptr) return nullptr;
    auto current = g_clipboard.formats.find(format);
    const bool same = current != g_clipboard.formats.end() && current->second == data;
    if (block->clipboardOwned && !same) {  // already held under another format
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (!same) {
      DropFormat(format);
      block->clipboardOwned = true;
      g_clipboard.formats[format] = data;
    }
    hasHost = format == CF_TEXT && CopyHost(&host);
    if (hasHost) text = BlockText(*block);
  }
  if (hasHost && host.setText != nullptr) host.setText(text.c_str(), host.context);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Win32ClipboardHost host;
  bool fromHost;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!OpenedByCaller()) return nullptr;
    fromHost = format == CF_TEXT && CopyHost(&host) && host.getText != nullptr;
    if (!fromHost) {
      auto found = g_clipboard.formats.find(format);
      if (found != g_clipboard.formats.end()) return found->second;
      SetLastError(ERROR_NOT_FOUND);
      return nullptr;
    }
  }
  std::string text;
  if (!host.getText(&text, host.context) || text.empty()) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  if (!OpenedByCaller()) return nullptr;
  // The same text keeps its block, so a handle taken earlier in this session stays valid.
  auto found = g_clipboard.formats.find(CF_TEXT);
  if (found != g_clipboard.formats.end()) {
    Block *current = FindBlock(found->second);
    if (current != nullptr && BlockText(*current) == text) return found->second;
  }
  HGLOBAL memory = NewBlock(text.size() + 1);
  if (memory == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block *block = FindBlock(memory);
  std::memcpy(block->data.get(), text.c_str(), text.size() + 1);
  block->clipboardOwned = true;
  DropFormat(CF_TEXT);
  g_clipboard.formats[CF_TEXT] = memory;
  return memory;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Win32ClipboardHost host;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const bool fromHost = format == CF_TEXT && CopyHost(&host) && host.getText != nullptr;
    if (!fromHost) return g_clipboard.formats.count(format) != 0 ? TRUE : FALSE;
  }
  std::string text;
  return host.getText(&text, host.context) && !text.empty() ? TRUE : FALSE;
}
