#!/usr/bin/env bash
# Installs what building and testing Ondrel needs on a Debian 12 machine.
#
# It installs as root (through sudo when not run as root) and never removes a
# package: apt's plan is simulated first, and a plan that would remove any
# package (for example JACK 2's library, if a development package pulled in
# JACK 1's) is refused with a message instead. It does upgrade installed
# packages that the new ones need in newer versions (a development package
# needs its library at exactly its own version, so an older library on the
# machine is brought up to date): the plan's upgrades are listed before apt
# runs. apt's own output goes to a log file that is shown only when apt fails.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  # The test command checks that the C++ is as clang-format writes it.
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libstb-dev
  juce-modules-source-data
  # The editor page: built with node/npm (Vite needs node 20 or later); its
  # browser tests drive Debian's chromium through playwright-core.
  nodejs chromium
  # Japanese text on the page needs a CJK font in the browser tests.
  fonts-noto-cjk
  # The independent reader of the dump MIDI files in the tests.
  python3-mido
  # The editor helper program (GTK 3 + WebKitGTK 4.1) and its tests under a
  # private X server; locales for the comma-locale test.
  libwebkit2gtk-4.1-dev libx11-dev xvfb locales
  # The standalone program and the direct MIDI ports: GTK 3 in-process, RtAudio
  # (PulseAudio, JACK, ALSA) and RtMidi (ALSA sequencer). RtAudio's development
  # package is listed together with JACK 2's so apt keeps JACK 2 instead of
  # pulling in JACK 1's. ImageMagick's `import` takes the window tests'
  # screenshots; xdotool presses their keys.
  libgtk-3-dev librtaudio-dev libjack-jackd2-dev librtmidi-dev libasound2-dev imagemagick xdotool
)

# One query for all of them (the run command asks at every start).
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -Fqx "$p install ok installed" <<<"$status" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# A comma locale for the test that numbers leaving the program keep their points.
ensure_test_locale() {
  if command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not generate de_DE.UTF-8" >&2
  fi
  return 0
}

# The editor page's tools (Vite) need Node.js 20.19 or later, with npm.
# Debian 12's own nodejs is 18, without npm: such a machine needs Node.js from
# elsewhere (NodeSource's packages, for example).
check_node() {
  local version major minor
  version=$(node --version 2>/dev/null || true)
  major=0
  minor=0
  if [[ $version =~ ^v([0-9]+)\.([0-9]+) ]]; then
    major=${BASH_REMATCH[1]}
    minor=${BASH_REMATCH[2]}
  fi
  if [ "$major" -lt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -lt 19 ]; } || ! command -v npm >/dev/null; then
    echo "setup: the editor page is built with Node.js 20.19 or later and npm; this machine has" \
      "${version:-no node}$(command -v npm >/dev/null || echo ' and no npm')." >&2
    echo "setup: Debian 12's own nodejs is 18: install Node.js 20 or later (for example NodeSource's" \
      "nodejs package), then run this again." >&2
    return 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  check_node
  exit 0
fi
apt_opts=(-o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends)

# apt's output (hundreds of dpkg lines even with -qq) goes here; it is shown
# when apt fails.
log=$(mktemp "${TMPDIR:-/tmp}/ondrel-setup.XXXXXX")
apt_quietly() {
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get "$@" >>"$log" 2>&1; then
    echo "setup: apt-get $* failed; its output:" >&2
    cat "$log" >&2
    echo "setup: (kept in $log)" >&2
    exit 1
  fi
}

echo "setup: installing ${missing[*]} (as root${SUDO:+, through sudo})"
apt_quietly -o DPkg::Lock::Timeout=600 update -qq

plan=$(DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" -s install "${missing[@]}")
removals=$(printf '%s\n' "$plan" | awk '$1 == "Remv" { print $2 }')
if [ -n "$removals" ]; then
  echo "setup: refusing to install ${missing[*]}: apt would remove these packages from this machine:" >&2
  printf '  %s\n' $removals >&2
  echo "setup: install the packages by hand once you have decided what to keep, then run this again." >&2
  rm -f "$log"
  exit 1
fi
# "Inst name [installed version] (new version ...)": an upgrade.
new=$(printf '%s\n' "$plan" | awk '$1 == "Inst" && $3 !~ /^\[/' | wc -l)
upgrades=$(printf '%s\n' "$plan" | awk '$1 == "Inst" && $3 ~ /^\[/ { print $2 }')
echo "setup: apt installs $new packages$([ -z "$upgrades" ] || echo "; it upgrades these installed ones," \
  "which the new ones need in newer versions:" $upgrades)"

apt_quietly "${apt_opts[@]}" install "${missing[@]}"
rm -f "$log"
echo "setup: done"
ensure_test_locale
check_node
