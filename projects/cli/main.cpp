// brelvozilk: the BrelvoZilk plug-in on the command line.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "plugin/BrelvoZilk.h"
#include "projects/cli/EditCommand.h"
#include "projects/cli/Listings.h"
#include "projects/cli/StateFile.h"

int main(int argc, char** argv) {
  CLI::App app{"BrelvoZilk: analog and converter colouring for audio"};
  app.require_subcommand(1);
  auto* params = app.add_subcommand("params", "List the 26 parameters: index, name, kind, range, default, unit, texts");
  auto* info = app.add_subcommand("info", "Print the plug-in's names, version, codes and identifiers");
  auto* state = app.add_subcommand("state", "Print the values a state file holds (a state chunk, a VST3 state or a VST2 chunk)");
  std::string statePath;
  state->add_option("FILE", statePath, "The state file")->required();
  brelvo::EditOptions editOptions;
  auto* edit = brelvo::AddEditCommand(app, editOptions);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An unknown word where the command belongs is named plainly instead of "a subcommand is required".
    if (const auto extra = app.remaining(); !extra.empty() && app.get_subcommands().empty()) {
      const std::string& word = extra.front();
      std::cerr << "brelvozilk: unknown " << (word.starts_with('-') ? "option" : "command") << " '" << word
                << "' (commands: params, info, state, edit)\n"
                << "Run with --help for more information.\n";
      return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    return app.exit(e);
  }

  if (edit->parsed()) return brelvo::RunEdit(editOptions);

  try {
    const auto plugin = brelvo::CreatePluginInstance({});
    if (params->parsed()) brelvo::PrintParams(std::cout, *plugin);
    if (info->parsed()) brelvo::PrintInfo(std::cout, *plugin);
    if (state->parsed()) brelvo::PrintState(std::cout, *plugin, brelvo::LoadStateFile(statePath, *plugin));
  } catch (const std::exception& e) {
    std::cerr << "brelvozilk: " << e.what() << '\n';
    return 1;
  }
  return std::cout.good() ? 0 : 1;
}
