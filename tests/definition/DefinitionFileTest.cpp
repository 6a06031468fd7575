#include "definition/DefinitionFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"
#include "os/ReadFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace korvex::core;
using namespace korvex::definition;
using namespace korvex::os;

namespace {

std::vector<std::string> inEnglish(const std::vector<DefinitionWarning>& warnings) {
    std::vector<std::string> lines;
    for (const DefinitionWarning& warning : warnings) {
        lines.push_back(warningText(warning, kEnglish));
    }
    return lines;
}

std::filesystem::path fixture(const std::string& name) {
    const char* dir = std::getenv("KORVEX_TEST_DIR");
    return std::filesystem::path(dir ? dir : ".") / "fixtures" / name;
}

// The Definition that fixtures/saved.def holds.
Definition savedDefinition() {
    Definition d;
    d.dsn = "Kunden";
    d.user = "admin";
    d.password = "geheim=1";
    d.table = "ADRESSEN";
    d.links = {"(FIRMA)>(Firma)", "(VORNAME) (NACHNAME)>(Display_Name)"};
    d.sql = "select * from ADRESSEN where ORT='Köln' and AKTIV=1";
    d.archive = "\\\\server\\david\\archive\\Adressen";
    d.preferredAddress = "2.eMail";
    d.transferMode = TransferMode::UpdateClear;
    d.categoryRules[0] = {"1", "KUNDENART", "String", "Großkunde", "1"};
    d.categoryRules[1] = {"0", "", "", "", "0"};
    d.writeLog = true;
    return d;
}

// A Definition with every member away from its start value, to see which members a file touches.
Definition busyDefinition() {
    Definition d;
    d.dsn = "old-dsn";
    d.user = "old-user";
    d.password = "old-password";
    d.table = "OLD";
    d.links = {"(OLD)>(Firma)"};
    d.sql = "select 1";
    d.archive = "old-archive";
    d.preferredAddress = "SMS/Pager";
    d.transferMode = TransferMode::DeleteExisting;
    for (std::size_t i = 0; i < kCategoryRuleCount; ++i) {
        const std::string number = std::to_string(i + 1);
        d.categoryRules[i] = {"1", "F" + number, "String", "D", "0"};
    }
    d.writeLog = true;
    return d;
}

Definition applied(const std::string& file, Definition target = busyDefinition()) {
    applyDefinition(file, target);
    return target;
}

std::size_t countLines(const std::string& bytes, std::string_view prefix) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (std::string_view(bytes).substr(start, end - start).starts_with(prefix)) {
            ++count;
        }
        start = end + 2;
    }
    return count;
}

} // namespace

TEST(DefinitionFile, WritesTheFixedFormatByteForByte) {
    EXPECT_EQ(writeDefinition(savedDefinition()), readWholeFile(fixture("saved.def")));
}

TEST(DefinitionFile, ReadsTheFixtureWithAnyLineEnding) {
    const std::string crlf = readWholeFile(fixture("saved.def"));
    std::string lf;
    std::string cr;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf.compare(i, 2, "\r\n") == 0) {
            lf += '\n';
            cr += '\r';
            ++i;
        } else {
            lf += crlf[i];
            cr += crlf[i];
        }
    }
    const std::string unterminated = crlf.substr(0, crlf.size() - 2);
    for (const std::string& file : {crlf, lf, cr, unterminated}) {
        Definition d;
        applyDefinition(file, d);
        EXPECT_EQ(d, savedDefinition());
    }
}

TEST(DefinitionFile, RoundTrip) {
    std::vector<Definition> cases;
    cases.emplace_back();
    cases.push_back(savedDefinition());
    Definition unicode;
    unicode.dsn = "Tabelle € – „Grüße“ ™ œ Ÿ";
    unicode.password = "p=ss\u0081\u008d\u008f\u0090\u009d"; // the bytes Windows-1252 leaves undefined
    unicode.sql = "select * from T where A='x=y' and B<>''";
    unicode.links = {"Kunde (NAME)>(Display_Name)", "(A) - (B)CR(C)>(Zusatz)", ""};
    cases.push_back(unicode);
    for (const auto& [text, code] : kPreferredAddresses) {
        Definition d;
        d.preferredAddress = std::string(text);
        d.transferMode = TransferMode::DeleteExisting;
        cases.push_back(d);
    }
    Definition manyLinks = busyDefinition();
    manyLinks.links.clear();
    for (int i = 0; i < 700; ++i) {
        manyLinks.links.push_back("(C" + std::to_string(i) + ")>(Notes)");
    }
    cases.push_back(manyLinks);

    for (const auto& original : cases) {
        Definition read;
        applyDefinition(writeDefinition(original), read);
        EXPECT_EQ(read, original) << writeDefinition(original).substr(0, 200);
    }
}

TEST(DefinitionFile, WriterLinesFollowTheDefinition) {
    Definition d;
    std::string bytes = writeDefinition(d);
    EXPECT_EQ(countLines(bytes, "CATEGORIE"), 160u);
    EXPECT_EQ(countLines(bytes, "TABVERKN="), 0u);
    EXPECT_EQ(countLines(bytes, "OPTION=2"), 1u);
    EXPECT_EQ(countLines(bytes, "PreferredType=0"), 1u);
    EXPECT_TRUE(bytes.starts_with("DSN=\r\nUSER=\r\nPASSWORT=\r\nTABELLE=\r\nSQL=\r\nTAS=\r\n"));
    EXPECT_TRUE(bytes.ends_with("CATEGORIE32PARTSTRING=\r\nPROTOKOLL=0\r\n"));

    d.transferMode.reset();
    d.preferredAddress = "Voice-Box"; // the field label, not one of the six preferred-address texts
    bytes = writeDefinition(d);
    EXPECT_EQ(countLines(bytes, "OPTION="), 0u);
    EXPECT_EQ(countLines(bytes, "PreferredType="), 0u);

    const std::pair<std::string, std::string> codes[] = {{"Fax", "0"},     {"2.Fax", "1"},    {"eMail", "2"},
                                                         {"2.eMail", "5"}, {"VoiceBox", "3"}, {"SMS/Pager", "4"}};
    for (const auto& [text, code] : codes) {
        d.preferredAddress = text;
        EXPECT_NE(writeDefinition(d).find("\r\nPreferredType=" + code + "\r\n"), std::string::npos) << text;
    }
}

TEST(DefinitionFile, WriterRefusesWhatTheFileCannotHold) {
    struct Case {
        std::function<void(Definition&)> change;
        std::string detailHas;
    };
    const Case cases[] = {
        {[](Definition& d) { d.dsn = "Kunden 中"; }, "DSN: the character U+4E2D"},
        {[](Definition& d) {
             d.links = {"(A)>(Firma)", "(😀)>(Firma)"};
         },
         "TABVERKN: the character U+1F600"},
        {[](Definition& d) { d.sql = "select *\nfrom T"; }, "SQL: a value cannot hold a line break"},
        {[](Definition& d) { d.categoryRules[31].fieldData = "a\rb"; }, "CATEGORIE32FIELDDATA"},
        {[](Definition& d) { d.password = "secret中"; }, "PASSWORT: the password holds a character"},
    };
    for (const auto& c : cases) {
        Definition d;
        c.change(d);
        try {
            writeDefinition(d);
            ADD_FAILURE() << "accepted: " << c.detailHas;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errors::InvalidProcedureCall);
            EXPECT_NE(error.detail().find(c.detailHas), std::string::npos) << error.detail();
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
        }
    }
}

TEST(DefinitionFile, ReaderRules) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(Definition&)> expect; // applied to busyDefinition()
    };
    const Case cases[] = {
        {"value with equals signs", "SQL=select * from ADR where ORT='K\xF6ln' and AKTIV=1\r\n",
         [](Definition& d) { d.sql = "select * from ADR where ORT='Köln' and AKTIV=1"; }},
        {"keys are case-sensitive and whole", "dsn=Kunden\r\nDSN =Kunden\r\n DSN=Kunden\r\n", [](Definition&) {}},
        {"a later key wins", "DSN=first\r\nDSN=second\r\n", [](Definition& d) { d.dsn = "second"; }},
        {"a line without equals sign is a key with an empty value", "USER\r\n", [](Definition& d) { d.user = ""; }},
        {"every link entry appends", "TABVERKN=(A)>(Firma)\r\nTABVERKN=(B)>(Ort)\r\n",
         [](Definition& d) {
             d.links.emplace_back("(A)>(Firma)");
             d.links.emplace_back("(B)>(Ort)");
         }},
        {"table", "TABELLE=Kunden\r\n", [](Definition& d) { d.table = "Kunden"; }},
        {"preferred type codes", "PreferredType=3\r\n", [](Definition& d) { d.preferredAddress = "VoiceBox"; }},
        {"preferred type 5 is the second e-mail", "PreferredType=5\r\n",
         [](Definition& d) { d.preferredAddress = "2.eMail"; }},
        {"invalid preferred types change nothing", "PreferredType=7\r\nPreferredType=01\r\nPreferredType= 1\r\n",
         [](Definition&) {}},
        {"option", "OPTION=3\r\n", [](Definition& d) { d.transferMode = TransferMode::UpdateClear; }},
        {"invalid options change nothing", "OPTION=4\r\nOPTION=\r\nOPTION=2 \r\n", [](Definition&) {}},
        {"log flag off", "PROTOKOLL=0\r\n", [](Definition& d) { d.writeLog = false; }},
        {"invalid log flags change nothing", "PROTOKOLL=0\r\nPROTOKOLL=yes\r\nPROTOKOLL=\r\n",
         [](Definition& d) { d.writeLog = false; }},
        {"unknown and empty keys are ignored", "=x\r\nFOO=bar\r\nCATEGORIE33=1\r\nCATEGORIE01=0\r\n\r\n",
         [](Definition&) {}},
        {"the number in a category key does not choose the rule", "CATEGORIE7FIELDNAME=X\r\n",
         [](Definition& d) { d.categoryRules[0].fieldName = "X"; }},
        {"a missing active line keeps the earlier value",
         "CATEGORIE1FIELDNAME=A\r\nCATEGORIE1FIELDTYP=String\r\nCATEGORIE1FIELDDATA=x\r\nCATEGORIE1PARTSTRING=1\r\n",
         [](Definition& d) {
             d.categoryRules[0] = {"1", "A", "String", "x", "1"};
         }},
        {"a missing PARTSTRING line shifts the later rules one position early",
         "CATEGORIE1=1\r\nCATEGORIE1FIELDNAME=A\r\n"
         "CATEGORIE2=0\r\nCATEGORIE2FIELDNAME=B\r\nCATEGORIE2PARTSTRING=1\r\n"
         "CATEGORIE3=1\r\nCATEGORIE3FIELDNAME=C\r\nCATEGORIE3PARTSTRING=0\r\n",
         [](Definition& d) {
             d.categoryRules[0].active = "0";
             d.categoryRules[0].fieldName = "B";
             d.categoryRules[0].partString = "1";
             d.categoryRules[1].active = "1";
             d.categoryRules[1].fieldName = "C";
             d.categoryRules[1].partString = "0";
         }},
        {"Windows-1252 bytes, undefined ones included", "TAS=\x80 \xE4\xDF \x81\x9D\r\n",
         [](Definition& d) { d.archive = "€ äß \u0081\u009d"; }},
    };
    for (const auto& c : cases) {
        Definition expected = busyDefinition();
        c.expect(expected);
        EXPECT_EQ(applied(c.file), expected) << c.name;
    }
}

TEST(DefinitionFile, EveryIgnoredValueOfAKnownKeyIsAWarning) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"a trailing blank", "OPTION=1 \r\n", {R"(line 1: OPTION: the value "1 " is not 1, 2 or 3 and is ignored)"}},
        {"valid values",
         "OPTION=1\r\nOPTION=2\r\nOPTION=3\r\nPROTOKOLL=0\r\nPROTOKOLL=1\r\nPreferredType=0\r\n"
         "PreferredType=5\r\n",
         {}},
        {"each in file order, repeated keys each time",
         "OPTION=4\r\nPROTOKOLL=yes\r\nOPTION= 2\r\nPreferredType=01\r\nPreferredType=6\r\n",
         {R"(line 1: OPTION: the value "4" is not 1, 2 or 3 and is ignored)",
          R"(line 2: PROTOKOLL: the value "yes" is not 0 or 1 and is ignored)",
          R"(line 3: OPTION: the value " 2" is not 1, 2 or 3 and is ignored)",
          R"(line 4: PreferredType: the value "01" is not 0, 1, 2, 3, 4 or 5 and is ignored)",
          R"(line 5: PreferredType: the value "6" is not 0, 1, 2, 3, 4 or 5 and is ignored)"}},
        {"empty values and lines without equals sign",
         "OPTION=\r\nPROTOKOLL\r\n",
         {R"(line 1: OPTION: the value "" is not 1, 2 or 3 and is ignored)",
          R"(line 2: PROTOKOLL: the value "" is not 0 or 1 and is ignored)"}},
        {"the value as the reader sees it, Windows-1252 decoded",
         "PreferredType=\xE4\r\n",
         {R"(line 1: PreferredType: the value "ä" is not 0, 1, 2, 3, 4 or 5 and is ignored)"}},
        {"other and unknown keys never warn", "option=x\r\nOPTION =x\r\n OPTION=x\r\nFOO=1 \r\nDSN= x \r\n=1 \r\n", {}},
    };
    for (const auto& c : cases) {
        Definition d = busyDefinition();
        EXPECT_EQ(inEnglish(applyDefinition(c.file, d)), c.warnings) << c.name;
    }
}

// Any editor saves UTF-8 today; Korvex itself writes Windows-1252. German text in Windows-1252 practically
// never forms a valid multi-byte UTF-8 sequence, so the bytes tell which one a file is.
TEST(DefinitionFile, AFileInUtf8IsReadAsUtf8AndOneInWindows1252AsBefore) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string table;
    };
    const Case cases[] = {
        {"Windows-1252",
         "TABELLE=Gr\xFC\xDF"
         "e\r\n",
         "Grüße"},
        {"UTF-8",
         "TABELLE=Gr\xC3\xBC\xC3\x9F"
         "e\n",
         "Grüße"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFTABELLE=Gr\xC3\xBC\xC3\x9F"
         "e\r\n",
         "Grüße"},
        {"a byte-order mark and nothing else beyond ASCII", "\xEF\xBB\xBFTABELLE=Kunden\r\n", "Kunden"},
        {"Windows-1252 that looks like UTF-8 for a while",
         "SQL=\xC3\xBC\r\nTABELLE=M\xFC"
         "ller\r\n",
         "Müller"},
        {"ASCII", "TABELLE=Kunden\r\n", "Kunden"},
    };
    for (const auto& c : cases) {
        Definition d;
        applyDefinition(c.bytes, d);
        EXPECT_EQ(d.table, c.table) << c.name;
    }
}

TEST(DefinitionFile, ALinkToAFieldThatDoesNotExistIsAWarningWithItsLine) {
    const std::string file = "DSN=Kunden\r\n"
                             "TABVERKN=(NAME)>(Angezeigter_Name)\r\n"
                             "TABVERKN=(TEL)>(Telefon_Gesch\xC3\xA4"
                             "ftlich)\r\n"
                             "TABVERKN=(FAX)>(Phone_Office)\r\n"
                             "TABVERKN=(ORT)>(Stadt)\r\n";
    const LinkCheck known = [](std::string_view entry) {
        return entry.find("Stadt") == std::string_view::npos; // stands in for the linking library's check
    };
    Definition d;
    const auto warnings = applyDefinition(file, d, known);
    EXPECT_EQ(d.links.size(), 4u) << "every link is kept, as written";
    EXPECT_EQ(d.links[1], "(TEL)>(Telefon_Geschäftlich)");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warningText(warnings.front(), kEnglish),
              "line 5: TABVERKN: the value \"(ORT)>(Stadt)\" is not one of the field names (such as Vorname, "
              "Telefon_Geschäftlich, Zusatz or in English Firstname, Phone_Office, Notes) and is ignored");
}

TEST(DefinitionFile, AWarningReadsInTheWindowsLanguage) {
    const DefinitionWarning warning{"PROTOKOLL", "ja", TextKey::AllowedZeroOrOne};
    EXPECT_EQ(warningText(warning, kGerman), R"(PROTOKOLL: der Wert "ja" ist nicht 0 oder 1 und wird übergangen)");
    EXPECT_EQ(warningText(warning, kEnglish), R"(PROTOKOLL: the value "ja" is not 0 or 1 and is ignored)");
}

TEST(DefinitionFile, RulesPastTheThirtySecondChangeNothing) {
    std::string file;
    for (int n = 1; n <= 32; ++n) {
        file += "CATEGORIE" + std::to_string(n) + "=1\r\nCATEGORIE" + std::to_string(n) + "PARTSTRING=1\r\n";
    }
    file += "CATEGORIE1=0\r\nCATEGORIE1FIELDNAME=late\r\nCATEGORIE1PARTSTRING=0\r\nCATEGORIE1=0\r\n";
    Definition d;
    applyDefinition(file, d);
    for (const auto& rule : d.categoryRules) {
        EXPECT_EQ(rule, (CategoryRule{"1", "", "", "", "1"}));
    }
}

TEST(DefinitionFile, EveryLineCountsPastTheFiveHundredFirst) {
    Definition original = savedDefinition();
    for (int i = 0; i < 600; ++i) {
        original.links.push_back("(COL" + std::to_string(i) + ")>(Zusatz)");
    }
    const std::string bytes = writeDefinition(original);
    ASSERT_GT(countLines(bytes, ""), 760u);
    Definition read = busyDefinition();
    clearForLoad(read);
    applyDefinition(bytes, read);
    EXPECT_EQ(read.links.size(), 602u);
    EXPECT_EQ(read.categoryRules, original.categoryRules);
    EXPECT_TRUE(read.writeLog);
    EXPECT_EQ(read, original);
}

TEST(DefinitionFile, ClearForLoadEmptiesTableAndLinksOnly) {
    Definition d = busyDefinition();
    clearForLoad(d);
    Definition expected = busyDefinition();
    expected.table.clear();
    expected.links.clear();
    EXPECT_EQ(d, expected);
}

// A definition shared with a group stays shared when saved over; only a password in the file makes it
// its owner's alone, and that is said.
TEST(DefinitionFile, SavingKeepsTheFilesPermissionsUnlessItNowHoldsAPassword) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "geteilt.def";
    const auto modeOf = [&path] {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    };
    Definition withoutPassword = savedDefinition();
    withoutPassword.password.clear();
    const mode_t mask = ::umask(022);
    EXPECT_FALSE(saveDefinitionFile(path, withoutPassword));
    EXPECT_EQ(modeOf(), 0644u) << "a new file as any program makes one";
    ::chmod(path.c_str(), 0640);
    EXPECT_FALSE(saveDefinitionFile(path, withoutPassword));
    EXPECT_EQ(modeOf(), 0640u);
    EXPECT_TRUE(saveDefinitionFile(path, savedDefinition())) << "narrowed, to be said";
    EXPECT_EQ(modeOf(), 0600u);
    EXPECT_FALSE(saveDefinitionFile(path, savedDefinition()));
    ::umask(mask);
}

TEST(DefinitionFile, SavesOwnerOnlyAndLoadsBack) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "kunden.def";
    saveDefinitionFile(path, savedDefinition());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Definition loaded;
    EXPECT_EQ(loadDefinitionFile(path, loaded), std::vector<DefinitionWarning>{});
    EXPECT_EQ(loaded, savedDefinition());

    std::ofstream(path, std::ios::binary | std::ios::app) << "OPTION=2 \r\n";
    std::ifstream saved(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(saved), {}};
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const std::vector<DefinitionWarning> expected{{"OPTION", "2 ", TextKey::AllowedTransferMode, lines}};
    EXPECT_EQ(loadDefinitionFile(path, loaded), expected);
}

TEST(DefinitionFile, LoadFailuresNameThePathAndLeaveTheDefinition) {
    korvex::testing::TempFolder folder;
    struct Case {
        std::filesystem::path path;
        std::int32_t number;
    };
    std::filesystem::create_directory(folder / "a-folder.def");
    const Case cases[] = {
        {folder / "missing.def", errors::FileNotFound},
        {folder / "a-folder.def", errors::FileAccess},
    };
    for (const auto& c : cases) {
        Definition d = busyDefinition();
        try {
            loadDefinitionFile(c.path, d);
            ADD_FAILURE() << c.path;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), c.number);
            EXPECT_NE(error.detail().find(c.path.string()), std::string::npos) << error.detail();
        }
        EXPECT_EQ(d, busyDefinition());
    }
}

TEST(DefinitionFile, ThePasswordFileIsTheLastLineAndOnlyWhenNamed) {
    Definition d;
    d.passwordFile = "/home/korvex/.kunden-passwort";
    const std::string bytes = writeDefinition(d);
    EXPECT_TRUE(bytes.ends_with("\r\nPROTOKOLL=0\r\nPASSWORTDATEI=/home/korvex/.kunden-passwort\r\n")) << bytes;
    EXPECT_EQ(applied(bytes, Definition{}), d);
    EXPECT_EQ(countLines(writeDefinition(Definition{}), "PASSWORTDATEI"), 0u);
}

TEST(DefinitionFile, KeyAndRemovalLinesComeOnlyWhenSetAndHandEditsAreChecked) {
    Definition d;
    d.keyColumn = "KUNDENNR";
    d.removeMissing = true;
    d.removalLimitPercent = 25;
    const std::string bytes = writeDefinition(d);
    EXPECT_TRUE(bytes.ends_with("\r\nPROTOKOLL=0\r\nSCHLUESSEL=KUNDENNR\r\nENTFERNEN=1\r\nENTFERNENGRENZE=25\r\n"))
        << bytes;
    EXPECT_EQ(applied(bytes, Definition{}), d);
    const std::string plain = writeDefinition(Definition{});
    for (const char* key : {"SCHLUESSEL", "ENTFERNEN", "ENTFERNENGRENZE"}) {
        EXPECT_EQ(countLines(plain, key), 0u) << key;
    }

    struct Case {
        const char* line;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"ENTFERNEN=ja\r\n", {"line 1: ENTFERNEN: the value \"ja\" is not 0 or 1 and is ignored"}},
        {"ENTFERNENGRENZE=101\r\n",
         {"line 1: ENTFERNENGRENZE: the value \"101\" is not a whole number from 0 to 100 and is ignored"}},
        {"ENTFERNENGRENZE=5 %\r\n",
         {"line 1: ENTFERNENGRENZE: the value \"5 %\" is not a whole number from 0 to 100 and is ignored"}},
        {"ENTFERNENGRENZE=0\r\n", {}},
    };
    for (const auto& c : cases) {
        Definition read;
        EXPECT_EQ(inEnglish(applyDefinition(c.line, read)), c.warnings) << c.line;
    }
}
