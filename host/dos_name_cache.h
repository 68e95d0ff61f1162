// The names of a folder disk's host directories as DOS sees them, kept per
// directory (host/dos_name_cache.cpp). Each folder disk holds one. Not for
// use outside host/dos*.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace host::dos::detail {

// An entry of a host directory with its DOS name.
struct DirEntry {
  std::string host_name;
  std::string dos_name;
};
using Listing = std::shared_ptr<const std::vector<DirEntry>>;

// Does the real (symlink-free) host path `real` lie in the directory tree
// of `root_real`?
bool within_root(const std::string& real, const std::string& root_real);

class NameCache {
 public:
  NameCache();
  ~NameCache();
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;

  // The entries of a host directory with their DOS names (stable short
  // forms for the others), names beginning with '.' and symbolic links out
  // of `root_real` left out, in the sorted order of the host names. Empty
  // when the directory cannot be read.
  Listing list(const std::string& host_dir, const std::string& root_real);
  // The host name listed as `dos_name` in `host_dir`; false when none is.
  bool lookup(const std::string& host_dir, const std::string& root_real,
              const std::string& dos_name, std::string& host_name);
  // Tells the kept names of `host_dir` of a change the DOS world has just
  // made there: the host name `removed` is gone, `added` is new ("" for none).
  void note_change(const std::string& host_dir, const std::string& removed,
                   const std::string& added);
  void clear();

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

}  // namespace host::dos::detail
