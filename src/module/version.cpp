// SPDX-License-Identifier: MIT
// The release's version as text in the library file, so that `strings
// libvormelak.so | grep 'VORMELAK 1.'` tells which release a file is without
// loading it. Kept by the compiler and the linker although nothing reads it.
namespace {
[[gnu::used]] constexpr char kVersionText[] = "VORMELAK " VORMELAK_VERSION;
}  // namespace
