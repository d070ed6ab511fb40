#!/usr/bin/env bash
# Installs what building and testing Ondrel needs on a fresh Debian 12 machine.
#
# It never changes what else the machine has: apt's plan is simulated first,
# and a plan that would remove any package (for example JACK 2's library, if a
# development package pulled in JACK 1's) is refused with a message instead.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi
apt_opts=(-o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends)

echo "Installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq

plan=$(DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" -s install "${missing[@]}")
removals=$(printf '%s\n' "$plan" | awk '$1 == "Remv" { print $2 }')
if [ -n "$removals" ]; then
  echo "setup: refusing to install ${missing[*]}: apt would remove these packages from this machine:" >&2
  printf '  %s\n' $removals >&2
  echo "setup: install the packages by hand once you have decided what to keep, then run this again." >&2
  exit 1
fi

DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" install "${missing[@]}"
ensure_test_locale
