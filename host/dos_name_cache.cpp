// The names of host directories as DOS sees them, kept per directory: host
// name <-> DOS 8.3 name, short forms included. A directory is read once and
// then trusted while it is the same directory (device and inode) with the
// same modification and change times; the DOS world's own creates, renames
// and deletes update the kept names and times in place, so a directory the
// copier fills with thousands of files is never read again. Changes by
// other programs move the directory's times and bring a new reading; only
// one made in the same tick of the file system's clock as one of ours can
// go unseen until the directory's times move again.
//
// Short forms are numbered in the sorted order of the host names: a plain
// 8.3 name takes its own upper-case form, the others (and later case
// variants of a taken name) take the first free NAME~N. A change that could
// move a number (a short form added or removed, a plain name freed while
// others wait for one) numbers the directory again, in memory.
#include "host/dos_name_cache.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "host/dos_names.h"

namespace host::dos::detail {

namespace {

struct Stamps {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  bool operator==(const Stamps& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamps stamps_of(const struct stat& st) {
  return Stamps{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

long long nanos(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// Can a reading of a directory with these times be trusted until they move?
// Not while the clock the file system stamps with still shows the times: a
// change made later in the same tick would leave them as they are. A file
// system that keeps whole seconds (no nanoseconds at all) is given two.
bool settled(const Stamps& s) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (s.mtime.tv_nsec == 0 && s.ctime.tv_nsec == 0)
    return now.tv_sec >= s.mtime.tv_sec + 2 && now.tv_sec >= s.ctime.tv_sec + 2;
  return nanos(now) > nanos(s.mtime) && nanos(now) > nanos(s.ctime);
}

std::string join_dir(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

struct Directory {
  std::string root;
  Stamps stamps;
  bool trusted = false;                                 // false: read again at the next look
  std::map<std::string, std::string> by_host;           // host name -> DOS name, sorted
  std::unordered_map<std::string, std::string> by_dos;  // DOS name -> host name
  std::size_t short_forms = 0;                          // entries listed by a made-up name
  Listing listing;                                      // built when asked for, dropped on change

  // Numbers every name again, as a fresh reading would.
  void assign() {
    by_dos.clear();
    short_forms = 0;
    std::vector<std::map<std::string, std::string>::iterator> pending;
    for (auto it = by_host.begin(); it != by_host.end(); ++it) {
      std::string dn = names::dos_name_of(it->first);
      if (!dn.empty() && by_dos.emplace(dn, it->first).second) {
        it->second = std::move(dn);
      } else {
        pending.push_back(it);
      }
    }
    for (auto it : pending) {
      for (int k = 1; k < 1000000; ++k) {
        std::string cand = names::short_form(it->first, k);
        if (by_dos.emplace(cand, it->first).second) {
          it->second = std::move(cand);
          ++short_forms;
          break;
        }
      }
    }
    listing.reset();
  }

  void add(const std::string& host_name) {
    if (by_host.count(host_name)) return;
    std::string dn = names::dos_name_of(host_name);
    listing.reset();
    if (!dn.empty() && !names::could_be_short_form(dn) && !by_dos.count(dn)) {
      by_dos.emplace(dn, host_name);
      by_host.emplace(host_name, std::move(dn));
      return;
    }
    by_host.emplace(host_name, std::string());
    assign();
  }

  void remove(const std::string& host_name) {
    auto it = by_host.find(host_name);
    if (it == by_host.end()) return;
    const bool plain =
        it->second == names::dos_name_of(host_name) && !names::could_be_short_form(it->second);
    listing.reset();
    if (plain && short_forms == 0) {
      by_dos.erase(it->second);
      by_host.erase(it);
      return;
    }
    by_host.erase(it);
    assign();
  }
};

// The host names of a directory DOS may see: no names beginning with '.',
// no symbolic links that lead out of the drive or nowhere.
bool read_names(const std::string& dir, const std::string& root, Directory& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  out.by_host.clear();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::lstat(join_dir(dir, n).c_str(), &st) == 0) link = S_ISLNK(st.st_mode);
    }
    if (link) {
      char buf[PATH_MAX];
      if (!::realpath(join_dir(dir, n).c_str(), buf) || !within_root(buf, root)) continue;
    }
    out.by_host.emplace(std::move(n), std::string());
  }
  ::closedir(d);
  out.assign();
  return true;
}

constexpr std::size_t kMaxDirectories = 256;

using Directories = std::unordered_map<std::string, Directory>;

// The kept names of `dir`, read again when they may be out of date; null
// when the directory cannot be read.
Directory* current(Directories& kept, const std::string& dir, const std::string& root) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return nullptr;
  auto it = kept.find(dir);
  if (it != kept.end() && it->second.trusted && it->second.root == root &&
      it->second.stamps == stamps_of(st))
    return &it->second;
  if (it == kept.end()) {
    if (kept.size() >= kMaxDirectories) kept.clear();
    it = kept.emplace(dir, Directory{}).first;
  }
  Directory& d = it->second;
  d.root = root;
  d.stamps = stamps_of(st);
  if (!read_names(dir, root, d)) {
    kept.erase(it);
    return nullptr;
  }
  d.trusted = settled(d.stamps);
  return &d;
}

}  // namespace

bool within_root(const std::string& real, const std::string& root) {
  if (root.empty() || real.empty()) return false;
  if (root == "/") return true;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}

struct NameCache::Kept {
  Directories directories;
};

NameCache::NameCache() : kept_(std::make_unique<Kept>()) {}
NameCache::~NameCache() = default;

bool NameCache::lookup(const std::string& dir, const std::string& root, const std::string& dos_name,
                       std::string& host_name) {
  Directory* d = current(kept_->directories, dir, root);
  if (!d) return false;
  auto it = d->by_dos.find(dos_name);
  if (it == d->by_dos.end()) return false;
  host_name = it->second;
  return true;
}

Listing NameCache::list(const std::string& host_dir, const std::string& root_real) {
  Directory* d = current(kept_->directories, host_dir, root_real);
  if (!d) return std::make_shared<const std::vector<DirEntry>>();
  if (!d->listing) {
    std::vector<DirEntry> entries;
    entries.reserve(d->by_host.size());
    for (const auto& [host, dos] : d->by_host) entries.push_back(DirEntry{host, dos});
    d->listing = std::make_shared<const std::vector<DirEntry>>(std::move(entries));
  }
  return d->listing;
}

void NameCache::note_change(const std::string& dir, const std::string& removed,
                            const std::string& added) {
  auto& kept = kept_->directories;
  auto it = kept.find(dir);
  if (it == kept.end()) return;
  Directory& d = it->second;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    kept.erase(it);
    return;
  }
  // The names were looked at just before this change (every change resolves
  // its names first), so they are in step with the directory up to it.
  if (!removed.empty()) d.remove(removed);
  if (!added.empty()) d.add(added);
  d.stamps = stamps_of(st);
  d.trusted = true;
}

void NameCache::clear() {
  kept_->directories.clear();
}

}  // namespace host::dos::detail
