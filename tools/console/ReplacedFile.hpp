#pragma once
// An output file that appears under its name only complete: the tool writes a
// hidden temporary file beside the target, and commit() syncs it to the disk
// and renames it over the target. Until then the target keeps what it held.
// A failed or abandoned write, SIGINT and SIGTERM remove the temporary file;
// the signals then end the process as they would have. SIGXFSZ is ignored
// from the first open on (the tools ignore it from their start, see
// FileSizeSignal.hpp), so a write past the file-size limit fails as a write
// (EFBIG) and takes the same path as a full disk.
#include <string>

namespace console {

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile();  // discards an uncommitted temporary file
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Makes the temporary file beside target. False, with the reason, when the
  // target exists and is no regular file or symbolic link (a folder, a device:
  // nothing may be renamed over it) or when no file can be made in its folder.
  bool open(const std::string& target, std::string& reason);

  // Where the tool writes; empty before open().
  const std::string& path() const { return temp_; }
  const std::string& target() const { return target_; }

  // The temporary file, written and closed by the tool, gets the permissions
  // a newly created file would have, reaches the disk and replaces the target.
  // False, with the reason and the temporary file removed, when any step fails.
  bool commit(std::string& reason);

  // Removes the temporary file; the target stays as it was.
  void discard();

 private:
  std::string target_;
  std::string temp_;
  int slot_ = -1;
};

}  // namespace console
