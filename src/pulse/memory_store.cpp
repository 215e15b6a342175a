#include "pulse/memory_store.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/files.hpp"
#include "core/random_token.hpp"

namespace corvane::pulse {

namespace {

namespace fs = std::filesystem;

// Bound into every seal together with the store id: a file sealed for one
// account does not open as another's.
constexpr std::string_view kEntropyText = "com.corvane.pulse-memories.v1";
static_assert(kEntropyText.size() == 29);

constexpr std::string_view kCannotWrite = "Cannot write Pulse memories";

bool is_hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// One save of a store at a time, across processes: an exclusive, non-blocking
// flock on "<store>.lock" beside it. The lock file itself stays.
class SaveLock {
 public:
  explicit SaveLock(const fs::path& store) {
    const fs::path path = store.string() + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SaveLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the flock
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// With the save lock held no other save of this store runs, so every
// temporary file of the store's name was left by a save that was killed.
void remove_leftovers(const fs::path& store) {
  const std::string name = store.filename().string();
  const std::string own_prefix = name + ".";
  std::error_code ec;
  for (fs::directory_iterator it(store.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const bool fixed = entry == name + ".tmp";
    const bool unique = entry.size() == own_prefix.size() + 6 + 4 && entry.starts_with(own_prefix) &&
                        entry.ends_with(".tmp");
    if (fixed || unique) ::unlink(it->path().c_str());
  }
}

}  // namespace

std::string store_id_for_subject(std::string_view subject) {
  const std::string text = "cv-pulse-v1:" + std::string(subject);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return to_hex(digest, sizeof digest);
}

Result<std::string> protect_pulse_memories(platform::DataProtector& protector, std::string_view bytes,
                                           std::string_view store_id, Protection direction) {
  if (bytes.empty() || bytes.size() > kMaxProtectedBytes) return fail("Pulse memory size invalid");
  const std::string entropy = std::string(kEntropyText) + std::string(store_id);
  auto out = direction == Protection::Protect ? protector.protect(bytes, entropy) : protector.unprotect(bytes, entropy);
  if (!out) return fail(std::string(kUnlockFailed));
  if (out->empty() || out->size() > kMaxProtectedBytes) return fail("Pulse memory size invalid");
  return out;
}

Result<OpenStore> open_pulse_memories(const fs::path& data_folder, const json& access,
                                      std::shared_ptr<platform::DataProtector> protector) {
  auto subject = access.is_object() ? access.find("subject") : access.end();
  if (!access.is_object() || subject == access.end() || !subject->is_string()) return fail("Invalid account");
  const std::string id = store_id_for_subject(subject->get_ref<const std::string&>());
  if (data_folder.empty()) return fail("Pulse storage unavailable");
  return load_pulse_memories(data_folder / kMemoryFolder, id, std::move(protector));
}

Result<OpenStore> load_pulse_memories(const fs::path& folder, std::string_view store_id,
                                      std::shared_ptr<platform::DataProtector> protector) {
  if (!is_hex64(store_id)) return fail("Invalid memory account");
  OpenStore store{folder / (std::string(store_id) + std::string(kStoreExtension)), std::string(store_id), {},
                  std::move(protector)};
  // The key is fetched now, outside every lock, so that later saves never wait for it.
  if (!store.protector || !store.protector->prepare()) return fail(std::string(kUnlockFailed));

  auto bytes = read_file_capped(store.file, kMaxProtectedBytes);
  if (!bytes) {
    if (bytes.error() == "missing") return store;
    if (bytes.error() == "too large") return fail("Pulse memory size invalid");
    return fail("Cannot read Pulse memories");
  }
  auto plain = protect_pulse_memories(*store.protector, *bytes, store.store_id, Protection::Unprotect);
  if (!plain) return fail(plain.error());

  auto parsed = parse_strict_json(*plain);
  if (!parsed) return fail("Invalid Pulse memories");
  auto envelope = envelope_from_json(*parsed);
  if (!envelope) return fail("Invalid Pulse memories");

  const Data& d = envelope->data;
  bool valid = envelope->version == 1 && envelope->subject == store.store_id && d.memories.size() <= kMaxMemories &&
               d.blocked.size() <= kMaxBlocked;
  for (const std::string& b : d.blocked) valid = valid && is_hex64(b);
  if (!valid) return fail("Invalid Pulse memory account or limits");
  store.data = std::move(envelope->data);
  return store;
}

Status save_pulse_memories(OpenStore& store, Data data) {
  std::string text;
  try {
    text = envelope_to_json(Envelope{1, store.store_id, data}).dump();
  } catch (const json::exception&) {  // a text that is not UTF-8
    return fail("Cannot save Pulse memories");
  }
  if (!store.protector) return fail(std::string(kUnlockFailed));
  auto blob = protect_pulse_memories(*store.protector, text, store.store_id, Protection::Protect);
  if (!blob) return fail(blob.error());

  const fs::path folder = store.file.parent_path();
  if (folder.empty()) return fail("Invalid memory path");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Cannot create memory directory");

  SaveLock lock(store.file);
  if (!lock.held()) return fail(std::string(kCannotWrite));
  remove_leftovers(store.file);
  switch (write_file_atomic_step(store.file, *blob)) {
    case WriteStep::Done: break;
    case WriteStep::Create:
    case WriteStep::Write: return fail(std::string(kCannotWrite));
    case WriteStep::Flush: return fail("Cannot save Pulse memories");
    case WriteStep::Replace: return fail("Cannot replace Pulse memories");
  }
  store.data = std::move(data);
  return {};
}

Status store_pulse_preferences(OpenStore& store, const Preferences& preferences) {
  Data copy = store.data;
  copy.preferences = preferences;
  return save_pulse_memories(store, std::move(copy));
}

Status clear_pulse_history(OpenStore& store) {
  Data copy = store.data;
  copy.memories.clear();
  return save_pulse_memories(store, std::move(copy));
}

Status block_pulse_peer(OpenStore& store, std::string_view subject) {
  if (!is_hex64(subject)) return fail("Invalid member");
  const std::string member(subject);
  if (store.data.blocked.size() >= kMaxBlocked && !store.data.blocked.contains(member))
    return fail("Block list is full");
  Data copy = store.data;
  copy.blocked.insert(member);
  return save_pulse_memories(store, std::move(copy));
}

bool memory_stores_exist(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kStoreExtension.size() && name.ends_with(kStoreExtension)) return true;
  }
  return false;
}

}  // namespace corvane::pulse
