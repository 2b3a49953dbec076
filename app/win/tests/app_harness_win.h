// Runs the real velmoraMouse.exe (from a folder with the recording doubles
// or the real libraries) and watches it from outside: the call log the
// doubles write, its windows, its threads, and the feature reports it sends
// to a small in-test stand-in for the mouse simulator.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::app::testing {

// Reads the call log: one call a line.
std::vector<std::string> ReadLog(const std::wstring& path);

// Polls cond every 10 ms for up to timeoutMs.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs);

// Dispatches this thread's messages for ms milliseconds, so the windows a
// test owns answer while the hook or the program acts on them.
void Pump(int ms);

// A listening socket on 127.0.0.1 that accepts every connection and answers
// each 5-byte report with "accepted", recording it together with the number
// of lines the call log had at that moment.
class FakeMouse {
 public:
  struct Report {
    std::array<uint8_t, 5> bytes;
    size_t logLines;
  };
  explicit FakeMouse(std::wstring logPath);
  ~FakeMouse();
  uint16_t Port() const { return port_; }
  std::vector<Report> Reports();
  // Reports with the given command byte.
  std::vector<Report> ReportsOf(uint8_t command);
  // Waits, as the reports arrive, until `count` with this command byte have
  // come (true) or timeoutMs passed (false).
  bool WaitReportsOf(uint8_t command, size_t count, int timeoutMs);
  void Clear();

 private:
  void AcceptLoop();
  void Serve(SOCKET s);
  std::wstring logPath_;
  SOCKET listen_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> servers_;
  std::vector<SOCKET> clients_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Report> reports_;
};

// One run of the program from `folder` (which holds velmoraMouse.exe).
class AppProcess {
 public:
  // mousePort 0: no mouse at all; kInheritMouse: whatever VELMORA_MOUSE_SIM
  // this test was given (the real simulator of a script test).
  static constexpr int kInheritMouse = -1;
  AppProcess(std::wstring folder, std::wstring logPath, int mousePort);
  ~AppProcess();
  bool Start();
  // Start-up has pushed the settings (the log shows HC_SetAudioCapture) and
  // the frame exists.
  bool WaitStarted(int timeoutMs = 10000);
  // The frame exists and its message loop answers.
  bool WaitResponsive(int timeoutMs = 20000);
  bool WaitExit(int timeoutMs);
  bool Running() const;
  DWORD Pid() const { return pi_.dwProcessId; }
  DWORD ExitCode() const;
  HWND Frame() const;
  int ThreadCount() const;
  // Ids of the program's threads now.
  std::vector<DWORD> ThreadIds() const;
  // Joins every thread of the program that `before` does not name: true once
  // each has ended, false if one still runs after timeoutMs (`running` then
  // says how many).
  bool JoinThreadsBesides(const std::vector<DWORD>& before, int timeoutMs, size_t& running) const;
  // Visible top-level windows of the program with this class.
  std::vector<HWND> Windows(const wchar_t* className) const;
  void Kill();

 private:
  std::wstring folder_, logPath_;
  int port_;
  PROCESS_INFORMATION pi_{};
};

// Settings of a fresh profile, and stored values.
void ClearSettings();
void StoreSetting(const wchar_t* section, const wchar_t* name, DWORD value);
void StoreSettingString(const wchar_t* section, const wchar_t* name, const std::wstring& value);
// "" when missing or not a string.
std::wstring ReadSettingString(const wchar_t* section, const wchar_t* name);

}  // namespace velmora::app::testing
