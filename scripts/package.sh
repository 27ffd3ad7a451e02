#!/usr/bin/env bash
# Builds the .deb from build/ and checks what it holds: its files, its dependencies, lintian, the
# AppStream metainfo, the manual pages against the programs, and the packaged shell starting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" desktop-file-utils dpkg-dev lintian appstream help2man
"$root/scripts/build.sh"
cd "$root/build"
# A build folder configured before help2man was installed still remembers it as missing; configuring
# again looks for it anew, so the mfd-sim page is written from the program being packaged.
if ! grep -q '^MFD_HELP2MAN:FILEPATH=/' CMakeCache.txt; then
  cmake . >/dev/null
  cmake --build . -j"$(nproc)"
fi
grep -q '^MFD_HELP2MAN:FILEPATH=/' CMakeCache.txt || { echo "the build did not find help2man"; exit 1; }
rm -f mfd-shell_*.deb
cpack -G DEB >/dev/null
deb=$(ls mfd-shell_*.deb)
version=$(dpkg-deb -f "$deb" Version)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/mfd-shell ./usr/bin/mfd-sim ./usr/bin/mfd ./usr/share/applications/mfd-shell.desktop \
         ./usr/share/icons/hicolor/scalable/apps/mfd-shell.svg \
         ./usr/share/metainfo/org.example.mfd_shell.metainfo.xml \
         ./usr/share/doc/mfd-shell/copyright ./usr/share/doc/mfd-shell/changelog.gz \
         ./usr/share/bash-completion/completions/mfd; do
  grep -q " $f\$" <<<"$contents" || { echo "missing from $deb: $f"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
  grep -q "$d" <<<"$depends" || { echo "$deb does not depend on $d: $depends"; exit 1; }
done
desktop-file-validate "$root/data/mfd-shell.desktop"
echo "package contents ok: $deb"
echo "  Depends: $depends"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

# Lintian: any error or warning fails, but for the overrides the package ships, each of which must
# say why it is there on the comment line above it.
overrides=$scratch/usr/share/lintian/overrides/mfd-shell
if [ -f "$overrides" ]; then
  awk '!/^#/ && NF && prev !~ /^#/ { print "lintian override without a reason above it: " $0; bad = 1 }
       { prev = $0 } END { exit bad }' "$overrides"
fi
set +e
lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1
rc=$?
set -e
grep -v '^running with root privileges' "$scratch/lintian" || true
[ "$rc" -eq 0 ] || { echo "lintian fails $deb (exit $rc)"; exit 1; }
echo "lintian: no errors or warnings"

# AppStream: the metainfo on its own and together with the desktop entry it launches.
metainfo=$scratch/usr/share/metainfo/org.example.mfd_shell.metainfo.xml
for check in "validate --no-net $metainfo" "validate-tree --no-net $scratch"; do
  # shellcheck disable=SC2086 # the words of each check are appstreamcli's arguments
  out=$(appstreamcli $check 2>&1) || { echo "$out"; echo "appstreamcli $check fails"; exit 1; }
done
grep -q "<release version=\"$version\"" "$metainfo" || { echo "metainfo has no release $version"; exit 1; }
shot=$(sed -n 's|.*<image[^>]*>https://[^<]*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
if [ -z "$shot" ] || [ ! -f "$root/docs/screenshots/$shot" ]; then
  echo "the metainfo screenshot '$shot' is not in docs/screenshots"; exit 1
fi
echo "appstream metainfo valid: $(basename "$metainfo")"

# The changelog's latest entry is the package's version.
zcat "$scratch/usr/share/doc/mfd-shell/changelog.gz" >"$scratch/changelog"
logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$logged" = "$version" ] || { echo "changelog's latest entry is $logged, the package is $version"; exit 1; }

# Every installed program has its manual page, and the page renders without warnings.
for bin in "$scratch"/usr/bin/*; do
  name=$(basename "$bin")
  page=$scratch/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || { echo "$name has no manual page in $deb"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$name.1: $warnings"; exit 1; }
  zcat "$page" | grep '^\.TH ' | grep -qF "\"$name $version\"" || { echo "$name.1 is not for version $version"; exit 1; }
done
# mfd-sim's and mfd's pages are written from their --help by the build: the copies kept in data/
# must be those pages, and every option the README gives the simulated unit must be one --help lists.
for name in mfd-sim mfd; do
  if ! zcat "$scratch/usr/share/man/man1/$name.1.gz" | diff -u "$root/data/$name.1" -; then
    echo "data/$name.1 differs from the page $name --help makes: cmake --build build --target update-man-pages"
    exit 1
  fi
done
# The installed tool runs on its own, and lists every command.
tool_help=$("$scratch/usr/bin/mfd" --help)
for command in ports info read write backup restore gamma send upload-sd upload-image; do
  grep -qE "^  $command( |\$)" <<<"$tool_help" || { echo "mfd --help does not list $command"; exit 1; }
done
help=$("$scratch/usr/bin/mfd-sim" --help)
readme_opts=$(awk '/^## /{f = ($0 == "## The simulated unit")} f' "$root/README.md" \
              | grep -o -- '--[a-z][a-z-]*' | sort -u || true)
[ -n "$readme_opts" ] || { echo "README names no options under \"## The simulated unit\""; exit 1; }
for opt in $readme_opts; do
  [ "$opt" = --help ] && continue
  grep -qE -- "^ +$opt( |\$)" <<<"$help" || { echo "README names $opt, which mfd-sim --help does not list"; exit 1; }
done
echo "manual pages ok: $(cd "$scratch/usr/share/man/man1" && echo *)"

# The packaged shell starts and keeps running until it is closed. The package is unpacked into a
# scratch folder rather than installed, so a copy of mfd-shell the machine already has stays as it
# was; apt checks, without installing anything, that the package's dependencies can be met.
apt-get install --simulate -qq "./$deb" >/dev/null || { echo "apt cannot install $deb"; exit 1; }
set +e
QT_QPA_PLATFORM=offscreen timeout 3 "$scratch/usr/bin/mfd-shell" >/dev/null 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || { echo "the packaged shell did not stay up (exit $rc)"; exit 1; }
echo "packaged shell starts"
