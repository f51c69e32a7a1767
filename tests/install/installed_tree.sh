#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed
# gazeta-cli from there with an empty home: it must find its installation
# files in share/gazeta (template database, upgrade script, definitions),
# create the user's data folder, and say nothing on the error output.
# Usage: installed_tree.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log"

fail() { echo "ÉCHEC : $*" >&2; exit 1; }

for f in bin/gazeta bin/gazeta-cli share/gazeta/Ressources/DB/Data/Access/GAZETA.MDB \
         share/gazeta/Maj/BD_136.maj share/gazeta/schema.sql share/gazeta/schema_postgresql.sql \
         share/gazeta/Query/FieldsTree.def share/gazeta/Reports/ArticleList.rpt share/gazeta/SortList.def \
         share/gazeta/manuel/index.html share/man/man1/gazeta-cli.1.gz share/man/man1/gazeta.1.gz \
         share/applications/fr.halbrook_software.Gazeta.desktop \
         share/metainfo/fr.halbrook_software.Gazeta.metainfo.xml share/mime/packages/gazeta.xml \
         share/icons/hicolor/scalable/apps/fr.halbrook_software.Gazeta.svg \
         share/icons/hicolor/48x48/apps/fr.halbrook_software.Gazeta.png; do
    [ -e "$PREFIX/$f" ] || fail "$f n'est pas installé"
done
# Only the two programs go to bin/, and no program lands among the data files.
[ "$(ls "$PREFIX/bin" | sort | tr '\n' ' ')" = "gazeta gazeta-cli " ] || fail "bin/ : $(ls "$PREFIX/bin")"
if find "$PREFIX/share/gazeta" -type f -perm -u+x | grep -q .; then
    fail "exécutable dans share/gazeta : $(find "$PREFIX/share/gazeta" -type f -perm -u+x)"
fi

# Every page, picture and style sheet the manual links to is installed with it.
MANUAL="$PREFIX/share/gazeta/manuel"
for page in "$MANUAL"/*.html; do
    for target in $(grep -o '\(href\|src\)="[^"#:]*"' "$page" | sed 's/^[a-z]*="\(.*\)"$/\1/'); do
        [ -e "$MANUAL/$target" ] || fail "$(basename "$page") renvoie à $target, absent"
    done
done
[ "$(ls "$MANUAL"/*.html | wc -l)" -ge 15 ] || fail "manuel incomplet"

# The file types get their French names once the desktop's type database is built.
if command -v update-mime-database >/dev/null; then
    update-mime-database "$PREFIX/share/mime" 2>"$WORK/mime.err" || fail "types de fichiers : $(cat "$WORK/mime.err")"
    for t in "x-gazeta-criteria:Critères de recherche" "x-gazeta-export-script:Script d'exportation" \
             "x-gazeta-backup:Sauvegarde Brightfen Gazeta"; do
        grep -qF "xml:lang=\"fr\">${t#*:}" "$PREFIX/share/mime/application/${t%%:*}.xml" ||
            fail "type ${t%%:*} sans nom français"
    done
fi

HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
# An empty home and no runtime folder, as on a first start from a login shell.
run() {
    env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin LANG=C.UTF-8 "$PREFIX/bin/gazeta-cli" "$@" \
        >"$WORK/out" 2>"$WORK/err"
}
# From another folder: the program folder is found from the program, not the current folder.
cd "$WORK"
run init || fail "init : $(cat "$WORK/err")"
[ -s "$WORK/err" ] && fail "init écrit sur la sortie d'erreur : $(cat "$WORK/err")"
DATA="$HOME_DIR/Documents/Halbrook Software Development/Brightfen Gazeta/"
grep -qxF "data_folder: $DATA" "$WORK/out" || fail "init : $(cat "$WORK/out")"
[ -f "${DATA}Data/Access/GAZETA.MDB" ] || fail "pas de base dans le dossier de données"

run info || fail "info : $(cat "$WORK/err")"
[ -s "$WORK/err" ] && fail "info écrit sur la sortie d'erreur : $(cat "$WORK/err")"
grep -qx "schema_version: 1.36" "$WORK/out" || fail "info : $(cat "$WORK/out")"
grep -qx "rows ARTICLE: 0" "$WORK/out" || fail "info : $(cat "$WORK/out")"

# A command that needs the picture side of Qt (offscreen) stays quiet as well.
run report magazines --dossier 1 --pdf "$WORK/m.pdf" || true
if grep -qi "qt\|xdg\|runtime" "$WORK/err"; then fail "avertissement de Qt : $(cat "$WORK/err")"; fi
echo "installation vérifiée dans $PREFIX"
