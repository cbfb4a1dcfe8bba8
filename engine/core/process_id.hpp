// The id of the running process, read without a system call. Objects that
// a host may carry across fork() note the process that made them and ask,
// on every call, whether they are still in it; getpid() is a system call
// each time, so the id is kept in a copy that a fork handler
// (pthread_atfork, run by every fork() of the C library, os.fork()'s
// included) renews in the child before anything else runs there.
#pragma once

#include <sys/types.h>

namespace kestrune {

pid_t current_process_id() noexcept;

}  // namespace kestrune
