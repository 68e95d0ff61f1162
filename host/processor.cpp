#include "host/processor.h"

#include "host/settings.h"

namespace host::processor {

namespace {
bool g_cpu_chosen = false;
Cpu g_cpu = Cpu::k486;
}  // namespace

Cpu cpu() {
  if (!g_cpu_chosen) {
    g_cpu_chosen = true;
    const int c = settings::current().cpu;
    g_cpu = c == 86 ? Cpu::k8086 : c == 286 ? Cpu::k286 : c == 386 ? Cpu::k386 : Cpu::k486;
  }
  return g_cpu;
}

void set_cpu(Cpu c) {
  g_cpu = c;
  g_cpu_chosen = true;
}

std::uint32_t flags_roundtrip(std::uint32_t value) {
  constexpr std::uint32_t kHighNibble = 0xF000;
  constexpr std::uint32_t kAlignmentCheck = 1u << 18;
  switch (cpu()) {
    case Cpu::k8086:
      return (value | kHighNibble) & 0xFFFF;
    case Cpu::k286:
      return value & ~kHighNibble & 0xFFFF;
    case Cpu::k386:
      return value & ~kAlignmentCheck;
    case Cpu::k486:
      return value;
  }
  return value;
}

void reset() {
  set_cpu(Cpu::k486);
}

}  // namespace host::processor
