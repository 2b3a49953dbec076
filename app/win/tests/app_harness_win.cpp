#include "app/win/tests/app_harness_win.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "contracts/names.h"

namespace velmora::app::testing {

std::vector<std::string> ReadLog(const std::wstring& path) {
  std::vector<std::string> lines;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return lines;
  std::string all;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
  CloseHandle(f);
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\n') {
      lines.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  return lines;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
  const DWORD end = GetTickCount() + timeoutMs;
  while (!cond()) {
    if (static_cast<int>(GetTickCount() - end) > 0) return cond();
    Sleep(10);
  }
  return true;
}

void Pump(int ms) {
  const DWORD end = GetTickCount() + ms;
  MSG m;
  while (static_cast<int>(GetTickCount() - end) < 0) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(5);
  }
}

FakeMouse::FakeMouse(std::wstring logPath) : logPath_(std::move(logPath)) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  ::listen(listen_, 8);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FakeMouse::~FakeMouse() {
  stop_ = true;
  closesocket(listen_);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> l(lock_);
    for (SOCKET s : clients_) shutdown(s, SD_BOTH), closesocket(s);
  }
  for (auto& t : servers_) t.join();
  WSACleanup();
}

void FakeMouse::AcceptLoop() {
  while (!stop_) {
    SOCKET s = accept(listen_, nullptr, nullptr);
    if (s == INVALID_SOCKET) break;
    std::lock_guard<std::mutex> l(lock_);
    clients_.push_back(s);
    servers_.emplace_back([this, s] { Serve(s); });
  }
}

void FakeMouse::Serve(SOCKET s) {
  for (;;) {
    std::array<uint8_t, 5> r{};
    int got = 0;
    while (got < 5) {
      int n = recv(s, reinterpret_cast<char*>(r.data()) + got, 5 - got, 0);
      if (n <= 0) return;
      got += n;
    }
    {
      // The sender waits for the answer, so the log shows exactly the calls
      // made before this report.
      size_t lines = ReadLog(logPath_).size();
      std::lock_guard<std::mutex> l(lock_);
      reports_.push_back({r, lines});
    }
    arrived_.notify_all();
    char ok = 1;
    send(s, &ok, 1, 0);
  }
}

std::vector<FakeMouse::Report> FakeMouse::Reports() {
  std::lock_guard<std::mutex> l(lock_);
  return reports_;
}

std::vector<FakeMouse::Report> FakeMouse::ReportsOf(uint8_t command) {
  std::vector<Report> out;
  for (const Report& r : Reports())
    if (r.bytes[1] == command) out.push_back(r);
  return out;
}

bool FakeMouse::WaitReportsOf(uint8_t command, size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  return arrived_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
    size_t n = 0;
    for (const Report& r : reports_) n += r.bytes[1] == command;
    return n >= count;
  });
}

void FakeMouse::Clear() {
  std::lock_guard<std::mutex> l(lock_);
  reports_.clear();
}

AppProcess::AppProcess(std::wstring folder, std::wstring logPath, int mousePort)
    : folder_(std::move(folder)), logPath_(std::move(logPath)), port_(mousePort) {}

AppProcess::~AppProcess() {
  Kill();
}

bool AppProcess::Start() {
  SetEnvironmentVariableW(L"VELMORA_CALL_LOG", logPath_.c_str());
  if (port_ == kInheritMouse) {
    // left as given
  } else if (port_) {
    std::wstring sim = L"127.0.0.1:" + std::to_wstring(port_);
    SetEnvironmentVariableW(L"VELMORA_MOUSE_SIM", sim.c_str());
  } else {
    SetEnvironmentVariableW(L"VELMORA_MOUSE_SIM", nullptr);
  }
  std::wstring exe = folder_ + L"\\" + velmora::contracts::kAppExe;
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Under a busy wineserver a start right after the previous copy ended is
  // now and then refused; a user would simply start it again, so do we.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &si,
                       &pi_))
      return true;
    std::fprintf(stderr, "CreateProcess %ls failed (error %lu), attempt %d\n", exe.c_str(), GetLastError(),
                 attempt + 1);
    Sleep(200);
  }
  return false;
}

bool AppProcess::WaitStarted(int timeoutMs) {
  return WaitFor(
      [&] {
        auto log = ReadLog(logPath_);
        bool pushed = false;
        for (auto& l : log) pushed |= l.rfind("HC_SetAudioCapture", 0) == 0;
        return pushed && Frame() != nullptr;
      },
      timeoutMs);
}

bool AppProcess::WaitResponsive(int timeoutMs) {
  return WaitFor(
      [&] {
        HWND f = Frame();
        DWORD_PTR r;
        return f && SendMessageTimeoutW(f, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &r) != 0;
      },
      timeoutMs);
}

bool AppProcess::WaitExit(int timeoutMs) {
  return pi_.hProcess && WaitForSingleObject(pi_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

bool AppProcess::Running() const {
  return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD AppProcess::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return code;
}

namespace {
struct FindCtx {
  DWORD pid;
  const wchar_t* cls;
  bool visibleOnly;
  std::vector<HWND> found;
};
BOOL CALLBACK Collect(HWND w, LPARAM lp) {
  auto* c = reinterpret_cast<FindCtx*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != c->pid) return TRUE;
  wchar_t cls[64] = {0};
  GetClassNameW(w, cls, 64);
  if (lstrcmpW(cls, c->cls) != 0) return TRUE;
  if (c->visibleOnly && !IsWindowVisible(w)) return TRUE;
  c->found.push_back(w);
  return TRUE;
}
}  // namespace

HWND AppProcess::Frame() const {
  FindCtx c{pi_.dwProcessId, velmora::contracts::kAppFrameClass, false, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&c));
  return c.found.empty() ? nullptr : c.found.front();
}

std::vector<HWND> AppProcess::Windows(const wchar_t* className) const {
  FindCtx c{pi_.dwProcessId, className, true, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&c));
  return c.found;
}

int AppProcess::ThreadCount() const {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == pi_.dwProcessId) ++n;
  CloseHandle(snap);
  return n;
}

std::vector<DWORD> AppProcess::ThreadIds() const {
  std::vector<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == pi_.dwProcessId) ids.push_back(te.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

bool AppProcess::JoinThreadsBesides(const std::vector<DWORD>& before, int timeoutMs,
                                    size_t& running) const {
  const DWORD end = GetTickCount() + timeoutMs;
  running = 0;
  for (DWORD id : ThreadIds()) {
    if (std::find(before.begin(), before.end(), id) != before.end()) continue;
    // A thread that ended between the snapshot and here cannot be opened.
    HANDLE t = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!t) continue;
    const int left = static_cast<int>(end - GetTickCount());
    if (WaitForSingleObject(t, left > 0 ? left : 0) != WAIT_OBJECT_0) ++running;
    CloseHandle(t);
  }
  return running == 0;
}

void AppProcess::Kill() {
  if (pi_.hProcess) {
    if (Running()) {
      TerminateProcess(pi_.hProcess, 99);
      WaitForSingleObject(pi_.hProcess, 5000);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    pi_ = {};
  }
}

// HKCU "Software\<vendor>\<program base name>" of the program under test.
static std::wstring AppKeyPath() {
  const std::wstring exe = velmora::contracts::kAppExe;
  return std::wstring(L"Software\\") + velmora::contracts::kAppVendorKey + L"\\" + exe.substr(0, exe.rfind(L'.'));
}

void ClearSettings() {
  RegDeleteTreeW(HKEY_CURRENT_USER, AppKeyPath().c_str());
}

void StoreSetting(const wchar_t* section, const wchar_t* name, DWORD value) {
  std::wstring path = AppKeyPath() + L"\\" + section;
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }
}

void StoreSettingString(const wchar_t* section, const wchar_t* name, const std::wstring& value) {
  std::wstring path = AppKeyPath() + L"\\" + section;
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  }
}

std::wstring ReadSettingString(const wchar_t* section, const wchar_t* name) {
  wchar_t buf[1024] = {0};
  DWORD bytes = sizeof buf - sizeof(wchar_t);
  DWORD type = 0;
  const std::wstring path = AppKeyPath() + L"\\" + section;
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, &type, buf, &bytes) != ERROR_SUCCESS)
    return L"";
  return buf;
}

}  // namespace velmora::app::testing
