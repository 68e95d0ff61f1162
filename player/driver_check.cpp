#include "player/driver_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <tuple>
#include <vector>

#include "player/music_driver.h"

// The ELF macros of the host's class.
#if __SIZEOF_POINTER__ == 8
#define ELF_NATIVE(name) ELF64_##name
#else
#define ELF_NATIVE(name) ELF32_##name
#endif

namespace player {
namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);
using Addr = ElfW(Addr);
using Word = std::uint64_t;  // addresses and sizes, whatever the class

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
constexpr unsigned kIrelative = R_X86_64_IRELATIVE;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
constexpr unsigned kIrelative = R_AARCH64_IRELATIVE;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
constexpr unsigned kIrelative = R_386_IRELATIVE;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
constexpr unsigned kIrelative = R_ARM_IRELATIVE;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
constexpr unsigned kIrelative = R_RISCV_IRELATIVE;
#else
#error "the music-driver check does not know this machine"
#endif

constexpr unsigned char kClass = sizeof(Addr) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Bounded reads over the file's bytes.
class FileBytes {
 public:
  explicit FileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  // True when [offset, offset + count) lies in the file.
  bool holds(Word offset, Word count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  template <class T>
  bool get(Word offset, T& out) const {
    if (!holds(offset, sizeof(T))) return false;
    std::memcpy(&out, bytes_.data() + offset, sizeof(T));
    return true;
  }
  // Item `index` of a table of `entry`-byte items at `offset`.
  template <class T>
  bool item(Word offset, Word index, Word entry, T& out) const {
    if (entry < sizeof(T) || index > (bytes_.size() / entry)) return false;
    return index * entry <= bytes_.size() && offset <= bytes_.size() - index * entry &&
           get(offset + index * entry, out);
  }
  // The zero-terminated string at `offset`, which must end before `limit`.
  bool string(Word offset, Word limit, std::string_view& out) const {
    if (limit > bytes_.size() || offset >= limit) return false;
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
    const std::size_t room = static_cast<std::size_t>(limit - offset);
    const void* end = std::memchr(start, '\0', room);
    if (end == nullptr) return false;
    out = std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(end) - start));
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Image {
  explicit Image(std::span<const std::uint8_t> bytes) : file(bytes) {}

  FileBytes file;
  std::vector<Phdr> loads;
  std::vector<Phdr> relro;

  // The file offset of [address, address + count), when it lies in the file
  // part of one PT_LOAD segment; `segment` receives that segment.
  bool offset_of(Word address, Word count, Word& offset, const Phdr** segment = nullptr) const {
    for (const Phdr& p : loads) {
      if (address < p.p_vaddr) continue;
      const Word into = address - p.p_vaddr;
      if (into > p.p_filesz || count > p.p_filesz - into) continue;
      offset = p.p_offset + into;
      if (segment != nullptr) *segment = &p;
      return true;
    }
    return false;
  }
};

// The dynamic section's entries the check needs.
struct Dynamic {
  bool init = false, fini = false, paths = false;
  Word init_array_size = 0, fini_array_size = 0, preinit_array_size = 0;
  std::vector<Word> needed;
  Word strtab = 0, strsz = 0, symtab = 0, syment = 0;
  bool has_strtab = false, has_symtab = false;
  Word gnu_hash = 0, hash = 0;
  bool has_gnu_hash = false, has_hash = false;
  Word rela = 0, relasz = 0, relaent = 0;
  Word rel = 0, relsz = 0, relent = 0;
  Word jmprel = 0, pltrelsz = 0, pltrel = 0;
};

const char* read_headers(Image& image) {
  const FileBytes& f = image.file;
  Ehdr eh{};
  if (!f.get(0, eh)) return "not an ELF file (too short)";
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
  if (eh.e_ident[EI_CLASS] != kClass) return "ELF file of the wrong class";
  if (eh.e_ident[EI_DATA] != kData) return "ELF file of the wrong byte order";
  if (eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT) {
    return "ELF file of an unknown version";
  }
  if (eh.e_type != ET_DYN) return "not a shared object";
  if (eh.e_machine != kMachine) return "ELF file for another machine";
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM) {
    return "bad program headers";
  }
  for (Word i = 0; i < eh.e_phnum; ++i) {
    Phdr p{};
    if (!f.item(eh.e_phoff, i, sizeof(Phdr), p))
      return "program headers beyond the end of the file";
    if (p.p_type == PT_LOAD) {
      if (p.p_filesz > p.p_memsz || !f.holds(p.p_offset, p.p_filesz)) {
        return "segment beyond the end of the file";
      }
      image.loads.push_back(p);
    } else if (p.p_type == PT_GNU_RELRO) {
      image.relro.push_back(p);
    }
  }
  return nullptr;
}

const char* read_dynamic(const Image& image, Dynamic& d) {
  const FileBytes& f = image.file;
  Ehdr eh{};
  f.get(0, eh);
  const Phdr* dynamic = nullptr;
  Phdr p{};
  for (Word i = 0; i < eh.e_phnum; ++i) {
    f.item(eh.e_phoff, i, sizeof(Phdr), p);
    if (p.p_type == PT_DYNAMIC) {
      dynamic = &p;
      break;
    }
  }
  if (dynamic == nullptr) return "no dynamic section";
  // The loader finds the section by its address, not by its file offset.
  Word offset = 0;
  if (!image.offset_of(dynamic->p_vaddr, dynamic->p_filesz, offset)) {
    return "dynamic section outside the file";
  }
  bool ended = false;
  for (Word i = 0; i < dynamic->p_filesz / sizeof(Dyn); ++i) {
    Dyn e{};
    f.item(offset, i, sizeof(Dyn), e);
    const Word v = e.d_un.d_val;
    switch (e.d_tag) {
      case DT_NULL:
        ended = true;
        break;
      case DT_INIT:
        d.init = true;
        break;
      case DT_FINI:
        d.fini = true;
        break;
      case DT_INIT_ARRAYSZ:
        d.init_array_size |= v;
        break;
      case DT_FINI_ARRAYSZ:
        d.fini_array_size |= v;
        break;
      case DT_PREINIT_ARRAYSZ:
        d.preinit_array_size |= v;
        break;
      case DT_NEEDED:
        d.needed.push_back(v);
        break;
      case DT_RPATH:
      case DT_RUNPATH:
        d.paths = true;
        break;
      case DT_STRTAB:
        d.strtab = v;
        d.has_strtab = true;
        break;
      case DT_STRSZ:
        d.strsz = v;
        break;
      case DT_SYMTAB:
        d.symtab = v;
        d.has_symtab = true;
        break;
      case DT_SYMENT:
        d.syment = v;
        break;
      case DT_GNU_HASH:
        d.gnu_hash = v;
        d.has_gnu_hash = true;
        break;
      case DT_HASH:
        d.hash = v;
        d.has_hash = true;
        break;
      case DT_RELA:
        d.rela = v;
        break;
      case DT_RELASZ:
        d.relasz = v;
        break;
      case DT_RELAENT:
        d.relaent = v;
        break;
      case DT_REL:
        d.rel = v;
        break;
      case DT_RELSZ:
        d.relsz = v;
        break;
      case DT_RELENT:
        d.relent = v;
        break;
      case DT_JMPREL:
        d.jmprel = v;
        break;
      case DT_PLTRELSZ:
        d.pltrelsz = v;
        break;
      case DT_PLTREL:
        d.pltrel = v;
        break;
      default:
        break;
    }
    if (ended) break;
  }
  if (!ended) return "dynamic section without an end";
  return nullptr;
}

// The symbol table as the loader reads it.
struct Symbols {
  const Image& image;
  Word symtab = 0;  // file offsets
  Word strtab = 0;
  Word strsz = 0;

  bool symbol(Word index, Sym& out) const {
    return image.file.item(symtab, index, sizeof(Sym), out);
  }
  bool name_is(const Sym& s, std::string_view name) const {
    std::string_view n;
    return s.st_name < strsz && image.file.string(strtab + s.st_name, strtab + strsz, n) &&
           n == name;
  }
  // What the loader takes as a definition when it looks a name up.
  static bool definition(const Sym& s) {
    const unsigned type = ELF_NATIVE(ST_TYPE)(s.st_info);
    const unsigned bind = ELF_NATIVE(ST_BIND)(s.st_info);
    if (s.st_shndx == SHN_UNDEF || (s.st_value == 0 && type != STT_TLS)) return false;
    if (type != STT_NOTYPE && type != STT_OBJECT && type != STT_FUNC && type != STT_COMMON &&
        type != STT_TLS && type != STT_GNU_IFUNC) {
      return false;
    }
    return bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE;
  }
};

std::uint32_t gnu_hash_of(std::string_view name) {
  std::uint32_t h = 5381;
  for (char c : name) h = h * 33 + static_cast<unsigned char>(c);
  return h;
}

std::uint32_t sysv_hash_of(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) {
    h = (h << 4) + static_cast<unsigned char>(c);
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// Looks `name` up through DT_GNU_HASH (bloom filter, bucket, chain) as the
// loader does. false when the table is damaged; `found` stays false when the
// name is not there.
bool lookup_gnu(const Image& image, const Symbols& syms, Word table, std::string_view name,
                bool& found, Sym& out) {
  const FileBytes& f = image.file;
  std::uint32_t header[4];
  if (!f.get(table, header)) return false;
  const std::uint32_t nbuckets = header[0], symoffset = header[1], bloom_words = header[2],
                      shift = header[3];
  if (nbuckets == 0 || bloom_words == 0 || (bloom_words & (bloom_words - 1)) != 0) return false;
  constexpr unsigned kBits = sizeof(Addr) * 8;
  const std::uint32_t h = gnu_hash_of(name);
  const Word bloom = table + sizeof header;
  Addr word = 0;
  if (!f.item(bloom, (h / kBits) & (bloom_words - 1), sizeof(Addr), word)) return false;
  const Addr mask = (Addr{1} << (h % kBits)) | (Addr{1} << ((h >> (shift % 32)) % kBits));
  if ((word & mask) != mask) return true;
  const Word buckets = bloom + Word{bloom_words} * sizeof(Addr);
  std::uint32_t index = 0;
  if (!f.item(buckets, h % nbuckets, 4, index)) return false;
  if (index == 0) return true;
  if (index < symoffset) return false;
  const Word chains = buckets + Word{nbuckets} * 4;
  for (Word i = index; i - index <= f.size(); ++i) {
    std::uint32_t chain = 0;
    if (!f.item(chains, i - symoffset, 4, chain)) return false;
    if ((chain | 1) == (h | 1)) {
      Sym s{};
      if (!syms.symbol(i, s)) return false;
      if (Symbols::definition(s) && syms.name_is(s, name)) {
        found = true;
        out = s;
        return true;
      }
    }
    if (chain & 1) return true;
  }
  return false;
}

// The same through DT_HASH, for objects without a GNU hash table.
bool lookup_sysv(const Image& image, const Symbols& syms, Word table, std::string_view name,
                 bool& found, Sym& out) {
  const FileBytes& f = image.file;
  std::uint32_t header[2];
  if (!f.get(table, header)) return false;
  const std::uint32_t nbucket = header[0], nchain = header[1];
  if (nbucket == 0) return false;
  const Word buckets = table + sizeof header;
  const Word chains = buckets + Word{nbucket} * 4;
  std::uint32_t index = 0;
  if (!f.item(buckets, sysv_hash_of(name) % nbucket, 4, index)) return false;
  for (std::uint32_t steps = 0; index != STN_UNDEF; ++steps) {
    if (steps > nchain || index >= nchain) return false;
    Sym s{};
    if (!syms.symbol(index, s)) return false;
    if (Symbols::definition(s) && syms.name_is(s, name)) {
      found = true;
      out = s;
      return true;
    }
    if (!f.item(chains, index, 4, index)) return false;
  }
  return true;
}

// A relocation table: no IRELATIVE entry, no entry against an IFUNC symbol
// the object defines (its resolver would run while the object is bound).
const char* check_relocations(const Image& image, const Symbols& syms, Word address, Word size,
                              Word entry) {
  if (size == 0) return nullptr;
  // Both entry forms start with r_offset and r_info.
  if (entry < sizeof(ElfW(Rel))) return "bad relocation table";
  Word offset = 0;
  if (!image.offset_of(address, size, offset)) return "relocation table outside the file";
  for (Word i = 0; i < size / entry; ++i) {
    ElfW(Rel) r{};
    if (!image.file.item(offset, i, entry, r)) return "relocation table outside the file";
    if (ELF_NATIVE(R_TYPE)(r.r_info) == kIrelative)
      return "has code that runs while it is loaded (IFUNC)";
    const Word index = ELF_NATIVE(R_SYM)(r.r_info);
    if (index == STN_UNDEF) continue;
    Sym s{};
    if (!syms.symbol(index, s)) return "relocation against a symbol outside the file";
    if (ELF_NATIVE(ST_TYPE)(s.st_info) == STT_GNU_IFUNC && s.st_shndx != SHN_UNDEF) {
      return "has code that runs while it is loaded (IFUNC)";
    }
  }
  return nullptr;
}

bool overlaps(Word a, Word a_end, Word b, Word b_end) {
  return a < b_end && b < a_end;
}

}  // namespace

const char* check_driver_image(std::span<const std::uint8_t> bytes, DriverImage& result) {
  Image image(bytes);
  if (const char* why = read_headers(image)) return why;
  Dynamic d;
  if (const char* why = read_dynamic(image, d)) return why;
  if (d.init || d.init_array_size != 0 || d.preinit_array_size != 0) return "has initialisers";
  if (d.fini || d.fini_array_size != 0) return "has finalisers";
  if (d.paths) return "names a library search path (DT_RPATH or DT_RUNPATH)";
  if (!d.has_strtab || !d.has_symtab) return "no dynamic symbol table";
  if (d.has_symtab && d.syment != 0 && d.syment != sizeof(Sym)) return "bad dynamic symbol table";

  Symbols syms{image};
  if (!image.offset_of(d.strtab, d.strsz, syms.strtab)) return "string table outside the file";
  syms.strsz = d.strsz;
  // The symbol table has no size of its own: its start must be in the file,
  // and every entry the check reads is bounded again.
  if (!image.offset_of(d.symtab, sizeof(Sym), syms.symtab)) return "symbol table outside the file";

  for (Word name : d.needed) {
    std::string_view library;
    if (name >= d.strsz || !image.file.string(syms.strtab + name, syms.strtab + d.strsz, library)) {
      return "bad library name";
    }
    if (library.find('/') != std::string_view::npos) return "names a library by its path";
  }

  const Word pltent = d.pltrel == DT_REL ? sizeof(ElfW(Rel)) : sizeof(ElfW(Rela));
  for (const auto& [address, size, entry] :
       {std::tuple{d.rela, d.relasz, d.relaent != 0 ? d.relaent : Word{sizeof(ElfW(Rela))}},
        std::tuple{d.rel, d.relsz, d.relent != 0 ? d.relent : Word{sizeof(ElfW(Rel))}},
        std::tuple{d.jmprel, d.pltrelsz, pltent}}) {
    if (const char* why = check_relocations(image, syms, address, size, entry)) return why;
  }

  bool found = false;
  Sym record{};
  const std::string_view name = INTROPLAY_DRIVER_SYMBOL;
  const bool intact = d.has_gnu_hash ? image.offset_of(d.gnu_hash, 16, d.gnu_hash) &&
                                           lookup_gnu(image, syms, d.gnu_hash, name, found, record)
                      : d.has_hash ? image.offset_of(d.hash, 8, d.hash) &&
                                         lookup_sysv(image, syms, d.hash, name, found, record)
                                   : false;
  if (!intact) return "damaged symbol hash table";
  if (!found) return "no driver record (" INTROPLAY_DRIVER_SYMBOL ")";
  if (ELF_NATIVE(ST_TYPE)(record.st_info) != STT_OBJECT ||
      record.st_size < sizeof(IntroplayMusicDriver)) {
    return "the driver record is not a data object of the record's size";
  }

  // The record's bytes: in the file, in a writable segment the loader does
  // not make read-only after relocation (the player fills its slots).
  const Word start = record.st_value;
  const Word end = start + sizeof(IntroplayMusicDriver);
  Word offset = 0;
  const Phdr* segment = nullptr;
  if (end < start || !image.offset_of(start, sizeof(IntroplayMusicDriver), offset, &segment)) {
    return "the driver record is not in the file";
  }
  if ((segment->p_flags & PF_W) == 0) return "the driver record is read-only";
  const Word page = static_cast<Word>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
  for (const Phdr& r : image.relro) {
    const Word r_start = r.p_vaddr / page * page;
    if (overlaps(start, end, r_start, r.p_vaddr + r.p_memsz))
      return "the driver record is read-only";
  }
  IntroplayMusicDriver fields{};
  image.file.get(offset, fields);
  if (std::memcmp(fields.magic, INTROPLAY_DRIVER_MAGIC, sizeof fields.magic) != 0) {
    return "the driver record has the wrong magic";
  }
  if (fields.version != INTROPLAY_DRIVER_VERSION) return "the driver record has the wrong version";
  if (fields.size != sizeof(IntroplayMusicDriver)) return "the driver record has the wrong size";
  result.record_address = start;
  return nullptr;
}

int open_checked_driver(const std::string& host_path, DriverImage& image, const char*& why) {
  struct stat named {};
  if (::stat(host_path.c_str(), &named) != 0) {
    why = "cannot be opened";
    return -1;
  }
  // Only a regular file is opened: opening a device or a pipe can do things.
  if (!S_ISREG(named.st_mode)) {
    why = "not a regular file";
    return -1;
  }
  if (named.st_size > INTROPLAY_DRIVER_MAX_BYTES) {
    why = "larger than the 20000-byte load region";
    return -1;
  }
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = "cannot be opened";
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != named.st_dev ||
      st.st_ino != named.st_ino) {
    ::close(fd);
    why = "not a regular file";
    return -1;
  }
  if (st.st_size > INTROPLAY_DRIVER_MAX_BYTES) {
    ::close(fd);
    why = "larger than the 20000-byte load region";
    return -1;
  }
  // One byte more than the region: a file that grew since fstat shows it.
  std::vector<std::uint8_t> bytes(INTROPLAY_DRIVER_MAX_BYTES + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > INTROPLAY_DRIVER_MAX_BYTES) {
    ::close(fd);
    why = "larger than the 20000-byte load region";
    return -1;
  }
  bytes.resize(got);
  why = check_driver_image(bytes, image);
  if (why != nullptr) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void* load_checked_driver(int fd, const std::string& host_path) {
  // The loader takes an object already loaded under the same name for the
  // one asked for, so a name under which a driver from another file was
  // loaded before (a descriptor number used again) is not used: the file
  // gets another descriptor number. Without /proc the path itself is loaded.
  int load_fd = fd;
  std::string through;
  for (int attempt = 0; attempt < 16; ++attempt) {
    through = "/proc/self/fd/" + std::to_string(load_fd);
    if (::access(through.c_str(), F_OK) != 0) {
      through = host_path;
      break;
    }
    bool taken = false;
    if (void* loaded = dlopen(through.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      link_map* map = nullptr;
      taken =
          dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && through == map->l_name;
      dlclose(loaded);
    }
    if (!taken) break;
    const int next = ::fcntl(fd, F_DUPFD_CLOEXEC, load_fd + 1);
    if (load_fd != fd) ::close(load_fd);
    load_fd = next;
    if (load_fd < 0) {
      ::close(fd);
      return nullptr;
    }
  }
  void* library = dlopen(through.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (load_fd != fd) ::close(load_fd);
  ::close(fd);
  return library;
}

}  // namespace player
