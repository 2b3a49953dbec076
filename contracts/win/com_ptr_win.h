// One owned reference to a COM interface, for every Windows shell of ours:
// released once, when the owner is reset, assigned over or destroyed, and
// never copied (a second owner would release it twice). Where a reference
// must go at a given moment (before the apartment ends, after a stream is
// stopped), the code says so with reset(); everywhere else the owner's end
// lets go of it. Freestanding (it asks of T only Release()), so the kernel
// glue's interfaces use it as well as the user-mode programs'.
#pragma once

namespace velmora::contracts {

template <class T>
class ComPtr {
 public:
  // What a creation call filled in out(), or an explicit `new` object's
  // first reference, is kept by the pointer; `ComPtr(p)` takes over that
  // one reference and adds none.
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Lets go of the reference held (if any) and keeps p's.
  void reset(T* p = nullptr) {
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  // Hands the reference over to the caller, who releases it.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

  // For a call that hands out a reference: `T**` or `void**`. The one held
  // before is let go first, so a pointer reused for a second call never
  // leaks the first one's.
  class Out {
   public:
    explicit Out(T*& p) : p_(p) {}
    operator T**() const { return &p_; }
    operator void**() const { return reinterpret_cast<void**>(&p_); }

   private:
    T*& p_;
  };
  Out out() {
    reset();
    return Out(p_);
  }

 private:
  T* p_ = nullptr;
};

}  // namespace velmora::contracts
