// The built-in command interpreter: the internal commands the kit uses (COPY
// above all) with output redirection, and external programs through exec.
// A command line is never handed to a host shell.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"
#include "host/keyboard.h"

namespace host::dos {
namespace {

// Where console output goes while a command's output is redirected.
Handle g_redirect = -1;
bool g_redirect_nul = false;

void redirect_hook(std::uint8_t c) {
  if (g_redirect_nul || g_redirect < 0) return;
  std::size_t done = 0;
  write(g_redirect, &c, 1, done);
}

void say(std::string_view text) {
  console_write(text);
}
void sayln(std::string_view text) {
  console_write(text);
  console_write("\r\n");
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_delimiter(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == '=';
}

struct Args {
  std::vector<std::string> words;     // parameters, in order; "+" kept as its own word
  std::vector<std::string> switches;  // "/B" ..., upper case
};

Args tokenize(std::string_view s) {
  Args a;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_delimiter(s[i])) ++i;
    if (i >= s.size()) break;
    if (s[i] == '/') {
      std::size_t b = i++;
      while (i < s.size() && !is_delimiter(s[i]) && s[i] != '/' && s[i] != '+') ++i;
      a.switches.push_back(detail::upper(s.substr(b, i - b)));
      continue;
    }
    if (s[i] == '+') {
      a.words.emplace_back("+");
      ++i;
      continue;
    }
    std::size_t b = i;
    while (i < s.size() && !is_delimiter(s[i]) && s[i] != '/' && s[i] != '+') ++i;
    a.words.emplace_back(s.substr(b, i - b));
  }
  return a;
}

bool has_wildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// The directory part of a full DOS path ("C:\A\B.TXT" -> "C:\A").
std::string dir_of(const std::string& full) {
  std::size_t b = full.rfind('\\');
  if (b == std::string::npos) return full;
  if (b == 2) return full.substr(0, 3);
  return full.substr(0, b);
}

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '\\') return dir + name;
  return dir + "\\" + name;
}

// The names matching a pattern, as full DOS paths; a directory as pattern
// means every file in it.
bool expand(std::string_view pattern, std::vector<std::string>& out, bool& had_wildcards,
            std::string* used_pattern = nullptr) {
  std::string p(pattern);
  if (detail::names_device(p)) {  // AUX, NUL ...: the device itself, never a file
    had_wildcards = false;
    std::string full;
    if (!full_path(p, full)) return false;
    out.push_back(full);
    if (used_pattern) *used_pattern = p;
    return true;
  }
  if (p.size() == 2 && p[1] == ':') p += "*.*";
  if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p += "*.*";
  if (!has_wildcards(p)) {
    detail::Resolved r;
    if (detail::resolve(p, false, r) && r.exists && r.is_dir) p += "\\*.*";
  }
  had_wildcards = has_wildcards(p);
  if (used_pattern) *used_pattern = p;
  std::string full;
  if (!full_path(p, full)) return false;
  std::string dir = dir_of(full);
  FindRecord rec;
  if (!find_first(p, 0, rec)) return false;
  do {
    out.push_back(join(dir, rec.name));
  } while (find_next(rec));
  return true;
}

// Applies a DOS rename template ("*.DAT", "A?C.*") to a name.
std::string apply_template(std::string_view templ, std::string_view name) {
  char t[11];
  char n[11];
  detail::to_fcb(templ, t);
  detail::to_fcb(name, n);
  std::string base;
  std::string ext;
  for (int i = 0; i < 11; ++i) {
    char c = t[i] == '?' ? n[i] : t[i];
    if (c == ' ') continue;
    (i < 8 ? base : ext) += c;
  }
  return ext.empty() ? base : base + "." + ext;
}

// Copies (or appends) one file; with `keep_stamp` the copy gets the
// source's date and time and its host execute bits. Returns false after
// printing the reason.
bool copy_one(const std::string& src, Handle dst, bool keep_stamp, bool& disk_full) {
  Handle in = -1;
  if (!open(src, Access::kRead, in)) {
    sayln("File not found - " + src);
    return false;
  }
  std::vector<unsigned char> buf(32768);
  bool ok = true;
  while (true) {
    std::size_t got = 0;
    if (!read(in, buf.data(), buf.size(), got)) {
      sayln("Read error - " + src);
      ok = false;
      break;
    }
    if (got == 0) break;
    std::size_t put = 0;
    if (!write(dst, buf.data(), got, put) || put != got) {
      disk_full = put != got;
      sayln(disk_full ? "Insufficient disk space" : "Write error");
      ok = false;
      break;
    }
  }
  if (ok && keep_stamp) {
    std::uint16_t t = 0;
    std::uint16_t d = 0;
    if (file_time(in, t, d)) set_file_time(dst, t, d);
    struct stat from {};
    struct stat to {};
    int src_fd = detail::host_fd(in);
    int dst_fd = detail::host_fd(dst);
    if (src_fd >= 0 && dst_fd >= 0 && ::fstat(src_fd, &from) == 0 && ::fstat(dst_fd, &to) == 0 &&
        (from.st_mode & 0111)) {
      ::fchmod(dst_fd, (to.st_mode & 07777) | (from.st_mode & 0111));
    }
  }
  close(in);
  return ok;
}

void report_copied(int n) {
  char line[64];
  std::snprintf(line, sizeof line, "%9d file(s) copied", n);
  sayln(line);
}

// COPY's words: the sources ("A + B" joins them) and the destination.
// False after saying what is wrong.
bool copy_words(const Args& a, std::vector<std::string>& sources, std::string& dest) {
  bool plus = false;
  for (const std::string& w : a.words) {
    if (w == "+") {
      plus = true;
      continue;
    }
    if (sources.empty() || plus) {
      sources.push_back(w);
      plus = false;
    } else if (dest.empty()) {
      dest = w;
    } else {
      sayln("Too many parameters - " + w);
      return false;
    }
  }
  if (sources.empty()) {
    sayln("Required parameter missing");
    return false;
  }
  return true;
}

// The files the sources name, as full DOS paths; `wild` when a pattern was
// among them. False (after the messages) when nothing is to be copied.
bool copy_sources(const std::vector<std::string>& sources, std::vector<std::string>& files,
                  bool& wild) {
  wild = false;
  for (const std::string& s : sources) {
    bool w = false;
    const std::size_t before = files.size();
    if (!expand(s, files, w) || files.size() == before) {
      const int e = last_error();
      if (e == kInvalidDrive) {
        sayln("Invalid drive specification");
      } else if (e == kDriveNotReady) {
        sayln("Not ready reading drive " +
              std::string(1, static_cast<char>('A' + current_drive())));
      } else {
        sayln("File not found - " + s);
      }
      if (sources.size() == 1) return false;
    }
    wild = wild || w;
  }
  return !files.empty();
}

// Where COPY's files go: a directory (each file keeps its name), a name
// template in a directory ("*.BAK"), or neither (one named file).
struct CopyDestination {
  std::string dir;            // full DOS path of the directory, "" for a named file
  std::string name_template;  // the template's last component, "" for none
};

// False (after the message) for a destination that cannot be.
bool copy_destination(const std::string& dest, CopyDestination& out) {
  std::string dir;
  std::string templ;
  if (dest.empty()) {
    dir = ".";
  } else if (dest.back() == '\\' || dest.back() == '/' || (dest.size() == 2 && dest[1] == ':')) {
    dir = dest;
  } else if (has_wildcards(dest)) {
    templ = dest;
  } else {
    detail::Resolved r;
    if (detail::resolve(dest, true, r) && r.exists && r.is_dir) dir = dest;
  }
  out = CopyDestination{};
  if (dir.empty() && templ.empty()) return true;
  const std::string probe = dir.empty() ? templ : join(dir, "X");
  std::string full;
  if (!full_path(probe, full)) {
    sayln(last_error() == kInvalidDrive ? "Invalid drive specification" : "Invalid directory");
    return false;
  }
  out.dir = dir_of(full);
  if (!templ.empty()) out.name_template = full.substr(full.rfind('\\') + 1);
  return true;
}

// COPY A+B C, or a pattern onto one file: the files joined into `dest`.
int copy_joined(const std::vector<std::string>& files, const std::string& dest, bool show_names) {
  std::string target;
  if (!full_path(dest, target)) {
    sayln("Invalid directory");
    report_copied(0);
    return 1;
  }
  Handle out = -1;
  bool opened = false;
  bool errors = false;
  for (const std::string& f : files) {
    if (f == target) {
      if (!opened) {
        sayln("Content of destination lost before copy");
        errors = true;
      }
      continue;
    }
    if (!opened) {
      if (!create(target, 0, out)) {
        sayln("File creation error - " + target);
        report_copied(0);
        return 1;
      }
      opened = true;
    }
    if (show_names) sayln(f);
    bool full_disk = false;
    if (!copy_one(f, out, false, full_disk)) {
      errors = true;
      if (full_disk) break;
    }
  }
  if (opened) close(out);
  report_copied(opened ? 1 : 0);
  return errors || !opened ? 1 : 0;
}

// Every file to its own copy; a copy that fails is not left behind.
int copy_each(const std::vector<std::string>& files, const CopyDestination& to,
              const std::string& dest, bool show_names) {
  int copied = 0;
  bool errors = false;
  for (const std::string& f : files) {
    const std::string name = f.substr(f.rfind('\\') + 1);
    std::string target;
    if (!to.name_template.empty()) {
      target = join(to.dir, apply_template(to.name_template, name));
    } else if (!to.dir.empty()) {
      target = join(to.dir, name);
    } else if (!full_path(dest, target)) {
      sayln("Invalid directory");
      errors = true;
      break;
    }
    if (target == f) {
      sayln("File cannot be copied onto itself");
      errors = true;
      continue;
    }
    if (show_names) sayln(f);
    Handle out = -1;
    if (!create(target, 0, out)) {
      sayln(last_error() == kPathNotFound ? "Invalid directory"
                                          : "File creation error - " + target);
      errors = true;
      continue;
    }
    bool full_disk = false;
    const bool ok = copy_one(f, out, true, full_disk);
    close(out);
    if (!ok) {
      delete_file(target);  // no half-copied file left behind
      errors = true;
      if (full_disk) break;
      continue;
    }
    ++copied;
  }
  report_copied(copied);
  return errors || copied == 0 ? 1 : 0;
}

int cmd_copy(const Args& a) {
  std::vector<std::string> sources;
  std::string dest;
  if (!copy_words(a, sources, dest)) return 1;
  std::vector<std::string> files;
  bool wild = false;
  CopyDestination to;
  if (!copy_sources(sources, files, wild) || !copy_destination(dest, to)) {
    report_copied(0);
    return 1;
  }
  const bool show_names = wild || sources.size() > 1;
  if (to.dir.empty() && (sources.size() > 1 || wild)) return copy_joined(files, dest, show_names);
  return copy_each(files, to, dest, show_names);
}

int cmd_del(const Args& a) {
  if (a.words.empty()) {
    sayln("Required parameter missing");
    return 1;
  }
  std::vector<std::string> files;
  bool wild = false;
  std::string used;
  if (!expand(a.words[0], files, wild, &used) || files.empty()) {
    sayln(last_error() == kInvalidDrive ? "Invalid drive specification" : "File not found");
    return 1;
  }
  std::string full;
  full_path(used, full);
  std::string last = full.substr(full.rfind('\\') + 1);
  if (wild && last.find_first_not_of("?*.") == std::string::npos &&
      last.find('.') != std::string::npos) {
    say("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
    host::keyboard::KeyWord k = host::keyboard::read_key();
    char c = static_cast<char>(k & 0xFF);
    sayln(std::string(1, c));
    if (c != 'y' && c != 'Y') return 1;
  }
  bool errors = false;
  for (const std::string& f : files) {
    if (!delete_file(f)) {
      sayln("Access denied - " + f);
      errors = true;
    }
  }
  return errors ? 1 : 0;
}

int cmd_ren(const Args& a) {
  if (a.words.size() < 2) {
    sayln("Required parameter missing");
    return 1;
  }
  if (a.words[1].find_first_of(":\\/") != std::string::npos) {
    sayln("Invalid parameter");
    return 1;
  }
  std::vector<std::string> files;
  bool wild = false;
  if (!expand(a.words[0], files, wild) || files.empty()) {
    sayln("Duplicate file name or file not found");
    return 1;
  }
  bool errors = false;
  for (const std::string& f : files) {
    std::string name = f.substr(f.rfind('\\') + 1);
    std::string target = join(dir_of(f), apply_template(detail::upper(a.words[1]), name));
    if (!rename(f, target)) {
      sayln("Duplicate file name or file not found");
      errors = true;
    }
  }
  return errors ? 1 : 0;
}

int cmd_cd(const Args& a) {
  if (a.words.empty() || (a.words[0].size() == 2 && a.words[0][1] == ':')) {
    int drive = current_drive();
    if (!a.words.empty()) {
      const char l = detail::upper(a.words[0].substr(0, 1))[0];
      drive = l >= 'A' && l <= 'Z' ? l - 'A' : kDriveCount;  // "@:" and the like name no drive
    }
    std::string dir;
    if (!current_directory(drive, dir)) {
      sayln("Invalid drive specification");
      return 1;
    }
    sayln(std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir);
    return 0;
  }
  if (!change_directory(a.words[0])) {
    sayln(last_error() == kInvalidDrive ? "Invalid drive specification" : "Invalid directory");
    return 1;
  }
  return 0;
}

// MD and RD: one path, one operation, one failure message.
int cmd_directory(const Args& a, bool (*op)(std::string_view), std::string_view failure) {
  if (a.words.empty()) {
    sayln("Required parameter missing");
    return 1;
  }
  if (!op(a.words[0])) {
    sayln(failure);
    return 1;
  }
  return 0;
}

int cmd_type(const Args& a) {
  if (a.words.empty()) {
    sayln("Required parameter missing");
    return 1;
  }
  Handle h = -1;
  if (!open(a.words[0], Access::kRead, h)) {
    sayln("File not found - " + a.words[0]);
    return 1;
  }
  char buf[4096];
  while (true) {
    std::size_t got = 0;
    if (!read(h, buf, sizeof buf, got) || got == 0) break;
    std::string_view v(buf, got);
    std::size_t z = v.find('\x1A');
    say(v.substr(0, z));
    if (z != std::string_view::npos) break;
  }
  close(h);
  return 0;
}

// Splits off output ("> f", ">> f", ">NUL") and input ("< f") redirection.
struct Redirection {
  std::string out;
  bool append = false;
  std::string in;
};

std::string take_redirections(std::string_view line, Redirection& r) {
  std::string rest;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '>' && c != '<') {
      rest += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t b = i;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') ++i;
    std::string target(line.substr(b, i - b));
    if (c == '>') {
      r.out = target;
      r.append = append;
    } else {
      r.in = target;
    }
    rest += ' ';
  }
  return rest;
}

// Device names hold in any directory and on any drive (`> C:CON`, `> SUB\NUL.TXT`).
bool is_nul_device(std::string_view name) {
  return detail::device_of_path(name) == detail::Device::kNul;
}

bool is_con_device(std::string_view name) {
  return detail::device_of_path(name) == detail::Device::kCon;
}

int run_parsed(std::string_view cmdline) {
  std::size_t i = 0;
  while (i < cmdline.size() && (is_blank(cmdline[i]) || cmdline[i] == '@')) ++i;
  cmdline.remove_prefix(i);
  while (!cmdline.empty() && is_blank(cmdline.back())) cmdline.remove_suffix(1);
  if (cmdline.empty()) return 0;

  std::size_t end = 0;
  while (end < cmdline.size() && !is_delimiter(cmdline[end]) && cmdline[end] != '/') ++end;
  std::string word(cmdline.substr(0, end));
  std::string uword = detail::upper(word);
  std::string_view rest = cmdline.substr(end);

  // "CD.." and "CD\" style: the command word runs into its parameter.
  for (std::string_view builtin : {"CHDIR", "MKDIR", "RMDIR", "CD", "MD", "RD"}) {
    if (uword.size() > builtin.size() && uword.compare(0, builtin.size(), builtin) == 0 &&
        (uword[builtin.size()] == '.' || uword[builtin.size()] == '\\')) {
      rest = cmdline.substr(builtin.size());
      uword = std::string(builtin);
      break;
    }
  }

  if (uword.size() == 2 && uword[1] == ':' &&
      rest.find_first_not_of(" \t") == std::string_view::npos) {
    if (uword[0] < 'A' || uword[0] > 'Z' || !set_current_drive(uword[0] - 'A')) {
      sayln("Invalid drive specification");
      return 1;
    }
    return 0;
  }
  Args a = tokenize(rest);
  if (uword == "COPY") return cmd_copy(a);
  if (uword == "DEL" || uword == "ERASE") return cmd_del(a);
  if (uword == "REN" || uword == "RENAME") return cmd_ren(a);
  if (uword == "CD" || uword == "CHDIR") return cmd_cd(a);
  if (uword == "MD" || uword == "MKDIR")
    return cmd_directory(a, make_directory, "Unable to create directory");
  if (uword == "RD" || uword == "RMDIR") {
    return cmd_directory(a, remove_directory,
                         "Invalid path, not directory,\r\nor directory not empty");
  }
  if (uword == "TYPE") return cmd_type(a);
  if (uword == "REM") return 0;
  if (uword == "ECHO" || uword.rfind("ECHO.", 0) == 0) {
    if (uword != "ECHO") {
      sayln("");
      return 0;
    }
    std::string_view text = rest;
    if (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    sayln(text.empty() ? std::string_view("ECHO is on") : text);
    return 0;
  }
  if (uword == "COMMAND" && !a.switches.empty() && a.switches[0] == "/C") {
    std::size_t c = detail::upper(rest).find("/C");
    return run_parsed(rest.substr(c + 2));
  }
  std::string host;
  if (word.find_first_of("*?") == std::string::npos && find_program(word, host)) {
    std::string_view tail = rest;
    while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
    int code = 0;
    if (!exec(word, tail, code)) {
      sayln("Bad command or file name");
      return 1;
    }
    return code;
  }
  sayln("Bad command or file name");
  return 1;
}

}  // namespace

int run_command(std::string_view line) {
  std::size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  Redirection r;
  std::string cmd = take_redirections(line, r);

  Handle saved_redirect = g_redirect;
  bool saved_nul = g_redirect_nul;
  ConsoleOutputHook old_hook = nullptr;
  bool redirected = false;
  Handle file = -1;
  if (!r.out.empty() && !is_con_device(r.out)) {
    if (is_nul_device(r.out)) {
      g_redirect_nul = true;
      g_redirect = -1;
    } else {
      bool ok = false;
      if (r.append && open(r.out, Access::kWrite, file)) {
        std::uint32_t pos = 0;
        ok = seek(file, 0, SeekOrigin::kEnd, pos);
      } else {
        ok = create(r.out, 0, file);
      }
      if (!ok) {
        sayln("File creation error");
        return 1;
      }
      g_redirect_nul = false;
      g_redirect = file;
    }
    old_hook = set_console_output_hook(redirect_hook);
    redirected = true;
  }
  auto restore = [&] {
    if (!redirected) return;
    set_console_output_hook(old_hook);
    g_redirect = saved_redirect;
    g_redirect_nul = saved_nul;
    if (file >= 0) close(file);
  };
  if (!r.in.empty() && !is_nul_device(r.in) && !is_con_device(r.in)) {
    Handle h = -1;
    if (!open(r.in, Access::kRead, h)) {
      restore();
      sayln("File not found");
      return 1;
    }
    close(h);
  }
  int result = run_parsed(cmd);
  restore();
  return result;
}

}  // namespace host::dos
