#include "driver/core/sim/sim_host.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace velmora::driver::sim {

struct SimHost::Timer {
  DpcRoutine routine;
  void* context;
  std::atomic<bool> armed{false};
};

namespace {

struct SimSpin {
  std::atomic<uint32_t> taken;
};
static_assert(sizeof(SimSpin) <= sizeof(SpinLockStorage), "spin lock fits");
static_assert(sizeof(std::recursive_mutex) <= sizeof(MutexStorage), "mutex fits");
static_assert(sizeof(void*) <= sizeof(TimerStorage), "timer fits");

SimSpin* AsSpin(SpinLockStorage* s) { return reinterpret_cast<SimSpin*>(s->bytes); }
std::recursive_mutex* AsMutex(MutexStorage* m) { return reinterpret_cast<std::recursive_mutex*>(m->bytes); }

std::atomic<uintptr_t> g_nextThread{1};
thread_local uintptr_t t_thread = 0;

struct Handle {
  std::u16string path;
};

}  // namespace

SimHost::SimHost() {
  for (const char16_t* root : {u"\\Registry", u"\\Registry\\Machine", u"\\Registry\\Machine\\Software",
                               u"\\Registry\\Machine\\System", u"\\Registry\\Machine\\System\\CurrentControlSet",
                               u"\\Registry\\Machine\\System\\CurrentControlSet\\Services"})
    keys_[Fold(root)];
}

SimHost::~SimHost() {
  for (Timer* t : timers_) delete t;
}

std::u16string SimHost::Fold(const std::u16string& s) {
  std::u16string r = s;
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

uintptr_t SimHost::CurrentThread() {
  if (t_thread == 0) t_thread = g_nextThread.fetch_add(1);
  return t_thread;
}

void SimHost::InitSpinLock(SpinLockStorage* lock) { new (lock->bytes) SimSpin{{0}}; }

uint8_t SimHost::AcquireSpinLock(SpinLockStorage* lock) {
  SimSpin* s = AsSpin(lock);
  uint32_t expected = 0;
  while (!s->taken.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    expected = 0;
    std::this_thread::yield();
  }
  return 0;  // PASSIVE_LEVEL
}

void SimHost::ReleaseSpinLock(SpinLockStorage* lock, uint8_t oldIrql) {
  (void)oldIrql;
  AsSpin(lock)->taken.store(0, std::memory_order_release);
}

void SimHost::InitMutex(MutexStorage* mutex) { new (mutex->bytes) std::recursive_mutex(); }
void SimHost::WaitMutex(MutexStorage* mutex) { AsMutex(mutex)->lock(); }
void SimHost::ReleaseMutex(MutexStorage* mutex) { AsMutex(mutex)->unlock(); }

void SimHost::InitTimer(TimerStorage* timer, DpcRoutine routine, void* context) {
  Timer* t = new Timer;
  t->routine = routine;
  t->context = context;
  std::memcpy(timer->bytes, &t, sizeof t);
  std::lock_guard<std::mutex> g(timersLock_);
  timers_.push_back(t);
}

void SimHost::SetTimer(TimerStorage* timer, int64_t due100ns, uint32_t periodMs) {
  Timer* t;
  std::memcpy(&t, timer->bytes, sizeof t);
  lastDue_.store(due100ns);
  lastPeriod_.store(periodMs);
  timerSets_.fetch_add(1);
  t->armed.store(true);
}

bool SimHost::CancelTimer(TimerStorage* timer) {
  Timer* t;
  std::memcpy(&t, timer->bytes, sizeof t);
  timerCancels_.fetch_add(1);
  return t->armed.exchange(false);
}

void SimHost::FireTimers() {
  std::vector<Timer*> armed;
  {
    std::lock_guard<std::mutex> g(timersLock_);
    for (Timer* t : timers_)
      if (t->armed.load()) armed.push_back(t);
  }
  for (Timer* t : armed) t->routine(t->context);
}

uint32_t SimHost::ArmedTimers() {
  std::lock_guard<std::mutex> g(timersLock_);
  uint32_t n = 0;
  for (Timer* t : timers_) n += t->armed.load() ? 1 : 0;
  return n;
}

uint32_t SimHost::SetTimerResolution(uint32_t desired100ns, bool set) {
  std::lock_guard<std::mutex> g(timersLock_);
  resolution_.push_back({desired100ns, set});
  return desired100ns;
}

std::vector<SimHost::ResolutionCall> SimHost::ResolutionCalls() {
  std::lock_guard<std::mutex> g(timersLock_);
  return resolution_;
}

void* SimHost::AllocatePool(size_t bytes, uint32_t tag) {
  if (tag != kPoolTag) wrongTag_.store(true);
  if (failAll_.load()) return nullptr;
  uint32_t n = failIn_.load();
  while (n != 0 && !failIn_.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) return nullptr;
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  std::memset(p, 0xCD, bytes);  // pool memory is not zeroed
  allocations_.fetch_add(1);
  std::lock_guard<std::mutex> g(poolLock_);
  live_[p] = bytes;
  return p;
}

void SimHost::FreePool(void* p) {
  {
    std::lock_guard<std::mutex> g(poolLock_);
    if (live_.erase(p) != 1) throw std::logic_error("FreePool of a block not from the pool");
  }
  std::free(p);
}

size_t SimHost::LiveAllocations() {
  std::lock_guard<std::mutex> g(poolLock_);
  return live_.size();
}

void SimHost::PutValue(const std::u16string& key, const std::u16string& name, uint32_t type,
                       const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> g(regLock_);
  // Create the key and every parent, as a .reg import would.
  std::u16string k = Fold(key);
  for (size_t i = 1; i <= k.size(); ++i)
    if (i == k.size() || k[i] == u'\\') keys_[k.substr(0, i)];
  keys_[k].values[Fold(name)] = Value{type, data};
}

void SimHost::PutDword(const std::u16string& key, const std::u16string& name, uint32_t v) {
  PutValue(key, name, kRegDword,
           {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)});
}

bool SimHost::HasKey(const std::u16string& key) {
  std::lock_guard<std::mutex> g(regLock_);
  return keys_.count(Fold(key)) != 0;
}

bool SimHost::GetDword(const std::u16string& key, const std::u16string& name, uint32_t* v) {
  std::lock_guard<std::mutex> g(regLock_);
  auto k = keys_.find(Fold(key));
  if (k == keys_.end()) return false;
  auto it = k->second.values.find(Fold(name));
  if (it == k->second.values.end() || it->second.type != kRegDword || it->second.data.size() != 4) return false;
  const auto& d = it->second.data;
  *v = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
  return true;
}

void SimHost::FailOpen(const std::u16string& key, NtStatus status) {
  std::lock_guard<std::mutex> g(regLock_);
  openFailures_[Fold(key)] = status;
}

std::vector<SimHost::Write> SimHost::Writes() {
  std::lock_guard<std::mutex> g(regLock_);
  return writes_;
}

void SimHost::ClearWrites() {
  std::lock_guard<std::mutex> g(regLock_);
  writes_.clear();
}

size_t SimHost::OpenHandles() {
  std::lock_guard<std::mutex> g(regLock_);
  return openHandles_;
}

NtStatus SimHost::OpenKey(const char16_t* path, uint32_t access, KeyHandle* key) {
  (void)access;
  std::lock_guard<std::mutex> g(regLock_);
  const std::u16string k = Fold(path);
  auto f = openFailures_.find(k);
  if (f != openFailures_.end()) return f->second;
  if (!keys_.count(k)) return kStatusObjectNameNotFound;
  *key = new Handle{k};
  ++openHandles_;
  return kStatusSuccess;
}

NtStatus SimHost::CreateKey(const char16_t* path, uint32_t access, KeyHandle* key) {
  (void)access;
  std::lock_guard<std::mutex> g(regLock_);
  const std::u16string k = Fold(path);
  if (!keys_.count(k)) {
    const size_t cut = k.rfind(u'\\');
    if (cut == std::u16string::npos || cut == 0 || !keys_.count(k.substr(0, cut))) return kStatusObjectNameNotFound;
    keys_[k];
  }
  *key = new Handle{k};
  ++openHandles_;
  return kStatusSuccess;
}

NtStatus SimHost::QueryValuePartial(KeyHandle key, const char16_t* name, void* buffer, uint32_t length,
                                    uint32_t* resultLength) {
  std::lock_guard<std::mutex> g(regLock_);
  auto* h = static_cast<Handle*>(key);
  auto k = keys_.find(h->path);
  if (k == keys_.end()) return kStatusObjectNameNotFound;
  auto it = k->second.values.find(Fold(name));
  if (it == k->second.values.end()) return kStatusObjectNameNotFound;
  const Value& v = it->second;
  const uint32_t need = kPartialInfoHeader + static_cast<uint32_t>(v.data.size());
  *resultLength = need;
  if (length < kPartialInfoHeader) return kStatusBufferTooSmall;
  uint32_t head[3] = {0, v.type, static_cast<uint32_t>(v.data.size())};
  std::memcpy(buffer, head, sizeof head);
  const uint32_t room = length - kPartialInfoHeader;
  if (!v.data.empty())
    std::memcpy(static_cast<uint8_t*>(buffer) + kPartialInfoHeader, v.data.data(),
                v.data.size() < room ? v.data.size() : room);
  return need <= length ? kStatusSuccess : kStatusBufferOverflow;
}

NtStatus SimHost::SetValue(KeyHandle key, const char16_t* name, uint32_t type, const void* data, uint32_t length) {
  std::lock_guard<std::mutex> g(regLock_);
  auto* h = static_cast<Handle*>(key);
  const auto* b = static_cast<const uint8_t*>(data);
  keys_[h->path].values[Fold(name)] = Value{type, std::vector<uint8_t>(b, b + length)};
  uint32_t v = 0;
  if (length == 4) std::memcpy(&v, data, 4);
  writes_.push_back({h->path, Fold(name), v});
  return kStatusSuccess;
}

void SimHost::CloseKey(KeyHandle key) {
  std::lock_guard<std::mutex> g(regLock_);
  delete static_cast<Handle*>(key);
  --openHandles_;
}

// ------------------------------------------------------------ SimPortStream

void SimPortStream::Write(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  if (limit_ + bytes.size() > buffer_.size()) throw std::length_error("client buffer full");
  std::memcpy(buffer_.data() + limit_, bytes.data(), bytes.size());
  limit_ += bytes.size();
}

void SimPortStream::OfferRoom(size_t bytes) {
  std::lock_guard<std::mutex> g(lock_);
  if (limit_ + bytes > buffer_.size()) throw std::length_error("client buffer full");
  limit_ += bytes;
}

std::vector<uint8_t> SimPortStream::Captured() {
  std::lock_guard<std::mutex> g(lock_);
  return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(releasedPrefix_));
}

size_t SimPortStream::HandedOut() {
  std::lock_guard<std::mutex> g(lock_);
  return offset_;
}

size_t SimPortStream::Released() {
  std::lock_guard<std::mutex> g(lock_);
  return releasedPrefix_;
}

std::vector<uint64_t> SimPortStream::ReleasedTags() {
  std::lock_guard<std::mutex> g(lock_);
  return releasedTags_;
}

NtStatus SimPortStream::GetMapping(uint64_t tag, uint64_t* physical, uint8_t** virtualAddress, uint32_t* byteCount,
                                   uint32_t* flags) {
  mappingCalls_.fetch_add(1);
  std::lock_guard<std::mutex> g(lock_);
  if (fail_.load() || offset_ >= limit_) return kStatusUnsuccessful;
  const size_t n = std::min<size_t>(piece_, limit_ - offset_);
  *physical = offset_;
  *virtualAddress = buffer_.data() + offset_;
  *byteCount = static_cast<uint32_t>(n);
  *flags = 0;
  pieces_.push_back({tag, offset_, static_cast<uint32_t>(n), false});
  offset_ += n;
  return kStatusSuccess;
}

NtStatus SimPortStream::ReleaseMapping(uint64_t tag) {
  std::lock_guard<std::mutex> g(lock_);
  releasedTags_.push_back(tag);
  for (size_t i = scan_; i < pieces_.size(); ++i)
    if (pieces_[i].tag == tag && !pieces_[i].released) {
      pieces_[i].released = true;
      break;
    }
  // The client sees its buffer back in order.
  while (scan_ < pieces_.size() && pieces_[scan_].released) {
    releasedPrefix_ = pieces_[scan_].offset + pieces_[scan_].size;
    ++scan_;
  }
  return kStatusSuccess;
}

}  // namespace velmora::driver::sim
