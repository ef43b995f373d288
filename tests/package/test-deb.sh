#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a throwaway
# root (dpkg -x, no root needed) and runs the installed programs from there.
# Usage: test-deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d /tmp/tikora-deb.XXXXXX)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_in() { # expect_in TEXT WORD DESCRIPTION
  grep -qF -- "$2" <<<"$1" || fail "$3: no \"$2\" in: $1"
}

# The package.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack did not build the package"
  exit 1
fi
debs=("$work"/out/tikora_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$work/out"; echo "FAIL: not one tikora_*.deb"; exit 1; }
deb=${debs[0]}

# Its control fields: the Qt runtime libraries found by dpkg-shlibdeps, plus
# the SQLite driver plugin that nothing links but the settings need.
[ "$(dpkg-deb -f "$deb" Package)" = tikora ] || fail "package name"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^Tikora\ developers\ \<[^@\ ]+@[^@\ ]+\.[a-z]+\>$ ]] || fail "maintainer: $maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6sql6 libqt6network6 libqt6sql6-sqlite; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# Its files, as the package lists them.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
wanted=(
  /usr/bin/tikora /usr/bin/tikora-cli /usr/bin/tikora-readersim
  /usr/share/tikora/Clock02.db /usr/share/tikora/scenarios/demo.json
  /usr/share/applications/com.varkel.Tikora.desktop
  /usr/share/metainfo/com.varkel.Tikora.metainfo.xml
  /usr/share/icons/hicolor/32x32/apps/com.varkel.Tikora.png
  /usr/share/icons/hicolor/128x128/apps/com.varkel.Tikora.png
  /usr/share/doc/tikora/examples/tikora-poll.service /usr/share/doc/tikora/examples/tikora-poll.timer
  /usr/share/doc/tikora/examples/tikora-poll.cron
  /usr/share/doc/tikora/copyright /usr/share/doc/tikora/changelog.gz
  /usr/share/man/man1/tikora.1.gz /usr/share/man/man1/tikora-cli.1.gz /usr/share/man/man1/tikora-readersim.1.gz
  /usr/share/bash-completion/completions/tikora-cli
)
while IFS= read -r page; do
  wanted+=("/usr/share/tikora/help/$page")
done < <(cd "$source/resources/help" && find . -type f | sed 's|^\./||')
for file in "${wanted[@]}"; do
  grep -qxF -- "$file" <<<"$contents" || fail "the package lacks $file"
done

# Debian's package checker finds no error and no warning.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"

# Unpacked: the desktop entry and the AppStream metadata as validators see them.
root=$work/root
dpkg -x "$deb" "$root"
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
desktop-file-validate "$root/usr/share/applications/com.varkel.Tikora.desktop" ||
  fail "desktop-file-validate"

# The installed programs, each with its own empty per-user data folder.
export QT_QPA_PLATFORM=offscreen
export HOME=$work/home
mkdir -p "$HOME"
bin=$root/usr/bin

out=$(timeout 60 "$bin/tikora-cli" --help 2>&1) || fail "tikora-cli --help exited with $?"
expect_in "$out" "Usage: tikora-cli" "tikora-cli --help"
version=$(dpkg-deb -f "$deb" Version)
for program in tikora tikora-cli tikora-readersim; do
  out=$(timeout 60 "$bin/$program" --version 2>&1) || fail "$program --version exited with $?: $out"
  [ "$out" = "$program $version" ] || fail "$program --version: \"$out\", not \"$program $version\""
done
# The changelog's latest entry is the package's version.
changelog=$(zcat "$root/usr/share/doc/tikora/changelog.gz" | head -n 1)
[[ $changelog == "tikora ($version) "* ]] || fail "the changelog's latest entry is not $version: $changelog"

# The manual pages, found where man looks for them: each tells what its
# program's help does, the command line's its commands.
for program in tikora tikora-cli tikora-readersim; do
  out=$(MANPATH=$root/usr/share/man MANWIDTH=120 timeout 60 man -P cat "$program" 2>&1) ||
    fail "man $program: $out"
  expect_in "$out" "--version" "man $program"
done
out=$(MANPATH=$root/usr/share/man MANWIDTH=120 timeout 60 man -P cat tikora-cli 2>&1)
for command in "settings get KEY FIELD" "option NAME [VALUE]" "poll [--all]" "upload-list" "help [COMMAND]"; do
  expect_in "$out" "$command" "man tikora-cli"
done

# The first run copies the installed template into the per-user folder,
# readable by its owner only.
export XDG_DATA_HOME=$work/cli-data
out=$(timeout 60 "$bin/tikora-cli" readers list 2>&1) || fail "tikora-cli readers list exited with $?: $out"
seeded=$XDG_DATA_HOME/Varkel/Tikora/Clock02.db
if [ -f "$seeded" ]; then
  [ "$(stat -c %a "$seeded")" = 600 ] || fail "the seeded settings are not owner-only"
else
  fail "tikora-cli did not seed $seeded from the installed template"
fi

status=0
out=$(timeout 60 "$bin/tikora" --help 2>&1) || status=$?
# It has to load, answer and end on its own, without a display.
[ "$status" -eq 0 ] || fail "tikora --help exited with $status: $out"
expect_in "$out" "--home" "tikora --help"

# The program started for real keeps running (it is stopped after a few
# seconds) once it has seeded its settings from the installed template.
export XDG_DATA_HOME=$work/gui-data
status=0
timeout 8 "$bin/tikora" >"$work/gui.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "tikora ended by itself with $status: $(cat "$work/gui.log")"
[ -f "$XDG_DATA_HOME/Varkel/Tikora/Clock02.db" ] || fail "tikora did not seed its settings from the template"

# The simulator plays the installed demo scenario.
"$bin/tikora-readersim" --scenario "$root/usr/share/tikora/scenarios/demo.json" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 1 300); do
  grep -q '^ready' "$work/sim.out" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready' "$work/sim.out" || fail "tikora-readersim did not start: $(cat "$work/sim.err")"

# Network readers for the completion of their names (one with a space in it).
for reader in "gate|7000" "back door|7001"; do
  echo secret | timeout 60 "$bin/tikora-cli" netreaders add "${reader%|*}" "127.0.0.1:${reader#*|}" admin - \
    >/dev/null || fail "tikora-cli netreaders add ${reader%|*}"
done

# Completion in a real interactive bash: bash-completion loads tikora-cli's
# from where the package puts it, TAB completes the typed line, and the line
# is then run as the arguments of a printf that shows its words.
cat >"$work/bashrc" <<EOF
PS1='\$ '
PATH=$bin:\$PATH
XDG_DATA_DIRS=$root/usr/share
. /usr/share/bash-completion/bash_completion
EOF
completed() { # completed TEXT: TEXT once TAB has completed it
  printf '%s\t\001printf "<%%s>\\n" \nexit\n' "$1" |
    TERM=dumb timeout 60 script -qec "bash --noprofile --rcfile $work/bashrc -i" /dev/null |
    tr -d '\r' | sed -n 's/^<\(.*\)>$/\1/p' | paste -sd' '
}
while IFS='|' read -r typed expected; do
  out=$(completed "$typed")
  [ "$out" = "$expected" ] || fail "completing \"$typed\": \"$out\", not \"$expected\""
done <<'EOF'
tikora-cli opt|tikora-cli option
tikora-cli option code-1|tikora-cli option code-128.
tikora-cli option code-128.set-p|tikora-cli option code-128.set-prefix-to
tikora-cli option --l|tikora-cli option --list
tikora-cli --ve|tikora-cli --version
tikora-cli --yes --wait 5 sett|tikora-cli --yes --wait 5 settings
tikora-cli readers l|tikora-cli readers list
tikora-cli help product-settings g|tikora-cli help product-settings get
tikora-cli poll --pu|tikora-cli poll --purge
tikora-cli set-line --data-parity e|tikora-cli set-line --data-parity e7
tikora-cli poll --network-readers gate ba|tikora-cli poll --network-readers gate back door
tikora-cli poll --network-readers --a|tikora-cli poll --network-readers --all
EOF

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package installs and its programs run: $(basename "$deb")"
