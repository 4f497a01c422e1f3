#pragma once
// The billing file: one record text per line, CR LF ended, only appended.
#include <sys/types.h>

#include <cstddef>
#include <string>

// The system calls an append makes; a test replaces some to make them fail.
struct BillingFileCalls {
  ssize_t (*Write)(int fd, const void* data, size_t count);
  int (*Fsync)(int fd);
  int (*Ftruncate)(int fd, off_t length);
  int (*Close)(int fd);
};
const BillingFileCalls& SystemBillingFileCalls();

// Appends text and CR LF, and returns only once the line is on disk (fsync),
// so that the exchange may forget the record. While one append runs other
// writers are locked out (an exclusive lock, as a deny-write share mode
// would). False when the file cannot be opened, locked, written or synced;
// the file is then as it was, and error (when given) holds the system's
// error number. A complete, synced line counts as appended even if closing
// the file fails.
bool AppendBillingRecord(const std::string& fileName, const std::string& text,
                         const BillingFileCalls& calls = SystemBillingFileCalls(),
                         int* error = nullptr);

// The file's last line without its line end; "" when the file is missing or
// empty.
std::string LastBillingLine(const std::string& fileName);

// The billing file as named in the settings, made absolute: a relative
// name lives in dataFolder, whoever started the agent and wherever.
std::string BillingFilePath(const std::string& uctFile, const std::string& dataFolder);

// True when the file exists (and is no folder) or can be created; a file
// created for the test is deleted again.
bool BillingFileCreatable(const std::string& fileName);
