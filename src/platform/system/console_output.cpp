/*
 * Flushes the C library's stdout buffer before a raw write, so output stays in order.
 */
#include "platform/system/console_output.h"

#include <unistd.h>

#include <cstdio>

#include "platform/system/write_all.h"

bool WriteStandardOutput(const std::string& text) {
  return std::fflush(stdout) == 0 && WriteAll(STDOUT_FILENO, text);
}
