// Temporary bodies while the DOS world is being built: every call fails cleanly.
#include "host/dos.h"

#include <cstdlib>
#include <unistd.h>

namespace host::dos {
namespace {
int g_error = 0;
ConsoleOutputHook g_console = nullptr;
CriticalErrorHook g_critical = nullptr;
AbortHandler g_abort = nullptr;
bool fail(int e) { g_error = e; return false; }
}  // namespace

int last_error() { return g_error; }
void set_last_error(int error) { g_error = error; }
ConsoleOutputHook set_console_output_hook(ConsoleOutputHook h) { auto o = g_console; g_console = h; return o; }
ConsoleOutputHook console_output_hook() { return g_console; }
void console_out(std::uint8_t c) { if (g_console) g_console(c); else (void)!::write(1, &c, 1); }
void console_write(std::string_view t) { for (char c : t) console_out(static_cast<std::uint8_t>(c)); }
CriticalErrorHook set_critical_error_hook(CriticalErrorHook h) { auto o = g_critical; g_critical = h; return o; }
CriticalErrorHook critical_error_hook() { return g_critical; }
CriticalAnswer raise_critical_error(const CriticalError& e) { return g_critical ? g_critical(e) : CriticalAnswer::kFail; }
AbortHandler set_abort_handler(AbortHandler h) { auto o = g_abort; g_abort = h; return o; }
bool configure_drives(std::string_view) { return fail(kInvalidDrive); }
std::string drive_spec() { return {}; }
bool configure_from_environment() { return true; }
bool drive_valid(int) { return false; }
bool drive_ready(int) { return false; }
std::string drive_root(int) { return {}; }
int current_drive() { return 2; }
bool set_current_drive(int) { return fail(kInvalidDrive); }
bool current_directory(int, std::string&) { return fail(kInvalidDrive); }
bool change_directory(std::string_view) { return fail(kPathNotFound); }
bool make_directory(std::string_view) { return fail(kPathNotFound); }
bool remove_directory(std::string_view) { return fail(kPathNotFound); }
bool full_path(std::string_view, std::string&) { return fail(kInvalidDrive); }
bool host_path(std::string_view, std::string&) { return fail(kInvalidDrive); }
std::optional<std::string> dos_path_of_host(std::string_view) { return std::nullopt; }
bool disk_free(int, DiskFree&) { return fail(kInvalidDrive); }
bool insert_next_disk(int) { return fail(kInvalidDrive); }
bool set_disk_position(int, int) { return fail(kInvalidDrive); }
int disk_position(int) { return -1; }
int disk_positions(int) { return 0; }
void set_dos_path(std::string_view) {}
std::string dos_path() { return {}; }
bool open(std::string_view, Access, Handle&) { return fail(kFileNotFound); }
bool create(std::string_view, std::uint8_t, Handle&) { return fail(kPathNotFound); }
bool create_new(std::string_view, std::uint8_t, Handle&) { return fail(kPathNotFound); }
bool close(Handle) { return fail(kInvalidHandle); }
bool read(Handle, void*, std::size_t, std::size_t&) { return fail(kInvalidHandle); }
bool write(Handle, const void*, std::size_t, std::size_t&) { return fail(kInvalidHandle); }
bool seek(Handle, std::int32_t, SeekOrigin, std::uint32_t&) { return fail(kInvalidHandle); }
bool file_size(Handle, std::uint32_t&) { return fail(kInvalidHandle); }
bool file_time(Handle, std::uint16_t&, std::uint16_t&) { return fail(kInvalidHandle); }
bool set_file_time(Handle, std::uint16_t, std::uint16_t) { return fail(kInvalidHandle); }
bool delete_file(std::string_view) { return fail(kFileNotFound); }
bool rename(std::string_view, std::string_view) { return fail(kFileNotFound); }
bool get_attributes(std::string_view, std::uint8_t&) { return fail(kFileNotFound); }
bool set_attributes(std::string_view, std::uint8_t) { return fail(kFileNotFound); }
TextFile::~TextFile() = default;
TextFile::TextFile(TextFile&&) noexcept {}
TextFile& TextFile::operator=(TextFile&&) noexcept { return *this; }
bool TextFile::open(std::string_view, const char*) { return fail(kFileNotFound); }
bool TextFile::gets(char* b, std::size_t n) { if (n) b[0] = 0; return false; }
int TextFile::getc() { return -1; }
bool TextFile::puts(std::string_view) { return fail(kInvalidHandle); }
bool TextFile::close() { return fail(kInvalidHandle); }
bool TextFile::fill() { return false; }
bool find_first(std::string_view, std::uint8_t, FindRecord&) { return fail(kNoMoreFiles); }
bool find_next(FindRecord&) { return fail(kNoMoreFiles); }
std::string dos_name_of(std::string_view) { return {}; }
bool wildcard_match(std::string_view, std::string_view) { return false; }
void configure_memory(std::uint32_t, std::uint32_t) {}
std::optional<std::uint32_t> parse_memory_size(std::string_view) { return std::nullopt; }
bool allocate(std::uint16_t, std::uint16_t&, std::uint16_t& l) { l = 0; return fail(kNotEnoughMemory); }
bool free_block(std::uint16_t) { return fail(kInvalidBlock); }
bool resize_block(std::uint16_t, std::uint16_t, std::uint16_t& l) { l = 0; return fail(kInvalidBlock); }
std::uint16_t largest_free_block() { return 0; }
std::uint16_t psp_segment() { return 0; }
std::uint8_t* segment_pointer(std::uint16_t) { return nullptr; }
bool pointer_segment(const void*, std::uint16_t&) { return false; }
bool xms_present() { return false; }
bool umb_allocate(std::uint16_t, std::uint16_t&, std::uint16_t& l) { l = 0; return false; }
bool umb_free(std::uint16_t) { return false; }
std::uint16_t umb_largest_free() { return 0; }
bool find_program(std::string_view, std::string&) { return fail(kFileNotFound); }
bool exec(std::string_view, std::string_view, int& c) { c = 0; return fail(kFileNotFound); }
int last_exit_code() { return 0; }
int run_command(std::string_view) { return 1; }
void reset() { g_error = 0; g_console = nullptr; g_critical = nullptr; g_abort = nullptr; }
}  // namespace host::dos
