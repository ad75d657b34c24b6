# shellcheck shell=bash
# the `sanitize` workflow: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# every test run, its probes of undefined behaviour stopped (`SanitizerProbe.*`), a warning an error.

: "${known_bad:?}"
# A probe the preset left out would pass by not running: each one registered must have passed.
gate_sanitize() {
    ensure_tools jq
    mkdir -p "$known_bad"
    test_workflow sanitize 2>&1 | tee "$known_bad/sanitize.log"
    sed '/Test *#[0-9]*: SanitizerProbe\.StopsASignedOverflow /d' "$known_bad/sanitize.log" >"$known_bad/sanitize-one-probe.log"
    must_refuse "a test run without one of the sanitizer probes" "did not pass: SanitizerProbe\\.StopsASignedOverflow$" \
        sanitizer_probes_passed "$known_bad/sanitize-one-probe.log"
    sanitizer_probes_passed "$known_bad/sanitize.log"
    warnings_are_errors build/sanitize
}
# sanitizer_probes_passed LOG: every sanitizer probe of tests/CMakeLists.txt passed in the test run LOG.
sanitizer_probes_passed() {
    local probe probes failed=()
    probes=$(sed -n 's/.*add_test(NAME \(SanitizerProbe\.[A-Za-z]*\).*/\1/p' tests/CMakeLists.txt)
    [ -n "$probes" ] || { echo "tests/CMakeLists.txt registers no sanitizer probe"; return 1; }
    for probe in $probes; do
        grep -E "Test +#[0-9]+: $probe \.* +Passed" "$1" >/dev/null || failed+=("$probe")
    done
    [ "${#failed[@]}" -eq 0 ] || { echo "$1: the sanitizer probes that did not pass: ${failed[*]}"; return 1; }
}
