// A host file that calls the kernel directly instead of through the
// system-call table: the direct-call check must refuse it.
#include <fcntl.h>

int OpenDirectly(const char* path) { return openat(AT_FDCWD, path, O_RDONLY); }
