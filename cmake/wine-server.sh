#!/bin/sh
# Starts or stops the Wine server that the tests of a cross build share, in $WINEPREFIX
# (the build passes the environment of its Wine commands).
# Started once, with Wine's own background services, the server spares every test its start-up;
# the services are started here with no pipes of a test's, so none keeps a test's output open.
set -u
case "${1:-}" in
start)
    wineserver --kill 2>/dev/null
    wineserver --persistent=60 </dev/null >/dev/null 2>&1 &&
        wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver --kill
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
