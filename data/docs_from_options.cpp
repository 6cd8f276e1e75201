// Documents made from the platform's option table, so that they cannot drift from it: the bash
// completion of the options, and the OPTIONS section of each manual page.
//   velorin_docs completion OUTPUT
//   velorin_docs manual TEMPLATE PROGRAM OUTPUT   (the template's line OptionsMark becomes the
//   options)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/launcher/options.h"

namespace {

constexpr std::string_view OptionsMark = ".\\\" The options, from the option table\n";

// The help's lines as one text, "%s" as the program's name.
std::string HelpText(std::string_view help, std::string_view program)
{
    std::string text;
    for (char c : help)
        text += c == '\n' ? ' ' : c;
    for (size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, program);
    return text;
}

// Text for roff: backslashes and minus signs escaped, no line starting as a request.
std::string Roff(std::string_view text)
{
    std::string out = text.starts_with(".") || text.starts_with("'") ? "\\&" : "";
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string ManualOptions(std::string_view program)
{
    std::string roff;
    for (const PlatformOptionText& option : PlatformOptionTexts()) {
        roff += ".TP\n";
        if (option.Value.empty())
            roff += ".B " + Roff(option.Name) + "\n";
        else
            roff += ".BI " + Roff(std::string(option.Name) + "=") + " " + Roff(option.Value) + "\n";
        roff += Roff(HelpText(option.Help, program)) + "\n";
    }
    roff += ".TP\n.B \\-\\-\nends the platform options.\n";
    return roff;
}

// Values by the kind the table names: a list of words, a folder or a file.
std::string Completion()
{
    std::string names;
    std::string values;
    for (const PlatformOptionText& option : PlatformOptionTexts()) {
        std::string name(option.Name);
        names += (names.empty() ? "" : " ") + name + (option.Value.empty() ? "" : "=");
        std::string value(option.Value);
        if (value.find('|') != std::string::npos) {
            for (char& c : value)
                c = c == '|' ? ' ' : c;
            values += "    " + name + ") COMPREPLY=($(compgen -W \"" + value + "\" -- \"$cur\")) ;;\n";
        } else if (value == "FOLDER") {
            values += "    " + name + ") compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n";
        } else if (value == "PATH") {
            values += "    " + name + ") compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
        }
    }
    return "# bash completion of velorin1 to velorin4: their platform options, and the argument of\n"
           "# velorin2 to velorin4. Made from the option table when the programs are built.\n"
           "_velorin()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} option=\"\" i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        [[ ${COMP_WORDS[i]} == -- ]] && return\n"
           "    done\n"
           "    # Bash splits --option=value at the '=' into three words.\n"
           "    if [[ $cur == = ]]; then\n"
           "        option=${COMP_WORDS[COMP_CWORD - 1]} cur=\"\"\n"
           "    elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then\n"
           "        option=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "    case $option in\n" +
           values +
           "    \"\")\n"
           "        if [[ $cur == -* ]]; then\n"
           "            COMPREPLY=($(compgen -W \"" + names + "\" -- \"$cur\"))\n"
           "            [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace\n"
           "        elif [[ ${COMP_WORDS[0]##*/} != velorin1 && -z $cur ]]; then\n"
           "            COMPREPLY=(\"':)'\")\n"
           "        fi ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _velorin velorin1 velorin2 velorin3 velorin4\n";
}

bool WriteFile(const char* path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "velorin_docs: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "completion" && argc == 3)
        return WriteFile(argv[2], Completion()) ? 0 : 1;
    if (command == "manual" && argc == 5) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string page = text.str();
        size_t at = page.find(OptionsMark);
        if (!in || at == std::string::npos) {
            std::fprintf(stderr, "velorin_docs: %s has no line for the options\n", argv[2]);
            return 1;
        }
        page.replace(at, OptionsMark.size(), ManualOptions(argv[3]));
        return WriteFile(argv[4], page) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: velorin_docs completion OUTPUT | manual TEMPLATE PROGRAM OUTPUT\n");
    return 2;
}
