#include "app/win/pp_setup_button_win.h"

#include "app/core/sheet_model.h"
#include "app/core/resource_ids.h"
#include "app/win/skin_reflect_win.h"
#include "app/core/sheet_actions.h"

using namespace velmora::app;

namespace {

// One Button page exists at a time; its hook and the page are known here.
CPPSetupButton* g_buttonPage = nullptr;
HHOOK g_keyHook = nullptr;

// One byte of the thread's ANSI code page as text.
std::wstring AnsiChar(uint8_t c) {
  const char in = static_cast<char>(c);
  wchar_t out[4] = {0};
  const int n = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
  return n > 0 ? std::wstring(out, static_cast<size_t>(n)) : std::wstring();
}

bool KeyDown(int left, int right, int generic) {
  return ((GetKeyState(left) | GetKeyState(right) | GetKeyState(generic)) & 0x8000) != 0;
}

}  // namespace

CPPSetupButton::CPPSetupButton(SheetHost& host) : CPropertyPage(IDD_SETUP_BUTTON, host) {}

CPPSetupButton::~CPPSetupButton() {
  RemoveHook();
  if (bullet_) DeleteObject(bullet_);
}

std::wstring CPPSetupButton::Text(int id) const {
  wchar_t buf[256] = {0};
  LoadStringW(instance_, id, buf, 256);
  return buf;
}

std::wstring CPPSetupButton::Format(int slot) const {
  return FormatAssignment(slots_[slot], slot + 1, {Text(IDS_KEY_FORWARD), Text(IDS_KEY_BACK)},
                          AnsiChar);
}

BOOL CPPSetupButton::OnInitDialog() {
  reset_.SubclassDlgItem(IDC_RESET_KEYS, hwnd_);
  reset_.SetFaceBitmaps(instance_, IDB_RESET_OVER, IDB_RESET);
  reset_.SetTransparent(true);
  SetWindowPos(reset_.GetSafeHwnd(), nullptr, 0, 0, 121, 33, SWP_NOMOVE | SWP_NOZORDER);
  RemoveHook();
  g_buttonPage = this;
  // A failed installation leaves the capture fields inert.
  g_keyHook = SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelKeyboardProc, GetModuleHandleW(nullptr), 0);
  const int currents[2] = {IDC_CURRENT_KEY1, IDC_CURRENT_KEY2};
  for (int n = 0; n < 2; ++n) {
    slots_[n] = LoadKeySlot(host_.Store(), n + 1);
    SetDlgItemTextW(hwnd_, currents[n], Format(n).c_str());
  }
  const std::wstring prompt = Text(IDS_CLICK_TO_ASSIGN);
  SetDlgItemTextW(hwnd_, IDC_NEW_KEY1, prompt.c_str());
  SetDlgItemTextW(hwnd_, IDC_NEW_KEY2, prompt.c_str());
  return TRUE;
}

void CPPSetupButton::RemoveHook() {
  if (g_buttonPage == this) {
    if (g_keyHook) UnhookWindowsHookEx(g_keyHook);
    g_keyHook = nullptr;
    g_buttonPage = nullptr;
  }
}

void CPPSetupButton::OnDestroy() { RemoveHook(); }

bool CPPSetupButton::OnDrawItem(const DRAWITEMSTRUCT& dis) {
  if (dis.CtlType != ODT_STATIC || (dis.CtlID != IDC_BULLET1 && dis.CtlID != IDC_BULLET2))
    return false;
  // The page's picture, then the dot with its black left out.
  velmora::app::win::PaintParentBackground(dis.hwndItem, dis.hDC);
  if (!bullet_)
    bullet_ = static_cast<HBITMAP>(
        LoadImageW(instance_, MAKEINTRESOURCEW(IDB_BULLET), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP bm{};
  if (!bullet_ || !GetObjectW(bullet_, sizeof bm, &bm)) return true;
  HDC mem = CreateCompatibleDC(dis.hDC);
  HGDIOBJ old = SelectObject(mem, bullet_);
  const int w = dis.rcItem.right - dis.rcItem.left, h = dis.rcItem.bottom - dis.rcItem.top;
  TransparentBlt(dis.hDC, (w - bm.bmWidth) / 2, (h - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem,
                 0, 0, bm.bmWidth, bm.bmHeight, RGB(0, 0, 0));
  SelectObject(mem, old);
  DeleteDC(mem);
  return true;
}

LRESULT CALLBACK CPPSetupButton::LowLevelKeyboardProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && (wp == WM_KEYUP || wp == WM_SYSKEYUP) && g_buttonPage) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
    HWND focus = GetFocus();
    CPPSetupButton* page = g_buttonPage;
    if (focus && (focus == page->Item(IDC_NEW_KEY1) || focus == page->Item(IDC_NEW_KEY2)) &&
        !IsModifierOnlyKey(static_cast<int>(k->vkCode)) && IsWindow(page->hwnd_))
      page->OnKeyReleased(focus, static_cast<int>(k->vkCode));
  }
  return CallNextHookEx(g_keyHook, code, wp, lp);
}

void CPPSetupButton::OnKeyReleased(HWND focus, int vkey) {
  const int slot = focus == Item(IDC_NEW_KEY2) ? 1 : focus == Item(IDC_NEW_KEY1) ? 0 : -1;
  if (slot < 0) return;
  KeySlot& s = slots_[slot];
  s.ctrl = KeyDown(VK_LCONTROL, VK_RCONTROL, VK_CONTROL) ? 1 : 0;
  s.alt = KeyDown(VK_LMENU, VK_RMENU, VK_MENU) ? 1 : 0;
  s.shift = KeyDown(VK_LSHIFT, VK_RSHIFT, VK_SHIFT) ? 1 : 0;
  s.vkey = vkey;
  SetWindowTextW(focus, Format(slot).c_str());
}

bool CPPSetupButton::PreTranslateMessage(MSG& msg) {
  if (!hwnd_ || !msg.hwnd || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return true;  // only the hook fills the capture fields
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR: {
      HWND focus = GetFocus();
      return focus == Item(IDC_NEW_KEY1) || focus == Item(IDC_NEW_KEY2);
    }
  }
  return false;
}

bool CPPSetupButton::OnCommand(int id, int code, HWND control) {
  if (code == EN_SETFOCUS) {
    if (id == IDC_CURRENT_KEY1 || id == IDC_CURRENT_KEY2) {
      SetFocus(Item(id == IDC_CURRENT_KEY1 ? IDC_NEW_KEY1 : IDC_NEW_KEY2));
      return true;
    }
    if (id == IDC_NEW_KEY1 || id == IDC_NEW_KEY2) {
      PostMessageW(control, EM_SETSEL, 0, -1);
      return true;
    }
  }
  if (id == IDC_RESET_KEYS && code == BN_CLICKED) {
    slots_[0] = KeySlot{};
    slots_[1] = KeySlot{};
    SetDlgItemTextW(hwnd_, IDC_NEW_KEY1, Format(0).c_str());
    SetDlgItemTextW(hwnd_, IDC_NEW_KEY2, Format(1).c_str());
    return true;
  }
  return false;
}

void CPPSetupButton::OnSize(int width, int) {
  HWND picture = Item(IDC_MOUSE_PICTURE);
  if (!picture) return;
  RECT r;
  GetWindowRect(picture, &r);
  SetWindowPos(picture, nullptr, MousePictureLeft(width, r.right - r.left), kMousePictureTop, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  reset_.DropSnapshot();
}

void CPPSetupButton::OnApply() {
  ApplyKeySlots(host_, slots_, [](int ms) { Sleep(static_cast<DWORD>(ms)); });
  SetDlgItemTextW(hwnd_, IDC_CURRENT_KEY1, Format(0).c_str());
  SetDlgItemTextW(hwnd_, IDC_CURRENT_KEY2, Format(1).c_str());
  const std::wstring prompt = Text(IDS_CLICK_TO_ASSIGN);
  SetDlgItemTextW(hwnd_, IDC_NEW_KEY1, prompt.c_str());
  SetDlgItemTextW(hwnd_, IDC_NEW_KEY2, prompt.c_str());
}
