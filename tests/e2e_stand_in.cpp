// A stand-in for a person program, for the test of the end-to-end script: it writes the record
// as the programs do, with at most one flaw, the one it is linked with.
#include "e2e_stand_in_flaw.h"

#include "common/person_texts.h"
#include "common/standard_output.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using stand_in::Flaw;
using stand_in::flaw;

// What standard input holds at the start, read without waiting for more.
enum class Input { closed, nothing_yet, at_its_end, some };
struct Waiting {
    Input state;
    std::string bytes;
};

Waiting waitingInput()
{
    std::string bytes(64, '\0');
#ifdef _WIN32
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return {Input::closed, ""};
    }
    DWORD available = 0;
    if (GetFileType(input) == FILE_TYPE_PIPE &&
        (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == FALSE || available == 0)) {
        return {Input::nothing_yet, ""};
    }
    DWORD got = 0;
    if (ReadFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) == FALSE) {
        return {Input::closed, ""};
    }
#else
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) != 1) {
        return {Input::nothing_yet, ""};
    }
    if ((input.revents & POLLNVAL) != 0) {
        return {Input::closed, ""};
    }
    const ssize_t got = read(STDIN_FILENO, bytes.data(), bytes.size());
    if (got < 0) {
        return {Input::closed, ""};
    }
#endif
    bytes.resize(static_cast<std::size_t>(got));
    return {bytes.empty() ? Input::at_its_end : Input::some, bytes};
}

#ifdef SIGPIPE
// Another signal than SIGPIPE, and the one a shell does not report on standard error.
// NOLINTNEXTLINE(cert-msc54-cpp,misc-use-anonymous-namespace): raise is safe in a handler
extern "C" void interruptOnBrokenPipe(int /*signal*/)
{
    // NOLINTNEXTLINE(cert-err33-c): it ends the process
    std::signal(SIGINT, SIG_DFL);
    // NOLINTNEXTLINE(cert-err33-c): it ends the process
    std::raise(SIGINT);
}
#endif

}  // namespace

// cppcheck-suppress constParameter ; main's parameters, as the language declares them
int main(int argc, char* argv[])
{
    console::writeOutputInOnePiece();
#ifdef SIGPIPE
    if (flaw == Flaw::ignores_sigpipe) {
        // NOLINTNEXTLINE(cert-err33-c): the disposition it had is not needed
        std::signal(SIGPIPE, SIG_IGN);
    }
    if (flaw == Flaw::sigint_on_broken_pipe) {
        // Where the broken pipe would end it, its own handler ends it by SIGINT instead; an
        // ignored signal stays so.
        if (std::signal(SIGPIPE, interruptOnBrokenPipe) == SIG_IGN) {
            // NOLINTNEXTLINE(cert-err33-c): the handler just set is not needed
            std::signal(SIGPIPE, SIG_IGN);
        }
    }
#endif
    if (flaw == Flaw::needs_user && std::getenv("USER") == nullptr) {
        return EXIT_FAILURE;
    }
    if (flaw == Flaw::reads_stdin) {
        std::cin.get();
    }
    if (flaw == Flaw::echoes_waiting_input || flaw == Flaw::fails_at_end_of_input ||
        flaw == Flaw::fails_without_stdin) {
        const Waiting input = waitingInput();
        if ((flaw == Flaw::fails_at_end_of_input && input.state == Input::at_its_end) ||
            (flaw == Flaw::fails_without_stdin && input.state == Input::closed)) {
            return EXIT_FAILURE;
        }
        if (flaw == Flaw::echoes_waiting_input) {
            std::cout << input.bytes;
        }
    }
    if (flaw == Flaw::prints_argument && argc > 1) {
        std::cout << argv[1];
    }

    std::cout << person_texts::nameLabel << person_texts::sampleName << '\n';
    if (flaw == Flaw::two_writes) {
        std::cout.flush();
    }
    std::cout << person_texts::ageLabel << person_texts::sampleAge << '\n';
    if (flaw == Flaw::extra_byte) {
        std::cout << '!';
    }
    if (flaw == Flaw::word_on_stderr) {
        std::cerr << "note\n";
    }
    if (flaw == Flaw::status_3) {
        return 3;
    }
    return flaw == Flaw::succeeds_on_full_device ? EXIT_SUCCESS : console::flushedExitStatus();
}
