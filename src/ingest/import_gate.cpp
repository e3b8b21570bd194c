/*
 * Keeps one shared mutex per database file in a registry for the whole process; imports lock it
 * shared, a pause locks it alone.
 */
#include "ingest/import_gate.hpp"

#include <map>
#include <string>
#include <system_error>

namespace chiplore::ingest {
namespace {

namespace fs = std::filesystem;

// The gate of a database file, kept while someone holds it.
std::shared_ptr<std::shared_mutex> gate_for(const db::Database& db) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::shared_mutex>> registry;
  std::error_code ec;
  fs::path key = fs::absolute(db.path(), ec);
  if (ec) key = db.path();
  std::lock_guard lock(registry_mutex);
  // The registry holds weak pointers, so a gate dies with its last holder; its leftover entry is
  // dropped here at the next lookup.
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::shared_mutex>& slot = registry[key.lexically_normal().native()];
  std::shared_ptr<std::shared_mutex> gate = slot.lock();
  if (!gate) {
    gate = std::make_shared<std::shared_mutex>();
    slot = gate;
  }
  return gate;
}

}  // namespace

// gate_ is declared before lock_, so the lock is released before the mutex it refers to can be
// freed.
FileImportHold::FileImportHold(const db::Database& db) : gate_(gate_for(db)), lock_(*gate_) {}

std::optional<ImportPause> pause_file_imports(const db::Database& db) {
  std::shared_ptr<std::shared_mutex> gate = gate_for(db);
  std::unique_lock lock(*gate, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return ImportPause(std::move(gate), std::move(lock));
}

}  // namespace chiplore::ingest
