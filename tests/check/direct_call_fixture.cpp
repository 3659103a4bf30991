// SPDX-License-Identifier: MIT
// A host file that reaches the kernel directly instead of through the
// system-call table, in three ways: the direct-call check must refuse each.
#include <dirent.h>
#include <fcntl.h>

#include <filesystem>

int OpenDirectly(const char* path) { return openat(AT_FDCWD, path, O_RDONLY); }

long ReadDirectly(int fd, void* buffer, unsigned long size) { return getdents64(fd, buffer, size); }

bool RemoveDirectly(const char* path) { return std::filesystem::remove(path); }
