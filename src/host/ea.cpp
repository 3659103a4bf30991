// Extended attributes over Linux user attributes.
#include "host/linux.h"

namespace linux_host {

APIRET QueryEasFromList(int, void*, std::uint32_t) { return ERROR_EAS_NOT_SUPPORTED; }

APIRET SetEas(int, void*, std::uint32_t) { return ERROR_EAS_NOT_SUPPORTED; }

}  // namespace linux_host
