#!/usr/bin/env python3
"""Every export format of the demo store, opened by the readers its users open it with.

The vCards (4.0 and 3.0) are parsed and validated by python3-vobject: every card of a
live record, no validation error, the extended address empty and the premises before the
street in the street component, the contact name's marks in X-QUORBANEL-CONTACT-NAME; and
as a vCard directory, a file per card named by its UID, every card with a UID of its own
that the next export gives again, and a REV.
The CSV formats are read by Python's csv (as UTF-8 with its byte-order mark) and opened
by LibreOffice headless, which writes them back as UTF-8 CSV: the byte-order mark never
reaches a cell, no apostrophe stands before a phone number, accents come back intact.
Each reader that is missing skips its part with a line saying so; with both missing the
test is skipped (status 77).

The demo store is ASCII; a few records of European contacts are imported into it first.

usage: readers_test.py QUORBANEL_INIT QUORBANEL_IMPORT QUORBANEL_EXPORT
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
init, importer, export = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


work = tempfile.mkdtemp(prefix="qbreaders.")
demo = os.path.join(work, "demo")
run(init, "--demo", demo)
accents = os.path.join(work, "accents.csv")
with open(accents, "w", encoding="utf-8") as f:
    f.write("Company,Contact Name,Premises,Street,Town,Postcode,Phone,Mobile,Web Site\n"
            "Boulangerie Dubois,Mme Amélie Dubois #F,Unité 3,Rue de la Paix,Calais,,+33 321 000000,,"
            "boulangerie.example\n"
            "Søren Østergaard ApS,Hr. Søren Østergaard (Søren),,Nørregade 7,København,,+45 3300 0000,"
            "+45 2000 0000,\n"
            "Café Zoë,Zoë Núñez,The Old Mill,1 Quay Street,Hull,HU1 1AA,01482 000000,07700 900000,\n")
subprocess.run([importer, accents, demo], check=True, capture_output=True)

# The store's own csv export: the fourteen lines of every live record, in record order.
own = run(export, "--format", "csv", demo).decode("utf-8-sig")
records = list(csv.reader(io.StringIO(own)))
header, records = records[0], records[1:]
PREMISES, STREET, PHONE, MOBILE, WEB, CONTACT = 2, 3, 7, 8, 10, 11


def unguarded(v):
    return v[1:] if v.startswith("'") and v[1:2] in ("=", "+", "-", "@") else v


records = [[unguarded(v) for v in r] for r in records]
print(f"{len(records)} live records in the demo store")
if len(records) < 150:
    fail(f"only {len(records)} records in the demo store's csv export")


# The copy of one record for the person it is about, --format json: Python's json reads
# it, and its lines and UID are those of the record's row in the csv export.
import json  # noqa: E402
copy = json.loads(run(export, "--record", "42", "--format", "json", demo).decode("utf-8"))
row = [r for r in records if r[-1] == copy["uid"]]
if len(row) != 1 or [copy["lines"][h] for h in header[:14]] != row[0][:14]:
    fail(f"the JSON copy of record 42 is not its csv row: {copy['lines']}")
if not copy["profile"]["keys"] or not copy["diary"]:
    fail("the JSON copy of record 42 has no key values or no diary")


def outputs():
    """The export of each CSV format, as bytes."""
    return {f: run(export, "--format", f, demo) for f in ("csv", "addressbook", "labels", "phone")}


exports = outputs()
# Python's csv, as UTF-8 with a byte-order mark: the headers are the format's own.
for name, data in exports.items():
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(f"{name}: no UTF-8 byte-order mark")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"))))
    if len(rows) - 1 != len(records):
        fail(f"{name}: {len(rows) - 1} rows for {len(records)} records")
    if rows[0][0] not in ("Company Name", "First Name", "Name", "Company"):
        fail(f"{name}: the first header is {rows[0][0]!r}")
    phones = [c for c, h in enumerate(rows[0]) if "Phone" in h or h in ("Mobile Number", "PHONE NUMBER")]
    for row in rows[1:]:
        for c in phones:
            if row[c].startswith("'"):
                fail(f"{name}: a phone number with an apostrophe: {row[c]!r}")

# python3-vobject on the vCards of both versions.
readers = 0
try:
    import vobject  # noqa: E402
except ImportError:
    print("SKIP: python3-vobject is not installed (apt-get install python3-vobject): vCards not read")
    vobject = None
if vobject:
    readers += 1
    for version in ("4.0", "3.0"):
        text = run(export, "--vcard", version, demo).decode("utf-8")
        if text.startswith("\ufeff"):
            fail(f"vCard {version}: a byte-order mark")
        cards = list(vobject.readComponents(text, validate=True))
        if len(cards) != len(records):
            fail(f"vCard {version}: {len(cards)} cards for {len(records)} records")
        errors = 0
        for card, rec in zip(cards, records):
            try:
                card.validate(raiseException=True)
            except Exception as e:  # vobject raises its own ValidateError and others
                errors += 1
                fail(f"vCard {version}, {rec[0]}: {e}")
            if card.version.value != version:
                fail(f"vCard {version}: VERSION {card.version.value}")
            adr = card.contents.get("adr")
            if adr:
                a = adr[0].value
                street = a.street if isinstance(a.street, list) else [a.street]
                want = [rec[PREMISES], rec[STREET]] if rec[PREMISES] else [rec[STREET]]
                if a.extended:
                    fail(f"vCard {version}, {rec[0]}: extended address {a.extended!r}")
                if street != want:
                    fail(f"vCard {version}, {rec[0]}: street component {street} for {want}")
            url = card.contents.get("url")
            if rec[WEB] and (not url or not url[0].value.startswith(("https://", "http://"))):
                fail(f"vCard {version}, {rec[0]}: web site {url[0].value if url else None!r}")
            if "#" in rec[CONTACT] or "(" in rec[CONTACT]:
                marked = card.contents.get("x-quorbanel-contact-name")
                if not marked or marked[0].value != rec[CONTACT]:
                    fail(f"vCard {version}, {rec[0]}: the contact name {rec[CONTACT]!r} is not kept")
            tel = [t.value for t in card.contents.get("tel", [])]
            for line in (PHONE, MOBILE):
                if rec[line] and rec[line] not in tel:
                    fail(f"vCard {version}, {rec[0]}: no TEL {rec[line]!r} in {tel}")
        print(f"vCard {version}: {len(cards)} cards read by vobject, {errors} validation errors")
        # A vCard directory, as the address books that read one keep it: a file per card,
        # named by its UID, each read on its own. Every card has a UID of its own and a REV,
        # and the next export gives every record the same UID again.
        folder = os.path.join(work, "cards" + version)
        os.mkdir(folder)
        uids = []
        for block in text.split("BEGIN:VCARD\r\n")[1:]:
            card = vobject.readOne("BEGIN:VCARD\r\n" + block, validate=True)
            uid = card.contents.get("uid")
            if not uid or not uid[0].value.startswith("urn:uuid:") or not card.contents.get("rev"):
                fail(f"vCard {version}, {card.fn.value}: UID {uid[0].value if uid else None!r}, no REV")
                continue
            uids.append(uid[0].value)
            with open(os.path.join(folder, uid[0].value[len("urn:uuid:"):] + ".vcf"), "w", encoding="utf-8",
                      newline="") as f:
                f.write("BEGIN:VCARD\r\n" + block)
        read = 0
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
                card = vobject.readOne(f.read(), validate=True)
            read += card.uid.value == "urn:uuid:" + name[:-len(".vcf")]
        if len(set(uids)) != len(records) or read != len(records):
            fail(f"vCard {version}: {len(set(uids))} UIDs and {read} cards of the directory for {len(records)} records")
        again = run(export, "--vcard", version, demo).decode("utf-8")
        if [c.uid.value for c in vobject.readComponents(again)] != uids:
            fail(f"vCard {version}: the next export gives other UIDs")
        print(f"vCard {version}: a directory of {read} cards, each with a UID of its own")

# LibreOffice headless: each CSV format opened as UTF-8 and written back as UTF-8 CSV.
soffice = shutil.which("soffice") or shutil.which("libreoffice")
if not soffice:
    print("SKIP: LibreOffice is not installed (apt-get install libreoffice-calc-nogui): CSV not opened")
else:
    readers += 1
    into = os.path.join(work, "lo")
    os.mkdir(into)
    names = []
    for name, data in exports.items():
        path = os.path.join(work, name + ".csv")
        with open(path, "wb") as f:
            f.write(data)
        names.append(path)
    # UTF-8 (76), comma and double quote, on reading and on writing; a profile of its own.
    options = "44,34,76,1"
    subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                    "--infilter=Text - txt - csv (StarCalc):" + options,
                    "--convert-to", "csv:Text - txt - csv (StarCalc):" + options, "--outdir", into] + names,
                   check=True, capture_output=True, timeout=300)
    accented = [r for r in records if any(ord(ch) > 127 for ch in "".join(r))]
    if not accented:
        fail("the demo store has no accented text to look at")
    for name, data in exports.items():
        ours = list(csv.reader(io.StringIO(data.decode("utf-8-sig"))))
        with open(os.path.join(into, name + ".csv"), encoding="utf-8") as f:
            back = list(csv.reader(f))
        if back[0][0] != ours[0][0]:
            fail(f"{name} in LibreOffice: the first cell is {back[0][0]!r}, not {ours[0][0]!r}")
        phones = [c for c, h in enumerate(ours[0]) if "Phone" in h or h in ("Mobile Number", "PHONE NUMBER")]
        for mine, theirs in zip(ours[1:], back[1:]):
            for c in phones:
                got = theirs[c] if c < len(theirs) else ""
                if got.startswith("'") or got != mine[c]:
                    fail(f"{name} in LibreOffice: phone {mine[c]!r} came back as {got!r}")
        text = "\n".join(",".join(r) for r in back)
        lost = [w for r in accented for w in " ".join(r).split() if any(ord(ch) > 127 for ch in w)
                and w not in text and w in "\n".join(",".join(r) for r in ours)]
        if lost:
            fail(f"{name} in LibreOffice: accented words lost, such as {lost[:3]}")
        if "Ã" in text:
            fail(f"{name} in LibreOffice: read as another code page ('Ã' in the text)")
        print(f"{name}: {len(back) - 1} rows through LibreOffice")

shutil.rmtree(work, ignore_errors=True)
if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
if readers == 0:
    print("SKIP: neither python3-vobject nor LibreOffice is installed")
    sys.exit(SKIP)
print("the readers took every export")
