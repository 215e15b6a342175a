#pragma once
// The per-account Pulse memory store: one protected file per account in the
// folder "pulse-memories", read whole when opened and rewritten whole after
// every change. Within a process callers decide what they hold; a save
// takes the store's lock across processes and merges with the file.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"
#include "system/protection/data_protector.hpp"
#include "pulse/memory_records.hpp"

namespace corvane::pulse {

inline constexpr std::string_view kMemoryFolder = "pulse-memories";
inline constexpr std::string_view kStoreExtension = ".dpapi";
inline constexpr std::size_t kMaxMemories = 200;
inline constexpr std::size_t kMaxBlocked = 1000;
inline constexpr std::size_t kMaxProtectedBytes = 524'288;

inline constexpr std::string_view kUnlockFailed = "The system could not unlock Pulse memories";

struct OpenStore {
  std::filesystem::path file;
  std::string store_id;
  Data data;
  std::shared_ptr<protection::DataProtector> protector;  // the key the file is sealed with
};

// SHA-256 of "cv-pulse-v1:" and the access reply's subject, 64 lower-case digits.
std::string store_id_for_subject(std::string_view subject);

// The access reply's "subject" names the store in "<data folder>/pulse-memories";
// an empty data folder means it could not be found.
Result<OpenStore> open_pulse_memories(const std::filesystem::path& data_folder, const json& access,
                                      std::shared_ptr<protection::DataProtector> protector);

// The store named by the id (64 hexadecimal digits, used as given). A missing
// file opens empty and creates nothing.
Result<OpenStore> load_pulse_memories(const std::filesystem::path& folder, std::string_view store_id,
                                      std::shared_ptr<protection::DataProtector> protector);

// Replaces the file and then the open store's data; any failure leaves both.
// What another copy of the program saved since this store was read stays:
// under the store's lock ("<store>.lock") the new data is merged by memory
// id with the file as it is now. A memory or blocked member that this data
// drops against the open store stays dropped, one it changes takes the
// change, the rest of the file is kept; memories stay in order of arrival
// ("at"), the newest 200 kept. Preferences this data changes win, else the
// file's. A merged block list over 1,000 fails with "Block list is full".
Status save_pulse_memories(OpenStore& store, Data data);
Status store_pulse_preferences(OpenStore& store, const Preferences& preferences);
Status clear_pulse_history(OpenStore& store);
// The subject is kept as given: the same digits in another case are another member.
Status block_pulse_peer(OpenStore& store, std::string_view subject);

enum class Protection { Protect, Unprotect };
Result<std::string> protect_pulse_memories(protection::DataProtector& protector, std::string_view bytes,
                                           std::string_view store_id, Protection direction);

// Whether the folder holds any store file (the key source asks before it
// makes a new key).
bool memory_stores_exist(const std::filesystem::path& folder);

}  // namespace corvane::pulse
