#include "system/protection/libsecret_key_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::protection {

namespace {

constexpr const char* kPurposeKey = "purpose";
constexpr const char* kPurpose = "pulse-memories";

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct SchemaUnref {
  void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

std::unique_ptr<SecretSchema, SchemaUnref> make_schema(const std::string& name) {
  return std::unique_ptr<SecretSchema, SchemaUnref>(
      secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, kPurposeKey, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

std::unique_ptr<GHashTable, TableUnref> make_attributes() {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, nullptr);
  g_hash_table_insert(t, const_cast<char*>(kPurposeKey), const_cast<char*>(kPurpose));
  return std::unique_ptr<GHashTable, TableUnref>(t);
}

// Cancels every call made with it once the bound has passed: a service that
// owns its name but never answers would hold each call for the bus's own
// 25 s instead.
class Bound {
 public:
  explicit Bound(std::chrono::milliseconds limit)
      : cancel_(g_cancellable_new()), timer_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancel_);
        }) {}
  ~Bound() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    timer_.join();
    g_object_unref(cancel_);
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  GCancellable* get() const { return cancel_; }

 private:
  GCancellable* cancel_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread timer_;  // last: it starts once the rest is set up
};

// The shared service proxy with a session open; nothing when no service answers.
Ref<SecretService> service(const Bound& bound) {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound.get(), &error);
  if (error) g_error_free(error);
  return Ref<SecretService>(s);
}

}  // namespace

LibsecretKeyStore::LibsecretKeyStore(std::string schema, std::string label, std::chrono::milliseconds bound)
    : schema_(std::move(schema)), label_(std::move(label)), bound_(bound) {}

SecretKeyStore::Lookup LibsecretKeyStore::lookup(ProtectionKey& key) {
  const Bound bound(bound_);
  Ref<SecretService> svc = service(bound);
  if (!svc) return Lookup::Unreachable;
  auto schema = make_schema(schema_);
  auto attributes = make_attributes();
  GError* error = nullptr;
  // Locked items come back too, without their secret: never unlocked here.
  GList* items = secret_service_search_sync(svc.get(), schema.get(), attributes.get(),
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                            bound.get(), &error);
  if (error) {
    g_error_free(error);
    return Lookup::Unreachable;
  }
  if (!items) return Lookup::Missing;
  // Every process picks the same item: the oldest, then by object path.
  std::vector<SecretItem*> sorted;
  for (GList* l = items; l; l = l->next) sorted.push_back(static_cast<SecretItem*>(l->data));
  std::sort(sorted.begin(), sorted.end(), [](SecretItem* a, SecretItem* b) {
    const guint64 ca = secret_item_get_created(a), cb = secret_item_get_created(b);
    if (ca != cb) return ca < cb;
    return std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a)), g_dbus_proxy_get_object_path(G_DBUS_PROXY(b))) < 0;
  });
  Lookup result = Lookup::Unreachable;
  SecretItem* first = sorted.front();
  if (!secret_item_get_locked(first)) {
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(first));
    gsize length = 0;
    const gchar* bytes = value ? secret_value_get(value.get(), &length) : nullptr;
    if (bytes && length == key.size()) {
      std::memcpy(key.data(), bytes, key.size());
      result = Lookup::Found;
    }
  }
  g_list_free_full(items, g_object_unref);
  return result;
}

bool LibsecretKeyStore::store(const ProtectionKey& key) {
  const Bound bound(bound_);
  Ref<SecretService> svc = service(bound);
  if (!svc) return false;
  GError* error = nullptr;
  // Creating a missing default collection, or unlocking one, would ask the user.
  Ref<SecretCollection> collection(
      secret_collection_for_alias_sync(svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, bound.get(),
                                       &error));
  if (error) g_error_free(error);
  if (!collection || secret_collection_get_locked(collection.get())) return false;
  auto schema = make_schema(schema_);
  auto attributes = make_attributes();
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(reinterpret_cast<const gchar*>(key.data()), static_cast<gssize>(key.size()),
                       "application/octet-stream"));
  error = nullptr;
  Ref<SecretItem> item(secret_item_create_sync(collection.get(), schema.get(), attributes.get(), label_.c_str(),
                                               value.get(), SECRET_ITEM_CREATE_NONE, bound.get(), &error));
  if (error) {
    g_error_free(error);
    return false;
  }
  return item != nullptr;
}

}  // namespace corvane::protection
