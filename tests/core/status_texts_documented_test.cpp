#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The manual, and with it the manual page and the Windows manual made from it, shows
// every text of the status line: a new or changed text in the table of texts fails
// here until the manual shows it too.
namespace {

std::string fileText(const char* path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct StatusText {
    std::string name;
    std::string text;
};

std::vector<StatusText> statusTexts() {
    const std::string header = fileText(TOLVANE_SOURCE_DIR "/core/status_texts.h");
    const std::regex definition(R"re(inline constexpr char (k\w+)\[\] = "([^"]*)";)re");
    std::vector<StatusText> texts;
    for (auto found = std::sregex_iterator(header.begin(), header.end(), definition);
         found != std::sregex_iterator(); ++found) {
        texts.push_back({(*found)[1], (*found)[2]});
    }
    return texts;
}

// The text as one code span of the manual; %1, %2 stand for any text, such as <port>.
std::regex codeSpanOf(const std::string& text) {
    const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    const std::string literal = std::regex_replace(text, special, R"(\$&)");
    return std::regex("`" + std::regex_replace(literal, std::regex("%[0-9]"), "[^`]+") + "`");
}

}  // namespace

TEST(StatusTextsDocumented, ManualShowsEveryStatusText) {
    const std::string manual = fileText(TOLVANE_SOURCE_DIR "/docs/manual.md");
    const std::vector<StatusText> texts = statusTexts();
    ASSERT_GT(texts.size(), 20U) << "the table of texts was not read";
    for (const StatusText& each : texts) {
        EXPECT_TRUE(std::regex_search(manual, codeSpanOf(each.text)))
            << each.name << " \"" << each.text << "\" is not in docs/manual.md";
    }
}
