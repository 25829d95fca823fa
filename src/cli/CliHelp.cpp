/*
 * Turns what a CLI11 App declares into the usage line and the help page, so both follow the
 * declarations without being written by hand. Synopsis reads the options of a command, and of its
 * parent where the command belongs to the database group, and composes one line. The formatter
 * puts that line first through make_usage, then lets CLI11's own section builders call back into
 * make_option_name and make_subcommand for the names and the command list. Nothing here changes
 * the App, and the order of the output is the order of declaration.
 */
#include "CliHelp.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

// Help and version options are left out of the synopsis. The help pointers are null when an App
// has no such option, and a null pointer matches no option.
bool IsHelp(const CLI::App& app, const CLI::Option* option) {
    return option == app.get_help_ptr() || option == app.get_help_all_ptr() || option->get_name() == "--version";
}

// CLI11 declares a flag as expecting zero values, so a maximum of 0 tells it from an option that
// takes one.
bool IsFlag(const CLI::Option* option) { return option->get_expected_max() == 0; }

// "-o FILE" or "--top N": the short name when there is one, then the kind of value.
std::string OptionUsage(const CLI::Option* option) {
    // front() needs a name in the list. The callers pass options without a positional name, and
    // such an option has a long name whenever it has no short one. For example "-o,--output" with
    // type PATH gives "-o PATH".
    std::string text = option->get_snames().empty() ? "--" + option->get_lnames().front()
                                                    : "-" + option->get_snames().front();
    if (!IsFlag(option))
        text += ' ' + option->get_type_name();
    return text;
}

std::string OperandUsage(const CLI::Option* operand) {
    std::string text = operand->get_name();
    // An operand collected into a vector accepts many values, so COUNTRY of export becomes
    // "COUNTRY...".
    if (operand->get_expected_max() > 1)
        text += "...";
    return text;
}

// The option that stands as the alternative of operand: one that excludes it.
const CLI::Option* AlternativeOf(const CLI::App& app, const CLI::Option* operand) {
    // CLI11 records an exclusion on both options, so it does not matter which side called
    // excludes(). The first match in declaration order wins. The cast is needed because the set
    // holds non-const pointers; nothing is modified through it.
    for (const CLI::Option* option : app.get_options())
        if (!option->get_positional() && option->get_excludes().contains(const_cast<CLI::Option*>(operand)))
            return option;
    return nullptr;
}

} // namespace

std::string Synopsis(const CLI::App& app) {
    std::string text = "usage: ornavo-cli";
    const CLI::App* parent = app.get_parent();
    // An App without a parent is the program itself, so its line ends in a placeholder for the
    // command.
    if (parent == nullptr) {
        for (const CLI::Option* option : app.get_options())
            if (!option->get_positional() && !IsHelp(app, option))
                text += " [" + OptionUsage(option) + ']';
        return text + " COMMAND [ARGUMENTS]";
    }
    // The group is compared by its text, so a command must be declared in exactly this group for
    // the program's options to show before its name.
    if (app.get_group() == DatabaseCommands)
        for (const CLI::Option* option : parent->get_options())
            if (!option->get_positional() && !IsHelp(*parent, option))
                text += " [" + OptionUsage(option) + ']';
    text += ' ' + app.get_name();
    // Alternatives are gathered before the options are printed, since the next loop must skip
    // them; otherwise --all would appear both in brackets and beside its operand.
    std::vector<const CLI::Option*> alternatives;
    for (const CLI::Option* operand : app.get_options())
        if (operand->get_positional())
            if (const CLI::Option* alternative = AlternativeOf(app, operand))
                alternatives.push_back(alternative);
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || IsHelp(app, option) ||
            std::find(alternatives.begin(), alternatives.end(), option) != alternatives.end())
            continue;
        // For export this and the next loop give "--format FORMAT [--registry NAME] ... [-4] [-6]
        // (COUNTRY... | --all)": a required option stands bare, an optional one in brackets.
        text += option->get_required() ? ' ' + OptionUsage(option) : " [" + OptionUsage(option) + ']';
    }
    for (const CLI::Option* operand : app.get_options()) {
        if (!operand->get_positional())
            continue;
        // The parentheses take the place of the brackets, so whether the operand is required is
        // not looked at here.
        if (const CLI::Option* alternative = AlternativeOf(app, operand))
            text += " (" + OperandUsage(operand) + " | " + OptionUsage(alternative) + ')';
        else
            text += operand->get_required() ? ' ' + OperandUsage(operand) : " [" + OperandUsage(operand) + ']';
    }
    return text;
}

THelpFormatter::THelpFormatter() {
    label("Positionals", "Arguments");
    // make_subcommand pads and wraps to this same width, which keeps the command list in line with
    // the option lists.
    column_width(22);
}

std::string THelpFormatter::make_option_name(const CLI::Option* option, bool operand) const {
    if (operand)
        return option->get_name();
    std::string names;
    // The first name gets no comma, whichever list it comes from, so an option with long names
    // alone starts with "--".
    for (const std::string& name : option->get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    return names;
}

std::string THelpFormatter::make_subcommand(const CLI::App* command) const {
    std::string sentence = command->get_description();
    // Cuts at whichever sentence end comes first. A missing pattern gives npos, the largest value,
    // so min picks the other one, and two misses keep the whole text. The cut drops the full stop,
    // which is put back below; an uncut text may still have its own.
    sentence = sentence.substr(0, std::min(sentence.find(". "), sentence.find(".\n")));
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    if (!sentence.ends_with('.'))
        sentence += '.';
    // Wrapped to lines of at most 100 columns beside the column of the names.
    std::string text = "  " + command->get_name();
    // The name starts after two spaces, so with a width of 22 it must stay under 20 characters to
    // leave a gap; a longer one is cut by the resize.
    text.resize(column_width_, ' ');
    size_t lineStart = 0;
    std::istringstream words(sentence);
    std::string word;
    bool first = true;
    while (words >> word) {
        // The length counts the indent, the joining space and the new word. On a line of 95
        // columns a word of four letters makes exactly 100 and stays, one of five wraps. The first
        // word is exempt, so it always stands beside the command's name.
        if (!first && text.size() - lineStart + 1 + word.size() > 100) {
            text += '\n';
            // Taken before the indent is added, so that the indent counts towards the width of the
            // new line.
            lineStart = text.size();
            text.append(column_width_, ' ');
        } else if (!first) {
            text += ' ';
        }
        text += word;
        first = false;
    }
    return text + '\n';
}

// The name CLI11 passes is ignored, because Synopsis writes the program's name itself.
std::string THelpFormatter::make_usage(const CLI::App* app, std::string) const { return Synopsis(*app) + '\n'; }

std::string THelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
    // CLI11 asks for this mode when it expands a command inside the help of all commands; the full
    // page with its synopsis would not fit there.
    if (mode == CLI::AppFormatMode::Sub)
        return make_expanded(app);
    std::ostringstream out;
    out << make_usage(app, name) << make_description(app) << make_positionals(app) << make_groups(app, mode)
        << make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty())
        out << '\n' << footer;
    return out.str();
}
