"""Checks the ASC MHL history in a destination root against the schemas
and the files on disk.

usage: check_mhl.py SCHEMAS ROOT GENERATIONS
       check_mhl.py --list MANIFEST
SCHEMAS holds ASCMHL.xsd and ASCMHLDirectory.xsd. The chain must validate,
name GENERATIONS manifests numbered 1, 2, ... each by the C4 id of its
bytes (computed here on its own), and each manifest must validate and
list files below ROOT whose size and XXH3-128 (xxhsum -H2) are those of
the file there now. Each problem is printed; the exit status is 1 when
there is any. With --list it prints each file of MANIFEST as its action,
a space and its path, in the manifest's order.
"""
import hashlib
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

MANIFEST = "{urn:ASC:MHL:v2.0}"
CHAIN = "{urn:ASC:MHL:DIRECTORY:v2.0}"
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"

problems = []


def c4_id(data):
    number = int.from_bytes(hashlib.sha512(data).digest(), "big")
    digits = ""
    while number:
        number, digit = divmod(number, 58)
        digits = BASE58[digit] + digits
    return "c4" + digits.rjust(88, "1")


def valid(schema, path):
    run = subprocess.run(["xmllint", "--noout", "--schema", schema, path],
                         capture_output=True, text=True)
    if run.returncode != 0:
        problems.append("%s does not validate: %s" % (path, run.stderr.strip()))
    return run.returncode == 0


def xxh128(path):
    run = subprocess.run(["xxhsum", "-H2", path], capture_output=True, text=True)
    return run.stdout.lstrip("\\")[:32] if run.returncode == 0 else None


def check_manifest(root, path):
    for entry in ElementTree.parse(path).getroot().iter(MANIFEST + "hash"):
        name = entry.find(MANIFEST + "path")
        digest = entry.find(MANIFEST + "xxh128")
        copy = os.path.join(root, name.text)
        if not os.path.isfile(copy):
            problems.append("%s lists %s, which is not there" % (path, name.text))
        elif int(name.get("size")) != os.path.getsize(copy):
            problems.append("%s: size of %s differs" % (path, name.text))
        elif xxh128(copy) != digest.text:
            problems.append("%s: hash of %s differs" % (path, name.text))


def list_files(path):
    for entry in ElementTree.parse(path).getroot().iter(MANIFEST + "hash"):
        print(entry.find(MANIFEST + "xxh128").get("action"), entry.find(MANIFEST + "path").text)


def main():
    if sys.argv[1] == "--list":
        return list_files(sys.argv[2])
    schemas, root, generations = sys.argv[1], sys.argv[2], int(sys.argv[3])
    folder = os.path.join(root, "ascmhl")
    chain = os.path.join(folder, "ascmhl_chain.xml")
    if not valid(os.path.join(schemas, "ASCMHLDirectory.xsd"), chain):
        return
    links = ElementTree.parse(chain).getroot().findall(CHAIN + "hashlist")
    if [int(link.get("sequencenr")) for link in links] != list(range(1, generations + 1)):
        problems.append("the chain numbers %d generations wrongly" % len(links))
    for number, link in enumerate(links, 1):
        name = link.find(CHAIN + "path").text
        path = os.path.join(folder, name)
        if not name.startswith("%04d_%s_" % (number, os.path.basename(root))) or \
                not name.endswith("Z.mhl"):
            problems.append("the manifest %s is named wrongly" % name)
        with open(path, "rb") as stream:
            if c4_id(stream.read()) != link.find(CHAIN + "c4").text:
                problems.append("the C4 id of %s differs" % name)
        if valid(os.path.join(schemas, "ASCMHL.xsd"), path):
            check_manifest(root, path)


main()
for problem in problems:
    print("check_mhl: " + problem)
sys.exit(1 if problems else 0)
