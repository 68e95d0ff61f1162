#include "orladev/system/files.h"

#include <cstring>

#include "host/dos.h"

namespace {

host::dos::CriticalErrorHook fileio_old_critical = nullptr;

// An empty floppy drive is answered "fail" at once, so the probe just finds
// no file; every other disk error goes to the handler installed before.
host::dos::CriticalAnswer FILEIO_CRITICAL_HANDLER(const host::dos::CriticalError& error) {
  if (error.code == host::dos::kCriticalNotReady &&
      (error.flags & host::dos::kCriticalFailAllowed) != 0) {
    return host::dos::CriticalAnswer::kFail;
  }
  if (fileio_old_critical != nullptr) return fileio_old_critical(error);
  return host::dos::CriticalAnswer::kFail;
}

}  // namespace

int fileio_exist(const char* path) {
  fileio_old_critical = host::dos::set_critical_error_hook(FILEIO_CRITICAL_HANDLER);
  host::dos::Handle handle = -1;
  int answer = 0;
  if (host::dos::open(path, host::dos::Access::kRead, handle)) {
    host::dos::close(handle);
    answer = -1;
  }
  host::dos::set_critical_error_hook(fileio_old_critical);
  fileio_old_critical = nullptr;
  return answer;
}

void fileio_purge_trailing_spaces(char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

void fileio_fix_lf_input(char* text) {
  if (char* lf = std::strrchr(text, '\n')) *lf = '\0';
}

void fileio_fix_lf_output(char* text) {
  std::strcat(text, "\n");
}
