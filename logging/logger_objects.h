// The logger's two process-wide objects: the logger itself here, its worker in logger_worker.h.
// Only the logger and its tests use this header.
#pragma once
#include <atomic>

#include "logging/logger_worker.h"
#include "win32/types.h"

class CLogger {
 public:
  // Written by StartLogger before any other thread logs; read by every caller.
  std::atomic<HWND> m_hListWindow{nullptr};
  std::atomic<bool> m_bEnabled{false};
};

extern CLogger g_Logger;
