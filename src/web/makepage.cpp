// Puts the page together at build time: the form's definition with the
// program's texts (src/model/texts.h) in place of its @name@ marks, its style
// sheet, its icon and the compiled program inlined, so that the page is one
// file that needs nothing beside it. Runs under node.
// usage: makepage FORM.html STYLE.css ICON.png PROGRAM.js PAGE.html
#include "texts.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(std::string_view why)
{
    std::cerr << "makepage: " << why << '\n';
    std::exit(1);
}

std::string readFile(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string escapedForHtml(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            encoded += j <= n ? digits[group >> (18 - 6 * j) & 63] : '=';
    }
    return encoded;
}

std::map<std::string_view, std::string> textsByName()
{
    std::map<std::string_view, std::string> named{
        {"caption", escapedForHtml(texts::caption)},
        {"linkToTutorial", escapedForHtml(texts::linkToTutorial)},
        {"ended", escapedForHtml(texts::ended)},
        {"form.buQuit", escapedForHtml(texts::form::buQuit)},
        {"form.buDoYear", escapedForHtml(texts::form::buDoYear)},
        {"form.laBM_def", escapedForHtml(texts::form::laBM_def)},
        {"form.buRestartSim", escapedForHtml(texts::form::buRestartSim)},
        {"form.laClickToCopy", escapedForHtml(texts::form::laClickToCopy)},
        {"form.buCopyURL", escapedForHtml(texts::form::buCopyURL)},
        {"accessible.meReportData.name", escapedForHtml(texts::accessible::meReportData.name)},
    };
    const std::pair<std::string_view, const texts::Accessible &> described[] = {
        {"accessible.buQuit.description", texts::accessible::buQuit},
        {"accessible.meReportData.description", texts::accessible::meReportData},
        {"accessible.buDoYear.description", texts::accessible::buDoYear},
        {"accessible.laMemoColHeadings.description", texts::accessible::laMemoColHeadings},
        {"accessible.buRestartSim.description", texts::accessible::buRestartSim},
        {"accessible.laClickToCopy.description", texts::accessible::laClickToCopy},
        {"accessible.buCopyURL.description", texts::accessible::buCopyURL},
    };
    for (const auto &[name, accessible] : described)
        named.emplace(name, escapedForHtml(accessible.description));
    return named;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::cerr << "usage: makepage FORM.html STYLE.css ICON.png PROGRAM.js PAGE.html\n";
        return 2;
    }
    auto marks = textsByName();
    marks.emplace("style", readFile(argv[2]));
    marks.emplace("icon", base64(readFile(argv[3])));
    marks.emplace("module", readFile(argv[4]));
    // An inlined script ends at the first "</script" in it.
    if (marks["module"].find("</script") != std::string::npos)
        fail(std::string(argv[4]) + " holds </script and cannot be inlined");

    const std::string form = readFile(argv[1]);
    std::string page;
    std::size_t at = 0;
    for (std::size_t open; (open = form.find('@', at)) != std::string::npos;) {
        const std::size_t close = form.find('@', open + 1);
        if (close == std::string::npos)
            fail("an @ without its closing @");
        const auto name = std::string_view(form).substr(open + 1, close - open - 1);
        const auto mark = marks.find(name);
        if (mark == marks.end())
            fail("no text named " + std::string(name));
        page.append(form, at, open - at).append(mark->second);
        at = close + 1;
    }
    page.append(form, at);

    std::ofstream out(argv[5], std::ios::binary);
    if (!(out << page))
        fail(std::string("cannot write ") + argv[5]);
    return 0;
}
