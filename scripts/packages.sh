# The Debian packages the workstation needs to build, test and run; sourced by scripts/run and
# scripts/test. zv_install_packages installs those that are missing (apt-get as root, sudo
# otherwise); a machine that has them all never touches apt.

ZV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-multimedia-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 libsodium-dev libgtest-dev libzip-dev
  fonts-dejavu-core
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  poppler-utils xvfb libreoffice-writer-nogui
  libpq-dev mdbtools-dev libxlsxwriter-dev
)

# What only the tests need beside those: the throwaway database server, the spreadsheet reader,
# the readers of the old database format, the package checks, the kiosk session's pieces and what
# a screen reader reads through (the accessibility bus and its Python client).
# scripts/test adds them to ZV_PACKAGES before installing.
ZV_TEST_PACKAGES=(
  postgresql libreoffice-calc-nogui mdbtools
  dpkg-dev debhelper fakeroot lintian
  cage grim xwayland qt6-wayland openbox procps xdotool x11-xkb-utils openssl
  chromium
  at-spi2-core python3-pyatspi dbus-daemon
)
# Node.js and npm from Debian unless the machine has them already (another packaging of Node.js,
# with npm inside, conflicts with Debian's npm).
command -v node >/dev/null 2>&1 || ZV_TEST_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || ZV_TEST_PACKAGES+=(npm)

# The browser test's driver: playwright-core from npm, pinned to a release that supports the
# Node.js of Debian 12 (18), into BUILD_DIR/node; it drives /usr/bin/chromium and downloads no
# browser.
ZV_PLAYWRIGHT_CORE=1.55.0
zv_install_playwright() {
  local dir="$1/node"
  if [ -f "$dir/node_modules/playwright-core/package.json" ] &&
    grep -q "\"version\": \"$ZV_PLAYWRIGHT_CORE\"" "$dir/node_modules/playwright-core/package.json"; then
    return 0
  fi
  mkdir -p "$dir"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$dir" --no-save --no-audit --no-fund \
    "playwright-core@$ZV_PLAYWRIGHT_CORE" >/dev/null || echo "playwright-core not installed: the browser test is skipped" >&2
}

zv_missing_packages() {
  local p
  for p in "${ZV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      printf '%s\n' "$p"
    fi
  done
}

zv_install_packages() {
  local missing
  mapfile -t missing < <(zv_missing_packages)
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing and sudo is not available: ${missing[*]}" >&2
      echo "Install them as root: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds a build directory: zv_build DIR [cmake options...]
zv_build() {
  local dir="$1"
  shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    if command -v ninja >/dev/null 2>&1; then
      generator=(-G Ninja)
    fi
    cmake -S "$ZV_ROOT" -B "$dir" "${generator[@]}" "$@"
  elif [ "$#" -gt 0 ]; then
    cmake -S "$ZV_ROOT" -B "$dir" "$@"
  fi
  cmake --build "$dir" -j"$(nproc)"
}
