/*
 * Drives the korvex-archive command-line tool in-process through runArchiveTool against a
 * temporary David root from TestRoot, capturing the exit status and both output streams. Tests set
 * up archives, items and the category catalogue through the store's session API or as raw bytes,
 * then check the output line by line. The tests cover command-line parsing and statuses, init,
 * create and listing, refusing to act on a root that does not exist, the JSON dump of items and of
 * each kind of value, and category names read from and written to DAVID.CAT. They also cover a
 * dump that must not keep the SQLite log from being copied back while its output stalls.
 */
#include "backends/local/StoreTestRoot.h"

#include "backends/local/ArchiveFile.h"
#include "programs/korvex-archive/ArchiveTool.h"
#include "sqlite/Connection.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>

namespace korvex::localstore::test {
namespace {

using core::AddressProperty;

// As the cases below expect, status 0 is success, 1 is a failed command and 2 is a wrong command
// line.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

class ArchiveToolTest : public ::testing::Test {
protected:
    // Runs against the fixture's root. The static overload takes other options, so a test can
    // point the tool at a root that does not exist.
    ToolResult run(const std::vector<std::string>& args) const { return run(args, m_root.options()); }

    static ToolResult run(const std::vector<std::string>& args, const StoreOptions& options) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = runArchiveTool(args, out, err, options);
        return {status, out.str(), err.str()};
    }

    // Splits on newlines. getline stops at the end of input, so "a\nb\n" yields two lines and no
    // empty third one.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    TestRoot m_root;
};

TEST_F(ArchiveToolTest, CommandLinesGiveTheirStatusAndMessages) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out; // expected within standard output
        const char* err; // expected within standard error
    };
    // Each expected text is searched for as a substring, so an empty string matches any output.
    // The version flags count only when they stand alone: with an extra argument, "--version" is
    // treated as an unknown command.
    const Case cases[] = {
        {{}, 2, "", "Usage: korvex-archive COMMAND"},
        {{"--help"}, 0, "Usage: korvex-archive COMMAND", ""},
        {{"--version"}, 0, "korvex-archive 1.07\n", ""},
        {{"-V"}, 0, "korvex-archive 1.07\n", ""}, // as korvex -V
        {{"--version", "x"}, 2, "", "unknown command \"--version\""},
        {{"init", "--help"}, 0, "Usage: korvex-archive init [ROOT]", ""},
        {{"create", "--help"}, 0, "Usage: korvex-archive create ARCHIVE", ""},
        {{"archives", "--help"}, 0, "Usage: korvex-archive archives", ""},
        {{"dump", "--help"}, 0, "Usage: korvex-archive dump ARCHIVE", ""},
        {{"categories", "--help"}, 0, "Usage: korvex-archive categories", ""},
        {{"frobnicate"}, 2, "", "unknown command \"frobnicate\""},
        {{"create"}, 2, "", "wrong number of arguments"},
        {{"dump", "a", "b"}, 2, "", "wrong number of arguments"},
        {{"archives", "x"}, 2, "", "wrong number of arguments"},
        {{"dump", "ARCHIVE/missing"}, 1, "", "korvex-archive dump: the archive ARCHIVE/missing does not exist"},
        {{"create", "../elsewhere"}, 1, "", "leaves the David root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // A successful command must leave standard error empty.
        if (c.status == 0) {
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST_F(ArchiveToolTest, InitMakesARootAndKeepsWhatIsThere) {
    // The path nests two folders that do not exist yet, so init has to create the parents too.
    const fs::path root = m_root.scratch() / "new" / "david";
    EXPECT_EQ(run({"init", root.string()}).status, 0);
    for (const char* folder : {"CODE", "ARCHIVE", "TIC"}) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    }
    // A second init on an existing root keeps the files already there and prints the root's path.
    writeBytes(root / "CODE" / "DAVID.CAT", "kept");
    const ToolResult again = run({"init", root.string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, root.string() + "\n");
    EXPECT_EQ(readBytes(root / "CODE" / "DAVID.CAT"), "kept");
}

TEST_F(ArchiveToolTest, CreatedArchivesAreListedOnce) {
    // A path with backslashes is accepted and later listed with forward slashes. Creating an
    // archive that already exists fails with status 1. A plain folder under ARCHIVE that holds no
    // archive is left out of the listing.
    EXPECT_EQ(run({"create", "ARCHIVE\\USER\\10030000\\a"}).status, 0);
    EXPECT_EQ(run({"create", "ARCHIVE/Kunden"}).status, 0);
    const ToolResult twice = run({"create", "ARCHIVE/Kunden"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("already exists"), std::string::npos) << twice.err;
    m_root.makeFolder("ARCHIVE/not-an-archive");

    const ToolResult listed = run({"archives"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(lines(listed.out), (std::vector<std::string>{"ARCHIVE/Kunden", "ARCHIVE/USER/10030000/a"}));
    // A new archive holds no items, so its dump prints nothing.
    EXPECT_EQ(run({"dump", "ARCHIVE/Kunden"}).out, "");
}

TEST_F(ArchiveToolTest, TheTicIsListedAsTheRunLog) {
    m_root.makeArchive("ARCHIVE/TIC");
    m_root.makeArchive("ARCHIVE/a");
    {
        // Saves one entry in the session's run log, so there is a log for the listing to report
        // next to the address archive named TIC.
        auto session = m_root.open();
        auto log = session->logArchive()->allItems()->newItem(archive::ItemKind::Log);
        log->setSubject("Protokoll Korvex");
        log->save();
        session->close();
    }
    const ToolResult listed = run({"archives"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Only the root's own TIC is the log; an address archive of that name is not.
    EXPECT_EQ(lines(listed.out), (std::vector<std::string>{"ARCHIVE/TIC", "ARCHIVE/a", "TIC  (TIC: run log)"}));
}

TEST_F(ArchiveToolTest, LookingAtARootThatDoesNotExistIsAnErrorAndCreatesNothing) {
    const fs::path data = m_root.scratch() / "data";
    // Two ways of naming a root. byDefault derives it from XDG_DATA_HOME as data/korvex/david,
    // while named gives it directly with an empty environment.
    StoreOptions byDefault;
    byDefault.environment = environmentOf({{"XDG_DATA_HOME", data.string()}});
    StoreOptions named;
    named.root = m_root.scratch() / "nowhere";
    named.environment = environmentOf({});
    struct Case {
        const char* name;
        // Holds a reference. Both option objects live until the end of the test, longer than the
        // table.
        const StoreOptions& options;
        fs::path root;
    };
    const Case roots[] = {
        {"the default location", byDefault, data / "korvex" / "david"},
        {"a named root", named, m_root.scratch() / "nowhere"},
    };
    // Every command that only reads the root. Each must fail with status 1, print nothing on
    // standard output, name itself and the root in the error, and leave the root uncreated.
    const std::vector<std::string> commands[] = {
        {"archives"}, {"dump", "--tic"}, {"dump", "ARCHIVE/a"}, {"categories"}};
    for (const auto& root : roots) {
        for (const auto& args : commands) {
            SCOPED_TRACE(::testing::Message() << root.name << " " << ::testing::PrintToString(args));
            const ToolResult result = run(args, root.options);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("korvex-archive " + args[0] + ": the David root " + root.root.string()),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("does not exist"), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(root.root));
        }
    }
}

TEST_F(ArchiveToolTest, DumpPrintsOneJsonObjectPerItemInIndexOrder) {
    m_root.makeArchive("ARCHIVE/a");
    {
        auto session = m_root.open();
        const auto items = session->openArchive("ARCHIVE/a")->allItems();
        auto item = items->newItem(archive::ItemKind::Address);
        // The quotes test escaping. The expected Subject below shows the same value although only
        // setDisplayName is called.
        item->setDisplayName("Meier \"GmbH\"");
        item->setProperty(AddressProperty::LastName, "Meier");
        // Properties are not tied to one value type here: Title holds a timestamp and Country a
        // double. The 500000000 nanoseconds print as ".5", with trailing zeros dropped.
        item->setProperty(AddressProperty::Title, core::Timestamp{{2001, 2, 3}, 4, 5, 6, 500000000});
        item->setProperty(AddressProperty::Birthday, core::Date{1970, 5, 17});
        item->setProperty(AddressProperty::Street, "a\x01\xff");
        item->setProperty(AddressProperty::ZipCode, std::int64_t{12345});
        item->setProperty(AddressProperty::City, "");
        item->setProperty(AddressProperty::Country, 2.5);
        item->setProperty(AddressProperty::State, core::Decimal{"-1234.50"});
        item->setProperty(AddressProperty::Notes, "a\r\nb");
        item->setPreferredType(2);
        item->setCategory(-1);
        item->save();
        // An item saved with nothing set, which shows every field as null.
        items->newItem(archive::ItemKind::Address)->save();

        auto log = session->logArchive()->allItems()->newItem(archive::ItemKind::Log);
        log->setSubject("Protokoll Korvex");
        log->setPlainText("x\r\ny");
        log->save();
        session->close();
    }
    const ToolResult dumped = run({"dump", "ARCHIVE/a"});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // One object per line. Each starts with the item's index, then lists every field in a fixed
    // order, with null for each field that is not set. CR and LF inside a value are escaped, so an
    // item never spans two lines.
    EXPECT_EQ(lines(dumped.out),
              (std::vector<std::string>{
                  R"({"index":0,"Subject":"Meier \"GmbH\"","DisplayName":"Meier \"GmbH\"","FirstName":null,)"
                  R"("LastName":"Meier","MiddleInitial":null,"Salutation":null,"Title":"2001-02-03T04:05:06.5",)"
                  R"("Birthday":"1970-05-17","Company":null,"Street":"a\u0001)"
                  "\uFFFD" // the replacement character itself
                  R"(","ZipCode":12345,"City":"",)"
                  R"("Country":2.5,"State":-1234.50,"WebSite":null,"PhoneOffice":null,"PhonePrivate":null,)"
                  R"("PhoneMobile":null,"EMail":null,"AltEMail":null,"FaxNumber":null,"AltFaxNumber":null,)"
                  R"("VoiceBox":null,"SMSNumber":null,"Notes":"a\r\nb","PreferredType":2,"Category":-1,)"
                  R"("PlainText":null})",
                  R"({"index":1,"Subject":null,"DisplayName":null,"FirstName":null,"LastName":null,)"
                  R"("MiddleInitial":null,"Salutation":null,"Title":null,"Birthday":null,"Company":null,)"
                  R"("Street":null,"ZipCode":null,"City":null,"Country":null,"State":null,"WebSite":null,)"
                  R"("PhoneOffice":null,"PhonePrivate":null,"PhoneMobile":null,"EMail":null,"AltEMail":null,)"
                  R"("FaxNumber":null,"AltFaxNumber":null,"VoiceBox":null,"SMSNumber":null,"Notes":null,)"
                  R"("PreferredType":null,"Category":null,"PlainText":null})",
              }));

    // --tic dumps the root's run log instead of a named archive.
    const ToolResult tic = run({"dump", "--tic"});
    EXPECT_EQ(tic.status, 0) << tic.err;
    EXPECT_EQ(lines(tic.out),
              (std::vector<std::string>{
                  R"({"index":0,"Subject":"Protokoll Korvex","DisplayName":null,"FirstName":null,"LastName":null,)"
                  R"("MiddleInitial":null,"Salutation":null,"Title":null,"Birthday":null,"Company":null,)"
                  R"("Street":null,"ZipCode":null,"City":null,"Country":null,"State":null,"WebSite":null,)"
                  R"("PhoneOffice":null,"PhonePrivate":null,"PhoneMobile":null,"EMail":null,"AltEMail":null,)"
                  R"("FaxNumber":null,"AltFaxNumber":null,"VoiceBox":null,"SMSNumber":null,"Notes":null,)"
                  R"("PreferredType":null,"Category":null,"PlainText":"x\r\ny"})",
              }));
}

TEST_F(ArchiveToolTest, DumpWritesEachValueAsJson) {
    struct Case {
        core::Value value;
        std::string json;
    };
    const Case cases[] = {
        {"Grüß \"x\" \\ /", R"("Grüß \"x\" \\ /")"},
        {"\b\f\n\r\t\x1f\x7f", R"("\b\f\n\r\t\u001f)"
                               "\x7f\""},
        // One replacement character for each broken sequence, not for each of its bytes.
        {"x\xE2\x82y\xC3", "\"x\uFFFDy\uFFFD\""},
        {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""}, // a surrogate is no character
        {std::int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        {2.5, "2.5"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {1e300, "1e+300"},
        {-std::numeric_limits<double>::infinity(), R"("-Infinity")"},
        {core::Decimal{"-1234.50"}, "-1234.50"},
        {core::Decimal{"0.000"}, "0.000"},
        {core::Decimal{"12345678901234567890.123456789"}, "12345678901234567890.123456789"},
        {core::Decimal{"1E+5"}, "1E+5"},
        {core::Decimal{"+5"}, R"("+5")"},
        {core::Decimal{".5"}, R"(".5")"},
        {core::Decimal{"5."}, R"("5.")"},
        {core::Decimal{"007"}, R"("007")"},
        {core::Decimal{"1 2"}, R"("1 2")"},
        {core::Decimal{""}, R"("")"},
        {core::Date{1970, 5, 17}, R"("1970-05-17")"},
        {core::Timestamp{{2001, 2, 3}, 4, 5, 6, 0}, R"("2001-02-03T04:05:06")"},
        {core::Timestamp{{2001, 2, 3}, 4, 5, 6, 120}, R"("2001-02-03T04:05:06.00000012")"},
        {core::Bytes{0x00, 0xAB, 0xFF}, R"("00ABFF")"},
        {core::Bytes{}, R"("")"},
    };
    m_root.makeArchive("ARCHIVE/a");
    {
        auto session = m_root.open();
        const auto items = session->openArchive("ARCHIVE/a")->allItems();
        for (const auto& c : cases) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setProperty(AddressProperty::Street, c.value);
            item->save();
        }
        session->close();
    }
    const ToolResult dumped = run({"dump", "ARCHIVE/a"});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    const auto printed = lines(dumped.out);
    // One line per case, in the order the cases were saved, so line k belongs to cases[k].
    ASSERT_EQ(printed.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string& line = printed[k];
        // 9 is the length of "Street": counted with its quotes and colon. The value runs up to the
        // comma that starts the next field, ZipCode.
        const std::size_t start = line.find(R"("Street":)") + 9;
        const std::size_t end = line.find(R"(,"ZipCode":)");
        ASSERT_LT(start, end) << line;
        EXPECT_EQ(line.substr(start, end - start), cases[k].json) << "case " << k;
    }
}

TEST_F(ArchiveToolTest, CategoriesPrintsTheCatalogueNames) {
    const ToolResult missing = run({"categories"});
    EXPECT_EQ(missing.status, 0) << missing.err;
    // Without DAVID.CAT all 32 categories still print, each as its number, a tab and an empty
    // name.
    EXPECT_EQ(lines(missing.out).size(), 32u);
    EXPECT_EQ(lines(missing.out)[31], "32\t");
    EXPECT_FALSE(fs::exists(m_root.root() / "CODE" / "DAVID.CAT")); // looking creates nothing

    // The catalogue is 4096 bytes of 32 records of 128 bytes each, with a name starting at byte 2
    // of its record and zero-padded. Record 3 starts at 3 * 128 + 2 = 386 and holds category 4.
    // The name is stored as Windows-1252, so bytes 0xFC 0xDF print as the UTF-8 ü and ß.
    std::string catalogue(4096, '\0');
    catalogue.replace(3 * 128 + 2, 5, "Kunde");
    catalogue.replace(31 * 128 + 2, 4, "Gr\xfc\xdf");
    writeBytes(m_root.root() / "CODE" / "DAVID.CAT", catalogue);
    const auto names = lines(run({"categories"}).out);
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names[0], "1\t");
    EXPECT_EQ(names[3], "4\tKunde");
    EXPECT_EQ(names[31], "32\tGrüß");
}

TEST_F(ArchiveToolTest, CategoriesSetNamesOneOrAllThroughTheCataloguesChecks) {
    EXPECT_EQ(run({"categories", "set", "4", "Kunde"}).status, 0);
    // One name per line, in category order, with CRLF or LF endings. An empty line leaves its
    // category empty, and categories past the file's last line are cleared.
    writeBytes(m_root.root() / "names.txt", "Lieferant\r\n\nPresse\n");
    EXPECT_EQ(run({"categories", "set", "32", "Grüß"}).status, 0);
    auto names = lines(run({"categories"}).out);
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names[3], "4\tKunde");
    EXPECT_EQ(names[31], "32\tGrüß");

    EXPECT_EQ(run({"categories", "set", "--from", (m_root.root() / "names.txt").string()}).status, 0);
    names = lines(run({"categories"}).out);
    EXPECT_EQ(names[0], "1\tLieferant");
    EXPECT_EQ(names[1], "2\t");
    EXPECT_EQ(names[2], "3\tPresse");
    EXPECT_EQ(names[3], "4\t") << "the file names all 32";

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case wrong[] = {
        {{"categories", "set", "0", "x"}, 2, "1 to 32"},
        {{"categories", "set", "33", "x"}, 2, "1 to 32"},
        {{"categories", "set", "4"}, 2, "categories set N NAME"},
        {{"categories", "rename", "4", "x"}, 2, "categories set N NAME"},
        {{"categories", "set", "4", "日本"}, 1, "Windows-1252"},
        {{"categories", "set", "--from", "/nonexistent/names.txt"}, 1, "cannot read"},
    };
    for (const Case& c : wrong) {
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[2];
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    EXPECT_EQ(lines(run({"categories"}).out)[0], "1\tLieferant") << "a refused name changes nothing";
}

TEST_F(ArchiveToolTest, CategoryNamesKeepToOneLine) {
    struct Case {
        std::string stored; // Windows-1252
        std::string printed;
    };
    const Case cases[] = {
        {"Kunde", "Kunde"},
        {"a\tb", R"(a\tb)"},
        {"Zeile 1\r\nZeile 2\n", R"(Zeile 1\r\nZeile 2\n)"},
        {"\x01\x1f\x7f", R"(\u0001\u001F\u007F)"},
        {"x\x81\x8d\x8f\x90\x9dy", R"(x\u0081\u008D\u008F\u0090\u009Dy)"}, // bytes Windows-1252 leaves undefined
        {"C:\\u0041\\", R"(C:\\u0041\\)"},
        {"Gr\xfc\xdf \x85 \x80", "Grüß … €"},
    };
    std::string catalogue(4096, '\0');
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        // Case k goes into record k, so it prints as category k + 1.
        catalogue.replace(k * 128 + 2, cases[k].stored.size(), cases[k].stored);
    }
    writeBytes(m_root.root() / "CODE" / "DAVID.CAT", catalogue);
    const ToolResult result = run({"categories"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto printed = lines(result.out);
    ASSERT_EQ(printed.size(), 32u);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(printed[k], std::to_string(k + 1) + "\t" + cases[k].printed);
    }
}

// Output that waits as `dump | less` does. While it waits, another program writes the archive, and the
// log of that write must be copied into the archive file in full: a reader that held its view of the
// archive meanwhile would keep the log growing.
class WaitingOutput : public std::streambuf {
public:
    explicit WaitingOutput(std::function<void()> whileWaiting) : m_whileWaiting(std::move(whileWaiting)) {}

protected:
    // No put area is ever set, so every write reaches overflow or xsputn. The bytes are dropped
    // but reported as written, which keeps the stream in a good state.
    int overflow(int c) override {
        waitOnce();
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        waitOnce();
        return count;
    }

private:
    void waitOnce() {
        if (!m_waited) {
            // The flag is set before the call, so the callback runs at most once, even if more
            // writes follow during or after it.
            m_waited = true;
            m_whileWaiting();
        }
    }
    std::function<void()> m_whileWaiting;
    bool m_waited = false;
};

TEST_F(ArchiveToolTest, ADumpWhoseOutputWaitsHoldsNoViewOfTheArchive) {
    const fs::path folder = m_root.makeArchive("ARCHIVE/a");
    // Opens its own session, adds count address items and closes again. It is used both before the
    // dump and, as the other program, while the dump waits.
    const auto save = [this](int count) {
        auto session = m_root.open();
        const auto items = session->openArchive("ARCHIVE/a")->allItems();
        for (int i = 0; i < count; ++i) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName("Name " + std::to_string(i));
            item->save();
        }
        session->close();
    };
    save(3);
    // The two start unequal, so the check at the end fails if the checkpoint never ran to set
    // them.
    int logged = -1;
    int copied = -2;
    WaitingOutput waiting([&] {
        save(20);
        // A separate raw SQLite connection. The count query opens the write-ahead log, and a
        // passive checkpoint then reports the frames in the log and the frames it copied. A
        // passive checkpoint copies only frames that no open reader still needs. If the dump still
        // held a read transaction from before the 20 saves, copied would fall short of logged.
        sqlite::Connection other(folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
        other.exec("SELECT count(*) FROM items"); // opens the log
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(other.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied),
                  SQLITE_OK);
    });
    std::ostream out(&waiting);
    std::ostringstream err;
    // The dump writes to the waiting stream, so the callback runs during its first write of
    // output.
    EXPECT_EQ(runArchiveTool({"dump", "ARCHIVE/a"}, out, err, m_root.options()), 0) << err.str();
    EXPECT_EQ(copied, logged) << "the dump still held what it read first"; // 0 of 0: the writer copied it all
}

} // namespace
} // namespace korvex::localstore::test
