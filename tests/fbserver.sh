#!/usr/bin/env bash
# Starts or stops the Firebird server that the server test connects through:
# 127.0.0.1:3050, SYSDBA with the program's password.
#   fbserver.sh start   start it (a server already listening on 3050 is used as it is)
#   fbserver.sh stop    stop it again, only if "start" started it
set -euo pipefail

PORT=3050
CONF=/etc/firebird/3.0/firebird.conf
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
GUARD=/usr/sbin/fbguard
STATE=${KALVERO_FBSERVER_STATE:-/tmp/kalvero-fbserver}
PASSWORD=quartzpen

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

as_firebird() {
  if [ "$(id -un)" = firebird ]; then "$@"
  elif [ "$(id -u)" -eq 0 ]; then runuser -u firebird -- "$@"
  else sudo -n -u firebird -- "$@"
  fi
}

conf_value() { sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*//p" "$CONF" | tail -n 1 | tr -d '[:space:]'; }

# The user manager that goes with the server's authentication, so the client can log in.
user_plugin() {
  local auth
  auth=$(conf_value AuthServer)
  case "${auth:-Srp}" in
    *Srp*) echo Srp ;;
    *Legacy_Auth*) echo Legacy_UserManager ;;
    *) echo "AuthServer = $auth: neither Srp nor Legacy_Auth" >&2; return 1 ;;
  esac
}

set_password() {
  local plugin
  plugin=$(user_plugin)
  # Embedded access to the security database, as the user that owns it.
  printf "create or alter user SYSDBA password '%s' using plugin %s;\ncommit;\nquit;\n" "$PASSWORD" "$plugin" |
    as_firebird isql-fb -q -user SYSDBA "$SECURITY_DB"
}

start() {
  mkdir -p "$STATE"
  if port_open; then
    if [ -f "$STATE/started" ] && [ -n "$(started_pids)" ]; then
      echo "Firebird: the server started here is still running"
    else
      rm -f "$STATE/started"
      echo "Firebird: a server is already listening on port $PORT; it is used as it is"
    fi
    return 0
  fi
  rm -f "$STATE/started"
  local bind
  bind=$(conf_value RemoteBindAddress)
  case "$bind" in
    localhost | 127.0.0.1) ;;
    *) echo "Firebird: $CONF lets the server listen on '${bind:-every address}'; not started" >&2; return 1 ;;
  esac
  set_password
  chown firebird:firebird "$STATE" 2>/dev/null || true
  rm -f "$STATE/fbguard.pid"
  as_firebird "$GUARD" -daemon -forever -pidfile "$STATE/fbguard.pid"
  for _ in $(seq 1 150); do
    if port_open; then
      touch "$STATE/started"
      echo "Firebird: server started on 127.0.0.1:$PORT"
      return 0
    fi
    sleep 0.2
  done
  echo "Firebird: the server did not open port $PORT" >&2
  stop_started
  return 1
}

# The guardian and the server it runs, by process id (the pid file names the server).
started_pids() {
  local server guard
  server=$(tr -dc '0-9' < "$STATE/fbguard.pid" 2>/dev/null || true)
  [ -n "$server" ] || return 0
  guard=$(ps -o ppid= -p "$server" 2>/dev/null | tr -d ' ' || true)
  if [ -n "$guard" ] && [ "$(ps -o comm= -p "$guard" 2>/dev/null)" = fbguard ]; then echo "$guard"; fi
  echo "$server"
}

stop_started() {
  local pids
  pids=$(started_pids | tr -s ' \n' ' ')
  [ -n "${pids// /}" ] || return 0
  # The guardian first, so that it does not start the server again.
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    local alive=0
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.2
  done
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -f "$STATE/fbguard.pid"
}

stop() {
  if [ ! -f "$STATE/started" ]; then
    echo "Firebird: not started here; left as it is"
    return 0
  fi
  stop_started
  rm -f "$STATE/started"
  echo "Firebird: server stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
