/*
 * Fetches, checks and stores the three inputs one after another, then runs the chain only if their
 * joined hashes differ from those of the last successful analysis. fetch_source fills the input
 * cache as it goes, so a round that fails later still leaves the accepted files and entries
 * behind. Rows and signature change together once the chain has succeeded, so a failed analysis is
 * tried again next round even with the same files.
 */
#include "coronal_local/round.hpp"

#include <cstdlib>
#include <map>
#include <optional>

#include "core/files.hpp"
#include "coronal_local/fits_header.hpp"
#include "feeds/feed_request.hpp"

namespace corvane::coronal_local {

namespace {

// The file itself, not whatever a link at its place points to.
bool is_plain_file(const std::filesystem::path& path) {
  // With ec passed in, a missing file comes back as a type that is not regular instead of an
  // exception.
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

std::string hash_of(const Inputs& inputs, const char* key) {
  auto it = inputs.find(key);
  return it == inputs.end() ? std::string() : it->second.hash;
}

// One source's request, answer and checks; the inputs entry is replaced on acceptance.
Status fetch_source(const RoundParts& p, const Source& source, Inputs& inputs) {
  const std::string key(source.key);
  const std::filesystem::path file = source_file(p.detection_dir, key);
  auto cached = inputs.find(key);

  std::map<std::string, std::string> headers;
  // Conditional headers are sent only when both the entry and its file exist; a 304 without the
  // file would leave the chain nothing to read.
  if (cached != inputs.end() && is_plain_file(file)) {
    if (cached->second.etag) headers.emplace("If-None-Match", *cached->second.etag);
    if (cached->second.modified) headers.emplace("If-Modified-Since", *cached->second.modified);
  }
  const feeds::FetchAnswer answer = p.fetch(p.settings.jsoc_base + std::string(source.path), headers);
  if (!answer.answered) return fail(key + ": source unavailable");
  if (answer.status == 304 && cached != inputs.end()) return {};
  if (answer.status < 200 || answer.status > 299) return fail(key + ": HTTP " + std::to_string(answer.status));

  Input accepted;
  accepted.etag = feeds::plain_header(answer, "ETag");
  accepted.modified = feeds::plain_header(answer, "Last-Modified");
  if (answer.body_state == feeds::FetchAnswer::Body::ReadError) return fail("Incomplete FITS download");
  if (answer.body_state == feeds::FetchAnswer::Body::TooLarge || answer.body.size() > p.settings.fits_body_limit)
    return fail("FITS download exceeds limit");

  // The bytes are checked before the write, so a rejected download leaves the earlier file and
  // entry in place.
  auto checked = check_synoptic_file(key, answer.body, p.clock->now_unix(), p.settings);
  if (!checked.ok()) return fail(checked.error());
  accepted.t = checked->t;
  accepted.quality = checked->quality;
  accepted.hash = sha256_hex(answer.body);

  // An equal hash spares the write, but a file that has vanished is written again even so.
  const bool same_file = cached != inputs.end() && cached->second.hash == accepted.hash && is_plain_file(file);
  if (!same_file && !write_file_atomic(file, answer.body).ok()) return fail("Cannot cache FITS");
  // Comes after the write, so that the entry does not describe a download that was never stored.
  inputs.insert_or_assign(key, std::move(accepted));
  return {};
}

}  // namespace

std::filesystem::path source_file(const std::filesystem::path& detection_dir, std::string_view key) {
  return detection_dir / (std::string(key) + ".fits");
}

std::string input_signature(const Inputs& inputs) {
  return hash_of(inputs, "193") + ":" + hash_of(inputs, "211") + ":" + hash_of(inputs, "hmi");
}

Status coronal_local_round(const RoundParts& p, Cache& cache) {
  for (const Source& source : kSources)
    if (auto s = fetch_source(p, source, cache.inputs); !s.ok()) return s;

  // at finds its key here, since each source that succeeded has an entry, either kept on a 304 or
  // just inserted.
  const std::int64_t t193 = static_cast<std::int64_t>(cache.inputs.at("193").t);
  const std::int64_t t211 = static_cast<std::int64_t>(cache.inputs.at("211").t);
  if (std::llabs(t193 - t211) > static_cast<std::int64_t>(p.settings.max_channel_gap_seconds))
    return fail("AIA channels are not simultaneous enough");

  std::string signature = input_signature(cache.inputs);
  // A new magnetogram alone changes the signature, so the chain can run more than once for one AIA
  // time.
  if (signature == cache.signature) return {};

  if (!p.chain) return fail("Local detector unavailable");
  const ChainInput input{p.detection_dir,
                         p.engine_dir,
                         source_file(p.detection_dir, "193"),
                         source_file(p.detection_dir, "211"),
                         source_file(p.detection_dir, "hmi"),
                         cache.rows,
                         *p.clock};
  auto rows = p.chain(input);
  if (!rows.ok()) return fail(rows.error());
  cache.rows = std::move(*rows);
  cache.signature = std::move(signature);
  cache.last_analysis = static_cast<std::uint64_t>(p.clock->now_unix());
  return {};
}

}  // namespace corvane::coronal_local
