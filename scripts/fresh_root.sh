#!/usr/bin/env bash
# A rehearsal of a fresh machine: builds a new minimal root of this machine's
# Debian release, copies a fresh clone of the current checkout in, and runs
# the README's commands there inside private mount and pid namespaces, the
# way a new machine or a container runs them.
#
#   bash scripts/fresh_root.sh [--test-only] [--with-recommends] [--keep] [--dir DIR]
#
#   --test-only        run only the test command (default: the demo, then the tests)
#   --with-recommends  install Wine with its recommended packages into the root
#                      first (fonts among them), as a machine that got Wine the
#                      ordinary way has it
#   --keep             leave the root in place afterwards
#   --dir DIR          where the root goes (default: a new folder under build/)
#
# Needs root, mmdebstrap (installed if missing), network access to the mirror
# apt is configured with, about 13 GB of disk and, for a full run, about
# 21 minutes. The mirror is read from apt's sources at run time.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

test_only=0; recommends=0; keep=0; dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --test-only) test_only=1 ;;
    --with-recommends) recommends=1 ;;
    --keep) keep=1 ;;
    --dir) dir=${2:?--dir needs a folder}; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fresh_root: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

[ "$(id -u)" -eq 0 ] || { echo "fresh_root: needs root (mmdebstrap, mount and pid namespaces)" >&2; exit 1; }

# What the host needs for the rehearsal itself (not the product's set-up).
host_need=(mmdebstrap util-linux git)
host_missing=()
for p in "${host_need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || host_missing+=("$p")
done
if [ ${#host_missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${host_missing[@]}"
fi

step_start=$SECONDS
step() { echo "=== fresh_root: $1 ($((SECONDS - step_start)) s)"; step_start=$SECONDS; }

. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}

# The mirror apt is configured with: every "deb" entry of this release, from
# the one-line lists and from the deb822 .sources files.
mirrors=()
while IFS= read -r line; do mirrors+=("$line"); done < <(python3 - "$codename" <<'EOF'
import glob, re, sys
codename = sys.argv[1]
lines = []

def ours(suite):
    return suite == codename or suite.startswith(codename + "-")

def one_line(path):
    for raw in open(path, encoding="utf-8", errors="replace"):
        raw = raw.split("#", 1)[0].strip()
        if not raw:
            continue
        raw = re.sub(r"\[[^\]]*\]", " ", raw)  # options such as [signed-by=...]
        f = raw.split()
        if len(f) >= 4 and f[0] == "deb" and ours(f[2]):
            lines.append(" ".join(["deb", f[1], f[2]] + f[3:]))

def deb822(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for stanza in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for raw in stanza.splitlines():
            if raw.startswith("#") or not raw.strip():
                continue
            if raw[0] in " \t" and key:
                fields[key] += " " + raw.strip()
                continue
            key, _, value = raw.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" not in fields.get("types", "").split():
            continue
        for uri in fields.get("uris", "").split():
            for suite in fields.get("suites", "").split():
                if ours(suite):
                    lines.append(" ".join(["deb", uri, suite] + fields.get("components", "main").split()))

for p in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        one_line(p)
    except FileNotFoundError:
        pass
for p in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    deb822(p)
seen = set()
for l in lines:
    if l not in seen:
        seen.add(l)
        print(l)
EOF
)
if [ ${#mirrors[@]} -eq 0 ]; then
  echo "fresh_root: apt's sources name no mirror for $codename" >&2; exit 1
fi
printf 'fresh_root: mirror: %s\n' "${mirrors[@]}"

rev=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh_root: note: uncommitted changes are not in the rehearsal (it clones $rev)"
fi

mkdir -p build
if [ -z "$dir" ]; then dir=$(mktemp -d "$repo/build/fresh-root.XXXXXX"); fi
dir=$(realpath -m "$dir")
[ -z "$(ls -A "$dir" 2>/dev/null)" ] || { echo "fresh_root: $dir is not empty" >&2; exit 1; }
log="$dir.log"

cleanup() {
  [ "$keep" -eq 1 ] && { echo "fresh_root: root kept at $dir"; return; }
  # The mounts lived in the rehearsal's own namespace; never follow one that
  # leaked into this one.
  if findmnt -rn -o TARGET | grep -q "^$dir\(/\|$\)"; then
    echo "fresh_root: something is still mounted under $dir; left in place" >&2; return
  fi
  rm -rf --one-file-system "$dir"
}
trap cleanup EXIT

exec > >(tee "$log") 2>&1
echo "fresh_root: $codename root at $dir, clone of $rev, log $log"

mmdebstrap --variant=minbase --quiet "$codename" "$dir" "${mirrors[@]}"
step "root built ($(du -sh --one-file-system "$dir" | cut -f1))"

# What a bare root lacks and a machine or container has.
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$dir/etc/hosts"
printf '#!/bin/sh\n# No daemon starts from an install in this root.\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
chmod 755 "$dir/usr/sbin/policy-rc.d"
[ -s "$dir/etc/resolv.conf" ] || cp -L /etc/resolv.conf "$dir/etc/resolv.conf"

git clone -q --no-hardlinks "$repo" "$dir/root/velmora"
git -C "$dir/root/velmora" checkout -q --detach "$rev"
step "fresh clone copied in"

commands=""
if [ "$recommends" -eq 1 ]; then
  commands+='dpkg --add-architecture i386 && apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --install-recommends wine wine64 wine32:i386 fonts-liberation fonts-dejavu-extra >/tmp/recommends.log 2>&1 ||
    { tail -n 30 /tmp/recommends.log; exit 1; }
  step "Wine with its recommended packages installed"
'
fi
if [ "$test_only" -eq 0 ]; then
  commands+='bash scripts/demo.sh; rc=$?; step "demo (exit $rc)"; [ $rc -eq 0 ] || demo_failed=1
'
fi
commands+='bash scripts/test.sh; rc=$?; step "tests (exit $rc)"
[ -z "${demo_failed:-}" ] || exit 1
exit $rc
'

# Inside: private mounts and pids; the root bind-mounted onto itself and made
# the root with pivot_root, with its own /proc, /tmp, /dev/shm and /run. That
# is what a machine or a container gives: a plain chroot has no mount at its
# root, so a mount namespace made inside it (the daemon confined as its unit
# confines it, linux.e2e.confined) cannot change the root's propagation, and
# /proc shows paths outside the root.
set +e
unshare --mount --pid --fork --propagation private env -i \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ROOT="$dir" COMMANDS="$commands" bash -c '
  set -e
  mount --bind "$ROOT" "$ROOT"
  mount -t proc proc "$ROOT/proc"
  mount --rbind /sys "$ROOT/sys"
  mount --rbind /dev "$ROOT/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/tmp"
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$ROOT/run"
  mkdir -p "$ROOT/run/lock" "$ROOT/.oldroot"
  cd "$ROOT"
  pivot_root . .oldroot
  umount -l /.oldroot
  rmdir /.oldroot
  set +e
  cd /root/velmora
  exec env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "step_start=\$SECONDS
step() { echo \"=== fresh_root: \$1 (\$((SECONDS - step_start)) s)\"; step_start=\$SECONDS; }
$COMMANDS"
'
rc=$?
set -e
step "rehearsal ended (exit $rc)"
echo
echo "fresh_root summary ($(basename "$dir"), clone of $rev$([ "$recommends" -eq 1 ] && echo ", Wine's recommended packages")):"
grep -E '^=== fresh_root: |^(native|asan|tsan|win64|win32): |^velmora: ' "$log" | grep -v 'fresh_root summary' || true
exit $rc
