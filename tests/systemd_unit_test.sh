#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The systemd unit of hri-rotctld: systemd-analyze verify finds nothing in it
# (with ExecStart pointed at the built daemon), it runs the daemon as an
# unprivileged user in group lp with the usual hardening, and its
# environment file is plain KEY=value lines.
set -u
src=$1
bin=$2
unit=$src/packaging/systemd/hri-rotctld.service
defaults=$src/packaging/systemd/hri-rotctld.default
fail=0
for want in "DynamicUser=yes" "SupplementaryGroups=lp" "NoNewPrivileges=yes" \
            "ProtectSystem=strict" "PrivateTmp=yes" "CapabilityBoundingSet=" \
            "EnvironmentFile=-/etc/default/hri-rotctld" "LimitNOFILE=65536" \
            "Restart=on-failure" "StartLimitIntervalSec=120" "StartLimitBurst=5" \
            'ExecStart=/usr/bin/hri-rotctld --dir ${HRI_STATION_DIR} $HRI_ROTCTLD_OPTIONS'; do
  grep -qxF -- "$want" "$unit" || { echo "the unit lacks: $want"; fail=1; }
done
if grep -qE '^(User=root|Group=root)' "$unit"; then echo "the unit runs as root"; fail=1; fi

# A daemon that fails at every start is given up after a few tries: its
# restarts, RestartSec apart, reach StartLimitBurst within
# StartLimitIntervalSec.
delay=$(sed -n 's/^RestartSec=//p' "$unit")
interval=$(sed -n 's/^StartLimitIntervalSec=//p' "$unit")
burst=$(sed -n 's/^StartLimitBurst=//p' "$unit")
if [ -z "$delay" ] || [ -z "$interval" ] || [ -z "$burst" ] ||
   [ $((delay * burst)) -ge "$interval" ]; then
  echo "the unit restarts a failing daemon for ever (RestartSec=$delay," \
       "StartLimitBurst=$burst in StartLimitIntervalSec=$interval)"; fail=1
fi

# Every line of the environment file a comment, blank or KEY=value.
if grep -vE '^(#.*|[A-Z_][A-Z0-9_]*=.*|)$' "$defaults"; then
  echo "not KEY=value lines in $defaults"; fail=1
fi
grep -qx "HRI_STATION_DIR=/etc/hri-rotctld" "$defaults" || { echo "no HRI_STATION_DIR"; fail=1; }

# Without the environment file (it is optional) the daemon still gets its
# station directory: not "--dir ''", a usage error at every restart.
env_line=$(grep -n '^Environment=.*HRI_STATION_DIR=/etc/hri-rotctld' "$unit" | cut -d: -f1)
file_line=$(grep -n '^EnvironmentFile=' "$unit" | cut -d: -f1)
if [ -z "$env_line" ] || [ -z "$file_line" ] || [ "$env_line" -gt "$file_line" ]; then
  echo "no default HRI_STATION_DIR before the environment file"; fail=1
fi

# A trace the environment file suggests is written where the service may
# write and where it stays: its logs directory, not its private /tmp.
logs=$(sed -n 's/^LogsDirectory=//p' "$unit")
trace=$(sed -n 's/^#*HRI_TRACE=//p' "$defaults")
for t in $trace; do
  case $t in
    /var/log/$logs/*) [ -n "$logs" ] || { echo "no LogsDirectory for $t"; fail=1; } ;;
    *) echo "HRI_TRACE=$t is not in the service's logs directory"; fail=1 ;;
  esac
done

if command -v systemd-analyze >/dev/null 2>&1; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  sed "s|/usr/bin/hri-rotctld|$bin/hri-rotctld|" "$unit" > "$work/hri-rotctld.service"
  out=$(systemd-analyze verify --man=no "$work/hri-rotctld.service" 2>&1)
  status=$?
  # Warnings about the host's own units are not this unit's.
  mine=$(printf '%s\n' "$out" | grep -F "hri-rotctld.service" || true)
  if [ $status != 0 ] || [ -n "$mine" ]; then
    echo "systemd-analyze verify (status $status):"; printf '%s\n' "$out"; fail=1
  fi
else
  echo "systemd-analyze not installed (Debian package systemd): unit not verified"
fi
exit $fail
