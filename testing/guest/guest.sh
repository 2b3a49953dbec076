#!/usr/bin/env bash
# Boots the HID test guest and runs one shell script in it.
#
#   testing/guest/guest.sh WORK SCRIPT [TIMEOUT_S]
#
# The guest is QEMU under TCG (the stock cloud kernel: uhid as a module,
# hidraw built in) whose root is the host's own, shared read-only through
# virtiofs with a tmpfs overlay on top, so every program and build folder
# is where it is on the host. WORK (an absolute path) is shared read-write
# at the same path. SCRIPT runs as root in the guest with /dev/uhid ready;
# its output goes to WORK/guest.out and this script's exit code is its exit
# code. 3: the guest could not boot or did not finish in time (never a
# silent pass). Everything started here is stopped by process id.
set -euo pipefail
work=${1:?usage: guest.sh WORK SCRIPT [TIMEOUT_S]}
script=${2:?usage: guest.sh WORK SCRIPT [TIMEOUT_S]}
limit=${3:-240}
here=$(cd "$(dirname "$0")" && pwd)
case "$work" in /*) ;; *) echo "guest: WORK must be an absolute path" >&2; exit 2 ;; esac

die() { echo "guest: $*" >&2; exit 3; }
for tool in qemu-system-x86_64 /usr/lib/qemu/virtiofsd /bin/busybox cpio; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
kernel=$(ls -1 /boot/vmlinuz-*-cloud-amd64 2>/dev/null | sort -V | tail -1)
[ -n "$kernel" ] || die "no cloud kernel in /boot (scripts/setup.sh installs linux-image-cloud-amd64)"
kver=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$kver
[ -d "$modules" ] || die "no modules for $kver"

mkdir -p "$work"
rm -f "$work/guest.rc" "$work/guest.out" "$work/console.log" "$work"/fs-*.sock
cp "$script" "$work/guest.cmd"
cp "$here/stage2.sh" "$work/guest-stage2.sh"

# The initramfs: busybox, the modules the shares need, the first stage.
root="$work/initramfs"
rm -rf "$root"
mkdir -p "$root"/{bin,proc,sys,dev,modules}
cp /bin/busybox "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
: > "$root/modules.order"
for m in virtio_pci virtiofs overlay; do
  modprobe -S "$kver" --show-depends "$m" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r ko; do
  cp "$ko" "$root/modules/"
  basename "$ko" >> "$root/modules.order"
done
(cd "$root" && find . | cpio -o -H newc --quiet) > "$work/initramfs.cpio"

pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_all EXIT

# The host's programs are read by the guest, never written: the share is
# mounted read-only there and sits under the guest's overlay.
/usr/lib/qemu/virtiofsd --socket-path="$work/fs-root.sock" -o source=/ -o sandbox=chroot \
  -o cache=always -o log_level=err >"$work/virtiofsd-root.log" 2>&1 &
pids+=($!)
/usr/lib/qemu/virtiofsd --socket-path="$work/fs-work.sock" -o source="$work" -o sandbox=chroot \
  -o cache=none -o log_level=err >"$work/virtiofsd-work.log" 2>&1 &
pids+=($!)
for s in root work; do
  for _ in $(seq 100); do [ -S "$work/fs-$s.sock" ] && break; sleep 0.05; done
  [ -S "$work/fs-$s.sock" ] || die "virtiofsd for $s did not start: $(cat "$work/virtiofsd-$s.log")"
done

# TCG: this machine's KVM cannot boot a stock kernel. SMAP off, as Wine's
# processes crash the guest kernel with it on.
mem=2048
start=$(date +%s.%N)
qemu-system-x86_64 -nodefaults -no-user-config -nographic -no-reboot \
  -accel tcg,thread=multi -cpu max,-smap -smp 4 -m ${mem}M \
  -object memory-backend-memfd,id=mem,size=${mem}M,share=on -numa node,memdev=mem \
  -kernel "$kernel" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 velmora.work=$work" \
  -serial "file:$work/console.log" -monitor none \
  -chardev socket,id=fsroot,path="$work/fs-root.sock" -device vhost-user-fs-pci,chardev=fsroot,tag=hostroot \
  -chardev socket,id=fswork,path="$work/fs-work.sock" -device vhost-user-fs-pci,chardev=fswork,tag=work \
  >"$work/qemu.log" 2>&1 &
qemu=$!
pids+=($qemu)
booted=""
deadline=$(( $(date +%s) + limit ))
while kill -0 "$qemu" 2>/dev/null; do
  if [ -z "$booted" ] && [ -s "$work/guest.out" ]; then
    booted=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
    echo "guest: booted to its command in $booted s"
  fi
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "guest: did not finish within $limit s; console:" >&2
    tail -20 "$work/console.log" >&2 || true
    kill "$qemu" 2>/dev/null || true
    [ -f "$work/guest.out" ] && cat "$work/guest.out"
    exit 3
  fi
  sleep 0.1
done
wait "$qemu" || true
total=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
[ -f "$work/guest.out" ] && cat "$work/guest.out"
if [ ! -f "$work/guest.rc" ]; then
  echo "guest: ended without running its command; qemu said:" >&2
  cat "$work/qemu.log" >&2 || true
  tail -30 "$work/console.log" >&2 || true
  exit 3
fi
echo "guest: done in $total s"
exit "$(cat "$work/guest.rc")"
