// Documents made from the platform's option table and the programs' table, so that they cannot
// drift from them: the bash completion of the options and of the programs' arguments, each
// manual page's OPTIONS section and its program's facts, each menu entry's facts.
//   velorin_docs completion OUTPUT PROGRAM...     (the build's programs, which must be the
//                                                  table's, in its order)
//   velorin_docs manual TEMPLATE PROGRAM OUTPUT   (the template's line OptionsMark becomes the
//                                                  options, its line SettingsMark the keys of
//                                                  a settings file)
//   velorin_docs desktop TEMPLATE PROGRAM OUTPUT
// In a manual page's template and a menu entry's, {{summary}} becomes the program's summary
// (in a manual page with a small first letter, for its NAME line), {{see also}} the other
// programs as cross-references, {{argument}} its argument
// and {{argument chooses}} what that chooses. A template that names the argument of a program
// that takes none, or names none of one that takes one, is an error: the template is the
// wrong one for the program.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launcher/options.h"
#include "programs/program_facts.h"

namespace {

constexpr std::string_view OptionsMark = ".\\\" The options, from the option table\n";
constexpr std::string_view SettingsMark = ".\\\" The settings, from the option table\n";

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

// The keys of the options that a settings file may hold, in bold, as one sentence.
std::string ManualSettings()
{
    std::string keys;
    for (const PlatformOptionText& option : PlatformOptionTexts())
        if (option.InSettingsFile)
            keys += (keys.empty() ? "" : ", ") + Roff(option.Name.substr(2));
    return ".B " + keys + "\n";
}

const ProgramFacts* FindFacts(std::string_view name)
{
    for (const ProgramFacts& facts : ProgramTable)
        if (name == facts.Name)
            return &facts;
    return nullptr;
}

// text within double quotes, for the shell.
std::string DoubleQuoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Replaces each {{mark}} of the facts in text; why not, or empty.
std::string FillFacts(std::string& text, const ProgramFacts& facts, bool manual)
{
    std::string summary = facts.Summary;
    if (manual && !summary.empty())
        summary[0] = char(std::tolower(static_cast<unsigned char>(summary[0])));
    bool argumentNamed = false;
    struct Mark {
        std::string_view Name;
        const char* Text;
    } marks[] = {{"{{summary}}", summary.c_str()},
                 {"{{argument}}", facts.Argument},
                 {"{{argument chooses}}", facts.ArgumentChooses}};
    for (const Mark& mark : marks) {
        for (size_t at; (at = text.find(mark.Name)) != std::string::npos;) {
            if (!mark.Text)
                return std::string(facts.Name) + " takes no argument, but the template names " + std::string(mark.Name);
            argumentNamed = argumentNamed || mark.Name != "{{summary}}";
            text.replace(at, mark.Name.size(), manual ? Roff(mark.Text) : std::string(mark.Text));
        }
    }
    if (TakesDesign(facts) && !argumentNamed)
        return std::string(facts.Name) + " takes an argument, but the template names none";
    // The other programs, each a cross-reference of its own: a page does not name itself.
    std::string seeAlso;
    for (const ProgramFacts& other : ProgramTable)
        if (std::string_view(other.Name) != facts.Name)
            seeAlso += std::string(seeAlso.empty() ? "" : ",\n") + ".BR " + other.Name + " (6)";
    for (size_t at; (at = text.find("{{see also}}")) != std::string::npos;)
        text.replace(at, std::string_view("{{see also}}").size(), seeAlso);
    return "";
}

// Values by the kind the table names: a list of words, a folder or a file. The programs'
// arguments by the name the command is called by.
std::string Completion()
{
    std::string programs;
    std::string arguments;
    std::vector<std::string_view> given;
    for (const ProgramFacts& facts : ProgramTable) {
        programs += std::string(programs.empty() ? "" : " ") + facts.Name;
        if (!TakesDesign(facts) || std::ranges::find(given, std::string_view(facts.Argument)) != given.end())
            continue;
        given.push_back(facts.Argument);
        // The argument quoted for the shell, as the user would type it; the programs of the
        // same argument in one pattern.
        std::string pattern;
        for (const ProgramFacts& other : ProgramTable)
            if (other.Argument && std::string_view(other.Argument) == facts.Argument)
                pattern += std::string(pattern.empty() ? "" : "|") + other.Name;
        std::string reply = DoubleQuoted(std::string("'") + facts.Argument + "'");
        arguments += "            " + pattern + ") COMPREPLY=(" + reply + ") ;;\n";
    }
    std::string names;
    std::string values;
    for (const PlatformOptionText& option : PlatformOptionTexts()) {
        std::string name(option.Name);
        names += (names.empty() ? "" : " ") + name + (option.Value.empty() ? "" : "=");
        std::string value(option.Value);
        std::string choices;
        for (std::string_view choice : option.Choices) {
            if (!choices.empty())
                choices += ' ';
            choices.append(choice);
        }
        if (!choices.empty() && value.find(',') != std::string::npos) {
            // A list: the names again after each comma.
            values += "    " + name + ") local prefix=\"\"; [[ $cur == *,* ]] && prefix=${cur%,*},\n" +
                      "        COMPREPLY=($(compgen -P \"$prefix\" -W \"" + choices + "\" -- \"${cur##*,}\")) ;;\n";
        } else if (!choices.empty()) {
            values += "    " + name + ") COMPREPLY=($(compgen -W \"" + choices + "\" -- \"$cur\")) ;;\n";
        } else if (value == "FOLDER") {
            values += "    " + name + ") compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n";
        } else if (value == "PATH" || value == "FILE") {
            values += "    " + name + ") compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
        }
    }
    return "# bash completion of " + programs + ": their platform options, and the\n"
           "# argument of those that take one. Made from the option table and the programs' table\n"
           "# when the programs are built.\n"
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
           "        elif [[ -z $cur ]]; then\n"
           "            case ${COMP_WORDS[0]##*/} in\n" +
           arguments +
           "            esac\n"
           "        fi ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _velorin " + programs + "\n";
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

// The template's text, or why not in error.
std::string ReadTemplate(const char* path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
        error = std::string("cannot read ") + path;
    return text.str();
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "velorin_docs: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "completion" && argc >= 3) {
        std::string built;
        std::string table;
        for (int i = 3; i < argc; ++i)
            built += std::string(built.empty() ? "" : " ") + argv[i];
        for (const ProgramFacts& facts : ProgramTable)
            table += std::string(table.empty() ? "" : " ") + facts.Name;
        if (built != table)
            return Fail("the build's programs (" + built + ") are not the table's (" + table + ")");
        return WriteFile(argv[2], Completion()) ? 0 : 1;
    }
    if ((command == "manual" || command == "desktop") && argc == 5) {
        const ProgramFacts* facts = FindFacts(argv[3]);
        if (!facts)
            return Fail(std::string(argv[3]) + " is no program of the programs' table");
        std::string error;
        std::string text = ReadTemplate(argv[2], error);
        if (error.empty())
            error = FillFacts(text, *facts, command == "manual");
        if (!error.empty())
            return Fail(std::string(argv[2]) + ": " + error);
        if (command == "manual") {
            size_t at = text.find(OptionsMark);
            if (at == std::string::npos)
                return Fail(std::string(argv[2]) + " has no line for the options");
            text.replace(at, OptionsMark.size(), ManualOptions(argv[3]));
            at = text.find(SettingsMark);
            if (at == std::string::npos)
                return Fail(std::string(argv[2]) + " has no line for the settings");
            text.replace(at, SettingsMark.size(), ManualSettings());
        }
        return WriteFile(argv[4], text) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: velorin_docs completion OUTPUT PROGRAM... | manual TEMPLATE PROGRAM OUTPUT | "
                         "desktop TEMPLATE PROGRAM OUTPUT\n");
    return 2;
}
