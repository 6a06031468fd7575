#include <clocale>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kUsage = R"(Usage: korvex [DEFINITION-FILE [/d]]

Copies address records from an ODBC data source into an address archive of a David server.

  korvex                    start the window (interactive use)
  korvex FILE               run the transfer of the definition file FILE unattended and end
  korvex FILE /d            the same, with the window shown during the run
  korvex --help             show this help and exit
  korvex --version          show the version and exit
)";

} // namespace

int main(int argc, char** argv) {
    // The ODBC driver manager narrows text with the locale's codeset.
    std::setlocale(LC_ALL, "");
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "Korvex 1.07\n";
        return 0;
    }
    std::cerr << "korvex: not available yet\n";
    return 2;
}
