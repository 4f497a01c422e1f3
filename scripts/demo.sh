#!/usr/bin/env bash
# The demo: the simulated exchange on a pseudo-terminal and the agent wired
# to it, in a window when a display is there and on the console otherwise.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
demo="$build/demo"
control_port=${VESTA_DEMO_CONTROL_PORT:-47301}
tcp_port=${VESTA_DEMO_TCP_PORT:-1234}
http_port=${VESTA_DEMO_HTTP_PORT:-9771}
mkdir -p "$demo"
rm -f "$demo/line.path"

"$build/vesta-exchange" --path-file "$demo/line.path" --control "tcp:$control_port" \
  --trace "$demo/exchange.trace" < /dev/null > "$demo/exchange.log" 2>&1 &
exchange=$!
cleanup() { kill "$exchange" 2>/dev/null || true; wait "$exchange" 2>/dev/null || true; }
trap cleanup EXIT

for _ in $(seq 50); do
  [ -s "$demo/line.path" ] && break
  sleep 0.1
done
if [ ! -s "$demo/line.path" ]; then
  echo "vesta-exchange did not start:" >&2
  cat "$demo/exchange.log" >&2
  exit 1
fi
line=$(head -n 1 "$demo/line.path")

# The agent reads the settings file beside its executable: the demo keeps a
# copy of its own so that build/vesta-agent.INI stays the user's.
cp "$build/vesta-agent" "$build"/VAgent.* "$demo/"
# VESTA_DEMO_DESK=1 (make demo DESK=1): the DESK session with our operator
# panel, which the agent loads from beside itself.
desk=0
if [ "${VESTA_DEMO_DESK:-0}" = 1 ] && [ -f "$build/libDESKSrvr.so" ]; then
  cp "$build/libDESKSrvr.so" "$demo/"
  desk=1
fi
printf '[Set]\r\nLang=Eng\r\nPort=%s:19200,N,8,1\r\nIPPort=%s\r\nUctFile=%s\r\nSendUct=1\r\nDESK=%s\r\n[Log]\r\nCom_LocOut=1\r\n[Http]\r\nPort=%s\r\n' \
  "$line" "$tcp_port" "$demo/DATA.NEW" "$desk" "$http_port" > "$demo/vesta-agent.INI"

# The mail gateway: Maildir mailboxes for extensions 201 and 202 and a
# sendmail stand-in that keeps every mail in $demo/mail/sent-mail.
mail="$demo/mail"
if [ -f "$build/libagentk9.so" ]; then
  cp "$build/libagentk9.so" "$demo/"
  rm -rf "$mail" "$demo/k9work"
  mkdir -p "$demo/k9work"
  bash "$(dirname "$0")/../libs/agentk9/demo/make-maildirs.sh" "$mail" > /dev/null
  printf '[Timer]\r\nMaxTick=3\r\nMaxError=3\r\nMaxErrorTick=50\r\n[M602]\r\nCestaKeKonfiguraciMail602=%s\r\nCestaKPracovnimuAdresari=%s\r\n[Trapy]\r\nAdresaPrijemce=operator@example.cz\r\nTypAdresyPrijemce=I\r\nSubject=Vesta Agent\r\n' \
    "$mail/agentk9.conf" "$demo/k9work" >> "$demo/vesta-agent.INI"
fi

cat <<INFO
vesta-exchange serves $line (log: $demo/exchange.log, frames: $demo/exchange.trace)
vesta-agent listens for TCP/IP clients on port $tcp_port; its settings: $demo/vesta-agent.INI
Watch it in a browser or with curl (loopback only):
  http://127.0.0.1:$http_port/          the status page: the line, clients, billing, the event log
  http://127.0.0.1:$http_port/metrics   Prometheus metrics
  curl -f http://127.0.0.1:$http_port/health   # fails while the line has failed

Tell the exchange what to do from another terminal, for example:
  echo "silence on"  > /dev/tcp/127.0.0.1/$control_port   # the link fails: retransmissions, one !Err and a trap mail, a 5 s pause
  echo "silence off" > /dev/tcp/127.0.0.1/$control_port   # answers again: one -OK- line and a recovery mail
  echo "help"        > /dev/tcp/127.0.0.1/$control_port   # every command
The mail gateway counts the messages in $mail/maildir (201 and 202) for the exchange:
  echo "summary" > /dev/tcp/127.0.0.1/$control_port   # ... mailbox counts [02 02 01 00 01 01 02 00 ...]
  bash $(cd "$(dirname "$0")/.." && pwd)/libs/agentk9/demo/make-maildirs.sh $mail deliver 201 voice   # one more voice message
  echo "slot 1 I boss@example.cz|Alarm|Port 3 down" > /dev/tcp/127.0.0.1/$control_port   # mailed out, slot cleared
Mails (traps when the link fails or comes back, the exchange's messages) land in $mail/sent-mail.
Ask the agent as its TCP/IP clients do, from another terminal:
  $build/vesta-client --port $tcp_port 0 22 0   # the port states (answered from what the agent holds)
  $build/vesta-client --port $tcp_port 0 25 0   # Personal record 0: from the exchange, then from the cache
  $build/vesta-client --port $tcp_port 4        # the next billing record held for clients
  $build/vesta-client --port $tcp_port --count 5 --every 500 14   # the short status, five times
Stop the demo with Ctrl+C (or close the window).

INFO

args=()
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then args+=(/console); fi
status=0
(cd "$demo" && ./vesta-agent "${args[@]}") || status=$?
exit $status
