// The bitmaps of the dialogs' picture statics, made for the window's DPI: a picture covers the
// same part of its dialog at every scale, as the dialog's texts and controls grow with the font.
#pragma once
#include <vector>

#include "win32/resources.h"

namespace afx {

// The DPI the window is drawn at: its monitor's where the system tells it per window (Windows 10
// 1607 and later), else the screen's.
UINT WindowDpi(HWND window);

// A new bitmap of picture `id` for `dpi`: its 100 % size times dpi / 96, rounded half up. The
// program's own rendering for that scale where it carries one, else the next larger (or the
// largest) reduced or enlarged to it. Null when the program has no such picture.
HBITMAP PictureForDpi(WORD id, UINT dpi);

// The bitmaps one dialog's picture statics show; they go when this goes, after the dialog.
class DialogPictures {
 public:
  DialogPictures() = default;
  DialogPictures(const DialogPictures &) = delete;
  DialogPictures &operator=(const DialogPictures &) = delete;
  ~DialogPictures();

  // Finds the picture statics of `dialog`, made from `record` and still in template order (at
  // WM_INITDIALOG), and gives each its bitmap for `dpi`.
  void Attach(HWND dialog, const DialogTemplate &record, UINT dpi);
  // Gives them their bitmaps for another DPI; the ones they showed before are deleted.
  void Show(UINT dpi);

 private:
  struct Picture {
    HWND control;
    WORD id;
    HBITMAP shown;
  };
  std::vector<Picture> pictures_;
};

}  // namespace afx
