#include "app/win/my_slider_win.h"

#include <commctrl.h>

#include "app/win/skin_reflect_win.h"

using namespace velmora::app::win;

namespace {
constexpr UINT_PTR kSubclassId = 0x534c;
}  // namespace

CMySliderControl::~CMySliderControl() {
  if (hwnd_ && IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
  Release();
}

void CMySliderControl::Release() {
  if (snapshotDc_) {
    SelectObject(snapshotDc_, snapshotOld_);
    DeleteDC(snapshotDc_);
  }
  if (snapshot_) DeleteObject(snapshot_);
  snapshotDc_ = nullptr;
  snapshot_ = nullptr;
  snapshotOld_ = nullptr;
}

bool CMySliderControl::SubclassDlgItem(int id, HWND parent) {
  HWND h = GetDlgItem(parent, id);
  if (!h || !SetWindowSubclass(h, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return false;
  hwnd_ = h;
  return true;
}

void CMySliderControl::DropSnapshot() {
  Release();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CALLBACK CMySliderControl::SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                                DWORD_PTR self) {
  auto* s = reinterpret_cast<CMySliderControl*>(self);
  switch (msg) {
    case kReflectNotify:
      return s->OnCustomDraw(*reinterpret_cast<NMCUSTOMDRAW*>(lp)) | kReflectAnswered;
    case WM_SIZE:
      s->Release();
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(h, SubclassProc, kSubclassId);
      s->Release();
      s->hwnd_ = nullptr;
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

LRESULT CMySliderControl::OnCustomDraw(NMCUSTOMDRAW& cd) {
  if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (cd.dwDrawStage != CDDS_ITEMPREPAINT || cd.dwItemSpec != TBCD_CHANNEL) return CDRF_DODEFAULT;
  RECT client;
  GetClientRect(hwnd_, &client);
  const int w = client.right, h = client.bottom;
  // 1. The parent's picture under the slider, taken on the first paint.
  if (!snapshotDc_) {
    snapshotDc_ = CreateCompatibleDC(cd.hdc);
    snapshot_ = CreateCompatibleBitmap(cd.hdc, w, h);
    snapshotOld_ = SelectObject(snapshotDc_, snapshot_);
    PaintParentBackground(hwnd_, snapshotDc_);
  }
  // 2. The snapshot behind everything.
  BitBlt(cd.hdc, 0, 0, w, h, snapshotDc_, 0, 0, SRCCOPY);
  // 3. The channel, drawn on white; white is masked out when it goes over.
  HDC chan = CreateCompatibleDC(cd.hdc);
  HBITMAP bmp = CreateCompatibleBitmap(cd.hdc, w, h);
  HGDIOBJ old = SelectObject(chan, bmp);
  FillRect(chan, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A groove a little taller than the control's own, in the product's
  // accent colour with a darker rim.
  RECT groove = cd.rc;
  InflateRect(&groove, 0, 1);
  HBRUSH rim = CreateSolidBrush(RGB(0x16, 0x4f, 0x6e)), fill = CreateSolidBrush(RGB(0x1f, 0x9b, 0xc4));
  FillRect(chan, &groove, rim);
  InflateRect(&groove, -1, -1);
  FillRect(chan, &groove, fill);
  DeleteObject(rim);
  DeleteObject(fill);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HDC maskDc = CreateCompatibleDC(cd.hdc);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  SetBkColor(chan, RGB(255, 255, 255));
  BitBlt(maskDc, 0, 0, w, h, chan, 0, 0, SRCCOPY);  // 1 where white
  // Make the white of the channel black, so it ORs in as nothing.
  SetBkColor(chan, RGB(0, 0, 0));
  SetTextColor(chan, RGB(255, 255, 255));
  BitBlt(chan, 0, 0, w, h, maskDc, 0, 0, SRCAND);
  SetBkColor(cd.hdc, RGB(255, 255, 255));
  SetTextColor(cd.hdc, RGB(0, 0, 0));
  BitBlt(cd.hdc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
  BitBlt(cd.hdc, 0, 0, w, h, chan, 0, 0, SRCPAINT);
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  DeleteObject(mask);
  SelectObject(chan, old);
  DeleteObject(bmp);
  DeleteDC(chan);
  return CDRF_SKIPDEFAULT;
}
