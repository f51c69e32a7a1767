#!/usr/bin/env bash
# Builds the Debian package from the build as it stands (nothing is
# compiled) and checks it as Debian would: lintian finds no error and no
# warning (the package's overrides say why each tag they silence does not
# apply), both manual pages render without a warning, and gazeta-cli.1
# documents every command and option the program knows.
# Usage: package_lintian.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() { echo "ÉCHEC : $*" >&2; exit 1; }

GAZETA_BUILD_DIR="$BUILD" GAZETA_PACKAGE_NO_BUILD=1 "$ROOT/scripts/package" "$WORK/out" >"$WORK/package.log" 2>&1 ||
    fail "paquet : $(cat "$WORK/package.log")"
DEB="$(ls "$WORK"/out/gazeta_*.deb)"

# Errors and warnings fail; the other levels (information, pedantic) are shown only.
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1; then
    cat "$WORK/lintian.log" >&2
    fail "lintian signale des erreurs ou des avertissements"
fi
cat "$WORK/lintian.log"

dpkg-deb -x "$DEB" "$WORK/root"
dpkg-deb -f "$DEB" Recommends | grep -qw odbc-postgresql || fail "le paquet ne recommande pas odbc-postgresql"
for doc in copyright changelog.gz; do
    [ -f "$WORK/root/usr/share/doc/gazeta/$doc" ] || fail "usr/share/doc/gazeta/$doc manque"
done

for page in gazeta gazeta-cli; do
    for dir in man1 fr/man1; do
        file="$WORK/root/usr/share/man/$dir/$page.1.gz"
        [ -f "$file" ] || fail "usr/share/man/$dir/$page.1.gz manque"
        LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$WORK/$page.txt" 2>"$WORK/$page.err" ||
            fail "man $page : $(cat "$WORK/$page.err")"
        [ -s "$WORK/$page.err" ] && fail "man $page : $(cat "$WORK/$page.err")"
    done
done

# Every command of "gazeta-cli --help" has its entry (a tagged paragraph) in
# the page, and every option "gazeta-cli help COMMAND" lists is named there.
"$WORK/root/usr/bin/gazeta-cli" --help >"$WORK/help.txt" 2>/dev/null || true
COMMANDS="$(sed -n '/^Commandes :/,/^$/p' "$WORK/help.txt" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')"
[ "$(echo "$COMMANDS" | wc -l)" -ge 20 ] || fail "liste des commandes illisible : $(cat "$WORK/help.txt")"
for command in $COMMANDS; do
    grep -qE "^       $command( |$)" "$WORK/gazeta-cli.txt" || fail "gazeta-cli.1 ne décrit pas la commande $command"
    for option in $("$WORK/root/usr/bin/gazeta-cli" help "$command" 2>/dev/null | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
        grep -qe "$option" "$WORK/gazeta-cli.txt" || fail "gazeta-cli.1 ne nomme pas l'option $option de $command"
    done
done
echo "paquet vérifié : $(basename "$DEB")"
