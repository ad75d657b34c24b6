// The flaws a stand-in for a person program can have, and the one that its build gives it.
#pragma once

namespace stand_in {

enum class Flaw {
    none,
    extra_byte,
    word_on_stderr,
    status_3,
    reads_stdin,
    echoes_waiting_input,
    fails_at_end_of_input,
    fails_without_stdin,
    prints_argument,
    needs_user,
    ignores_sigpipe,
    sigint_on_broken_pipe,
    two_writes,
    succeeds_on_full_device,
};

// Defined by the one-line source each stand-in is linked with, so the program is compiled once.
extern const Flaw flaw;

}  // namespace stand_in
