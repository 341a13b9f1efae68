"""Checks qelcopy's --json object against the files on disk.

usage: check_json.py JSON_FILE [NAME=VALUE ...]
Each NAME is a member of "files" (copied, not_newer, ...), exit_status, or
renamed (the renamed files that arrived), with its expected value. Beyond those, the object must agree with the
disk: every planned pair not listed as not copied holds the card's bytes,
and their sizes add up to bytes.copied; every file left out because its
destination existed still has a destination; a dry run made no file.
"""
import filecmp
import json
import os
import sys

REASONS = ["not_newer", "already_imported", "skipped_by_answer", "skipped_unanswered", "failed", "not_reached"]


def fail(message):
    print("check_json: " + message)
    sys.exit(1)


def path(text):
    # Paths carry bytes that are not UTF-8 as surrogate escapes.
    return os.fsencode(text)


def main():
    with open(sys.argv[1], encoding="utf-8") as stream:
        report = json.load(stream)
    files = report["files"]
    for expectation in sys.argv[2:]:
        name, value = expectation.split("=")
        if name == "exit_status":
            actual = report[name]
        elif name == "renamed":
            actual = sum(1 for file in report["renamed"] if file["arrived"])
        else:
            actual = files[name]
        if actual != int(value):
            fail("%s is %s, expected %s" % (name, actual, value))

    not_copied = report["not_copied"]
    for reason in REASONS:
        listed = sum(1 for file in not_copied if file["reason"] == reason)
        if listed != files[reason]:
            fail("%d files listed as %s, counted %d" % (listed, reason, files[reason]))
    if len(report["planned"]) != files["planned"]:
        fail("planned pairs and their count differ")

    left_out = {file["source"] for file in not_copied}
    if report["options"]["dry_run"]:
        for pair in report["planned"]:
            if os.path.lexists(path(pair["destination"])):
                fail("the dry run made " + pair["destination"])
        return
    copied = [pair for pair in report["planned"] if pair["source"] not in left_out]
    copied_to = {pair["destination"] for pair in copied}
    for file in report["renamed"]:
        if file["arrived"] != (file["destination"] in copied_to):
            fail(file["destination"] + " is said to have arrived, but was not copied, or not said")
    if len(copied) != files["copied"]:
        fail("%d planned pairs were not left out, %d counted copied" % (len(copied), files["copied"]))
    for pair in copied:
        if not filecmp.cmp(path(pair["source"]), path(pair["destination"]), shallow=False):
            fail(pair["destination"] + " does not hold the card's bytes")
    copied_bytes = sum(os.path.getsize(path(pair["destination"])) for pair in copied)
    if copied_bytes != report["bytes"]["copied"]:
        fail("copied files hold %d bytes, reported %d" % (copied_bytes, report["bytes"]["copied"]))
    for file in not_copied:
        if file["reason"] != "failed" and file["reason"] != "not_reached":
            if not os.path.exists(path(file["destination"])):
                fail(file["destination"] + " was left out as existing, but does not exist")


main()
