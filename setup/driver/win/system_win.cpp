#include "setup/driver/win/system_win.h"

#include <vector>

namespace velmora::setup {

std::wstring WindowsFolder() {
  wchar_t buf[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  std::wstring s(buf, n < MAX_PATH ? n : 0);
  if (!s.empty() && s.back() != L'\\') s += L'\\';
  return s;
}

std::wstring DriversFolder() {
  wchar_t buf[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  std::wstring s(buf, n < MAX_PATH ? n : 0);
  if (!s.empty() && s.back() != L'\\') s += L'\\';
  return s + L"drivers\\";
}

std::wstring ModuleFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    buf.resize(buf.size() * 2);
  }
}

bool FileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart < (16 << 20);  // an .inf is small
  if (ok) {
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(h);
  return ok;
}

DWORD DeleteFileNow(const std::wstring& path, bool& rebootRequired) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path.c_str())) return ERROR_SUCCESS;
  DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) {
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      rebootRequired = true;
      return ERROR_SUCCESS;
    }
  }
  return e;
}

namespace {
std::wstring FormatSystem(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring s = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  return s;
}
}  // namespace

std::wstring SystemErrorText(DWORD code) {
  std::wstring s = FormatSystem(code);
  if (s.empty() && (code & 0xE0000000u) == 0xE0000000u)  // APPLICATION_ERROR_MASK | ERROR_SEVERITY_ERROR
    s = FormatSystem(0x800F0000u | (code & 0xFFFFu));      // HRESULT_FROM_SETUPAPI
  return s;
}

bool IsElevated() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    if (ok) return elevation.TokenIsElevated != 0;
  }
  // No elevation on this system: a member of the administrators counts.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins))
    return false;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
  FreeSid(admins);
  return member != FALSE;
}

bool IsWow64() {
#ifdef _WIN64
  return false;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

namespace {
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : h_(h) {}
  ~ScHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};
}  // namespace

bool ServiceExists(const std::wstring& name) {
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) return false;
  ScHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
  return service.get() != nullptr;
}

DWORD DeleteServiceNamed(const std::wstring& name) {
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) return GetLastError();
  ScHandle service(OpenServiceW(manager.get(), name.c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service.get()) {
    DWORD e = GetLastError();
    return e == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : e;
  }
  SERVICE_STATUS status = {};
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);  // a driver that never loaded is not running
  if (!DeleteService(service.get())) {
    DWORD e = GetLastError();
    return e == ERROR_SERVICE_MARKED_FOR_DELETE ? ERROR_SUCCESS : e;
  }
  return ERROR_SUCCESS;
}

}  // namespace velmora::setup
