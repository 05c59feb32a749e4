// Opens each dialog of the library the way a user reaches it and saves a
// picture of it (24-bit BMP) for the documentation. Not a test: run by
// scripts/screenshots inside a sandbox LAN with simulated trackers.
//
//   dialog_screenshots OUTPUT_FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "netrova.h"
#include "resources/address_dialogs.h"
#include "resources/resource.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

std::string folder;
int failures = 0;

// Copies the window's pixels off the screen into a BMP file.
void Save(HWND window, const char* name) {
  RECT r;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height; // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD rowBytes = DWORD((width * 3 + 3) & ~3);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + rowBytes * DWORD(height);
  const std::string path = folder + "\\" + name + ".bmp";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, rowBytes, size_t(height), out);
    std::fclose(out);
    std::printf("saved %s (%dx%d)\n", path.c_str(), width, height);
  } else {
    std::printf("could not write %s\n", path.c_str());
    ++failures;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Lets the dialog's thread paint what the last message changed.
void Settle(HWND dialog) {
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR ignored;
  SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, netrova::test::kDialogWaitMs, &ignored);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("failed: %s\n", what);
  ++failures;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  folder = argv[1];
  unsigned long serial = 0, status = 0;
  char address[64] = {};

  // "Tracker Connection" after a discovery, then "Set IP" over it.
  {
    netrova::test::DialogWatch watch;
    netrova::test::RunWithDriver<bool>(
        watch, "Tracker Connection",
        [&](HWND dialog) {
          Check(netrova::test::Click(dialog, IDC_BTN_BROADCAST), "IP Discovery");
          Check(watch.WaitRows(1, 3), "three rows");
          Settle(dialog);
          Save(dialog, "tracker-connection");
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SETIP, BN_CLICKED),
                       LPARAM(GetDlgItem(dialog, IDC_BUTTON_SETIP)));
          HWND setIp = watch.WaitShown("Set IP");
          Check(setIp != nullptr, "Set IP shown");
          if (setIp) {
            Settle(setIp);
            Save(setIp, "set-ip");
            netrova::test::PressCloseBox(setIp);
            watch.WaitDestroyed(setIp);
          }
        },
        [&] { return OpenDlg(&serial, address, &status); });
  }

  // "Tracker IP": Connect Tracker with no tracker listed.
  {
    netrova::test::DialogWatch watch;
    netrova::test::RunWithDriver<bool>(
        watch, "Tracker Connection",
        [&](HWND dialog) {
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CONNECT, BN_CLICKED),
                       LPARAM(GetDlgItem(dialog, IDC_BUTTON_CONNECT)));
          HWND enterIp = watch.WaitShown("Tracker IP");
          Check(enterIp != nullptr, "Tracker IP shown");
          if (enterIp) {
            Settle(enterIp);
            Save(enterIp, "tracker-ip");
            netrova::test::PressCloseBox(enterIp);
            watch.WaitDestroyed(enterIp);
          }
        },
        [&] { return OpenDlg(&serial, address, &status); });
  }
  return failures == 0 ? 0 : 1;
}
