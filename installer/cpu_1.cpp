// Processor detection: the class of the processor the game will run on,
// found the way real-mode code tells them apart, through the flags register.
#include "host/processor.h"
#include "installer/insopt.h"

int cpu_type = 486;

namespace {

constexpr std::uint32_t kIoPrivilege = 0x3000;  // flag bits 12 and 13
constexpr std::uint32_t kHighNibble = 0xF000;   // flag bits 12 to 15
constexpr std::uint32_t kAlignmentCheck = 1u << 18;

}  // namespace

void cpu_detect_type() {
  namespace machine = host::processor;
  // An 8086 keeps flag bits 12-15 set whatever is loaded (the same processor
  // also pushes SP after decrementing it; the flags tell it as surely).
  cpu_type = 86;
  if ((machine::flags_roundtrip(0) & kHighNibble) == kHighNibble) return;
  // An 80286 in real mode cannot set the I/O privilege bits.
  cpu_type = 286;
  if ((machine::flags_roundtrip(kIoPrivilege) & kIoPrivilege) == 0) return;
  // An 80386 cannot set the alignment-check bit.
  cpu_type = 386;
  if ((machine::flags_roundtrip(kAlignmentCheck) & kAlignmentCheck) != 0) cpu_type = 486;
}
