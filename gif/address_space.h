// Living under an address-space limit (RLIMIT_AS, as `ulimit -v` or `prlimit --as` set it): every
// mapping counts against it, reserved or used, so a process whose C library reserves 64 MiB per
// malloc arena and 8 MiB per thread stack fills a 1 GiB limit before it has read a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gif {

// The process's address-space limit in bytes; 0 when it has none.
std::uint64_t AddressSpaceLimit();

// What a process keeps to under a limit: at most this many malloc arenas and threads' stacks of
// at most this size (0 where the C library's own choice stands, as it does without a limit).
struct TAddressSpaceFit {
  int MallocArenas = 0;
  std::size_t ThreadStackBytes = 0;
};

// The fit for `limit` (0: none): the arenas besides the main one reserve at most a sixteenth of the
// limit, and at least one of them is there so that threads do not all queue on one lock; a thread's
// stack is 2 MiB, as much as the platforms the libraries were made for give a thread (Windows 1 MiB,
// macOS 512 KiB).
TAddressSpaceFit AddressSpaceFitFor(std::uint64_t limit);

// Applies a fit to the process, leaving alone what the user chose (MALLOC_ARENA_MAX, a stack limit
// below the fit's): arenas and stacks made before it keep their size.
void ApplyAddressSpaceFit(const TAddressSpaceFit& fit);
// Applies the fit for the process's own limit; called first thing in main, before any thread.
void FitToAddressSpaceLimit();

}  // namespace gif
