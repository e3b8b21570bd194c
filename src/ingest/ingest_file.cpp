#include "ingest/ingest_file.hpp"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chiplore/white_space.hpp"
#include "db/import_log.hpp"
#include "db/store_hands.hpp"
#include "db/store_summary.hpp"
#include "hand_history_core/parser.hpp"
#include "ingest/hand_blocks.hpp"
#include "ingest/import_gate.hpp"
#include "ingest/stored_hand_builder.hpp"
#include "ingest/stored_hashes.hpp"
#include "tournament_summary_core/parser.hpp"
#include "tournament_summary_core/summary.hpp"

namespace chiplore::ingest {
namespace {

namespace fs = std::filesystem;

struct Stored {
  std::uint32_t hands = 0;
  std::uint32_t summaries = 0;
};

// Failures of one hand cost only that hand: the event is written at once,
// the text joins the file's errors.
void fail_hand(const db::Database& db, std::string_view path, std::string message, std::vector<std::string>& errors) {
  (void)db::add_import_event(db, kind_text(ImportFileKind::HandHistory), path, "error", message);
  errors.push_back(std::move(message));
}

// `stored` counts what was committed, also when a later batch fails; the
// event that tells of them is the caller's.
Result<void> import_hand_history(const db::Database& db, const fs::path& path, const std::string& path_str,
                                 const ReadRetry& retry, const Batching& batching, Stored& stored,
                                 std::optional<FileStamp>& as_read, std::vector<std::string>& errors) {
  FileStamp read{};
  auto text = read_file_with_retry(path, retry, &read);
  if (!text) return std::unexpected(std::move(text.error()));
  as_read = read;
  const std::vector<std::string_view> blocks = split_hand_blocks(*text);
  if (blocks.empty()) return fail("no PokerStars hand blocks found");

  // Blocks stored before with the same text are skipped by store_hands; they
  // are left out here already, saving their parse. A hand id that occurs more
  // than once in the file keeps every block, so the last one still wins.
  std::vector<std::optional<std::string_view>> ids;
  ids.reserve(blocks.size());
  for (const std::string_view block : blocks) ids.push_back(quick_hand_id(block));
  std::unordered_map<std::string_view, int> occurrences;
  for (const auto& id : ids) {
    if (id) ++occurrences[*id];
  }
  auto known_hashes = stored_source_hashes(db, ids);  // on failure every block is parsed

  // Ids of hands whose header is not the block's first line: such a hand may
  // share its id with a later block whose text is stored, which then has to
  // be stored again after it.
  std::unordered_set<std::string> late_ids;
  const std::size_t per_batch = std::max<std::size_t>(batching.hands, 1);
  std::vector<models::StoredHand> batch;
  batch.reserve(std::min(blocks.size(), per_batch));
  bool marked = false;
  auto store_batch = [&]() -> Result<void> {
    if (batch.empty()) return {};
    // Before the first commit: a file cut short from here on is imported again.
    if (!marked) {
      auto mark = db::upsert_file_import(db, path, kind_text(ImportFileKind::HandHistory), 0, 0,
                                         db::kLedgerImporting, std::nullopt);
      if (!mark) return std::unexpected(std::move(mark.error()));
      marked = true;
    }
    auto written = db::store_hands(db, batch);
    batch.clear();
    if (!written) return std::unexpected(std::move(written.error()));
    stored.hands += static_cast<std::uint32_t>(*written);
    if (batching.after_commit) batching.after_commit();
    return {};
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string_view block = blocks[i];
    if (known_hashes && (*known_hashes)[i] && occurrences[*ids[i]] == 1 &&
        (late_ids.empty() || !late_ids.contains(std::string(*ids[i]))) &&
        *(*known_hashes)[i] == hand_source_hash(block)) {
      continue;
    }
    hh::HandParser parser;
    auto parsed = hh::parse_hand(parser, block, /*compute_ev=*/false);
    if (!parsed) {
      fail_hand(db, path_str, "hand parse failed: " + parsed.error().message(), errors);
      continue;
    }
    auto hand = build_stored_hand(*parsed, block, path_str);
    if (!hand) {
      fail_hand(db, path_str, hand.error().message(), errors);
      continue;
    }
    if (!ids[i] || *ids[i] != hand->hand_id) late_ids.insert(hand->hand_id);
    batch.push_back(std::move(*hand));
    if (batch.size() == per_batch) {
      if (auto done = store_batch(); !done) return done;
    }
  }
  return store_batch();
}

Result<void> import_summary(const db::Database& db, const models::AppConfig& config, const fs::path& path,
                            const std::string& path_str, const ReadRetry& retry, Stored& stored,
                            std::optional<FileStamp>& as_read) {
  const std::string hero(unicode::trim(config.hero_name));
  if (hero.empty()) return fail("set the PokerStars player name before importing summaries");
  FileStamp read{};
  auto text = read_file_with_retry(path, retry, &read);
  if (!text) return std::unexpected(std::move(text.error()));
  as_read = read;
  const std::string json = tsum::parse_summary_json(*text, hero);
  auto summary = tsum::summary_from_json(json);
  if (!summary) {
    return std::unexpected(Error("summary parser returned invalid JSON: " + json, std::move(summary.error())));
  }
  if (path.has_filename()) summary->file_name = path_text(path.filename());
  else summary->file_name.reset();
  auto stored_json = tsum::summary_to_json(*summary);
  if (!stored_json) return std::unexpected(std::move(stored_json.error()));
  auto written = db::store_summary(db, *summary, path, *stored_json);
  if (!written) return std::unexpected(std::move(written.error()));
  stored.summaries = static_cast<std::uint32_t>(*written);
  if (stored.summaries >= 1) {
    auto event = db::add_import_event(db, kind_text(ImportFileKind::TournamentSummary), path_str, "ok",
                                      fmt::format("imported or updated {} tournament entries", stored.summaries));
    if (!event) return std::unexpected(std::move(event.error()));
  }
  return {};
}

std::optional<std::string> joined(const std::vector<std::string>& errors) {
  if (errors.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += "; ";
    out += errors[i];
  }
  return out;
}

}  // namespace

Result<void> record_file_import(const db::Database& db, const fs::path& path, ImportFileKind kind,
                                std::string_view status, const std::optional<std::string>& error,
                                const std::optional<FileStamp>& as_read) {
  auto now = current_stamp(path);
  const FileStamp stamp = now ? *now : as_read.value_or(FileStamp{});
  std::optional<std::string_view> error_text;
  if (error) error_text = *error;
  auto written = db::upsert_file_import(db, path, kind_text(kind), stamp.size, stamp.modified_ms, status, error_text);
  if (!written) return written;
  if (!now) return std::unexpected(std::move(now.error()));
  return {};
}

models::ImportSummary ingest_file(const db::Database& db, const models::AppConfig& config, const fs::path& path,
                                  ImportFileKind kind, ReadRetry retry, const Batching& batching) {
  return import_file(db, config, path, kind, std::move(retry), batching).summary;
}

FileImport import_file(const db::Database& db, const models::AppConfig& config, const fs::path& path,
                       ImportFileKind kind, ReadRetry retry, const Batching& batching) {
  FileImport out;
  models::ImportSummary& summary = out.summary;
  summary.files_seen = 1;
  if (!has_txt_extension(path)) return out;

  const FileImportHold hold(db);  // no clear or restore while the file is half stored
  const std::string path_str = path_text(path);
  std::vector<std::string> errors;
  Stored stored;
  std::optional<FileStamp> as_read;
  Result<void> done = [&]() -> Result<void> {
    try {
      return kind == ImportFileKind::HandHistory
                 ? import_hand_history(db, path, path_str, retry, batching, stored, as_read, errors)
                 : import_summary(db, config, path, path_str, retry, stored, as_read);
    } catch (const std::bad_alloc&) {
      // The file's text and hands went with the unwinding, so recording the
      // failure has the memory it needs, and the next file is tried.
      return fail("not enough memory to import this file");
    }
  }();
  // What was committed counts, also when a later step failed.
  if (stored.hands > 0) {
    auto event = db::add_import_event(db, kind_text(ImportFileKind::HandHistory), path_str, "ok",
                                      fmt::format("imported {} hands", stored.hands));
    if (!event && done) done = std::unexpected(std::move(event.error()));
  }
  summary.hands_imported = stored.hands;
  summary.summaries_imported = stored.summaries;
  summary.files_imported = stored.hands + stored.summaries != 0 ? 1 : 0;
  if (!done) {
    // The file failed as a whole: ledger row and event carry the outermost message.
    const std::string message = done.error().message();
    (void)record_file_import(db, path, kind, summary.files_imported == 1 ? db::kLedgerPartial : db::kLedgerError,
                             message, as_read);
    (void)db::add_import_event(db, kind_text(kind), path, "error", message);
    summary.errors.push_back(path_str + ": " + message);
    if (db::is_storage_failure(done.error())) out.storage_failure = message;
    return out;
  }

  const std::string_view status = errors.empty()                ? db::kLedgerOk
                                  : summary.files_imported == 1 ? db::kLedgerPartial
                                                                : db::kLedgerError;
  if (auto ledger = record_file_import(db, path, kind, status, joined(errors), as_read); !ledger) {
    errors.push_back(path_str + ": " + ledger.error().message());
    if (db::is_storage_failure(ledger.error())) out.storage_failure = ledger.error().message();
  }
  summary.errors = std::move(errors);
  return out;
}

}  // namespace chiplore::ingest
