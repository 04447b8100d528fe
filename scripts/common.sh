# Shared by run.sh and test.sh: installs what is missing and builds.

DREVLUND_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev xvfb xauth python3-pil)

# Installs, with apt, only the packages that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "${DREVLUND_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_FOLDER [cmake options...] -- [targets...]
configure_and_build() {
  local folder="$1"
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  cmake -S . -B "$folder" -G Ninja "${options[@]}" > "$folder.configure.log" 2>&1 || {
    cat "$folder.configure.log"
    return 1
  }
  ninja -C "$folder" "$@"
}
