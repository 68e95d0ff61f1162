// The music-driver check: crafted ELF files that must be refused, with the
// reason, before any of their code runs; the project's drivers pass.
#include "player/driver_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "player/music_driver.h"
#include "tests/player/player_fixture.h"

// The ELF macros of the host's class.
#if __SIZEOF_POINTER__ == 8
#define ELF_NATIVE(name) ELF64_##name
#else
#define ELF_NATIVE(name) ELF32_##name
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using Word = std::uint64_t;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The machine the drivers are built for, as the demo driver's header says.
std::uint16_t host_machine() {
  const Bytes demo = read_file(std::filesystem::path(KIT_BIN_DIR) / "DEMOMUS.DRV");
  ElfW(Ehdr) eh{};
  if (demo.size() >= sizeof eh) std::memcpy(&eh, demo.data(), sizeof eh);
  return eh.e_machine;
}

// A small driver image made from scratch: one writable PT_LOAD over the
// whole file, a PT_DYNAMIC, a two-entry symbol table with a SysV hash table,
// one relocation and the record. Each field can be spoilt by a case.
struct Craft {
  std::uint8_t elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  std::uint16_t type = ET_DYN;
  std::uint16_t machine = host_machine();
  std::uint32_t load_flags = PF_R | PF_W;
  bool relro_over_record = false;
  std::string symbol = INTROPLAY_DRIVER_SYMBOL;
  std::uint8_t symbol_type = STT_OBJECT;
  Word symbol_size = sizeof(IntroplayMusicDriver);
  Word record_at = kRecord;  // address of the record
  std::string magic = INTROPLAY_DRIVER_MAGIC;
  std::uint32_t version = INTROPLAY_DRIVER_VERSION;
  std::uint32_t size = sizeof(IntroplayMusicDriver);
  std::uint32_t relocation_type = 8;         // R_X86_64_RELATIVE / harmless on the others here
  std::vector<std::pair<Word, Word>> extra;  // dynamic entries added before the end
  std::size_t keep = 0;                      // non-zero: the file cut to this many bytes

  static constexpr Word kPhdrs = 0x40, kSymtab = 0x100, kStrtab = 0x140, kHash = 0x1A0,
                        kRela = 0x1C0, kRecord = 0x200, kDynamic = 0x300, kSize = 0x400;
  // Strings: the symbol at 1, then a library by name and one by path.
  static constexpr Word kLibrary = 0x30, kPathLibrary = 0x40;

  Bytes build() const {
    Bytes f(kSize, 0);
    auto put = [&f](Word at, const auto& value) {
      std::memcpy(f.data() + at, &value, sizeof value);
    };
    ElfW(Ehdr) eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = elf_class;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = type;
    eh.e_machine = machine;
    eh.e_version = EV_CURRENT;
    eh.e_phoff = kPhdrs;
    eh.e_ehsize = sizeof eh;
    eh.e_phentsize = sizeof(ElfW(Phdr));
    eh.e_phnum = relro_over_record ? 3 : 2;
    put(0, eh);
    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    load.p_flags = load_flags;
    load.p_filesz = load.p_memsz = kSize;
    load.p_align = 0x1000;
    put(kPhdrs, load);
    ElfW(Phdr) dyn{};
    dyn.p_type = PT_DYNAMIC;
    dyn.p_flags = PF_R | PF_W;
    dyn.p_offset = dyn.p_vaddr = kDynamic;
    dyn.p_filesz = dyn.p_memsz = kSize - kDynamic;
    put(kPhdrs + sizeof(ElfW(Phdr)), dyn);
    if (relro_over_record) {
      ElfW(Phdr) relro{};
      relro.p_type = PT_GNU_RELRO;
      relro.p_offset = relro.p_vaddr = kRecord;
      relro.p_filesz = relro.p_memsz = 0x100;
      put(kPhdrs + 2 * sizeof(ElfW(Phdr)), relro);
    }
    ElfW(Sym) sym{};
    sym.st_name = 1;
    sym.st_info = static_cast<unsigned char>(ELF_NATIVE(ST_INFO)(STB_GLOBAL, symbol_type));
    sym.st_shndx = 5;
    sym.st_value = record_at;
    sym.st_size = symbol_size;
    put(kSymtab + sizeof(ElfW(Sym)), sym);
    std::memcpy(f.data() + kStrtab + 1, symbol.c_str(), symbol.size() + 1);
    std::memcpy(f.data() + kStrtab + kLibrary, "libc.so.6", 10);
    std::memcpy(f.data() + kStrtab + kPathLibrary, "./evil.so", 10);
    // SysV hash: one bucket holding symbol 1.
    const std::uint32_t hash[] = {1, 2, 1, 0, 0};
    put(kHash, hash);
    ElfW(Rela) rela{};
    rela.r_offset = kRecord + offsetof(IntroplayMusicDriver, play);
    rela.r_info = ELF_NATIVE(R_INFO)(0, relocation_type);
    put(kRela, rela);
    IntroplayMusicDriver record{};
    std::memcpy(record.magic, magic.data(), std::min<std::size_t>(magic.size(), 8));
    record.version = version;
    record.size = size;
    put(kRecord, record);
    std::vector<std::pair<Word, Word>> entries = {{DT_HASH, kHash},
                                                  {DT_STRTAB, kStrtab},
                                                  {DT_SYMTAB, kSymtab},
                                                  {DT_STRSZ, 0x60},
                                                  {DT_SYMENT, sizeof(ElfW(Sym))},
                                                  {DT_RELA, kRela},
                                                  {DT_RELASZ, sizeof(ElfW(Rela))},
                                                  {DT_RELAENT, sizeof(ElfW(Rela))},
                                                  {DT_NEEDED, kLibrary}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    entries.push_back({DT_NULL, 0});
    Word at = kDynamic;
    for (const auto& [tag, value] : entries) {
      ElfW(Dyn) d{};
      d.d_tag = static_cast<decltype(d.d_tag)>(tag);
      d.d_un.d_val = value;
      put(at, d);
      at += sizeof d;
    }
    if (keep != 0) f.resize(keep);
    return f;
  }
};

const char* check(const Bytes& file) {
  player::DriverImage image;
  return player::check_driver_image(file, image);
}

struct Case {
  const char* name;
  std::function<void(Craft&)> spoil;
  const char* reason;  // nullptr: the file passes
};

const Case kCases[] = {
    {"well formed", [](Craft&) {}, nullptr},
    {"empty", [](Craft& c) { c.keep = 1; }, "not an ELF file (too short)"},
    {"cut in the headers", [](Craft& c) { c.keep = 0x50; },
     "program headers beyond the end of the file"},
    {"cut in the segment", [](Craft& c) { c.keep = 0x3F0; }, "segment beyond the end of the file"},
    {"wrong class", [](Craft& c) { c.elf_class = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; },
     "ELF file of the wrong class"},
    {"wrong machine", [](Craft& c) { c.machine = c.machine == EM_S390 ? EM_PPC : EM_S390; },
     "ELF file for another machine"},
    {"a program, not a shared object", [](Craft& c) { c.type = ET_EXEC; }, "not a shared object"},
    {"DT_INIT",
     [](Craft& c) {
       c.extra = {{DT_INIT, Craft::kRecord}};
     },
     "has initialisers"},
    {"DT_INIT_ARRAY with entries",
     [](Craft& c) {
       c.extra = {{DT_INIT_ARRAY, Craft::kRecord}, {DT_INIT_ARRAYSZ, 8}};
     },
     "has initialisers"},
    {"DT_PREINIT_ARRAY with entries",
     [](Craft& c) {
       c.extra = {{DT_PREINIT_ARRAY, Craft::kRecord}, {DT_PREINIT_ARRAYSZ, 8}};
     },
     "has initialisers"},
    {"DT_FINI",
     [](Craft& c) {
       c.extra = {{DT_FINI, Craft::kRecord}};
     },
     "has finalisers"},
    {"DT_FINI_ARRAY with entries",
     [](Craft& c) {
       c.extra = {{DT_FINI_ARRAY, Craft::kRecord}, {DT_FINI_ARRAYSZ, 8}};
     },
     "has finalisers"},
    {"empty init and fini arrays",
     [](Craft& c) {
       c.extra = {{DT_INIT_ARRAY, Craft::kRecord},
                  {DT_INIT_ARRAYSZ, 0},
                  {DT_FINI_ARRAY, Craft::kRecord},
                  {DT_FINI_ARRAYSZ, 0}};
     },
     nullptr},
    {"library named by path",
     [](Craft& c) {
       c.extra = {{DT_NEEDED, Craft::kPathLibrary}};
     },
     "names a library by its path"},
    {"library search path",
     [](Craft& c) {
       c.extra = {{DT_RUNPATH, Craft::kLibrary}};
     },
     "names a library search path (DT_RPATH or DT_RUNPATH)"},
    {"IFUNC relocation",
     [](Craft& c) {
       c.relocation_type = c.machine == EM_X86_64    ? R_X86_64_IRELATIVE
                           : c.machine == EM_AARCH64 ? R_AARCH64_IRELATIVE
                                                     : R_386_IRELATIVE;
     },
     "has code that runs while it is loaded (IFUNC)"},
    {"no record", [](Craft& c) { c.symbol = "introplay_music_drive"; },
     "no driver record (introplay_music_driver)"},
    {"record is code", [](Craft& c) { c.symbol_type = STT_FUNC; },
     "the driver record is not a data object of the record's size"},
    {"record too small", [](Craft& c) { c.symbol_size = 8; },
     "the driver record is not a data object of the record's size"},
    {"record past the file", [](Craft& c) { c.record_at = Craft::kSize - 8; },
     "the driver record is not in the file"},
    {"record read-only", [](Craft& c) { c.load_flags = PF_R; }, "the driver record is read-only"},
    {"record made read-only after loading", [](Craft& c) { c.relro_over_record = true; },
     "the driver record is read-only"},
    {"record with the wrong magic", [](Craft& c) { c.magic = "IPMUSDRX"; },
     "the driver record has the wrong magic"},
    {"record with the wrong version", [](Craft& c) { c.version = INTROPLAY_DRIVER_VERSION + 1; },
     "the driver record has the wrong version"},
    {"record with the wrong size", [](Craft& c) { c.size = sizeof(IntroplayMusicDriver) - 8; },
     "the driver record has the wrong size"},
};

TEST(DriverCheck, CraftedFilesAreRefusedWithTheirReason) {
  ASSERT_NE(host_machine(), EM_NONE) << "the demo driver was not built";
  for (const Case& c : kCases) {
    Craft craft;
    c.spoil(craft);
    const char* why = check(craft.build());
    if (c.reason == nullptr) {
      EXPECT_EQ(why, nullptr) << c.name << ": " << why;
    } else {
      EXPECT_STREQ(why != nullptr ? why : "(passed)", c.reason) << c.name;
    }
  }
}

TEST(DriverCheck, EveryCutOfAGoodFileIsRefused) {
  const Bytes good = Craft{}.build();
  ASSERT_EQ(check(good), nullptr);
  for (std::size_t n = 0; n < good.size(); n += 7) {
    EXPECT_NE(check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), nullptr)
        << n;
  }
}

TEST(DriverCheck, TheProjectsDriversPass) {
  int drivers = 0;
  for (const auto& e : std::filesystem::directory_iterator(KIT_BIN_DIR)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".DRV" || name == "CTORDRV.DRV") continue;
    ++drivers;
    EXPECT_EQ(check(read_file(e.path())), nullptr) << name;
  }
  EXPECT_GE(drivers, 1);
}

class DriverLoading : public PlayerTest {
 protected:
  void put(const char* name, const Bytes& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // INITMUSIC on `name`; what it wrote on standard error.
  std::string init(const char* name) {
    std::strcpy(MUSICNAME, name);
    testing::internal::CaptureStderr();
    INITMUSIC();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(DriverLoading, ARefusedDriverRunsTheStandInTickAndSaysWhyInOneLine) {
  for (const Case& c : kCases) {
    if (c.reason == nullptr) continue;
    Craft craft;
    c.spoil(craft);
    put("BAD.DRV", craft.build());
    const std::string said = init("BAD.DRV");
    EXPECT_EQ(MUSICINSTALLED, 0) << c.name;
    EXPECT_STREQ(MUSIC_REFUSAL, c.reason) << c.name;
    EXPECT_EQ(said, std::string("introplay: music driver BAD.DRV not loaded: ") + c.reason + "\n");
    EXPECT_TRUE(host::player_machine::timer_hooked()) << c.name;
    VBLCOUNT = 0;
    FRAME();
    EXPECT_EQ(VBLCOUNT.load(), 1) << c.name;
    MUSIC_STOP();
  }
}

TEST_F(DriverLoading, AFifoIsNotOpened) {
  ASSERT_EQ(::mkfifo((drive_c() / "PIPE.DRV").c_str(), 0644), 0);
  // Opening a FIFO for reading would block until a writer came.
  const std::string said = init("PIPE.DRV");
  EXPECT_EQ(MUSICINSTALLED, 0);
  EXPECT_STREQ(MUSIC_REFUSAL, "not a regular file");
  EXPECT_NE(said.find("PIPE.DRV"), std::string::npos);
  MUSIC_STOP();
}

TEST_F(DriverLoading, AConstructorNeverRuns) {
  const std::filesystem::path fixture = std::filesystem::path(KIT_BIN_DIR) / "CTORDRV.DRV";
  const std::filesystem::path marker = drive_c() / "MARKER";
  ::setenv("CTORDRV_MARKER", marker.c_str(), 1);
  std::filesystem::copy_file(fixture, drive_c() / "CTORDRV.DRV");
  init("CTORDRV.DRV");
  EXPECT_EQ(MUSICINSTALLED, 0);
  EXPECT_STREQ(MUSIC_REFUSAL, "has initialisers");
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the driver's constructor ran";
  MUSIC_STOP();

  // The fixture does what it says when something loads it.
  void* loaded = dlopen(fixture.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loaded, nullptr) << dlerror();
  EXPECT_TRUE(std::filesystem::exists(marker));
  dlclose(loaded);
  ::unsetenv("CTORDRV_MARKER");
}

TEST_F(DriverLoading, TheDemoDriverIsLoadedFromTheFileThatWasChecked) {
  std::filesystem::copy_file(std::filesystem::path(KIT_BIN_DIR) / "DEMOMUS.DRV",
                             drive_c() / "DEMOMUS.DRV");
  const std::string said = init("DEMOMUS.DRV");
  EXPECT_EQ(MUSICINSTALLED, 0xFFFF) << MUSIC_REFUSAL;
  EXPECT_EQ(said, "");
  MUSIC_STOP();
}

}  // namespace

namespace {

TEST_F(DriverLoading, ASecondDriverFileIsLoadedItselfNotTheFirstOne) {
  // Each file is loaded through a descriptor whose number may come round
  // again; the second load must still map the second file.
  const std::filesystem::path demo = std::filesystem::path(KIT_BIN_DIR) / "DEMOMUS.DRV";
  std::filesystem::copy_file(demo, drive_c() / "ONE.DRV");
  std::filesystem::copy_file(demo, drive_c() / "TWO.DRV");
  for (const char* name : {"ONE.DRV", "TWO.DRV"}) {
    EXPECT_EQ(init(name), "");
    ASSERT_EQ(MUSICINSTALLED, 0xFFFF) << name;
    MUSIC_STOP();
    void* loaded = dlopen((drive_c() / name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << name << " is not the driver that was loaded";
    if (loaded != nullptr) dlclose(loaded);
  }
}

}  // namespace
