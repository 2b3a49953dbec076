#!/bin/sh
# Build checks on loomdrv.sys: a native-subsystem image whose entry point is
# DriverEntry, with relocations, importing only from kernel modules and only
# routines on the allow list.
#   check_sys.sh SYS OBJDUMP ALLOWLIST ARCH
set -eu
sys=$1 objdump=$2 allow=$3 arch=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$sys" ] || fail "no driver image at $sys"

headers=$("$objdump" -p "$sys")
echo "$headers" | grep -q "Subsystem.*(NT native)" || fail "subsystem is not native"

entry=$(echo "$headers" | awk '/AddressOfEntryPoint/ {print $2}')
base=$(echo "$headers" | awk '/^ImageBase/ {print $2}')
[ "$arch" = x86 ] && name=_DriverEntry@8 || name=DriverEntry
sym=$("$objdump" -t "$sys" | awk -v n="$name" '$NF == n {print $(NF-1); exit}')
[ -n "$sym" ] || fail "no $name symbol"
text=$("$objdump" -h "$sys" | awk '$2 == ".text" {print $4; exit}')
want=$(printf '%x' $(( 0x$text - 0x$base + $sym )))
got=$(printf '%x' $(( 0x$entry )))
[ "$want" = "$got" ] || fail "entry point $got is not $name ($want)"

sections=$("$objdump" -h "$sys")
echo "$sections" | grep -q '\.reloc' || fail "no relocations: the kernel cannot place the image"
# Nothing runs before DriverEntry and nothing is offered to other modules.
echo "$sections" | grep -Eq '\.ctors|\.init_array|\.CRT' && fail "static constructors in the image"
exports=$(echo "$headers" | awk '/Number in:/ {getline; print $NF; exit}')
[ -z "$exports" ] || [ $(( 0x$exports )) -eq 0 ] || fail "the driver exports $(( 0x$exports )) symbols"

# No floating point anywhere in the image: the kernel does not save the
# FPU state for us (x87 on x86, SSE arithmetic and conversions on both).
fp=$("$objdump" -d "$sys" | awk -F'\t' 'NF >= 3 { split($3, w, " "); print w[1] }' |
     grep -E '^(f[a-z0-9]+|(add|sub|mul|div|sqrt|min|max|cmp|ucomi|comi)(ss|sd|ps|pd)|cvt[a-z0-9]+)$' | sort -u | tr '\n' ' ')
[ -z "$fp" ] || fail "floating-point instructions in the image: $fp"

# Imports: "DLL Name: x" lines, then "<hint-rva> <hint> <name>" lines.
echo "$headers" | awk '
  /DLL Name:/ { dll = tolower($3); print "DLL " dll; next }
  dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print "FN " dll " " $3 }
  /^$/ { }' > "${TMPDIR:-/tmp}/loomdrv_imports.$$"
trap 'rm -f "${TMPDIR:-/tmp}/loomdrv_imports.$$"' EXIT
imports="${TMPDIR:-/tmp}/loomdrv_imports.$$"
[ -s "$imports" ] || fail "no import table found"
status=0
while read -r kind a b; do
  case "$kind" in
    DLL)
      case "$a" in
        ntoskrnl.exe|hal.dll|portcls.sys|ks.sys) ;;
        *) echo "FAIL: imports from $a, not a kernel module" >&2; status=1 ;;
      esac ;;
    FN)
      grep -qx "$b" "$allow" || { echo "FAIL: $a!$b is not on the allow list" >&2; status=1; } ;;
  esac
done < "$imports"
[ $status -eq 0 ] || exit 1
echo "ok: $(grep -c '^FN' "$imports") imports from $(grep -c '^DLL' "$imports") kernel modules, entry $name"
