// libFuzzer target: the terminal input parser. Any bytes are what a terminal
// sent. Parsed whole, item by item, and through the stream buffer in reads
// whose sizes come from the input, the three must give the same events; an
// item never takes more bytes than it was given, and mouse reports land on
// cells the screen can have.
#include "host/frontend/terminal_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/check.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<host::TerminalEvent> whole = host::parse_all_terminal_input(bytes);

  // Item by item, as the front end does once the escape delay has passed.
  std::vector<host::TerminalEvent> items;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    host::TerminalEvent event;
    bool has_event = false;
    std::size_t n = host::parse_terminal_input(rest, false, event, has_event);
    if (n == 0) n = host::parse_terminal_input(rest, true, event, has_event);
    check(n > 0 && n <= rest.size());
    if (has_event) items.push_back(event);
    rest.remove_prefix(n);
  }
  check(items == whole);

  // Through the buffer, in reads of 1 to 16 bytes; a sequence cut between
  // two reads waits for the rest.
  host::TerminalInput input;
  std::vector<host::TerminalEvent> streamed;
  std::size_t pos = 0;
  std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 7;
  while (pos < size) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(size - pos, 1 + (seed >> 16) % 16);
    input.feed(bytes.substr(pos, n));
    input.take(false, streamed);
    pos += n;
  }
  input.take(true, streamed);
  check(!input.holding());
  check(streamed == whole);

  for (const host::TerminalEvent& e : whole) {
    if (e.kind == host::TerminalEvent::Kind::kMouse) {
      check(e.column >= 0 && e.row >= 0);
      check(e.button >= -1 && e.button <= 2);
    }
  }
  return 0;
}
