#pragma once
// A value that can only be reached through its lock. A guard released while
// an exception unwinds poisons the value: every later taker is told, and each
// caller decides what that means for it (a sentence, or skipping its round).
// A holder may also wait, without the lock, until another holder leaves the
// value in a state it waits for.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace corvane {

template <class T>
class Guarded {
  // A holder inside wait, listed (under mutex_) for the releases to look at.
  struct Waiter {
    bool (*ready)(const void* condition, const T& value);
    const void* condition;
    Waiter* next;
  };

 public:
  class Lock {
   public:
    Lock(Lock&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (!owner_ || !lock_.owns_lock()) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      // Every release looks at the waiters' conditions, so that no holder has
      // to know who waits for its change, and nobody wakes for nothing.
      owner_->wake_ready_waiters();
    }
    // True when an earlier holder failed while holding the lock.
    bool poisoned() const { return owner_->poisoned_; }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the value as left in an unknown state by this holder.
    void poison() { owner_->poisoned_ = true; }
    // Gives the lock up until ready(value) holds, or stop is requested; holds
    // it again on return. False when stopped before ready, or when a holder
    // left the value poisoned. Each later release calls ready under the lock,
    // on the releasing thread: it must be quick and must not throw.
    template <class Ready>
    bool wait(std::stop_token stop, Ready ready) {
      Waiter self{[](const void* r, const T& v) -> bool { return (*static_cast<const Ready*>(r))(v); }, &ready,
                  owner_->waiters_};
      owner_->waiters_ = &self;
      struct Unlist {
        Guarded& owner;
        Waiter& self;
        ~Unlist() {
          Waiter** link = &owner.waiters_;
          while (*link != &self) link = &(*link)->next;
          *link = self.next;
        }
      } unlist{*owner_, self};
      const bool got = owner_->released_.wait(lock_, stop, [&] { return owner_->poisoned_ || ready(owner_->value_); });
      return got && !owner_->poisoned_;
    }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner) : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Guarded* owner, std::unique_lock<std::mutex> held)
        : owner_(owner), lock_(std::move(held)), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  template <class... A>
  explicit Guarded(std::in_place_t, A&&... args) : value_(std::forward<A>(args)...) {}
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Lock lock() { return Lock(this); }
  // The lock when it is free right now, else nothing. Not for a thread that
  // holds it already.
  std::optional<Lock> try_lock() {
    std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) return std::nullopt;
    return Lock(this, std::move(held));
  }

  // Runs f on the value unless the lock is poisoned; returns false then.
  template <class F>
  bool with(F&& f) {
    Lock l = lock();
    if (l.poisoned()) return false;
    f(*l);
    return true;
  }

 private:
  void wake_ready_waiters() {
    for (const Waiter* w = waiters_; w != nullptr; w = w->next) {
      if (poisoned_ || w->ready(w->condition, value_)) {
        released_.notify_all();
        return;
      }
    }
  }

  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
  Waiter* waiters_ = nullptr;  // under mutex_
  std::condition_variable_any released_;
};

}  // namespace corvane
