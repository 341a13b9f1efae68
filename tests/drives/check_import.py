"""Checks that an import took every card file to its place on a real drive.

usage: check_import.py JSON_FILE CARD DESTINATION MODE PRECISION_NS

JSON_FILE is qelcopy's --json object. Every regular file below CARD is
planned once; in mirror mode it goes to the same relative path below
DESTINATION, in day mode to a folder named by the local date of its last
change (in any of the three digit orders a locale may give) under its own
name or as "NAME (N).EXT"; the destination keeps the card file's time to
within PRECISION_NS, the resolution of DESTINATION's file system; and
DESTINATION holds the planned files and nothing else.
"""
import json
import os
import re
import sys
import time


def fail(message):
    print("check_import: " + message)
    sys.exit(1)


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.add(path)
    return found


def day_folders(seconds):
    day = time.localtime(seconds)
    return {time.strftime(order, day) for order in ("%m%d%Y", "%d%m%Y", "%Y%m%d")}


def name_or_numbered(name, wanted):
    stem, extension = os.path.splitext(wanted)
    return name == wanted or re.fullmatch(
        re.escape(stem) + r" \([2-9][0-9]*\)" + re.escape(extension), name) is not None


def check_place(source, destination, card, root, mode, card_time):
    if mode == "mirror":
        wanted = os.path.join(root, os.path.relpath(source, card))
        if destination != wanted:
            fail("%s went to %s, not %s" % (source, destination, wanted))
        return
    folder, name = map(os.fsdecode, os.path.split(os.path.relpath(destination, root)))
    if folder not in day_folders(card_time / 1e9):
        fail("%s went to folder %r, not the day of %s" % (source, folder, time.ctime(card_time / 1e9)))
    if not name_or_numbered(name, os.fsdecode(os.path.basename(source))):
        fail("%s arrived as %r" % (source, name))


def main():
    json_file, card, root, mode, precision = sys.argv[1:6]
    with open(json_file, encoding="utf-8") as stream:
        report = json.load(stream)
    pairs = [(os.fsencode(p["source"]), os.fsencode(p["destination"])) for p in report["planned"]]
    card, root = os.fsencode(card), os.fsencode(root)
    sources = [source for source, _ in pairs]
    if sorted(sources) != sorted(files_below(card)):
        fail("the planned sources are not the card's files")
    destinations = {destination for _, destination in pairs}
    if len(destinations) != len(pairs):
        fail("two card files were planned to one destination")
    for source, destination in pairs:
        card_time = os.stat(source).st_mtime_ns
        check_place(source, destination, card, root, mode, card_time)
        if not os.path.isfile(destination):
            fail("%s did not arrive" % destination)
        arrived_time = os.stat(destination).st_mtime_ns
        if abs(arrived_time - card_time) >= int(precision):
            fail("%s has time %d, the card file %d" % (destination, arrived_time, card_time))
    extra = files_below(root) - destinations
    if extra:
        fail("the destination holds files nobody planned: %s" % sorted(extra))


main()
