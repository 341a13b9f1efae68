# Real drives for the shell tests, sourced by each: small images of FAT32,
# exFAT, NTFS, ext4 and xfs, and tmpfs, mounted with the drivers a Linux
# desktop has, and a fault-injecting FUSE pass-through (fault_fs.py).
#
#   require_drive KIND...       skips the test (exit 77, "skipped: why")
#                               unless every KIND can be made here
#   drives_available KIND...    whether every KIND can be made here
#   make_drive KIND FOLDER [FROM]
#                               makes FOLDER/image and mounts it on
#                               FOLDER/mnt, read-write, holding a copy of
#                               the tree FROM with its times (on FAT32
#                               written by mtools before the mount)
#   fat_cut_chain IMAGE PATH    ends PATH's cluster chain after its first
#                               cluster, its size unchanged
#   fat_image IMAGE [FROM]      a FAT32 image holding the tree FROM, as
#                               another system writes it (mtools)
#   mount_fat IMAGE MOUNT [OPTIONS]
#                               mounts a FAT32 image (fusefat) with the
#                               driver's OPTIONS, by default read-write
#                               without the attribute cache
#   drive_device MOUNT          the loop device below MOUNT, if any
#   loop_flushes DEVICE         flush requests the device has served
#   fault_fs_mount BACKING MOUNT [fault_fs.py options]
#   fault_fs_unmount MOUNT
#   drives_clear FOLDER         removes FOLDER and makes it anew, after
#                               unmounting what an earlier run left there
#   drives_teardown             unmounts everything made here and frees
#                               its loop devices; runs on exit by itself
#
# KIND is one of: fat32, exfat, ntfs, ext4, ext4-linear (without hashed
# directories: a listing returns names in the order they were made), xfs,
# tmpfs, fault_fs.
#
# What the drivers do, each seen on Debian 12's packages:
# - fusefat (FAT32) must be told -o rw+ to write at all, and prints its
#   notes on stdout. It treats FAT's wall-clock times as local time, so it
#   runs with TZ=UTC: then a time set through it reads back unchanged.
#   Under TZ=Europe/Berlin a May time stored under UTC reads an hour
#   early, not two: it takes no daylight saving time. It keeps 2 seconds,
#   rounding down.
#   It writes each month one lower than it reads it: a file that mtools
#   stored as 14 May shows as 14 June, and a time set through it shows
#   unchanged through it but a month early to mtools (January as month
#   0). It cannot create a name outside ASCII (EPERM), reads long names
#   in UTF-8, shows short names in upper case whatever their case bits,
#   and passes a short name's code page byte (0xE9 stored as 0x90) as it
#   is, which then cannot be opened. A volume label shows as a file, so
#   the images here have none. chmod and fchmod fail with ENOSYS, link
#   with EPERM, symlink with ENOSYS; every mode reads 0700. A rename gives
#   the file the time of the rename. Its fsync does not reach the disk:
#   over a loop device, the device sees no flush.
# - exfat-fuse keeps whole seconds (rounding down), independent of TZ;
#   chmod succeeds and changes nothing (every mode reads 0777); link fails
#   with EPERM, symlink with ENOSYS; names outside ASCII work.
# - ntfs-3g keeps 100 ns; link and symlink work; ":" is a name character.
# - exfat-fuse's and ntfs-3g's fsync and fdatasync flush the device; a
#   syncfs (sync -f) through any of the three does nothing, as libfuse 2
#   has no such request.
# - On all three, O_TMPFILE fails with EOPNOTSUPP and renameat2 with
#   RENAME_NOREPLACE with EINVAL (libfuse 2 passes no rename flags). statfs
#   gives FUSE's magic number, never that of vfat, exfat or ntfs; the mount
#   table says fuse.fusefat, and fuseblk for a driver over a device.
# - /sys/block/loopN/stat has the 17 fields of the kernel's block layer
#   statistics; the 16th counts flush requests (an fsync, sync -f), one or
#   two a call on ext4.
# Everything runs as root, as mounting needs.

# The FUSE drivers mount without the kernel's attribute cache, so that a
# stat shows what the driver holds now, not what it held up to a second
# before.
fuse_no_cache=attr_timeout=0,entry_timeout=0

drives_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
drives_skip_status=77
drives_mounts=()   # in the order made
drives_loops=()
declare -A fault_fs_pids  # by mount

# Prints why KIND cannot be made here and succeeds; fails silently when
# it can, and with status 2 for a KIND that does not exist.
drive_missing() {  # KIND
  local tools=()
  case $1 in
    fat32) tools=(mkfs.vfat fusefat mcopy mshowfat) ;;
    exfat) tools=(mkfs.exfat mount.exfat-fuse) ;;
    ntfs) tools=(mkntfs ntfs-3g) ;;
    ext4 | ext4-linear) tools=(mkfs.ext4) ;;
    xfs) tools=(mkfs.xfs) ;;
    tmpfs) ;;
    fault_fs) tools=(/usr/bin/python3) ;;
    *) echo "no drive kind '$1'"; return 2 ;;
  esac
  ((EUID == 0)) || { echo "mounting needs root"; return; }
  local tool
  for tool in "${tools[@]}" findmnt losetup; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; return; }
  done
  case $1 in
    fat32 | exfat | ntfs | fault_fs) [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; } ;;&
    fault_fs) /usr/bin/python3 -c 'import fusepy' 2>/dev/null ||
      { echo "python3-fusepy is not installed"; return; } ;;
    exfat | ntfs | ext4 | ext4-linear | xfs)
      [[ -c /dev/loop-control ]] || { echo "no loop devices"; return; } ;;&
    ext4 | ext4-linear | xfs)
      grep -qw "${1%-linear}" /proc/filesystems || { echo "the kernel has no ${1%-linear}"; return; } ;;
  esac
  return 1
}

drives_available() {  # KIND...
  local kind
  for kind in "$@"; do drive_missing "$kind" >/dev/null; (($? == 1)) || return 1; done
}

require_drive() {  # KIND...
  local kind reason
  for kind in "$@"; do
    reason=$(drive_missing "$kind")
    case $? in
      0) echo "skipped: $kind: $reason"; exit "$drives_skip_status" ;;
      2) echo "drives: $reason"; exit 2 ;;
    esac
  done
}

# A sparse image file of SIZE. FAT32 needs some 33 MiB at least, xfs 300.
drive_image() {  # PATH SIZE
  mkdir -p "$(dirname "$1")"
  rm -f "$1"
  truncate -s "$2" "$1"
}

attach_loop() {  # IMAGE; sets drive_loop
  drive_loop=$(losetup -f --show "$1") || return
  drives_loops+=("$drive_loop")
}

# Waits until MOUNT is in the mount table (FUSE drivers mount after they
# return or, run in the background, some time later).
wait_for_mount() {  # MOUNT
  local _
  for _ in $(seq 100); do
    findmnt -M "$1" >/dev/null && return 0
    sleep 0.05
  done
  echo "drives: $1 was not mounted"
  return 1
}

make_drive() {  # KIND FOLDER [FROM]
  local kind=$1 image=$2/image mount=$2/mnt from=${3:-}
  mkdir -p "$mount"
  case $kind in
    fat32) fat_image "$image" "$from" && mount_fat "$image" "$mount"; return ;;
    exfat)
      drive_image "$image" 64M
      attach_loop "$image" || return
      mkfs.exfat "$drive_loop" >/dev/null || return
      mount.exfat-fuse -o "$fuse_no_cache" "$drive_loop" "$mount" 2>/dev/null || return ;;
    ntfs)
      drive_image "$image" 64M
      attach_loop "$image" || return
      mkntfs -F -Q "$drive_loop" >/dev/null 2>&1 || return
      ntfs-3g -o "$fuse_no_cache" "$drive_loop" "$mount" || return ;;
    ext4 | ext4-linear | xfs)
      local options=()
      [[ $kind == ext4-linear ]] && options=(-O ^dir_index)
      drive_image "$image" "$([[ $kind == xfs ]] && echo 300M || echo 64M)"
      attach_loop "$image" || return
      "mkfs.${kind%-linear}" -q "${options[@]}" "$drive_loop" >/dev/null || return
      mount "$drive_loop" "$mount" || return ;;
    tmpfs) mount -t tmpfs -o size=64m tmpfs "$mount" || return ;;
    *) echo "drives: no drive kind '$kind'"; return 1 ;;
  esac
  drives_mounts+=("$mount")
  wait_for_mount "$mount" || return
  [[ -z $from ]] || cp -r --preserve=timestamps "$from/." "$mount/"
}

# The files of FROM go to the image's root, with their folders and times.
# mtools writes local wall-clock times, as a camera does, in UTC here to
# match fusefat.
fat_image() {  # IMAGE [FROM]
  drive_image "$1" 64M
  mkfs.vfat -F 32 "$1" >/dev/null || return
  [[ -n ${2:-} ]] || return 0
  local entry
  for entry in "$2"/*; do
    TZ=UTC mcopy -s -m -Q -i "$1" "$entry" ::/ || return
  done
}

mount_fat() {  # IMAGE MOUNT [OPTIONS]
  mkdir -p "$2"
  TZ=UTC fusefat -o "${3:-rw+,$fuse_no_cache}" "$1" "$2" >/dev/null 2>&1 || return
  drives_mounts+=("$2")
  wait_for_mount "$2"
}

# A FAT32 image's geometry, from its boot sector: the bytes per sector,
# the reserved sectors, the number of FATs and the sectors per FAT.
fat_geometry() {  # IMAGE
  local bytes reserved fats sectors
  bytes=$(od -An -tu2 -j11 -N2 "$1") reserved=$(od -An -tu2 -j14 -N2 "$1")
  fats=$(od -An -tu1 -j16 -N1 "$1") sectors=$(od -An -tu4 -j36 -N4 "$1")
  echo $bytes $reserved $fats $sectors
}

# The file keeps its directory entry and size, but its chain ends in its
# first cluster: in every FAT, that cluster's entry becomes end-of-chain.
fat_cut_chain() {  # IMAGE PATH
  local first bytes reserved fats sectors copy
  first=$(mshowfat -i "$1" "::$2" | sed -n 's/.*<\([0-9]*\).*/\1/p')
  [[ -n $first ]] || { echo "drives: '$2' has no clusters"; return 1; }
  read -r bytes reserved fats sectors < <(fat_geometry "$1")
  for ((copy = 0; copy < fats; copy++)); do
    printf '\xff\xff\xff\x0f' | dd of="$1" bs=1 conv=notrunc status=none \
      seek=$(((reserved + copy * sectors) * bytes + first * 4)) || return
  done
}

drive_device() {  # MOUNT
  local source
  source=$(findmnt -n -o SOURCE -M "$1") || return
  [[ $source == /dev/loop* ]] && echo "$source"
}

loop_flushes() {  # DEVICE
  awk '{print $16}' "/sys/block/${1#/dev/}/stat"
}

fault_fs_mount() {  # BACKING MOUNT [OPTIONS...]
  local backing=$1 mount=$2
  shift 2
  mkdir -p "$mount"
  "$drives_here/fault_fs.py" "$backing" "$mount" "$@" </dev/null >"$mount.log" 2>&1 &
  fault_fs_pids[$mount]=$!
  drives_mounts+=("$mount")
  wait_for_mount "$mount" || { cat "$mount.log"; return 1; }
}

unmount_drive() {  # MOUNT
  findmnt -M "$1" >/dev/null && umount -l "$1"
}

# The pass-through writes its counters as it unmounts: this waits for it
# to end.
fault_fs_unmount() {  # MOUNT
  unmount_drive "$1"
  [[ -n ${fault_fs_pids[$1]:-} ]] && wait "${fault_fs_pids[$1]}"
  unset "fault_fs_pids[$1]"
}

# What a killed run left below FOLDER: its mounts, deepest first, then the
# loop devices of its images.
drives_clear() {  # FOLDER
  local path
  findmnt -rn -o TARGET | awk -v folder="$1/" 'index($0, folder) == 1' | sort -r |
    while read -r path; do umount -l "$path"; done
  losetup -l -n -O NAME,BACK-FILE | awk -v folder="$1/" 'index($2, folder) == 1 {print $1}' |
    while read -r path; do losetup -d "$path"; done
  rm -rf "$1"
  mkdir -p "$1"
}

drives_teardown() {
  local index
  for ((index = ${#drives_mounts[@]} - 1; index >= 0; index--)); do
    unmount_drive "${drives_mounts[index]}"
  done
  # A device still held by a driver that is ending is freed when it lets go.
  for index in "${drives_loops[@]}"; do losetup -d "$index" 2>/dev/null; done
  drives_mounts=() drives_loops=()
}
trap drives_teardown EXIT
