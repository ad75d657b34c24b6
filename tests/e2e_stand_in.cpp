// A stand-in for a person program, for the test of the end-to-end script: it writes the record
// as the programs do, with at most one flaw, the one its build names in STAND_IN_FLAW.
#include "common/person_texts.h"
#include "common/standard_output.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

enum class Flaw {
    none,
    extra_byte,
    word_on_stderr,
    status_3,
    reads_stdin,
    prints_argument,
    needs_user,
    ignores_sigpipe,
    two_writes,
    succeeds_on_full_device,
};
constexpr Flaw flaw = Flaw::STAND_IN_FLAW;

}  // namespace

// cppcheck-suppress constParameter ; main's parameters, as the language declares them
int main(int argc, char* argv[])
{
    console::writeOutputInOnePiece();
#ifdef SIGPIPE
    if constexpr (flaw == Flaw::ignores_sigpipe) {
        // NOLINTNEXTLINE(cert-err33-c): the disposition it had is not needed
        std::signal(SIGPIPE, SIG_IGN);
    }
#endif
    if (flaw == Flaw::needs_user && std::getenv("USER") == nullptr) {
        return EXIT_FAILURE;
    }
    if constexpr (flaw == Flaw::reads_stdin) {
        std::cin.get();
    }
    if (flaw == Flaw::prints_argument && argc > 1) {
        std::cout << argv[1];
    }

    std::cout << person_texts::nameLabel << person_texts::sampleName << '\n';
    if constexpr (flaw == Flaw::two_writes) {
        std::cout.flush();
    }
    std::cout << person_texts::ageLabel << person_texts::sampleAge << '\n';
    if constexpr (flaw == Flaw::extra_byte) {
        std::cout << '!';
    }
    if constexpr (flaw == Flaw::word_on_stderr) {
        std::cerr << "note\n";
    }
    if constexpr (flaw == Flaw::status_3) {
        return 3;
    }
    return flaw == Flaw::succeeds_on_full_device ? EXIT_SUCCESS : console::flushedExitStatus();
}
