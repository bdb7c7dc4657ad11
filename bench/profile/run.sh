#!/bin/bash
# One run of seatrelay under callgrind against the sandbox: 50 end customers x 100
# subscriptions (3,750 Microsoft, all created), single mode unless SYNC_MODE says otherwise.
# Writes callgrind.out in the current directory and prints the totals; read it with
# callgrind_annotate. Needs the Release build of `make bench` and the sandbox of `make build`.
#
#   bench/profile/run.sh [PATH_TO_SEATRELAY]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=${1:-$root/build-bench/seatrelay}
out=$PWD/callgrind.out
work=$(mktemp -d)
trap 'kill "$sandbox" 2>/dev/null || true; rm -rf "$work"' EXIT

"$root/build/seatrelay-sandbox" --scenario "$here/scenario.json" > "$work/sandbox.out" 2>&1 &
sandbox=$!
for _ in $(seq 100); do grep -q "http://" "$work/sandbox.out" 2>/dev/null && break; sleep 0.1; done
url=$(grep -o "http://127.0.0.1:[0-9]*" "$work/sandbox.out" | head -1)

cd "$work"
env -i PATH=/usr/bin:/bin LOG_LEVEL=info SYNC_MODE="${SYNC_MODE:-single}" \
  TECHDATA_API_URL="$url" TECHDATA_LOGIN_URL="$url/as/token.oauth2" \
  TECHDATA_API_SECRET=profile-secret TECHDATA_API_SOIN=PROFILE-SOIN \
  ELASTICSEARCH_URL="$url" ELASTICSEARCH_TECHDATA_USER=elastic \
  ELASTICSEARCH_TECHDATA_PASSWORD=profile-password \
  SALESFORCE_URL="$url" SALESFORCE_CLIENT_ID=profile SALESFORCE_USER=sandbox@seatrelay.example \
  SALESFORCE_PWD=profile-password SALESFORCE_SECURITY_TOKEN=PROFILETOKEN \
  TEAMS_URL="$url/teams/connector" \
  valgrind --tool=callgrind --callgrind-out-file="$out" "$program" > run.log 2>&1 || {
    cat run.log >&2
    exit 1
  }
grep -E "Subscriptions (created|updated)|refs" run.log
