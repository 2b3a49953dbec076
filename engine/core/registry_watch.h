// RegistryWatch: one string value of one registry key, read again when the
// system says the key changed. Used for the "Vibrate for" choice that the
// application stores and the engine's playback worker follows.
//
// The decisions are here, so the native tests see them: a key that is not
// there yet (the application makes it at its first start) is looked for
// once a second; the change notification fires once, so it is asked for
// again before the value is read; a key whose notification cannot be asked
// for (deleted, or the system refuses) is still read, then closed and opened
// again at the next look, so a refused notification becomes a look once a
// second; a change of another value of the key, the same text again, is no
// change. A missing or unreadable value reads as "".
//
// Usage (on one thread, the playback worker):
//   RegistryWatch watch(key);
//   std::wstring text;
//   if (watch.Take(clock.NowUs(), text)) ParseRegistryText(text, choice);
#pragma once

#include <cstdint>
#include <string>

namespace velmora::engine {

// The platform's side: one key and one string value in it. The Windows
// shell (engine/win/registry_key_win.*) calls the registry; native tests
// implement it with a scripted key.
class WatchedKey {
 public:
  virtual ~WatchedKey() = default;
  // Opens the key for reading and change notification; false when it is not
  // there.
  virtual bool Open() = 0;
  // Asks to be told of the next change of a value of the open key; false
  // when the key was deleted or the system refuses.
  virtual bool Arm() = 0;
  // True once after a change that Arm asked for; never waits.
  virtual bool TakeSignal() = 0;
  // The value's text; false when it is missing, not a string, or cannot be
  // read.
  virtual bool Read(std::wstring& text) = 0;
  virtual void Close() = 0;
};

class RegistryWatch {
 public:
  // A missing key, or one without its notification, is opened again after
  // this.
  static constexpr uint64_t kReopenUs = 1000000;

  explicit RegistryWatch(WatchedKey& key) : key_(key) {}
  ~RegistryWatch();
  RegistryWatch(const RegistryWatch&) = delete;
  RegistryWatch& operator=(const RegistryWatch&) = delete;

  // True when the value may have changed since the last call (always on the
  // first); text is then the value, "" when it is missing or unreadable.
  bool Take(uint64_t nowUs, std::wstring& text);
  bool keyOpen() const { return open_; }

 private:
  void CloseKey();

  WatchedKey& key_;
  bool open_ = false;
  bool read_ = false;
  uint64_t reopenUs_ = 0;
  std::wstring text_;
};

}  // namespace velmora::engine
