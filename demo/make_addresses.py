#!/usr/bin/env python3
"""Writes an SQLite file with realistic German and English addresses for the demo transfer."""
import datetime
import random
import sqlite3
import sys

FIRST = {
    "Herr": ["Hans", "Jürgen", "Klaus", "Günter", "Stefan", "Michael", "Thomas", "Andreas", "Björn", "Lukas"],
    "Frau": ["Anna", "Jutta", "Sabine", "Ursula", "Katrin", "Monika", "Jana", "Sophie", "Marie", "Bärbel"],
    "Mr": ["James", "Oliver", "George", "Harry", "Jack", "William", "Thomas", "Charles"],
    "Ms": ["Olivia", "Amelia", "Emily", "Isla", "Ava", "Grace", "Charlotte", "Sophie"],
}
LAST_DE = ["Müller", "Schmidt", "Schneider", "Fischer", "Weiß", "Schäfer", "Köhler", "Groß", "Bäcker", "Krüger",
           "Hoffmann", "Schröder", "Zimmermann", "Braun", "Wolf", "Neumann", "Schwarz", "Lange", "Jäger", "Förster"]
LAST_EN = ["Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies", "Robinson", "O'Neill"]
CITIES_DE = [("Köln", "50667", "Nordrhein-Westfalen"), ("München", "80331", "Bayern"), ("Düsseldorf", "40213",
             "Nordrhein-Westfalen"), ("Nürnberg", "90403", "Bayern"), ("Saarbrücken", "66111", "Saarland"),
             ("Lübeck", "23552", "Schleswig-Holstein"), ("Görlitz", "02826", "Sachsen"), ("Berlin", "10117",
             "Berlin"), ("Hamburg", "20095", "Hamburg"), ("Würzburg", "97070", "Bayern")]
CITIES_EN = [("London", "EC1A 1BB", "Greater London"), ("Manchester", "M1 1AE", "Greater Manchester"),
             ("Leeds", "LS1 1UR", "West Yorkshire"), ("Bristol", "BS1 4DJ", "Bristol")]
STREETS_DE = ["Hauptstraße", "Bahnhofstraße", "Schloßallee", "Gartenweg", "Am Mühlbach", "Königsplatz",
              "Ringstraße", "Lindenstraße", "Goethestraße", "Talstraße"]
STREETS_EN = ["High Street", "Station Road", "Church Lane", "Victoria Road", "Mill Lane", "Park Avenue"]
COMPANIES_DE = ["Bäckerei", "Metallbau", "Elektro", "Gärtnerei", "Möbelhaus", "Spedition", "Druckerei", "Autohaus"]
FORMS_DE = ["GmbH", "GmbH & Co. KG", "AG", "e.K.", "OHG"]
COMPANIES_EN = ["Engineering", "Logistics", "Consulting", "Printing", "Trading"]
FORMS_EN = ["Ltd", "PLC", "LLP"]
DEPARTMENTS = ["Einkauf", "Vertrieb", "Buchhaltung", "Geschäftsleitung", None, None]
TYPES = ["Kunde", "Kunde", "Kunde", "Lieferant", "Interessent"]


def address(rng, number):
    english = rng.random() < 0.25
    salutation = rng.choice(["Mr", "Ms"] if english else ["Herr", "Frau"])
    first = rng.choice(FIRST[salutation])
    last = rng.choice(LAST_EN if english else LAST_DE)
    city, zipcode, state = rng.choice(CITIES_EN if english else CITIES_DE)
    street = f"{rng.choice(STREETS_EN if english else STREETS_DE)} {rng.randint(1, 180)}"
    if english:
        street = f"{rng.randint(1, 180)} {rng.choice(STREETS_EN)}"
    company = None
    if rng.random() < 0.6:
        if english:
            company = f"{last} {rng.choice(COMPANIES_EN)} {rng.choice(FORMS_EN)}"
        else:
            company = f"{rng.choice(COMPANIES_DE)} {last} {rng.choice(FORMS_DE)}"
    domain = (company or last).split()[0].lower().replace("ü", "ue").replace("ö", "oe").replace("ä", "ae") \
        .replace("ß", "ss").replace("'", "")
    birthday = None
    if rng.random() < 0.7:
        birthday = (datetime.date(1940, 1, 1) + datetime.timedelta(days=rng.randint(0, 22000))).isoformat()
    title = rng.choice(["Dr.", "Prof.", None, None, None, None, None]) if not english else None
    return (
        number,
        f"K{number:06d}",
        salutation,
        title,
        first,
        None if rng.random() < 0.01 else last,  # a few records without a display name are skipped
        company,
        None if english else rng.choice(DEPARTMENTS),
        street,
        zipcode,
        city,
        state,
        "United Kingdom" if english else "Deutschland",
        f"+44 20 {rng.randint(1000, 9999)} {rng.randint(1000, 9999)}" if english else
        f"+49 {rng.randint(200, 999)} {rng.randint(100000, 999999)}",
        f"+49 {rng.randint(150, 179)} {rng.randint(1000000, 9999999)}" if rng.random() < 0.5 else None,
        f"+49 {rng.randint(200, 999)} {rng.randint(100000, 999999)}-9" if rng.random() < 0.4 else None,
        f"{first.lower().replace('ü', 'ue').replace('ö', 'oe').replace('ä', 'ae').replace('ß', 'ss')}"
        f".{domain}@example.{'co.uk' if english else 'de'}",
        f"https://www.{domain}.example" if company else None,
        birthday,
        rng.choice(TYPES),
        rng.choice(["Stammkunde seit 2004", "bitte nur per eMail", "", None, None]),
    )


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(1107)
    db = sqlite3.connect(path)
    db.execute("drop table if exists adressen")
    db.execute("""create table adressen (
        ID integer primary key, KUNDENNR text, ANREDE text, TITEL text, VORNAME text, NACHNAME text,
        FIRMA text, ABTEILUNG text, STRASSE text, PLZ text, ORT text, BUNDESLAND text, LAND text,
        TELEFON text, MOBIL text, FAX text, EMAIL text, WEB text, GEBDAT date, TYP text, BEMERKUNG text)""")
    db.executemany("insert into adressen values (" + ",".join("?" * 21) + ")",
                   (address(rng, n) for n in range(1, count + 1)))
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
