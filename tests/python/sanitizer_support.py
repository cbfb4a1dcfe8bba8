"""Whether the engine runs under AddressSanitizer here (scripts/sanitize.sh
preloads its runtime into the interpreter, and every process it starts
inherits it), and the skips of what cannot run under it: tests that fork
while other threads allocate, and tests that measure a process's resident
memory (the sanitizer keeps freed blocks in a quarantine of its own, so
resident memory grows with all that was ever freed lately).

This toolchain's AddressSanitizer allocator (GCC 12's) takes no lock around
fork(): a child forked while another thread of its parent is inside the
allocator inherits the allocator's lock held, and waits for it for ever at
its next allocation (the hung children's stacks end in
SizeClassAllocator64::GetFromAllocator). glibc's allocator takes its locks
around fork(), so the release build's runs of these tests stay; the engine
tests that fork beside threads are skipped the same way under the
sanitizer."""
import pytest


def _address_sanitizer_loaded():
    try:
        with open("/proc/self/maps") as maps:
            return any("libasan" in line for line in maps)
    except OSError:
        return False


UNDER_ADDRESS_SANITIZER = _address_sanitizer_loaded()

skip_fork_beside_threads_under_asan = pytest.mark.skipif(
    UNDER_ADDRESS_SANITIZER,
    reason="forks beside allocating threads, which hangs the child in the sanitizer's allocator "
           "(it takes no lock around fork()); the release build runs it")

skip_memory_measure_under_asan = pytest.mark.skipif(
    UNDER_ADDRESS_SANITIZER,
    reason="measures a process's peak resident memory, which the sanitizer's allocator inflates "
           "(it holds freed blocks in a quarantine); the release build runs it")

# UBSan's check of an object's dynamic type reads its vtable through a pipe
# it opens for the purpose: in a process with no descriptor left that fails,
# and every virtual call is reported as one on an "invalid vptr" (a report
# that no suppression can take, as the type cannot be read).
DESCRIPTORS_RUN_OUT_REASON = ("runs a process out of file descriptors, where the sanitizer's own check of a "
                              "virtual call (it opens a pipe) fails and reports every call; the release build runs it")

skip_descriptors_run_out_under_asan = pytest.mark.skipif(UNDER_ADDRESS_SANITIZER, reason=DESCRIPTORS_RUN_OUT_REASON)
