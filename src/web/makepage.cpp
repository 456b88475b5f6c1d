// Puts the page together at build time: the form's definition with the
// program's texts (src/model/texts.h) in place of its @name@ marks, its style
// sheet, its icon, the compiled program's script and its WebAssembly inlined,
// so that the page is one file that needs nothing beside it. Runs under node.
// The installable edition's page takes HEAD.html too, put in at the end of
// the form's head; its web app manifest has the texts from TEMPLATE.json.
// usage: makepage FORM.html STYLE.css ICON.png PROGRAM.js PROGRAM.wasm PAGE.html [HEAD.html]
//        makepage --json TEMPLATE.json MANIFEST.json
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

// The texts are plain ASCII (texts.h), on one line each: quotes and
// backslashes are all that a JSON string cannot hold as they are.
std::string escapedForJson(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            fail("a text with a control character cannot go into JSON as it is");
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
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

using Escape = std::string (*)(std::string_view);

std::map<std::string_view, std::string> textsByName(Escape escaped)
{
    std::map<std::string_view, std::string> named{
        {"caption", escaped(texts::caption)},
        {"applicationTitle", escaped(texts::applicationTitle)},
        {"linkToTutorial", escaped(texts::linkToTutorial)},
        {"ended", escaped(texts::ended)},
        {"form.buQuit", escaped(texts::form::buQuit)},
        {"form.buDoYear", escaped(texts::form::buDoYear)},
        {"form.laBM_def", escaped(texts::form::laBM_def)},
        {"form.buRestartSim", escaped(texts::form::buRestartSim)},
        {"form.laClickToCopy", escaped(texts::form::laClickToCopy)},
        {"form.buCopyURL", escaped(texts::form::buCopyURL)},
        {"accessible.meReportData.name", escaped(texts::accessible::meReportData.name)},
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
        named.emplace(name, escaped(accessible.description));
    return named;
}

// The template with each @name@ mark in it replaced by what marks names so.
std::string filled(const std::string &form, const std::map<std::string_view, std::string> &marks)
{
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
    return page;
}

void writeFile(const char *path, const std::string &contents)
{
    std::ofstream out(path, std::ios::binary);
    if (!(out << contents))
        fail(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && argv[1] == std::string_view("--json")) {
        writeFile(argv[3], filled(readFile(argv[2]), textsByName(escapedForJson)));
        return 0;
    }
    if (argc != 7 && argc != 8) {
        std::cerr << "usage: makepage FORM.html STYLE.css ICON.png PROGRAM.js PROGRAM.wasm PAGE.html [HEAD.html]\n"
                     "       makepage --json TEMPLATE.json MANIFEST.json\n";
        return 2;
    }
    auto marks = textsByName(escapedForHtml);
    marks.emplace("style", readFile(argv[2]));
    marks.emplace("icon", base64(readFile(argv[3])));
    marks.emplace("module", readFile(argv[4]));
    marks.emplace("wasm", base64(readFile(argv[5])));
    // An inlined script ends at the first "</script" in it.
    if (marks["module"].find("</script") != std::string::npos)
        fail(std::string(argv[4]) + " holds </script and cannot be inlined");

    std::string form = readFile(argv[1]);
    if (argc == 8) {
        const std::size_t headEnd = form.find("</head>");
        if (headEnd == std::string::npos)
            fail(std::string(argv[1]) + " has no </head>");
        form.insert(headEnd, readFile(argv[7]));
    }
    writeFile(argv[6], filled(form, marks));
    return 0;
}
