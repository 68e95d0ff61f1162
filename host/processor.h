#pragma once
// The processor the programs find when they test its flags register: the
// installer's and the player's processor checks read which of 8086, 80286,
// 80386 and 80486 this machine is from what a write to the flags keeps.
#include <cstdint>

namespace host::processor {

enum class Cpu { k8086, k286, k386, k486 };

// HOSTDOS_CPU ("8086", "286", "386" or "486"; default 486) chooses the processor.
Cpu cpu();
void set_cpu(Cpu cpu);  // tests
// Writes `value` to the (32-bit) flags register and returns what reads back:
// an 8086 keeps bits 12-15 set, an 80286 in real mode keeps them clear, an
// 80386 cannot set the alignment-check bit 18.
std::uint32_t flags_roundtrip(std::uint32_t value);

// Back to the 80486 (tests).
void reset();

}  // namespace host::processor
