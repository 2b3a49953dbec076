#!/bin/sh
# Consistency of loomdrv.inf: both architectures decorated and installed,
# the service key declared as a kernel driver, every referenced section
# present and every %string% defined.
#   check_inf.sh INF
set -eu
inf=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$inf" ] || fail "no $inf"
body=$(sed 's/;.*$//; s/\r$//' "$inf")
has_section() { echo "$body" | grep -qix "\[$1\]"; }

echo "$body" | grep -qi '^Signature="\$Windows NT\$"' || fail "no NT signature"
echo "$body" | grep -qi '^Class=MEDIA' || fail "not a media class driver"
echo "$body" | grep -qi '^%MfgName%=Loomline,NTx86,NTamd64' || fail "manufacturer lacks the x86 and amd64 decorations"
for arch in NTx86 NTamd64; do
  has_section "Loomline.$arch" || fail "no model section for $arch"
  echo "$body" | awk -v s="[loomline.$arch]" 'tolower($0)==tolower(s){f=1;next} /^\[/{f=0} f' |
    grep -qi 'ROOT\\LoomlineLoopback' || fail "$arch model is not root-enumerated"
  for suffix in "" .Interfaces .Services; do
    has_section "LoomDrv.$arch$suffix" || fail "no [LoomDrv.$arch$suffix]"
  done
  echo "$body" | awk -v s="[loomdrv.$arch.services]" 'tolower($0)==tolower(s){f=1;next} /^\[/{f=0} f' |
    grep -qi '^AddService=loomdrv,0x00000002,LoomDrv.ServiceInstall' || fail "$arch installs no loomdrv service"
done
svc=$(echo "$body" | awk 'tolower($0)=="[loomdrv.serviceinstall]"{f=1;next} /^\[/{f=0} f')
echo "$svc" | grep -q '^ServiceType=1$' || fail "service is not a kernel driver"
echo "$svc" | grep -qi '^ServiceBinary=%12%\\loomdrv.sys$' || fail "service binary is not loomdrv.sys"

# Sections named by directives must exist.
for ref in $(echo "$body" | sed -n 's/^\(CopyFiles\|AddReg\)=//ip' | tr ',' ' ') \
           $(echo "$body" | sed -n 's/^AddService=[^,]*,[^,]*,//ip') \
           $(echo "$body" | sed -n 's/^AddInterface=[^,]*,[^,]*,//ip'); do
  has_section "$ref" || fail "section [$ref] is referenced but missing"
done
# Every %string% outside [Strings] must be defined there (%12% is a dirid).
strings=$(echo "$body" | awk 'tolower($0)=="[strings]"{f=1;next} /^\[/{f=0} f && /=/ {sub(/=.*/,""); print tolower($0)}')
for token in $(echo "$body" | awk 'tolower($0)=="[strings]"{f=1} /^\[/ && tolower($0)!="[strings]"{f=0} !f' |
               grep -o '%[A-Za-z_.][A-Za-z0-9_.]*%' | tr -d % | sort -u); do
  echo "$strings" | grep -qx "$(echo "$token" | tr 'A-Z' 'a-z')" || fail "string %$token% is not defined"
done
echo "ok: $inf"
