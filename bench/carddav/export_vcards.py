#!/usr/bin/env python3
"""The peer's first half: every row of the demo's address table as a .vcf file of its own in a folder,
what a user writes before handing the folder to vdirsyncer. Rows without a last name are left out, as
the definition leaves them out. Prints the number of files written."""
import os
import sqlite3
import sys


def escape(value):
    return (value.replace("\\", "\\\\").replace("\n", "\\n").replace(",", "\\,").replace(";", "\\;"))


def card(row):
    (number, customer, salutation, title, first, last, company, department, street, zipcode, city, state,
     country, phone, mobile, fax, mail, web, birthday, kind, note) = row
    text = lambda value: escape(value or "")
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:bench-{number}",
             f"FN:{text(f'{last}, {first} - {customer}')}",
             f"N:{text(last)};{text(first)};;{text(salutation)};{text(title)}"]
    if company:
        lines.append(f"ORG:{text(company)}" + (f";{text(department)}" if department else ""))
    lines.append(f"ADR;TYPE=WORK:;;{text(street)};{text(city)};{text(state)};{text(zipcode)};{text(country)}")
    for kinds, value in (("WORK,VOICE", phone), ("CELL", mobile), ("WORK,FAX", fax)):
        if value:
            lines.append(f"TEL;TYPE={kinds}:{text(value)}")
    if mail:
        lines.append(f"EMAIL;TYPE=INTERNET:{text(mail)}")
    if web:
        lines.append(f"URL:{text(web)}")
    if birthday:
        lines.append(f"BDAY:{birthday}")
    if kind:
        lines.append(f"CATEGORIES:{text(kind)}")
    lines.append(f"NOTE:{text(customer)}" + (f"\\n{text(note)}" if note else ""))
    lines.append("END:VCARD")
    return "\r\n".join(lines) + "\r\n"


def main():
    database, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(database)
    written = 0
    for row in db.execute("select * from adressen where NACHNAME is not null order by ID"):
        with open(os.path.join(folder, f"bench-{row[0]}.vcf"), "w", encoding="utf-8", newline="") as out:
            out.write(card(row))
        written += 1
    db.close()
    print(written)


if __name__ == "__main__":
    main()
