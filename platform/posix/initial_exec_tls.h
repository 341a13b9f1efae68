// A thread-local of the library kept in the static TLS block, for the
// plain values its own threads use (the last error, the errno behind it).
//
// A library that a host loads with dlopen() otherwise gets its
// thread-locals on each thread's first use of them, allocated then, and
// glibc ends the whole process where that allocation fails. These are
// reserved when the thread starts, as the host's own are, so that memory
// running out on one of the library's threads stays a failure the caller
// hears of. glibc keeps some room in that block for libraries loaded
// later: only a few words go there.
#pragma once

#define QEL_INITIAL_EXEC_TLS __attribute__((tls_model("initial-exec")))
