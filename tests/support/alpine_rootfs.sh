#!/bin/sh
# Builds a small Alpine-shaped root file system from busybox-static, for the
# test's private Docker engine (no image can be pulled): busybox applets as
# links, the directories an Alpine root has, and shims for what Debian's
# busybox lacks (adduser, addgroup) and for /bin/bash.
# Usage: alpine_rootfs.sh <empty folder>
set -eu
root=$1
chmod 0755 "$root"  # a mktemp folder is 0700: the guest user could not enter /
cd "$root"
mkdir -p bin sbin usr/bin usr/sbin usr/local/bin etc/apk etc/profile.d etc/init.d etc/sysctl.d \
  root home run tmp proc sys dev var/log lib usr/share/zoneinfo
chmod 1777 tmp
cp "$(command -v busybox)" bin/busybox
for applet in $(bin/busybox --list); do
  [ "$applet" = busybox ] || ln -sf busybox "bin/$applet"
done
printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/:/sbin/nologin\n' > etc/passwd
printf 'root:x:0:\nnogroup:x:65534:\n' > etc/group
printf 'root:*::0:::::\n' > etc/shadow
echo 3.20.0 > etc/alpine-release

# addgroup -g GID NAME
cat > usr/sbin/addgroup <<'EOS'
#!/bin/sh
gid=
while getopts g: opt; do case $opt in g) gid=$OPTARG ;; *) exit 1 ;; esac; done
shift $((OPTIND - 1))
grep -q "^$1:" /etc/group && exit 1
echo "$1:x:${gid:-1000}:" >> /etc/group
EOS
# adduser -u UID -G GROUP -h HOME -s SHELL -D NAME
cat > usr/sbin/adduser <<'EOS'
#!/bin/sh
uid=1000 group= home= shell=/bin/sh
while getopts u:G:h:s:D opt; do
  case $opt in u) uid=$OPTARG ;; G) group=$OPTARG ;; h) home=$OPTARG ;; s) shell=$OPTARG ;; D) ;; *) exit 1 ;; esac
done
shift $((OPTIND - 1))
grep -q "^$1:" /etc/passwd && exit 1
gid=$(grep "^${group:-$1}:" /etc/group | cut -d: -f3)
echo "$1:x:$uid:${gid:-$uid}::${home:-/home/$1}:$shell" >> /etc/passwd
echo "$1:!::0:::::" >> /etc/shadow
mkdir -p "${home:-/home/$1}"
EOS
printf '#!/bin/sh\nexec /bin/busybox sh "$@"\n' > bin/bash
chmod 0755 usr/sbin/addgroup usr/sbin/adduser bin/bash
