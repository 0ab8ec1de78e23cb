#!/bin/sh
# lattice_kbuild.sh -- Quorvane lattice-native kernel build
# seed: 0xd5a7f1cf644721bd  slots: 4096  steps: 50
# CONFIG_* values derived from lattice slots 31-40

echo '[kbuild] Installing toolchain...'
apk add -q gcc make perl flex bison elfutils-dev openssl-dev bc \
    linux-headers ncurses-dev wget xz tar 2>/dev/null

echo '[kbuild] Downloading Linux 6.6 LTS source...'
mkdir -p /build
cd /build
wget -q https://cdn.kernel.org/pub/linux/kernel/v6.x/linux-6.6.tar.xz \
  || { echo '[kbuild] ERROR: download failed'; exit 1; }
echo '[kbuild] Extracting...'
tar xf linux-6.6.tar.xz
cd linux-6.6

echo '[kbuild] Generating defconfig baseline...'
make defconfig 2>/dev/null

echo '[kbuild] Applying lattice CONFIG_* overrides (seed 0xd5a7f1cf644721bd)...'
scripts/config --set-val CONFIG_HZ 300
scripts/config --enable  CONFIG_HZ_300
scripts/config --disable CONFIG_PREEMPT_NONE
scripts/config --enable  CONFIG_PREEMPT_VOLUNTARY
scripts/config --disable CONFIG_PREEMPT
scripts/config --set-str CONFIG_TRANSPARENT_HUGEPAGE_MADVISE madvise
scripts/config --set-str CONFIG_DEFAULT_TCP_CONG reno
scripts/config --enable CONFIG_RANDOMIZE_BASE
scripts/config --enable CONFIG_SECURITY_APPARMOR
scripts/config --set-str CONFIG_LSM 'lockdown,yama,apparmor,bpf'
scripts/config --module CONFIG_BTRFS_FS
scripts/config --enable CONFIG_FTRACE
scripts/config --enable CONFIG_FUNCTION_TRACER
scripts/config --set-str CONFIG_CPU_FREQ_DEFAULT_GOV_conservative y
scripts/config --set-val CONFIG_NR_CPUS 128

make olddefconfig 2>/dev/null
echo '[kbuild] Lattice .config written to /build/linux-6.6/.config'
cp .config /output/lattice-kernel.config

echo ''
echo '+------------------------------------------+'
echo '| Lattice-Native Kernel Config             |'
echo '| seed : 0xd5a7f1cf644721bd     |'
echo '| HZ   : 300   preempt: PREEMPT_VOLUNTARY  NR_CPUS: 128  |'
echo '| THP  : madvise   tcp_cong: reno              |'
echo '| KASLR: on   apparmor: on   btrfs: m        |'
echo '| ftrace: on   cpufreq: conservative          |'
echo '+------------------------------------------+'
echo ''

echo '[kbuild] Starting kernel build (nproc=$(nproc) threads)...'
echo '[kbuild] Log: /output/kernel_build.log'
echo '[kbuild] Monitor: tail -f /output/kernel_build.log'
echo '[kbuild] Output:  /output/vmlinuz'

{ make -j$(nproc) 2>&1; echo $? > /tmp/kbuild_rc; } | tee /output/kernel_build.log
BUILD_RC=$(cat /tmp/kbuild_rc)
if [ $BUILD_RC -eq 0 ]; then
  cp arch/x86/boot/bzImage /output/vmlinuz 2>/dev/null || true
  echo '[kbuild] === BUILD COMPLETE ==='
  echo '[kbuild] vmlinuz -> /output/vmlinuz'
  echo '[kbuild] config  -> /output/lattice-kernel.config'
  echo '[kbuild] Boot with QEMU:'
  echo '  qemu-system-x86_64 -kernel /output/vmlinuz -append console=ttyS0'
else
  echo '[kbuild] === BUILD FAILED (rc='$BUILD_RC') ==='
fi
