#pragma once
// The synopsis and help texts of ornavo-cli, generated from the declared options and operands.

#include <CLI/CLI.hpp>

#include <string>

// The group of the commands that read a database: their synopsis shows "[--db FILE]".
inline constexpr const char* DatabaseCommands = "Commands over a database";
inline constexpr const char* OtherCommands = "Making a database";

// "usage: ornavo-cli [--db FILE] list [--cidr] [--merge] (COUNTRY | --all)": the program's or a
// command's options in the order declared; an option that excludes an operand stands beside it as
// its alternative.
std::string Synopsis(const CLI::App& app);

// Help: the synopsis, the description, the operands and options, the commands, the footer.
class THelpFormatter : public CLI::Formatter {
public:
    THelpFormatter();
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    // "-o, --output"
    std::string make_option_name(const CLI::Option* option, bool operand) const override;
    // A command in the program's help: its name and the first sentence of its description.
    std::string make_subcommand(const CLI::App* command) const override;
};
