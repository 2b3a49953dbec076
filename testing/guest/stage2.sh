#!/bin/sh
# Second stage of the HID test guest, PID 1 in the host's own root (under a
# tmpfs overlay): the kernel's file systems, the HID modules, then the
# command the host left in WORK/guest.cmd. Its exit code goes to
# WORK/guest.rc; the guest powers off either way.
work="$1"
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=0755 tmpfs /run
# A work folder below /tmp or /run is under those fresh tmpfs now: mount it again.
case "$work" in /tmp/* | /run/*) mkdir -p "$work" && mount -t virtiofs work "$work" ;; esac
ip link set lo up 2>/dev/null
hostname hidguest 2>/dev/null
modprobe uhid
# udevd tells programs of devices that come and go (Wine's HID bus listens to
# it), as on a user's PC; its rules and the host's devices stay untouched (the
# guest's /run and /dev are its own).
/lib/systemd/systemd-udevd --daemon 2>/dev/null || echo "guest: no udevd (package udev): Wine will not hear of a re-plug"
# The generic HID driver binds the devices uhid makes; loaded here, before any
# device comes, rather than left to udevd.
modprobe hid-generic
export HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
read -r up _ < /proc/uptime
echo "guest: up after $up s" > "$work/guest.out"
sh "$work/guest.cmd" >> "$work/guest.out" 2>&1
echo $? > "$work/guest.rc.tmp" && mv "$work/guest.rc.tmp" "$work/guest.rc"
sync
echo o > /proc/sysrq-trigger
sleep 30
