// The Windows device access against what Wine provides: no kernel-streaming
// audio filters, a real ksuser.dll, the system's error texts; and the
// synchronous requests on an overlapped handle (a named pipe stands in for a
// pin: it answers a device request of its own).
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

#include "repeater/core/error_report.h"
#include "repeater/win/ks_access_win.h"
#include "repeater/win/ks_requests_win.h"

namespace velmora::repeater {
namespace {

TEST(WinKsAccess, ListsOnlyUsableFiltersWithinLimits) {
  WinKsAccess ks;
  for (int dir : {kInput, kOutput}) {
    for (const DeviceEntry& d : ks.ListDevices(dir)) {
      EXPECT_LE(d.name.size(), 259u);
      EXPECT_LE(d.path.size(), 259u);
      EXPECT_FALSE(d.path.empty());
      EXPECT_EQ(d.name.find("  "), std::string::npos);  // blanks collapsed
    }
  }
}

TEST(WinKsAccess, LoadsKsUserAtEveryStart) {
  WinKsAccess ks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ks.Load()) << ks.LastReport();
    EXPECT_NE(GetModuleHandleA("ksuser.dll"), nullptr);
    ks.Unload();
  }
}

TEST(WinKsAccess, MissingFilterFailsWithItsText) {
  WinKsAccess ks;
  ASSERT_TRUE(ks.Load());
  DeviceEndpoint ep;
  ep.direction = kOutput;
  ep.word = "output";
  WaveFormatExtensible f{};
  EXPECT_FALSE(ks.OpenEndpoint(ep, "\\\\?\\no#such#filter", f));
  EXPECT_EQ(ks.LastReport().rfind("Cannot open filter device (0/", 0), 0u) << ks.LastReport();
  EXPECT_EQ(ep.pin, nullptr);
  EXPECT_EQ(ep.filter, nullptr);
}

TEST(WinKsAccess, ErrorTextsKeepTheLastError) {
  WinKsAccess ks;
  SetLastError(1234);
  const std::string t = ks.ErrorText(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(t.rfind("0/5 - ", 0), 0u) << t;
  EXPECT_GT(t.size(), 6u);
  EXPECT_NE(t.back(), ' ');
  EXPECT_EQ(t.find('\n'), std::string::npos);
  EXPECT_EQ(ks.ErrorText(kErrNoPin), "u99/1 - No appropriate pin found");
  EXPECT_EQ(ks.ErrorText(kErrSyncCompletion), "u99/2 - Overlapped DeviceIoControl returned TRUE");
}

// A connected pipe whose server end is overlapped, holding five bytes.
class PipeWithData : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = "\\\\.\\pipe\\velmora_ks_requests_" + std::to_string(GetCurrentProcessId());
    server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                               4096, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    client_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client_, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(client_, "hello", 5, &n, nullptr));
    ASSERT_EQ(n, 5u);
  }
  void TearDown() override {
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  // The pipe's peek request: what is waiting, without taking it.
  static bool Peek(KsRequests& r) {
    struct {
      ULONG state, available, messages, messageLength;
      char data[8];
    } answer;
    std::memset(&answer, 0, sizeof answer);
    DWORD got = 0;
    const DWORD kPeek = CTL_CODE(FILE_DEVICE_NAMED_PIPE, 3, METHOD_BUFFERED, FILE_READ_DATA);
    return r.Ioctl(kPeek, nullptr, 0, &answer, sizeof answer, &got) && answer.available == 5 &&
           std::memcmp(answer.data, "hello", 5) == 0;
  }
  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE client_ = INVALID_HANDLE_VALUE;
};

TEST_F(PipeWithData, OneEventServesEveryRequestOnAHandle) {
  const uint32_t before = KsRequests::EventsCreated();
  {
    KsRequests pin(server_);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Peek(pin)) << "request " << i << ", error " << GetLastError();
  }
  EXPECT_EQ(KsRequests::EventsCreated() - before, 1u);
  KsRequests other(server_);  // a second pin has its own
  EXPECT_TRUE(Peek(other));
  EXPECT_EQ(KsRequests::EventsCreated() - before, 2u);
}

TEST_F(PipeWithData, TheWindowAndTheThreadTakeTurns) {
  KsRequests pin(server_);
  struct Worker {
    KsRequests* pin;
    LONG failures = 0;
    static DWORD WINAPI Run(void* p) {
      Worker& w = *static_cast<Worker*>(p);
      for (int i = 0; i < 500; ++i)
        if (!Peek(*w.pin)) ++w.failures;
      return 0;
    }
  } a{&pin}, b{&pin};
  const uint32_t before = KsRequests::EventsCreated();
  HANDLE ta = CreateThread(nullptr, 0, &Worker::Run, &a, 0, nullptr);
  HANDLE tb = CreateThread(nullptr, 0, &Worker::Run, &b, 0, nullptr);
  ASSERT_TRUE(ta && tb);
  WaitForSingleObject(ta, INFINITE);
  WaitForSingleObject(tb, INFINITE);
  CloseHandle(ta);
  CloseHandle(tb);
  EXPECT_EQ(a.failures + b.failures, 0);
  EXPECT_EQ(KsRequests::EventsCreated() - before, 1u);
}

TEST_F(PipeWithData, ARefusedRequestKeepsItsErrorAndTheNextOneWorks) {
  KsRequests pin(server_);
  KsProperty p = MakeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_POSITION, KSPROPERTY_TYPE_GET);
  KsAudioPosition pos;
  SetLastError(0);
  EXPECT_FALSE(pin.Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, &pos, sizeof pos, nullptr));
  const DWORD e = GetLastError();
  EXPECT_NE(e, 0u);
  EXPECT_NE(e, static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_TRUE(Peek(pin));
}

TEST(WinKsAccess, AClosedEndpointMakesNoRequest) {
  WinKsAccess ks;
  DeviceEndpoint ep;
  KsAudioPosition pos;
  const uint32_t before = KsRequests::EventsCreated();
  EXPECT_FALSE(ks.SetPinState(ep, KSSTATE_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ks.GetPinPosition(ep, pos));
  EXPECT_EQ(KsRequests::EventsCreated(), before);
}

}  // namespace
}  // namespace velmora::repeater
