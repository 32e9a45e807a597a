#!/usr/bin/env bash
# Installs the built tree into a scratch prefix and builds the Debian package
# from it, unpacks the package into a scratch root, and runs zolt from both:
# it must find its catalogue and definitions in ../share/zolt and unpack the
# sample archive exactly as the program in the build tree does. With a
# Python interpreter given (the package zolt was built), the installed
# package must import from the prefix and read the sample.
set -euo pipefail
build=$1
cmake=$2
cpack=$3
version=$4
python=${5:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(realpath "$(mktemp -d)")
trap 'rm -rf "$scratch"' EXIT
sample=$build/bin/samples/sample.zlt

# zolt at $1 reports both start-up files loaded from $2/share/zolt.
check_startup()
{
  local program=$1 share=$2/share/zolt out
  out=$(cd / && "$program" --version) || fail "$program --version failed"
  grep -qxF "message catalogue: $share/zoltmsg.dat (loaded)" <<<"${out//bin\/..\//}" ||
    fail "catalogue not loaded from $share:"$'\n'"$out"
  grep -qxF "definitions:       $share/zoltdef.dat (loaded)" <<<"${out//bin\/..\//}" ||
    fail "definitions not loaded from $share:"$'\n'"$out"
}

# Unpacks the sample with zolt at $1 and the code table under $2 into $3.
unpack_sample()
{
  mkdir -p "$3"
  "$1" "deco,zoltf=$sample,zolto=[*],opath=$3,orecf=text,orecdelim=0a,translate=e/a,codetable=$2/ISO8859CP273.tab,pas=zolt-demo,show=none" ||
    fail "$1 could not unpack the sample"
}
unpack_sample "$build/bin/zolt" "$build/bin" "$scratch/expected"
[ -n "$(ls "$scratch/expected")" ] || fail "the build tree's zolt unpacked nothing"
printf 'zolt-demo\n' >"$scratch/password"

# The same with zolt x at $1 into $2: --code-table cp273 finds the shipped table.
unpack_with_x()
{
  "$1" x "$sample" -d "$2" -f text --translate e/a --code-table cp273 --password-file "$scratch/password" -q ||
    fail "$1 x could not unpack the sample with --code-table cp273"
  diff -r "$scratch/expected" "$2" >/dev/null || fail "$1 x unpacked differently"
}
unpack_with_x "$build/bin/zolt" "$scratch/expected-x"

# 1. cmake --install into a scratch prefix.
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zolt share/zolt/zoltmsg.dat share/zolt/zoltdef.dat share/zolt/ISO8859CP273.tab \
            share/zolt/ISO8859CP37.tab share/man/man1/zolt.1.gz share/bash-completion/completions/zolt \
            include/zolt/zoltkme.h share/doc/zolt/examples/zoltkme.cpp; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -n "$(find "$prefix" -path "$prefix/lib*/zolt/zoltkme.so")" ] ||
  fail "cmake --install did not install the example key exit"
if [ -x "$build/bin/zolt-gui" ]; then
  [ -x "$prefix/bin/zolt-gui" ] || fail "zolt-gui was built but not installed"
fi
check_startup "$prefix/bin/zolt" "$prefix"
unpack_sample "$prefix/bin/zolt" "$prefix/share/zolt" "$scratch/installed"
diff -r "$scratch/expected" "$scratch/installed" >/dev/null || fail "the installed zolt unpacked differently"
if [ -n "$python" ]; then
  packages=$(find "$prefix" -path '*/dist-packages/zolt/__init__.py' -printf '%h\n' | head -n 1)
  [ -n "$packages" ] || fail "cmake --install did not install the Python package zolt"
  records=$(cd / && PYTHONPATH=$(dirname "$packages") "$python" -c '
import sys, zolt
assert zolt.__file__.startswith(sys.argv[1]), zolt.__file__
with zolt.open(sys.argv[2], password="zolt-demo") as a:
    print(sum(1 for _ in a.all_records(translate="e/a", code_table="cp273")))' "$prefix/" "$sample") ||
    fail "the installed Python package zolt does not import or read the sample"
  [ "$records" = 860 ] || fail "the installed Python package read $records records of the sample, not 860"
fi
unpack_with_x "$prefix/bin/zolt" "$scratch/installed-x"

# 2. The Debian package, made by cpack from this tree.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null ||
  fail "cpack could not build the package"
deb=$scratch/deb/zolt_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $(basename "$deb"); cpack made: $(ls "$scratch/deb")"
[ "$(dpkg-deb -f "$deb" Package)" = zolt ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -qw libssl3 <<<"$depends" || fail "Depends lacks libssl3: $depends"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/zolt usr/share/zolt/zoltmsg.dat usr/share/zolt/zoltdef.dat usr/share/zolt/ISO8859CP273.tab \
            usr/share/zolt/ISO8859CP37.tab usr/share/man/man1/zolt.1.gz usr/share/bash-completion/completions/zolt; do
  grep -qxF "./$file" <<<"$contents" || fail "the package lacks /$file"
done
if grep -qxF ./usr/bin/zolt-gui <<<"$contents"; then
  grep -qw libqt6widgets6 <<<"$depends" || fail "zolt-gui is packaged but Depends lacks libqt6widgets6: $depends"
fi

# 3. Unpacked into a scratch root, the packaged zolt runs from there.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
check_startup "$root/usr/bin/zolt" "$root/usr"
unpack_sample "$root/usr/bin/zolt" "$root/usr/share/zolt" "$scratch/packaged"
diff -r "$scratch/expected" "$scratch/packaged" >/dev/null || fail "the packaged zolt unpacked differently"
unpack_with_x "$root/usr/bin/zolt" "$scratch/packaged-x"
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/zolt.1.gz" 2>/dev/null | grep -q '^NAME' ||
  fail "the packaged manual page does not format"
echo "package OK: $(basename "$deb"), Depends: $depends"
