#!/bin/sh
# wine_server.sh WINESERVER WINE: starts the wine server that the whole test
# run shares, and wine's own services with it. Left to itself, each wine
# program starts a server that stops three seconds after its last client; a
# program that connects in that moment fails ("recvmsg: Connection reset by
# peer"), and tests started side by side hit it. This server stays until two
# minutes after the last program ends. A server that is already running is
# waited out first (up to ten seconds), so that it cannot be the short-lived
# kind. The services start here with their output going nowhere: started by a
# test, they would hold its output open for as long as the server lives.
server=$1
wine=$2
tries=0
until "$server" -p120 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -ge 10 ]; then
    echo "a wine server is running already; using it"
    exit 0
  fi
  sleep 1
done
"$wine" wineboot </dev/null >/dev/null 2>&1
echo "wine server started"
