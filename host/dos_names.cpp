#include "host/dos_names.h"

#include <algorithm>
#include <cstring>

namespace host::dos::names {

namespace {

constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";
constexpr std::string_view kForbiddenInEntry = "\"*+,/:;<=>?[\\]|";

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool all_name_chars(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return name_char(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string upper(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = upper_char(c);
  return r;
}

bool name_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return c != 0 && kNamePunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool forbidden_in_entry(unsigned char c) {
  return c < 0x20 || kForbiddenInEntry.find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_83(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !all_name_chars(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && all_name_chars(ext);
}

std::string dos_name_of(std::string_view host_name) {
  return valid_83(host_name) ? upper(host_name) : std::string();
}

bool normalize_component(std::string_view part, bool allow_wildcards, std::string& out) {
  const std::size_t dot = part.find('.');
  const std::string_view name = part.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (name.empty() || ext.find('.') != std::string_view::npos) return false;
  const auto ok = [&](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [&](char ch) {
      const auto c = static_cast<unsigned char>(ch);
      return name_char(c) || (allow_wildcards && (c == '*' || c == '?'));
    });
  };
  if (!ok(name) || !ok(ext)) return false;
  out = upper(name.substr(0, 8));
  if (!ext.empty()) {
    out += '.';
    out += upper(ext.substr(0, 3));
  }
  return true;
}

std::string short_form(std::string_view host_name, int number) {
  const std::size_t dot = host_name.rfind('.');
  const bool split = dot != std::string_view::npos && dot != 0;
  const std::string_view base_src = split ? host_name.substr(0, dot) : host_name;
  const std::string_view ext_src = split ? host_name.substr(dot + 1) : std::string_view();
  const auto filter = [](std::string_view s, std::size_t max) {
    std::string r;
    for (char c : s) {
      if (r.size() >= max) break;
      if (name_char(static_cast<unsigned char>(c))) r += upper_char(c);
    }
    return r;
  };
  std::string base = filter(base_src, 6);
  if (base.empty()) base = "_";
  const std::string ext = filter(ext_src, 3);
  const std::string num = "~" + std::to_string(number);
  std::string r =
      base.substr(0, std::min(base.size(), 8 - std::min<std::size_t>(num.size(), 7))) + num;
  if (!ext.empty()) r += "." + ext;
  return r;
}

bool could_be_short_form(std::string_view dos_name) {
  const std::string_view stem = dos_name.substr(0, dos_name.find('.'));
  const std::size_t tilde = stem.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == stem.size()) return false;
  return std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, stem.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

Device device_of(std::string_view component) {
  const std::string n = upper(component.substr(0, component.find('.')));
  if (n == "NUL") return Device::kNul;
  if (n == "CON") return Device::kCon;
  if (n == "AUX" || n == "PRN") return Device::kPort;
  if (n.size() == 4 && (n.compare(0, 3, "COM") == 0 || n.compare(0, 3, "LPT") == 0) &&
      n[3] >= '1' && n[3] <= (n[0] == 'C' ? '4' : '3')) {
    return Device::kPort;
  }
  return Device::kNone;
}

void to_fcb(std::string_view name, char out[11]) {
  std::memset(out, ' ', 11);
  if (name == "." || name == "..") {
    std::memcpy(out, name.data(), name.size());
    return;
  }
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  const auto put = [&](std::string_view part, int offset, int width) {
    for (int i = 0; i < width && i < static_cast<int>(part.size()); ++i) {
      const char c = part[static_cast<std::size_t>(i)];
      if (c == '*') {
        for (int k = i; k < width; ++k) out[offset + k] = '?';
        return;
      }
      out[offset + i] = upper_char(c);
    }
  };
  put(base, 0, 8);
  put(ext, 8, 3);
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  char p[11];
  char n[11];
  to_fcb(pattern, p);
  to_fcb(name, n);
  return fcb_match(p, n);
}

Stamp pack(const std::tm& tm) {
  const int year = tm.tm_year + 1900;
  if (year < 1980) return Stamp{0, (1 << 5) | 1};
  if (year > 2107)
    return Stamp{static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                 static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31)};
  return Stamp{
      static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

std::tm unpack(Stamp stamp) {
  std::tm tm{};
  tm.tm_year = ((stamp.date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  tm.tm_mday = stamp.date & 0x1F;
  tm.tm_hour = (stamp.time >> 11) & 0x1F;
  tm.tm_min = (stamp.time >> 5) & 0x3F;
  tm.tm_sec = (stamp.time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return tm;
}

Stamp stamp_of(std::time_t seconds) {
  std::tm tm{};
  if (!::localtime_r(&seconds, &tm)) return Stamp{0, (1 << 5) | 1};
  return pack(tm);
}

}  // namespace host::dos::names
