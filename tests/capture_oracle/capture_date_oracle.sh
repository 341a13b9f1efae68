#!/bin/bash
# The capture-date reader against Debian's own readers: photos written by
# exiftool (JPEG in both byte orders, TIFF, AVIF) and movies made by
# ffmpeg (MP4 and MOV, movie box before and after the media, Apple's
# zoned creation date added by exiftool), each read by the reader and by
# exiftool, the photos by exiv2 too. Skips (77) where a tool is missing.
# usage: capture_date_oracle.sh PRINT_PROGRAM WORK_FOLDER
set -u
print=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"

for tool in exiftool exiv2 ffmpeg; do
  command -v $tool >/dev/null || {
    echo "skipped: $tool is not installed (Debian: libimage-exiftool-perl, exiv2, ffmpeg)"
    exit 77
  }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

on_failure() { echo "  reader: $(cat reader.out 2>/dev/null)  oracle: $(cat oracle.out 2>/dev/null)"; }

# EXIF's "YYYY:MM:DD HH:MM:SS[zone]" as the reader prints a photo's date.
as_photo() { sed -E 's/^([0-9]{4}):([0-9]{2}):([0-9]{2}) ([0-9:]{8}).*$/\1-\2-\3 \4 utc=0 duration=0/'; }

# The reader and the oracle's line agree on FILE.
agrees() {  # FILE ORACLE_LINE
  "$print" "$1" >reader.out && echo "$2" >oracle.out && cmp -s reader.out oracle.out
}

photo_agrees() {  # FILE TAG
  local exiftool_date
  exiftool_date=$(exiftool -s3 -"$2" "$1")
  [[ -n $exiftool_date ]] || { echo "  exiftool found no $2 in $1"; return 1; }
  agrees "$1" "$(as_photo <<<"$exiftool_date")"
}

exiv2_agrees() {  # FILE
  local exiv2_date
  exiv2_date=$(exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv "$1")
  agrees "$1" "$(as_photo <<<"$exiv2_date")"
}

ffmpeg -loglevel error -f lavfi -i color=red:s=16x16 -frames:v 1 base.jpg &&
  ffmpeg -loglevel error -f lavfi -i color=red:s=16x16 -frames:v 1 base.tiff || exit 1


# name, base, exiftool's arguments
photos=(
  "big_endian.jpg|base.jpg|-DateTimeOriginal=2024:07:15 06:30:05|-OffsetTimeOriginal=+09:00"
  "little_endian.jpg|base.jpg|-ExifByteOrder=II|-DateTimeOriginal=2024:02:29 23:59:59"
  "both.jpg|base.jpg|-DateTimeOriginal=2019:01:01 00:00:00|-CreateDate=2018:06:30 12:00:00|-ModifyDate=2025:01:01 10:00:00"
  "photo.tiff|base.tiff|-DateTimeOriginal=1999:12:31 00:00:00"
)
for entry in "${photos[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  cp "${fields[1]}" "${fields[0]}" && exiftool -q -overwrite_original "${fields[@]:2}" "${fields[0]}"
  check "${fields[0]}: exiftool's DateTimeOriginal" photo_agrees "${fields[0]}" DateTimeOriginal
  check "${fields[0]}: exiv2's DateTimeOriginal" exiv2_agrees "${fields[0]}"
done

# Only the digitized date: the reader takes it as exiftool names it.
cp base.jpg digitized.jpg && exiftool -q -overwrite_original -CreateDate="2021:03:04 05:06:07" digitized.jpg
check "digitized.jpg: exiftool's CreateDate" photo_agrees digitized.jpg CreateDate
# Only the last change: no date for either.
cp base.jpg edited.jpg && exiftool -q -overwrite_original -ModifyDate="2021:03:04 05:06:07" edited.jpg
check "edited.jpg: no capture date" agrees edited.jpg none
check "base.jpg: no EXIF" agrees base.jpg none

# AVIF, where this ffmpeg writes it: EXIF in a HEIF item.
if ffmpeg -loglevel error -f lavfi -i color=red:s=64x64 -frames:v 1 -c:v libaom-av1 \
  -still-picture 1 base.avif 2>/dev/null; then
  cp base.avif photo.avif && exiftool -q -overwrite_original -DateTimeOriginal="2024:07:15 06:30:05" photo.avif
  check "photo.avif: exiftool's DateTimeOriginal" photo_agrees photo.avif DateTimeOriginal
else
  echo "note: this ffmpeg writes no AVIF; HEIF left to the unit tests"
fi

# Movies of four seconds, large enough that a movie box at the end lies
# past the reader's head.
movie_agrees() {  # FILE UTC
  local created duration
  created=$(exiftool -s3 -QuickTime:CreateDate "$1")
  duration=$(exiftool -n -s3 -QuickTime:Duration "$1")
  agrees "$1" "$(as_photo <<<"$created" | sed "s/utc=0 duration=0/utc=$2 duration=${duration%.*}/")"
}
keyed_agrees() {  # FILE
  local created duration
  created=$(exiftool -s3 -Keys:CreationDate "$1")
  duration=$(exiftool -n -s3 -QuickTime:Duration "$1")
  [[ -n $created ]] || { echo "  exiftool found no Keys:CreationDate in $1"; return 1; }
  agrees "$1" "$(as_photo <<<"$created" | sed "s/duration=0/duration=${duration%.*}/")"
}
for container in mp4 mov; do
  for layout in end start; do
    name=movie_$layout.$container
    ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -t 4 -c:v mpeg4 -b:v 2M \
      -metadata creation_time=2024-07-15T21:30:05Z $([[ $layout == start ]] && echo -movflags +faststart) \
      "$name"
    check "$name: exiftool's QuickTime:CreateDate (UTC)" movie_agrees "$name" 1
    cp "$name" "keyed_$name" &&
      exiftool -q -overwrite_original -Keys:CreationDate="2024:07:16 06:30:05+09:00" "keyed_$name"
    check "keyed_$name: exiftool's Keys:CreationDate, as written" keyed_agrees "keyed_$name"
  done
done

# Apple's key written by ffmpeg itself, which keeps the movie box at the end.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -t 4 -c:v mpeg4 -b:v 2M \
  -metadata creation_time=2024-07-15T21:30:05Z -movflags use_metadata_tags \
  -metadata com.apple.quicktime.creationdate=2024-07-16T06:30:05+0900 keyed_by_ffmpeg.mov
check "keyed_by_ffmpeg.mov: exiftool's Keys:CreationDate, as written" keyed_agrees keyed_by_ffmpeg.mov

# Ten minutes at 60 frames a second: a movie box larger than the reader's
# window, its metadata at its end, before and after the media.
for layout in end start; do
  name=long_$layout.mov
  ffmpeg -loglevel error -f lavfi -i color=c=blue:s=16x16:r=60 -t 600 -c:v mpeg4 \
    -metadata creation_time=2024-07-15T21:30:05Z -movflags use_metadata_tags \
    -metadata com.apple.quicktime.creationdate=2024-07-16T06:30:05+0900 \
    $([[ $layout == start ]] && echo -movflags +faststart+use_metadata_tags) "$name"
  check "$name: exiftool's Keys:CreationDate, as written" keyed_agrees "$name"
done

finish
