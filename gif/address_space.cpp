/*
 * Reads the process's address-space limit, turns it into a cap on malloc arenas and a default
 * thread-stack size, and applies both through mallopt and the pthread default attributes.
 * FitToAddressSpaceLimit runs the three steps in order. Without a limit the fit is all zeros, and
 * ApplyAddressSpaceFit then changes nothing.
 */
#include "gif/address_space.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

namespace gif {

namespace {

constexpr std::uint64_t kArenaReservation = 64ull << 20;  // the C library's per arena, on 64-bit
constexpr std::size_t kThreadStack = 2u << 20;

}  // namespace

std::uint64_t AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

TAddressSpaceFit AddressSpaceFitFor(std::uint64_t limit) {
  if (limit == 0) return {};
  // The extra arenas reserve at most a sixteenth of the limit. For example, 1 GiB gives 1024/16/64
  // = 1 extra arena, so 2 in all, and 4 GiB gives 4 extras, so 5 in all.
  const std::uint64_t others = std::clamp<std::uint64_t>(limit / 16 / kArenaReservation, 1, 64);
  return {static_cast<int>(1 + others), kThreadStack};
}

void ApplyAddressSpaceFit(const TAddressSpaceFit& fit) {
  if (fit.MallocArenas > 0 && !std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, fit.MallocArenas);
  pthread_attr_t defaults;
  if (fit.ThreadStackBytes == 0 || pthread_getattr_default_np(&defaults) != 0) return;
  std::size_t stack = 0;
  // A default of 0 stands for the stack limit, which is where the 8 MiB come from.
  rlimit stackLimit{};
  if (pthread_attr_getstacksize(&defaults, &stack) == 0 && stack == 0 && getrlimit(RLIMIT_STACK, &stackLimit) == 0 &&
      stackLimit.rlim_cur != RLIM_INFINITY)
    stack = static_cast<std::size_t>(stackLimit.rlim_cur);
  // The default stack only shrinks: a default still unknown (0) or one above the fit is lowered,
  // and a smaller one stays.
  if (stack == 0 || stack > fit.ThreadStackBytes) {
    pthread_attr_setstacksize(&defaults, fit.ThreadStackBytes);
    pthread_setattr_default_np(&defaults);
  }
  pthread_attr_destroy(&defaults);
}

void FitToAddressSpaceLimit() { ApplyAddressSpaceFit(AddressSpaceFitFor(AddressSpaceLimit())); }

}  // namespace gif
