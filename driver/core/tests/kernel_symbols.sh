#!/bin/sh
# The freestanding core must link into a kernel driver: nothing from the C++
# runtime (exceptions, RTTI, operator new, static constructors), only its own
# symbols, memcpy/memset and libgcc's 64-bit division helpers (x86: also
# the combined divide-and-modulo ones); and no
# floating point, which the kernel does not save for a DPC.
# usage: kernel_symbols.sh NM OBJDUMP libloomdrv_core.a
set -eu
nm=$1 objdump=$2 lib=$3
defined=$(mktemp) undefined=$(mktemp)
trap 'rm -f "$defined" "$undefined"' EXIT
"$nm" -g --defined-only "$lib" | awk 'NF == 3 {print $3}' | sort -u > "$defined"
"$nm" -u "$lib" | awk 'NF == 2 {print $2}' | sort -u | comm -23 - "$defined" > "$undefined"
bad=$(grep -Ev '^_*(memcpy|memset|memmove|__divdi3|__udivdi3|__moddi3|__umoddi3|__divmoddi4|__udivmoddi4)$' "$undefined" || true)
if [ -n "$bad" ]; then
  echo "loomdrv_core needs symbols a kernel driver does not have:"
  echo "$bad"
  exit 1
fi
if "$objdump" -h "$lib" | grep -Eq '\.(ctors|init_array|tls)'; then
  echo "loomdrv_core has static constructors or thread-local data"
  exit 1
fi
if "$objdump" -d "$lib" | grep -Eq '[[:space:]](fld|fstp|fild|fistp|cvtsi2s[sd]|cvtts[sd]2si|(add|sub|mul|div)s[sd])[[:space:]]'; then
  echo "loomdrv_core uses floating point"
  exit 1
fi
echo "loomdrv_core: $(wc -l < "$undefined") outside symbols, all allowed; no floating point"
