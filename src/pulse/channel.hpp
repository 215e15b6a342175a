#pragma once
// A bounded queue between threads whose senders never wait: a send, or a
// reservation of a place, fails at once when the queue is full or its receiver
// has ended. The receiver takes without waiting, and learns "closed" once every
// sender (and every reservation) is gone and nothing is queued.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane::pulse {

enum class SendOutcome { Sent, Full, Closed };

template <class T>
class Channel {
  struct Core {
    explicit Core(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::deque<T> queue;
    std::size_t capacity;
    std::size_t reserved = 0;  // places held by reservations not yet used
    std::size_t senders = 0;
    bool receiver = true;
  };

 public:
  class Permit;
  class Receiver;

  class Sender {
   public:
    Sender(const Sender& o) : core_(o.core_) { join(); }
    Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
    Sender& operator=(Sender o) noexcept {
      std::swap(core_, o.core_);
      return *this;
    }
    ~Sender() {
      if (!core_) return;
      std::lock_guard<std::mutex> l(core_->mutex);
      --core_->senders;
    }

    SendOutcome try_send(T message) {
      std::lock_guard<std::mutex> l(core_->mutex);
      SendOutcome why = refusal();
      if (why == SendOutcome::Sent) core_->queue.push_back(std::move(message));
      return why;
    }

    // Whether this sender feeds that receiver.
    bool feeds(const Receiver& receiver) const { return core_ == receiver.core_; }

    // Holds one place; the permit sends into it, or gives it back when dropped.
    std::optional<Permit> reserve(SendOutcome* refused = nullptr) {
      {
        std::lock_guard<std::mutex> l(core_->mutex);
        SendOutcome why = refusal();
        if (why != SendOutcome::Sent) {
          if (refused) *refused = why;
          return std::nullopt;
        }
        ++core_->reserved;
      }
      return Permit(*this);
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Core> core) : core_(std::move(core)) { join(); }
    void join() {
      std::lock_guard<std::mutex> l(core_->mutex);
      ++core_->senders;
    }
    // Sent when there is room; the caller holds the lock.
    SendOutcome refusal() const {
      if (!core_->receiver) return SendOutcome::Closed;
      if (core_->queue.size() + core_->reserved >= core_->capacity) return SendOutcome::Full;
      return SendOutcome::Sent;
    }
    std::shared_ptr<Core> core_;
  };

  class Permit {
   public:
    Permit(Permit&& o) noexcept : sender_(std::move(o.sender_)), held_(std::exchange(o.held_, false)) {}
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    Permit& operator=(Permit&&) = delete;
    ~Permit() { give_back(); }

    // Uses the place; the message is dropped when the receiver has ended since.
    void send(T message) {
      if (!held_) return;
      held_ = false;
      std::lock_guard<std::mutex> l(sender_.core_->mutex);
      --sender_.core_->reserved;
      if (sender_.core_->receiver) sender_.core_->queue.push_back(std::move(message));
    }

   private:
    friend class Sender;
    explicit Permit(const Sender& sender) : sender_(sender) {}
    void give_back() {
      if (!held_) return;
      held_ = false;
      std::lock_guard<std::mutex> l(sender_.core_->mutex);
      --sender_.core_->reserved;
    }
    Sender sender_;  // keeps the channel open while the place is held
    bool held_ = true;
  };

  class Receiver {
   public:
    Receiver(Receiver&& o) noexcept : core_(std::move(o.core_)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver& operator=(Receiver&&) = delete;
    ~Receiver() {
      if (!core_) return;
      std::deque<T> dropped;  // released after the lock
      std::lock_guard<std::mutex> l(core_->mutex);
      core_->receiver = false;
      dropped.swap(core_->queue);
    }

    struct Taken {
      std::optional<T> message;
      bool closed = false;  // no message, and none can come any more
    };

    Taken try_recv() {
      std::lock_guard<std::mutex> l(core_->mutex);
      Taken t;
      if (!core_->queue.empty()) {
        t.message.emplace(std::move(core_->queue.front()));
        core_->queue.pop_front();
      } else {
        t.closed = core_->senders == 0;
      }
      return t;
    }

   private:
    friend class Channel;
    friend class Sender;
    explicit Receiver(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
  };

  static std::pair<Sender, Receiver> make(std::size_t capacity) {
    auto core = std::make_shared<Core>(capacity);
    return {Sender(core), Receiver(core)};
  }
};

}  // namespace corvane::pulse
