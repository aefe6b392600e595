#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need.
set -euo pipefail
packages=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev
    unixodbc unixodbc-dev libsqliteodbc sqlite3
    zlib1g-dev libminizip-dev libssl-dev libmariadb-dev libssh-dev libxlsxwriter-dev
    libgtest-dev
    mariadb-server mariadb-client mariadb-test-data odbc-mariadb openssh-server openssl postgresql
    odbc-postgresql
    mdbtools odbc-mdbtools mdbtools-dev tdsodbc
    mrtg-contrib
    python3 python3-openpyxl python3-xlrd python3-dbfread python3-olefile libxml2-utils
    python3-uno python3-xlwt
    python3-dbf libreoffice-calc-nogui libreoffice-writer-nogui libreoffice-base-drivers
    python3-docx python3-odf python3-sqlglot
    libsqlite3-dev dbus-daemon dbus-bin tzdata systemd
    firebird3.0-server-core firebird3.0-utils libqt6sql6-ibase
    xvfb xauth xdotool imagemagick openbox xdg-utils desktop-file-utils python3-gi gir1.2-glib-2.0
    time
    libdbd-xbase-perl
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
